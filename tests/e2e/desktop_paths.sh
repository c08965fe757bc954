#!/usr/bin/env bash
# Both presentation paths show the same pixels: the game runs once through the window surface
# and once through SDL's renderer (POKORAN_PRESENT), on a private X server with openbox, and
# screenshots of each, full screen and in the window, must agree pixel for pixel.
# The reels rest at random places (the seed is the clock), so their windows are blacked out
# before comparing; board, lamps, counters, scaling, centring and the black around are compared.
# Neither run may print the sound library's complaints about a missing card; both windows carry
# the game's icon.
# Usage: desktop_paths.sh /path/to/pokoran [/path/to/pokoran-lab]
set -euo pipefail
pokoran=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.bash"

work=$(mktemp -d)
trap 'cleanup_session; rm -rf "$work"' EXIT
load_check_constants "$pokoran"
start_x_session

# mask FILE: blacks out the three reel windows (x 33..210, y 90..228 of the 320 x 240 frame)
# wherever the frame lies in the picture, at its whole scale, centred.
mask() {
    local scale left top
    frame_placement "$1"
    convert "$1" -fill black -draw "rectangle $((left + 33 * scale)),$((top + 90 * scale)) $((left + 211 * scale - 1)),$((top + 229 * scale - 1))" \
        "$1"
}

# shoot WINDOW FILE: a screenshot once the game's picture is up and has settled, so a slow
# first frame on a loaded machine is not taken for a difference.
shoot() {
    wait_for 60 picture_shown "$1" || fail "$path: no game picture"
    wait_for_picture_settled 60 "$1" || fail "$path: the picture did not settle"
    convert "$work/picture.miff" "$2"
}

for path in surface renderer; do
    mkdir "$work/$path"
    cd "$work/$path"
    coin_file_text 5000 4 5 >Coin.dat
    POKORAN_PRESENT=$path "$pokoran" 2>"$work/$path.log" &
    game_pid=$!
    wait_for_game_window
    # The task bar's icon: a reel symbol from the game's own art, not the window manager's.
    # grep reads to the end: with pipefail, xprop cut off by an early exit would fail the check.
    wait_for 10 sh -c "xprop -id $game_id _NET_WM_ICON | grep 'Icon (50 x 50)' >/dev/null" ||
        fail "$path: no window icon"
    shoot root "$work/$path-full.png"
    xdotool key alt+F2
    wait_for 10 window_is_opening_size "$game_id" || fail "$path: no window of the opening size"
    shoot "$game_id" "$work/$path-window.png"
    xdotool key Escape
    wait_for_exit 15
    [ "$game_status" -eq 0 ] || fail "$path: the game exited with status $game_status"
    # Without a sound card the game is silent, and so is the sound library on the terminal.
    ! grep -q "ALSA lib" "$work/$path.log" || fail "$path: ALSA's noise on stderr: $(cat "$work/$path.log")"
done

for shot in full window; do
    for path in surface renderer; do
        mask "$work/$path-$shot.png"
    done
    colours=$(convert "$work/surface-$shot.png" -format %k info:)
    [ "$colours" -ge 16 ] || fail "$shot: the surface path shows $colours colours: no game picture"
    differing=$(compare -metric AE "$work/surface-$shot.png" "$work/renderer-$shot.png" null: 2>&1) || true
    [ "$differing" = 0 ] || fail "$shot: the paths differ in $differing pixels"
done
echo "ok: both paths show the same pixels full screen and in the window"
