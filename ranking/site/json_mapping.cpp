#include "ranking/site/json_mapping.h"

#include <nlohmann/json.hpp>

#include "ranking/site/messages.h"

namespace pokoran::ranking {
namespace {

using nlohmann::json;

std::string Dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json EntryValue(const Entry& entry) {
    return json{{"id", entry.Id},
                {"rank", entry.Rank},
                {"name", entry.Name},
                {"coins", entry.Coins},
                {"comment", entry.Comment},
                {"month", entry.Month},
                {"date", DateTimeOf(entry.CreatedMs)},
                {"created_ms", entry.CreatedMs}};
}

// A JSON number or string as the text a form would carry; none for other kinds.
std::optional<std::string> FieldText(const json& body, const char* key, bool required) {
    const auto place = body.find(key);
    if (place == body.end() || place->is_null()) {
        return required ? std::nullopt : std::optional<std::string>("");
    }
    if (place->is_string()) {
        return place->get<std::string>();
    }
    if (place->is_number_integer()) {
        return place->dump();
    }
    return std::nullopt;
}

}  // namespace

std::string EntryJson(const Entry& entry) {
    return Dump(EntryValue(entry));
}

std::string BoardJson(const BoardPage& page, const BoardQuery& query) {
    json entries = json::array();
    for (const Entry& entry : page.Entries) {
        entries.push_back(EntryValue(entry));
    }
    return Dump(json{{"month", query.Board.Name()},
                     {"offset", query.Offset},
                     {"limit", query.Limit},
                     {"total", page.Total},
                     {"entries", entries}});
}

std::string SubmittedJson(const Submitted& submitted) {
    return Dump(json{{"result", OutcomeName(submitted.Result)},
                     {"rank", submitted.Current.Rank},
                     {"entry", EntryValue(submitted.Current)}});
}

std::string ErrorJson(std::string_view code, std::string_view message) {
    return Dump(json{{"error", message}, {"code", code}});
}

JsonFault FormFromJson(std::string_view body, Form& form) {
    // nlohmann's parser keeps its nesting on the heap, so a deep body costs memory, bounded by
    // the body limit, not stack.
    const json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return JsonFault::NotAnObject;
    }
    const std::optional<std::string> name = FieldText(value, "name", true);
    const std::optional<std::string> coins = FieldText(value, "coins", true);
    const std::optional<std::string> pass = FieldText(value, "pass", true);
    const std::optional<std::string> comment = FieldText(value, "comment", false);
    if (!name || !coins || !pass || !comment) {
        return JsonFault::MissingFields;
    }
    form = Form{*name, *coins, *pass, *comment};
    return JsonFault::None;
}

}  // namespace pokoran::ranking
