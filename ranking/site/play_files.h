#pragma once
// The game's web edition, served from a directory at /play/: each file with its type, content-
// hashed names cached for a year and the rest revalidated, no listings, nothing outside the
// directory.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ranking/http/http_message.h"

namespace pokoran::ranking {

class PlayFiles {
  public:
    PlayFiles() = default;
    // A directory that does not exist serves nothing (every path answers 404).
    explicit PlayFiles(std::filesystem::path directory);

    bool Available() const { return available_; }
    const std::filesystem::path& Directory() const { return directory_; }

    // The answer for `path`, the request's path below /play/ as sent (percent-encoded, ""
    // for the page itself); none when there is no such file. Reads the file: call it where
    // waiting is fine.
    std::optional<http::Response> Answer(std::string_view path, bool acceptsGzip) const;

  private:
    std::filesystem::path directory_;
    bool available_ = false;
};

// "text/javascript; charset=utf-8" for "app.js", ...; application/octet-stream when unknown.
std::string_view ContentTypeOf(std::string_view fileName);
// True for names with a content hash (app.3f9c2a1b.js): such a file never changes.
bool IsContentHashed(std::string_view fileName);

}  // namespace pokoran::ranking
