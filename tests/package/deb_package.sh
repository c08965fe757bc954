#!/usr/bin/env bash
# Builds the Debian package from the build tree, checks it with lintian, unpacks it into a
# scratch root and tries what a player gets: the programs, the launcher, its wrapper, the
# icons, the metainfo and the manual pages. The scratch root is removed at the end.
# Usage: deb_package.sh BUILD-DIR
set -euo pipefail
build="$1"
scratch="$(mktemp -d /tmp/pokoran-package-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log") ||
    { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$(ls "$scratch"/out/pokoran_*.deb)"

# Run-time libraries and the font, nothing needed only for building.
depends="$(dpkg-deb -f "$deb" Depends)"
for package in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libfontconfig1 libpng16-16 \
               fonts-ipafont-gothic; do
    grep -q "\b$package\b" <<<"$depends" || fail "Depends lacks $package: $depends"
done
if grep -Eq -- '-dev\b|cmake|gtest|benchmark|\bg\+\+' <<<"$depends"; then
    fail "Depends names a build-only package: $depends"
fi
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"

lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log"; fail "lintian"; }

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
[ "$("$root/usr/games/pokoran" --version)" = "pokoran $(dpkg-deb -f "$deb" Version)" ] ||
    fail "pokoran --version"
"$root/usr/games/pokoran" --help | grep -q "usage: pokoran" || fail "pokoran --help"
"$root/usr/bin/pokoran-lab" replay --help | grep -q "usage: pokoran-lab replay" ||
    fail "pokoran-lab replay --help"
if [ -e "$build/pokoran-ranking" ]; then
    "$root/usr/bin/pokoran-ranking" pass 100 | grep -Eq '^-?[0-9]+$' || fail "pokoran-ranking pass"
fi

desktop="$root/usr/share/applications/org.pokoran.Pokoran.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Name=Pokoran' "$desktop" || fail "launcher name"
grep -qx 'Name\[ja\]=ポコラン' "$desktop" || fail "launcher Japanese name"
# Docks match the window to the launcher by the window's class, which the game sets to the id.
grep -qx 'StartupWMClass=org.pokoran.Pokoran' "$desktop" || fail "launcher window class"
grep -qx 'Categories=Game;ArcadeGame;' "$desktop" || fail "launcher categories"
launcher="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
[ -x "$root/usr/games/$launcher" ] || fail "the launcher's program $launcher is not installed"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
for size in 16 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [ "$(identify -format '%m %wx%h' "$png")" = "PNG ${size}x${size}" ] || fail "icon $png"
    # Transparent around the drawn face: the corners show the desktop behind.
    [ "$(identify -format '%[fx:p{0,0}.a]' "$png")" = 0 ] || fail "icon $png: an opaque background"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/org.pokoran.Pokoran.metainfo.xml" ||
    fail "appstreamcli validate"
for page in man6/pokoran.6.gz man6/pokoran-menu.6.gz man1/pokoran-lab.1.gz \
            man1/pokoran-ranking.1.gz; do
    man --warnings -l "$root/usr/share/man/$page" >/dev/null 2>"$scratch/man.log" &&
        [ ! -s "$scratch/man.log" ] || { cat "$scratch/man.log"; fail "manual page $page"; }
done

# The menu's wrapper starts the game in the per-user data folder, made on first start; the
# game's --version leaves no Coin.dat there.
home="$scratch/home"
mkdir -p "$home"
(cd / && HOME="$home" XDG_DATA_HOME= "$root/usr/games/$launcher" --version) >/dev/null ||
    fail "$launcher --version"
[ -d "$home/.local/share/pokoran" ] || fail "no folder made under ~/.local/share"
[ -z "$(ls -A "$home/.local/share/pokoran")" ] || fail "--version wrote into the data folder"
(cd / && HOME="$home" XDG_DATA_HOME="$scratch/data" "$root/usr/games/$launcher" --version) \
    >/dev/null || fail "$launcher with XDG_DATA_HOME"
[ -d "$scratch/data/pokoran" ] || fail "XDG_DATA_HOME not followed"
echo "package checks passed: $(basename "$deb")"
