/*
 * Turns one text into one CSV cell, adding the apostrophe before the quotes so that it ends up
 * inside them: =1,2 becomes "'=1,2".
 */
#include "ranking/program/csv_cell.h"

#include <string_view>

namespace pokoran::ranking {

std::string CsvTextCell(const std::string& text) {
    std::string cell = text;
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos) {
        cell.insert(0, 1, '\'');
    }
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char c : cell) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

}  // namespace pokoran::ranking
