#include "ranking/service/board_query.h"

namespace pokoran::ranking {
namespace {

// A whole number from 0 up, `fallback` when absent.
std::optional<std::int64_t> Count(const QueryParameters& parameters, const char* key,
                                  std::int64_t fallback) {
    const auto place = parameters.find(key);
    if (place == parameters.end()) {
        return fallback;
    }
    const std::optional<std::int32_t> value = ParseInt32(place->second);
    if (!value || *value < 0) {
        return std::nullopt;
    }
    return *value;
}

}  // namespace

std::optional<BoardId> ReadBoard(const QueryParameters& parameters, std::int64_t nowMs) {
    const auto place = parameters.find("month");
    if (place == parameters.end()) {
        return BoardId::MonthOf(nowMs);
    }
    return BoardId::Named(place->second);
}

std::optional<BoardQuery> ReadBoardQuery(const QueryParameters& parameters, std::int64_t nowMs,
                                         LimitParameter limit) {
    const std::optional<BoardId> board = ReadBoard(parameters, nowMs);
    const std::optional<std::int64_t> offset = Count(parameters, "offset", 0);
    const std::optional<std::int64_t> count =
        limit == LimitParameter::Read ? Count(parameters, "limit", PageSize) : PageSize;
    if (!board || !offset || !count || *count < 1 || *count > PageSize) {
        return std::nullopt;
    }
    return BoardQuery{*board, *offset, *count};
}

}  // namespace pokoran::ranking
