#include "ranking/core/run.h"

#include <array>
#include <utility>

namespace pokoran::ranking {
namespace {

constexpr std::array<std::pair<RunStatus, std::string_view>, 5> StatusNames = {{
    {RunStatus::Open, "open"},
    {RunStatus::Shown, "shown"},
    {RunStatus::Checking, "checking"},
    {RunStatus::Held, "held"},
    {RunStatus::Removed, "removed"},
}};

}  // namespace

std::string_view StatusName(RunStatus status) {
    for (const auto& [value, name] : StatusNames) {
        if (value == status) {
            return name;
        }
    }
    return "open";
}

std::optional<RunStatus> StatusNamed(std::string_view name) {
    for (const auto& [value, text] : StatusNames) {
        if (text == name) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace pokoran::ranking
