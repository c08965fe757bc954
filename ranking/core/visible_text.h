#pragma once
// Names and comments as people will see them on the board, checked with ICU: normalised to
// NFC, trimmed of white space, measured in user-perceived characters (grapheme clusters).

#include <string>
#include <string_view>

namespace pokoran::ranking {

enum class TextFault {
    None,
    Malformed,     // not UTF-8
    Control,       // control characters, line or paragraph breaks
    Empty,         // nothing visible (names: once invisible characters and marks are away)
    Invisible,     // names: format characters (Cf), Hangul fillers, other blank letters
    StackedMarks,  // more than MaxMarksPerCharacter combining marks on one character
    TooLong,
};

inline constexpr int MaxMarksPerCharacter = 2;

struct CheckedText {
    std::string Text;  // NFC, trimmed; meaningful only without a fault
    int Length = 0;    // grapheme clusters
    TextFault Fault = TextFault::None;
};

// A player's name: at most `maxLength` characters, every one of them visible.
CheckedText CheckName(std::string_view typed, int maxLength);
// A comment: at most `maxLength` characters on one line; may be empty.
CheckedText CheckComment(std::string_view typed, int maxLength);

}  // namespace pokoran::ranking
