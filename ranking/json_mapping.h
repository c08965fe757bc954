#pragma once
// The API's JSON: entries and boards out, submissions in, errors with their codes.

#include <optional>
#include <string>
#include <string_view>

#include "ranking/leaderboard.h"
#include "ranking/rules.h"
#include "ranking/store.h"

namespace pokoran::ranking {

std::string EntryJson(const Entry& entry);
std::string BoardJson(const BoardPage& page, std::string_view month, std::int64_t offset,
                      std::int64_t limit);
std::string SubmittedJson(const Submitted& submitted);
std::string ErrorJson(std::string_view code, std::string_view message);

enum class JsonFault { None, NotAnObject, MissingFields };
// The form a JSON body carries: name, coins, pass and an optional comment, each a string or a
// whole number.
JsonFault FormFromJson(std::string_view body, Form& form);

}  // namespace pokoran::ranking
