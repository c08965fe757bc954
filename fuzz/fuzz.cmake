# Included by the main build: builds fuzz/ with clang when clang and its libFuzzer runtime are
# present, and runs the target briefly as a test. A longer run is described in the README.
find_program(POKORAN_CLANGXX NAMES clang++ clang++-14)
set(POKORAN_FUZZ OFF)
if(POKORAN_CLANGXX AND NOT POKORAN_SANITIZE)
  set(probe ${CMAKE_BINARY_DIR}/fuzz-probe.cpp)
  file(WRITE ${probe}
    "#include <cstdint>\n#include <cstddef>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${POKORAN_CLANGXX} -fsanitize=fuzzer ${probe} -o ${CMAKE_BINARY_DIR}/fuzz-probe
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(POKORAN_FUZZ ON)
  endif()
endif()

if(POKORAN_FUZZ)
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
else()
  message(STATUS "clang with libFuzzer not found: the coin file's fuzz target is not built")
endif()
