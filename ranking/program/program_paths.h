#pragma once
// Where this program finds what it serves and its database unless told: beside itself in its
// build tree, or where it was installed.

#include <filesystem>
#include <string>

#include "common/command_line.h"
#include "ranking/store/sql_database.h"

namespace pokoran::ranking {

// The web edition's files served at /play/ without --play-dir.
std::filesystem::path DefaultPlayDirectory();
// The database of a command without --database.
const std::string& DefaultDatabase();
// The usage line every command with --database ends with.
std::string DatabaseUsage();
cli::Option DatabaseOption(std::string& database);

// Moderation runs beside a busy server: it waits for the write lock rather than fail. It
// opens only a ranking database that is there: run in the wrong place it says so.
SqlOptions ModerationOptions();

}  // namespace pokoran::ranking
