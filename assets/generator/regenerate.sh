#!/usr/bin/env bash
# Redraws the pictures and re-synthesises the clips into assets/images and assets/sounds.
# Needs espeak-ng and sox (the reel-stop voices) and the IPA P Gothic font (the logo).
# Usage: assets/generator/regenerate.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
for tool in espeak-ng sox fc-match; do
    command -v "$tool" >/dev/null || { echo "regenerate.sh: $tool is needed" >&2; exit 1; }
done
font="$(fc-match -f '%{file}' 'IPAPGothic')"
case "$font" in
    *ipagp*) ;;
    *) echo "regenerate.sh: the IPA P Gothic font (fonts-ipafont-gothic) is needed" >&2; exit 1 ;;
esac
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target pokoran-make-images pokoran-make-sounds -j 2
"$build/pokoran-make-images" "$font" "$root/assets/images"
"$build/pokoran-make-sounds" "$root/assets/sounds"
echo "Regenerated assets/images and assets/sounds."
