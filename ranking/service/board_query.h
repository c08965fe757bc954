#pragma once
// One question asked of the boards, by the page and by the API alike: which board, and which
// of its places.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "ranking/core/board_id.h"
#include "ranking/core/rules.h"

namespace pokoran::ranking {

struct BoardQuery {
    BoardId Board = BoardId::AllTime();
    std::int64_t Offset = 0;
    std::int64_t Limit = PageSize;
};

using QueryParameters = std::map<std::string, std::string, std::less<>>;

// The board `month` names ("YYYY-MM" or "all"), this month's at `nowMs` when it names none;
// none when it is malformed.
std::optional<BoardId> ReadBoard(const QueryParameters& parameters, std::int64_t nowMs);

enum class LimitParameter { Read, Ignored };
// The board as ReadBoard reads it, `offset` (0 by default) and, when read, `limit` (PageSize
// by default, 1 to PageSize); none when any is malformed.
std::optional<BoardQuery> ReadBoardQuery(const QueryParameters& parameters, std::int64_t nowMs,
                                         LimitParameter limit);

}  // namespace pokoran::ranking
