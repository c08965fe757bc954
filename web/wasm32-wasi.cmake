# The web edition's module: clang's wasm32-wasi target with Debian's wasi-libc and libc++
# (packages clang-14, lld-14, wasi-libc, libc++-14-dev-wasm32, libc++abi-14-dev-wasm32,
# libclang-rt-14-dev-wasm32). Nothing is downloaded.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Throws compile to calls that end the module's run (web/without_exceptions.cpp): clang 14 has
# no exception handling for WebAssembly.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
# The compiler checks link a program; a reactor module has no main.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(POKORAN_WASM ON CACHE BOOL "Building the web edition's WebAssembly module")
