#pragma once

// A script's lines from a standard stream, for the native tools: kept out of the replay library
// so that the web edition's module links no streams.

#include <istream>
#include <string>

#include "replay/replay_script.h"

namespace pokoran::replay {

class StreamLines final : public ScriptLines {
  public:
    // A stream that cannot tell its position (a pipe) cannot be rewound either.
    explicit StreamLines(std::istream& in)
        : in_(in), rewindable_(in.tellg() != std::istream::pos_type(-1)) {}
    bool Read(std::string& line) override { return static_cast<bool>(std::getline(in_, line)); }
    bool Rewindable() const override { return rewindable_; }
    void Rewind() override {
        in_.clear();
        in_.seekg(0);
    }

  private:
    std::istream& in_;
    bool rewindable_;
};

}  // namespace pokoran::replay
