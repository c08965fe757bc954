#pragma once
// Which board a request or an entry means: one month's or all time's. Its name is how it is
// written in addresses and in the database ("2026-12", "all"). Another kind of board (a week)
// is another Period with its own form of name, and the place its entries come from.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pokoran::ranking {

class BoardId {
  public:
    enum class Period { Month, AllTime };

    static BoardId AllTime();
    // The month board of a moment given in milliseconds since 1970, UTC.
    static BoardId MonthOf(std::int64_t unixMs);
    // "YYYY-MM" (months 01 to 12) or "all"; none for anything else.
    static std::optional<BoardId> Named(std::string_view name);

    Period Kind() const { return period_; }
    bool IsAllTime() const { return period_ == Period::AllTime; }
    const std::string& Name() const { return name_; }

    bool operator==(const BoardId&) const = default;
    std::strong_ordering operator<=>(const BoardId& other) const { return name_ <=> other.name_; }

  private:
    BoardId(Period period, std::string name) : period_(period), name_(std::move(name)) {}

    Period period_;
    std::string name_;
};

}  // namespace pokoran::ranking
