#pragma once
// The API's JSON: entries and boards out, submissions in, errors with their codes.

#include <optional>
#include <string>
#include <string_view>

#include "ranking/core/rules.h"
#include "ranking/service/board_query.h"
#include "ranking/service/leaderboard.h"

namespace pokoran::ranking {

std::string EntryJson(const Entry& entry);
std::string BoardJson(const BoardPage& page, const BoardQuery& query);
std::string SubmittedJson(const Submitted& submitted);
std::string ErrorJson(std::string_view code, std::string_view message);

enum class JsonFault { None, NotAnObject, MissingFields };
// The form a JSON body carries: name, coins, pass and an optional comment, each a string or a
// whole number.
JsonFault FormFromJson(std::string_view body, Form& form);

}  // namespace pokoran::ranking
