#include "ranking/core/board_id.h"

#include "ranking/core/rules.h"

namespace pokoran::ranking {

namespace {
constexpr std::string_view AllTimeName = "all";
}

BoardId BoardId::AllTime() {
    return {Period::AllTime, std::string(AllTimeName)};
}

BoardId BoardId::MonthOf(std::int64_t unixMs) {
    return {Period::Month, ranking::MonthOf(unixMs)};
}

std::optional<BoardId> BoardId::Named(std::string_view name) {
    if (name == AllTimeName) {
        return AllTime();
    }
    if (IsMonth(name)) {
        return BoardId(Period::Month, std::string(name));
    }
    return std::nullopt;
}

}  // namespace pokoran::ranking
