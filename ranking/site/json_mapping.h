#pragma once
// The API's JSON: entries and boards out, submissions in, errors with their codes.

#include <optional>
#include <string>
#include <string_view>

#include "ranking/core/rules.h"
#include "ranking/service/board_query.h"
#include "ranking/service/leaderboard.h"
#include "ranking/site/page.h"

namespace pokoran::ranking {

std::string EntryJson(const Entry& entry);
// The board's answer, with where each entry ends in it for CutBoardJson.
RenderedPage BoardJson(const BoardPage& page, const BoardQuery& query);
// The answer to `asked` cut from a kept one that holds every place it asks for (or the end of
// the board): the same text BoardJson gives for those entries.
std::shared_ptr<const std::string> CutBoardJson(const RenderedPage& kept, const BoardQuery& asked);
std::string SubmittedJson(const Submitted& submitted);
std::string ErrorJson(std::string_view code, std::string_view message);

enum class JsonFault { None, NotAnObject, MissingFields };
// The form a JSON body carries: name, coins, pass and an optional comment, each a string or a
// whole number.
JsonFault FormFromJson(std::string_view body, Form& form);

}  // namespace pokoran::ranking
