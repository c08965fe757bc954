#!/usr/bin/env bash
# Fails when PROGRAM needs a desktop library (SDL, fonts, X11, Wayland, sound, D-Bus, OpenGL)
# at run time, or a picture library unless --png-allowed: the core must need neither, the
# ranking server no desktop library.
# Usage: no_desktop_libraries.sh PROGRAM [--png-allowed]
set -euo pipefail
forbidden='libSDL|libfontconfig|libfreetype|libX11|libxcb|libwayland|libasound|libpulse|libdbus|libdrm|libGL|libEGL'
[ "${2:-}" = --png-allowed ] || forbidden+='|libpng'
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "$1 needs: $(echo $needed)"
if grep -E "$forbidden" <<<"$needed"; then
    echo "FAIL: a desktop library is linked" >&2
    exit 1
fi
