#pragma once

#include <cerrno>
#include <cstdlib>

namespace pokoran::lab {

// A whole decimal number within low..high; false for anything else.
inline bool ParseWholeNumber(const char* text, long long low, long long high, long long& value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace pokoran::lab
