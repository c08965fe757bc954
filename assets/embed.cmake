# Turns one asset file into a C++ source that holds its bytes.
# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<function name> -P embed.cmake
file(READ "${INPUT}" hex HEX)
get_filename_component(name "${INPUT}" NAME)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# CMake regexes have no {n}: spell out one line of 32 bytes.
string(REPEAT "0x..," 32 line)
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${name}; do not edit.
#include <cstdint>
#include <span>

namespace pokoran::assets::embedded {
namespace {
const std::uint8_t kBytes[] = {
${bytes}
};
}  // namespace
std::span<const std::uint8_t> ${SYMBOL}() { return kBytes; }
}  // namespace pokoran::assets::embedded
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
