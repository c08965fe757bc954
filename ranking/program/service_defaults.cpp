#include "ranking/program/service_defaults.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace pokoran::ranking {
namespace {

// More than any defaults file holds; a file path set to something endless stops here.
constexpr std::size_t MaxDefaultsBytes = 1 << 20;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool IsNameCharacter(char c, bool first) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (!first && c >= '0' && c <= '9');
}

// The value of one line `NAME=VALUE` with `NAME` equal to `key`, quotes removed; none for any
// other line.
std::optional<std::string> AssignedValue(std::string_view line, std::string_view key) {
    std::size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
    const std::size_t nameStart = at;
    while (at < line.size() && IsNameCharacter(line[at], at == nameStart)) {
        ++at;
    }
    if (at == nameStart || at == line.size() || line[at] != '=' ||
        line.substr(nameStart, at - nameStart) != key) {
        return std::nullopt;
    }
    ++at;
    // Unquoted, 'single' and "double" quoted parts run together up to a blank, as in a shell.
    std::string value;
    while (at < line.size() && !IsBlank(line[at])) {
        const char c = line[at++];
        if (c == '\'') {
            const std::size_t end = line.find('\'', at);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            value += line.substr(at, end - at);
            at = end + 1;
        } else if (c == '"') {
            for (;; ++at) {
                if (at == line.size()) {
                    return std::nullopt;
                }
                if (line[at] == '"') {
                    ++at;
                    break;
                }
                // Inside double quotes a backslash keeps only these as they are.
                if (line[at] == '\\' && at + 1 < line.size() &&
                    std::string_view("\"\\$`").find(line[at + 1]) != std::string_view::npos) {
                    ++at;
                }
                value += line[at];
            }
        } else if (c == '\\') {
            if (at == line.size()) {
                return std::nullopt;  // a continued line: not followed
            }
            value += line[at++];
        } else if (c == ';' || c == '&' || c == '|' || c == '<' || c == '>' || c == '(' ||
                   c == ')' || c == '`') {
            return std::nullopt;  // a shell would run something here
        } else {
            value += c;
        }
    }
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
    if (at < line.size() && line[at] != '#') {
        return std::nullopt;  // `KEY=a b` runs b in a shell
    }
    return value;
}

}  // namespace

std::optional<std::string> DefaultsFileValue(const std::filesystem::path& file,
                                             std::string_view key) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text(MaxDefaultsBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.peek() != std::ifstream::traits_type::eof()) {
        text.resize(text.rfind('\n') + 1);  // a line cut short is no line (npos + 1 is 0)
    }
    std::optional<std::string> value;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (auto assigned = AssignedValue(std::string_view(text).substr(start, end - start), key)) {
            value = std::move(assigned);
        }
        start = end + 1;
    }
    return value;
}

std::string DefaultDatabaseAddress(bool runsFromBuildTree,
                                   const std::filesystem::path& defaultsFile,
                                   const std::filesystem::path& stateDirectory) {
    if (runsFromBuildTree) {
        return "sqlite:ranking.db";
    }
    const std::optional<std::string> configured = DefaultsFileValue(defaultsFile, "DATABASE");
    if (configured && !configured->empty()) {
        return *configured;
    }
    return "sqlite:" + (stateDirectory / "ranking.db").string();
}

}  // namespace pokoran::ranking
