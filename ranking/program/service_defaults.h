#pragma once
// The installed service's defaults file (/etc/default/pokoran-ranking): shell-style KEY=VALUE
// lines that the service manager passes to `serve`, and the default database they name for
// every command.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pokoran::ranking {

// The value the last valid assignment of `key` in `file` gives it, unquoted as a shell would;
// none when the file cannot be read or never sets it. Lines that are not a plain assignment
// (an unterminated quote, a command, text after the value) are skipped. Nothing is expanded or
// run: the text is taken as it stands.
std::optional<std::string> DefaultsFileValue(const std::filesystem::path& file,
                                             std::string_view key);

// The database of a command without --database: ranking.db in the working directory for a
// program run from its build tree; otherwise DATABASE from `defaultsFile`, or ranking.db in
// `stateDirectory` when that file sets none.
std::string DefaultDatabaseAddress(bool runsFromBuildTree,
                                   const std::filesystem::path& defaultsFile,
                                   const std::filesystem::path& stateDirectory);

}  // namespace pokoran::ranking
