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
start_x_session
mkdir "$work/game"
cd "$work/game"
coin_file_text 5000 4 5 >Coin.dat

"$pokoran" 2>"$work/game.log" &
game_pid=$!
wait_for_game_window
xdotool key alt+F2
wait_for 10 window_is_opening_size "$game_id" || fail "no window of the opening size"

# Five coins start a game; another window takes the focus while the reels spin. The picture
# must then come to a stop, and the reels move on once the game window has the focus again:
# a spin never pauses on its own, so that proves the stop was the freeze. Should the spin have
# ended before the other window came (a slow machine), the reels do not move: try again.
for attempt in 1 2 3 4 5; do
    wait_for_game_at_rest "$game_id"
    xdotool key space space space space space
    wait_for_picture_change 30 "$game_id" "$picture" "${reel_regions[@]}" ||
        fail "five coins did not start the reels"
    xmessage -geometry +0+0 "another program" &
    other_pid=$!
    wait_for 10 sh -c '[ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = xmessage ]' ||
        fail "the other window did not take the focus"
    wait_for_picture_settled 30 "$game_id" ||
        fail "the picture kept changing while another window had the focus"
    frozen_reels=$(picture_of "$game_id" "${reel_regions[@]}")
    kill "$other_pid"
    wait "$other_pid" 2>/dev/null || true
    other_pid=""
    xdotool windowactivate --sync "$game_id" >/dev/null 2>&1 || true
    wait_for 10 window_active "$game_id" || fail "the game window did not get the focus back"
    if wait_for_picture_change 5 "$game_id" "$frozen_reels" "${reel_regions[@]}"; then
        echo "ok: frozen without the focus, the reels moving on with it (attempt $attempt)"
        kill -TERM "$game_pid"
        wait_for_exit 15
        exit 0
    fi
done
fail "the reels never moved on after the focus came back: either the spin ran on without the focus or it always ended first"
