# Included when POKORAN_BUILD_FUZZ is on: builds fuzz/ with clang and its libFuzzer runtime, and
# runs the target briefly as a test. A longer run is described in docs/building.md.
find_program(POKORAN_CLANGXX NAMES clang++ clang++-14)
set(probe ${CMAKE_BINARY_DIR}/fuzz-probe.cpp)
file(WRITE ${probe}
  "#include <cstdint>\n#include <cstddef>\n"
  "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
if(POKORAN_CLANGXX)
  execute_process(
    COMMAND ${POKORAN_CLANGXX} -fsanitize=fuzzer ${probe} -o ${CMAKE_BINARY_DIR}/fuzz-probe
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT POKORAN_CLANGXX OR NOT probe_result EQUAL 0)
  message(FATAL_ERROR "POKORAN_BUILD_FUZZ needs clang with its libFuzzer runtime "
                      "(packages clang and libclang-rt-14-dev)")
endif()

include(ExternalProject)
ExternalProject_Add(coin_file_fuzz
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
  BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${POKORAN_CLANGXX} -DCoinCheckBase=${CoinCheckBase}
             -DCoinCheckOffset=${CoinCheckOffset}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-corpus)
add_test(NAME coin_file_fuzz
  COMMAND ${CMAKE_BINARY_DIR}/fuzz/coin-file-fuzz -max_total_time=20 -rss_limit_mb=1024
          ${CMAKE_BINARY_DIR}/fuzz-corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus)
set_tests_properties(coin_file_fuzz PROPERTIES LABELS fuzz TIMEOUT 120)
