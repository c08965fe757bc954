#!/usr/bin/env bash
# The game runs only while its window has the focus: with another window in front the picture
# freezes in the middle of a spin, and it carries on when the game window is active again.
# Usage: desktop_focus.sh /path/to/pokoran
set -euo pipefail
pokoran=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.bash"

work=$(mktemp -d)
other_pid=""
trap '[ -n "$other_pid" ] && kill $other_pid 2>/dev/null; cleanup_session; rm -rf "$work"' EXIT
load_check_constants "$pokoran"
command -v xmessage >/dev/null || fail "xmessage is missing (package x11-utils)"
command -v import >/dev/null || fail "import is missing (package imagemagick)"
start_x_session
mkdir "$work/game"
cd "$work/game"
coin_file_text 5000 4 5 >Coin.dat

"$pokoran" 2>"$work/game.log" &
game_pid=$!
wait_for_game_window
xdotool key alt+F2
wait_for 10 window_is_opening_size "$game_id" || fail "no window of the opening size"
sleep 1

shot() { import -window "$game_id" "$work/$1.png"; }
differing_pixels() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true; }

# A spin lasts over a second; another window takes the focus within it. Should the spin have
# ended first (a slow machine), the picture does not move after the focus returns: try again.
for attempt in 1 2 3 4 5; do
    xdotool key space space space space space
    sleep 0.2
    xmessage -geometry +0+0 "another program" &
    other_pid=$!
    wait_for 10 sh -c '[ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = xmessage ]' ||
        fail "the other window did not take the focus"
    sleep 0.2
    shot frozen1
    sleep 1
    shot frozen2
    frozen=$(differing_pixels frozen1 frozen2)
    [ "$frozen" = 0 ] || fail "the picture changed by $frozen pixels while another window had the focus"
    kill "$other_pid"
    wait "$other_pid" 2>/dev/null || true
    other_pid=""
    xdotool windowactivate --sync "$game_id" >/dev/null 2>&1 || true
    wait_for 10 window_active "$game_id" || fail "the game window did not get the focus back"
    shot running1
    sleep 0.3
    shot running2
    moved=$(differing_pixels running1 running2)
    if [ "$moved" != 0 ]; then
        echo "ok: frozen without the focus, $moved pixels moved within 0.3 s with it (attempt $attempt)"
        kill -TERM "$game_pid"
        wait_for_exit 15
        exit 0
    fi
    sleep 12  # let the game end before the next try
done
fail "the spin never moved after the focus came back"
