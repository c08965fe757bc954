#include "ranking/site/json_mapping.h"

#include <algorithm>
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

namespace {

// The members after "entries", in the order nlohmann keeps an object's keys (sorted).
std::string BoardTail(const BoardQuery& query, std::int64_t total) {
    return "],\"limit\":" + std::to_string(query.Limit) +
           ",\"month\":" + Dump(json(query.Board.Name())) +
           ",\"offset\":" + std::to_string(query.Offset) + ",\"total\":" + std::to_string(total) +
           "}";
}

constexpr std::string_view BoardHead = "{\"entries\":[";

}  // namespace

RenderedPage BoardJson(const BoardPage& page, const BoardQuery& query) {
    auto rows = std::make_shared<RowMarks>();
    rows->Offset = query.Offset;
    rows->Limit = query.Limit;
    rows->Total = page.Total;
    rows->Ends.reserve(page.Entries.size());
    std::string text(BoardHead);
    for (const Entry& entry : page.Entries) {
        if (!rows->Ends.empty()) {
            text += ',';
        }
        text += Dump(EntryValue(entry));
        rows->Ends.push_back(static_cast<std::uint32_t>(text.size()));
    }
    text += BoardTail(query, page.Total);
    RenderedPage rendered;
    rendered.Html = std::make_shared<const std::string>(std::move(text));
    rendered.Rows = std::move(rows);
    return rendered;
}

std::shared_ptr<const std::string> CutBoardJson(const RenderedPage& kept, const BoardQuery& asked) {
    const RowMarks& rows = *kept.Rows;
    const std::string& text = *kept.Html;
    const auto count = static_cast<std::int64_t>(rows.Ends.size());
    const std::int64_t first = std::clamp<std::int64_t>(asked.Offset - rows.Offset, 0, count);
    const std::int64_t last = std::clamp<std::int64_t>(first + asked.Limit, first, count);
    if (asked.Offset == rows.Offset && asked.Limit == rows.Limit) {
        return kept.Html;  // the kept answer is the one asked for
    }
    // Each entry's object starts just after the comma (or the bracket) before it.
    const std::size_t from =
        first == 0 ? BoardHead.size() : rows.Ends[static_cast<std::size_t>(first - 1)] + 1;
    const std::size_t to =
        last == 0 ? BoardHead.size() : rows.Ends[static_cast<std::size_t>(last - 1)];
    const std::string tail = BoardTail(asked, rows.Total);
    std::string answer;
    answer.reserve(BoardHead.size() + (to > from ? to - from : 0) + tail.size());
    answer += BoardHead;
    if (last > first) {
        answer.append(text, from, to - from);
    }
    answer += tail;
    return std::make_shared<const std::string>(std::move(answer));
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
