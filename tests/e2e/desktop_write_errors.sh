#!/usr/bin/env bash
# A coin file that can be neither read nor written (a directory of that name): the start-up
# box, a box when Alt+F2 cannot write (the switch is abandoned, the window stays as it was),
# the next Alt+F2 switching without writing, and a last box on the way out after Escape, which
# ends with exit status 1 as the run's coins were not saved.
# Usage: desktop_write_errors.sh /path/to/pokoran
set -euo pipefail
pokoran=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.bash"

work=$(mktemp -d)
trap 'cleanup_session; rm -rf "$work"' EXIT
start_x_session
mkdir -p "$work/game/Coin.dat"
cd "$work/game"

# dismiss_box WHEN: waits for a message box, answers it with Return, waits for it to go.
dismiss_box() {
    local box
    wait_for 15 has_message_box || fail "no message box $1"
    box=$(message_box)
    xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
    wait_for 10 window_active "$box" || fail "the box $1 did not get the focus"
    xdotool key Return
    wait_for 10 sh -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" ||
        fail "the box $1 stayed open"
}

"$pokoran" 2>"$work/game.log" &
game_pid=$!
dismiss_box "at start-up"
wait_for_game_window
window_full_screen "$game_id" || fail "the game did not start full screen"
wait_for_game_at_rest "$game_id"

xdotool key alt+F2
dismiss_box "when Alt+F2 could not write"
window_full_screen "$game_id" || fail "the failed switch still changed the window"

xdotool windowactivate --sync "$game_id" >/dev/null 2>&1 || true
wait_for 10 window_active "$game_id" || fail "the game window did not get the focus back"
xdotool key alt+F2
wait_for 10 window_is_opening_size "$game_id" || fail "the next Alt+F2 gave no window"
# The game draws in the window once the switch is over, any attempt to write included.
wait_for_game_at_rest "$game_id"
has_message_box && fail "the switch after the failed one tried to write"

xdotool key Escape
dismiss_box "when the coins could not be saved on the way out"
wait_for_exit 15
[ "$game_status" -eq 1 ] || fail "exit status $game_status, though the coins were not saved"
grep -qx "pokoran: the coins of this run were not saved" "$work/game.log" ||
    fail "the lost save is not reported: $(cat "$work/game.log")"
[ -d Coin.dat ] || fail "Coin.dat changed"
echo "ok: boxes at start-up, at the failed switch and on the way out; the next switch wrote nothing"
