#pragma once
// Text players wrote, as a CSV cell that spreadsheets show as text.

#include <string>

namespace pokoran::ranking {

// Spreadsheets run a cell beginning with = + - @ as a formula, some also after a leading tab
// or CR: such a cell gets a leading apostrophe, which they show as text. Then it is quoted
// when it holds a separator, a quote or a line break.
std::string CsvTextCell(const std::string& text);

}  // namespace pokoran::ranking
