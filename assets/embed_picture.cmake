# Turns one uncompressed 8-bit indexed BMP into a C++ source holding its palette and its pixel
# indexes, top row first, so the program needs no picture decoder. Runs in CMake itself, so a
# cross build (the browser's) converts the pictures without a host tool.
# cmake -DINPUT=<file.bmp> -DOUTPUT=<file.cpp> -DSYMBOL=<function name> -P embed_picture.cmake
file(READ "${INPUT}" hex HEX)
get_filename_component(name "${INPUT}" NAME)

# A little-endian unsigned number of `size` bytes at byte `offset`.
function(read_number out offset size)
  set(value "")
  math(EXPR last "${size} - 1")
  foreach(i RANGE ${last})
    math(EXPR at "(${offset} + ${i}) * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    set(value "${byte}${value}")
  endforeach()
  math(EXPR value "0x${value}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(fail message)
  message(FATAL_ERROR "${name}: ${message}")
endfunction()

string(LENGTH "${hex}" hexLength)
math(EXPR fileSize "${hexLength} / 2")
if(fileSize LESS 54 OR NOT hex MATCHES "^424d")
  fail("not a BMP file")
endif()
read_number(dataOffset 10 4)
read_number(headerSize 14 4)
read_number(width 18 4)
read_number(height 22 4)
read_number(planes 26 2)
read_number(bits 28 2)
read_number(compression 30 4)
read_number(colours 46 4)
if(headerSize LESS 40 OR NOT planes EQUAL 1 OR NOT bits EQUAL 8 OR NOT compression EQUAL 0)
  fail("not an uncompressed 8-bit indexed BMP")
endif()
# A height with its top bit set is negative: rows stored top down.
set(bottomUp TRUE)
if(height GREATER_EQUAL 2147483648)
  math(EXPR height "4294967296 - ${height}")
  set(bottomUp FALSE)
endif()
if(colours EQUAL 0)
  set(colours 256)
endif()
math(EXPR stride "(${width} + 3) / 4 * 4")
math(EXPR paletteOffset "14 + ${headerSize}")
math(EXPR paletteEnd "${paletteOffset} + ${colours} * 4")
math(EXPR pixelsEnd "${dataOffset} + ${stride} * ${height}")
if(width LESS 1 OR height LESS 1 OR colours GREATER 256 OR paletteEnd GREATER dataOffset
   OR pixelsEnd GREATER fileSize)
  fail("sizes do not fit the file")
endif()

# Palette entries are blue, green, red, unused: the first three bytes in file order read as
# 0x00BBGGRR.
set(palette "")
math(EXPR lastColour "${colours} - 1")
foreach(entry RANGE ${lastColour})
  math(EXPR at "(${paletteOffset} + ${entry} * 4) * 2")
  string(SUBSTRING "${hex}" ${at} 6 bgr)
  string(APPEND palette "0x00${bgr},")
  math(EXPR column "${entry} % 8")
  if(column EQUAL 7)
    string(APPEND palette "\n")
  endif()
endforeach()

set(rows "")
math(EXPR lastRow "${height} - 1")
math(EXPR rowHex "${width} * 2")
foreach(y RANGE ${lastRow})
  if(bottomUp)
    math(EXPR stored "${lastRow} - ${y}")
  else()
    set(stored ${y})
  endif()
  math(EXPR at "(${dataOffset} + ${stored} * ${stride}) * 2")
  string(SUBSTRING "${hex}" ${at} ${rowHex} row)
  string(APPEND rows "${row}")
endforeach()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," pixels "${rows}")
string(REPEAT "0x..," 32 line)
string(REGEX REPLACE "(${line})" "\\1\n" pixels "${pixels}")

file(WRITE "${OUTPUT}.tmp" "// Generated from ${name}; do not edit.
#include \"assets/assets.h\"

namespace pokoran::assets::embedded {
namespace {
const std::uint32_t kPalette[] = {
${palette}
};
const std::uint8_t kPixels[] = {
${pixels}
};
}  // namespace
IndexedPicture ${SYMBOL}() { return {${width}, ${height}, kPalette, kPixels}; }
}  // namespace pokoran::assets::embedded
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
