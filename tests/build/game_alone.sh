#!/usr/bin/env bash
# Configures and builds the game alone from SOURCE-DIR in a scratch folder, as a player or a
# packager would, with the libraries of the tests, the lab and the ranking service out of
# sight: hidden in a private mount namespace where that is allowed (as root), and refused to
# CMake's package lookups in any case. Then runs `pokoran --version`.
# Usage: game_alone.sh SOURCE-DIR
set -euo pipefail
source_dir=$(realpath "$1")
scratch=$(mktemp -d /tmp/pokoran-game-alone-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

hidden=(/usr/include/gtest /usr/include/gmock /usr/include/benchmark /usr/include/nlohmann
        /usr/include/pqxx /usr/include/boost /usr/include/unicode
        /usr/include/sqlite3.h /usr/include/postgresql
        /usr/lib/x86_64-linux-gnu/cmake/GTest /usr/lib/x86_64-linux-gnu/cmake/benchmark
        /usr/share/cmake/nlohmann_json /usr/lib/x86_64-linux-gnu/cmake/nlohmann_json
        /usr/lib/x86_64-linux-gnu/pkgconfig/libpqxx.pc /usr/lib/x86_64-linux-gnu/pkgconfig/sqlite3.pc
        /usr/lib/x86_64-linux-gnu/pkgconfig/icu-uc.pc /usr/lib/x86_64-linux-gnu/pkgconfig/icu-i18n.pc)
build_commands="
cmake -S '$source_dir' -B '$scratch/build' -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_ICU=ON >'$scratch/configure.log'
grep -q 'POKORAN_BUILD_TESTS:BOOL=OFF' '$scratch/build/CMakeCache.txt'
cmake --build '$scratch/build' -j $(nproc) >'$scratch/build.log'
"

if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    mounts=""
    for path in "${hidden[@]}"; do
        if [ -d "$path" ]; then
            mounts+="mount -t tmpfs none '$path' && "
        elif [ -e "$path" ]; then
            mounts+="mount --bind /dev/null '$path' && "
        fi
    done
    echo "libraries hidden in a private mount namespace"
    unshare --mount --propagation private bash -euo pipefail -c "$mounts true; $build_commands" ||
        { cat "$scratch"/*.log | tail -40; exit 1; }
else
    echo "not root: the libraries stay in place, CMake's lookups of them are refused"
    bash -euo pipefail -c "$build_commands" || { cat "$scratch"/*.log | tail -40; exit 1; }
fi
version=$("$scratch/build/pokoran" --version)
echo "built alone: $version"
[ -x "$scratch/build/pokoran" ] && [ ! -e "$scratch/build/pokoran-lab" ] &&
    [ ! -e "$scratch/build/pokoran-ranking" ] || { echo "FAIL: more than the game was built" >&2; exit 1; }
