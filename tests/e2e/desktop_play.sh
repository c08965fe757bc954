#!/usr/bin/env bash
# A first run as a person would have it, on a private X server with openbox: the real program
# starts in an empty directory, says the coin file is missing, opens full screen, takes keys to
# bet and play two games, switches to a window and back with Alt+F2 (each switch writes the coin
# file), and quits with Escape keeping 90 % of the coins.
# Usage: desktop_play.sh /path/to/pokoran
set -euo pipefail
pokoran=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.bash"

artifacts="$(dirname "$pokoran")/e2e-artifacts"
mkdir -p "$artifacts"
start_session_in_game_dir "$pokoran"

"$pokoran" 2>"$work/game.log" &
game_pid=$!

# The missing coin file is reported before the game window is shown.
wait_for 20 has_message_box || fail "no message box about the missing coin file"
box=$(message_box)
has_game_window && window_viewable "$(game_window)" && fail "the game window came before the box"
import -window root "$artifacts/desktop_play_message.png"
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
wait_for 10 window_active "$box" || fail "the message box did not get the focus"
xdotool key Return
wait_for 10 sh -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" ||
    fail "the message box stayed open"
[ ! -e Coin.dat ] || fail "Coin.dat was written before any finalisation"

# Full screen: the whole 1280 x 1024 screen.
wait_for_game_window
window_full_screen "$game_id" || fail "the game did not start full screen"
window_is_size "$game_id" "$(screen_width)" "$(screen_height)" ||
    fail "full screen is $(window_width "$game_id") x $(window_height "$game_id")"

# One coin and Enter, then Enter again (the last bet again). A game pays 0 or at least 2
# coins, so two games leave 48 or 50 and more: never 49, which is what a lost Enter leaves.
# Each key must change the reels or counters, and each game ends with them at rest.
wait_for_game_at_rest "$game_id"
xdotool key space
wait_for_picture_change 30 "$game_id" "$picture" "${counter_regions[@]}" ||
    fail "the coin counter did not change after a coin was bet"
for game in first second; do
    wait_for_game_at_rest "$game_id"
    xdotool key Return
    wait_for_picture_change 30 "$game_id" "$picture" "${play_regions[@]}" ||
        fail "Enter did not start the $game game"
done
wait_for_game_at_rest "$game_id"

# Alt+F2: a window with a border at the opening size, centred, and the coins written.
to_window() {
    local inode_before left top half_width half_height
    inode_before=$(stat -c %i Coin.dat 2>/dev/null || echo none)
    xdotool key alt+F2
    wait_for 10 window_is_opening_size "$game_id" ||
        fail "Alt+F2 gave a window of $(window_size_text "$game_id")"
    window_full_screen "$game_id" && fail "the window is still full screen"
    read -r left top < <(xwininfo -id "$game_id" |
        awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }')
    half_width=$(($(window_width "$game_id") / 2))
    half_height=$(($(window_height "$game_id") / 2))
    [ $((left + half_width - $(screen_width) / 2)) -le 40 ] &&
        [ $((left + half_width - $(screen_width) / 2)) -ge -40 ] &&
        [ $((top + half_height - $(screen_height) / 2)) -le 40 ] &&
        [ $((top + half_height - $(screen_height) / 2)) -ge -40 ] ||
        fail "the window is at $left,$top, not centred"
    wait_for 5 sh -c "[ \"\$(stat -c %i Coin.dat 2>/dev/null)\" != $inode_before ]" ||
        fail "Alt+F2 did not write Coin.dat"
    read_coin_file
}

# Alt+F2 again: full screen once more, the coins written again.
to_full_screen() {
    local inode_before
    inode_before=$(stat -c %i Coin.dat)
    xdotool key alt+F2
    wait_for 10 window_full_screen "$game_id" || fail "the second Alt+F2 did not return to full screen"
    wait_for 10 window_is_size "$game_id" "$(screen_width)" "$(screen_height)" ||
        fail "full screen is $(window_width "$game_id") x $(window_height "$game_id")"
    wait_for 5 sh -c "[ \"\$(stat -c %i Coin.dat)\" != $inode_before ]" ||
        fail "the second Alt+F2 did not write Coin.dat"
    read_coin_file
}

# Switching leaves the game alone, so both writes agree.
to_window
first_coins=$coins
[ "$first_coins" -ne 49 ] || fail "49 coins: the keys did not start two games"
[ "$first_coins" -ge 48 ] || fail "$first_coins coins after two one-coin games from 50"
wait_for_game_at_rest "$game_id"
convert "$work/picture.miff" "$artifacts/desktop_play_window.png"
colours=$(convert "$artifacts/desktop_play_window.png" -format %k info:)
[ "$colours" -ge 16 ] || fail "the window shows $colours colours: no game picture"
to_full_screen
[ "$coins" -eq "$first_coins" ] || fail "the coins changed between switches: $first_coins, $coins"
wait_for_game_at_rest root
convert "$work/picture.miff" "$artifacts/desktop_play_full_screen.png"

# Escape: the program ends and keeps 90 % of the coins.
xdotool key Escape
wait_for_exit 15
[ "$game_status" -eq 0 ] || fail "the game exited with status $game_status"
kept=$coins
read_coin_file
[ "$setting" -ge 1 ] && [ "$setting" -le 8 ] && [ "$mode" -ge 1 ] && [ "$mode" -le 8 ] ||
    fail "setting $setting and mode $mode out of range"
[ "$coins" -eq "$(ninety_percent "$kept")" ] ||
    fail "Escape with $kept coins stored $coins, not $(ninety_percent "$kept")"
echo "ok: $first_coins coins after two games, $coins kept after Escape; screenshots in $artifacts"
