#!/usr/bin/env bash
# One player's coins stay one player's: on a private X server with openbox, a game plays on a
# stored machine; a second start in the same directory, through a symbolic link to the same
# Coin.dat, or from the menu launcher, raises the running window and ends at once; while the
# running game cannot answer, the second start says so in a box and ends with status 1. No
# second start writes anything, and the first game's coins are the ones kept. A game killed
# outright leaves no lock behind.
# Usage: desktop_second_start.sh /path/to/pokoran
set -euo pipefail
pokoran=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.bash"
start_session_in_game_dir "$pokoran"

coin_file_text 120 3 5 >Coin.dat
cp Coin.dat "$work/stored"
"$pokoran" 2>"$work/first.log" &
game_pid=$!
wait_for_game_window
first_id=$game_id
inode=$(stat -c %i Coin.dat)

unchanged() {
    cmp -s Coin.dat "$work/stored" || fail "$1 changed Coin.dat: $(od -c Coin.dat)"
    [ "$(stat -c %i Coin.dat)" = "$inode" ] || fail "$1 wrote Coin.dat again"
    [ -z "$(find . "$work/linked" -name '*.tmp' 2>/dev/null)" ] || fail "$1 left a temporary file"
}

# second_start DIR LOG [COMMAND]: a second start from DIR, given 10 s; sets second_status.
second_start() {
    second_status=0
    (cd "$1" && timeout 10 "${3:-$pokoran}") 2>"$2" || second_status=$?
}

# The first game minimised: a second start in the same directory brings it back.
raise_check() {
    local what=$1
    xdotool windowminimize --sync "$first_id" >/dev/null 2>&1 || true
    wait_for 10 sh -c "! xwininfo -id $first_id | grep -q IsViewable" || fail "$what: could not minimise"
    second_start "$2" "$work/second.log" "${3:-}"
    [ "$second_status" -eq 0 ] || fail "$what: status $second_status: $(cat "$work/second.log")"
    grep -q "^pokoran: Coin.dat in .* is in use by a running pokoran: its window was raised$" \
        "$work/second.log" || fail "$what: the second start said: $(cat "$work/second.log")"
    wait_for 10 window_viewable "$first_id" || fail "$what: the running window was not raised"
    has_message_box && fail "$what: a box appeared although the window was raised"
    [ "$(game_window)" = "$first_id" ] || fail "$what: a second game window appeared"
    unchanged "$what"
    echo "ok: $what raised the running window and wrote nothing"
}
raise_check "a second start in the same directory" .

mkdir "$work/linked"
ln -s "$work/game/Coin.dat" "$work/linked/Coin.dat"
raise_check "a second start on a link to the same Coin.dat" "$work/linked"

# The menu launcher runs the game in $XDG_DATA_HOME/pokoran: here, that is the game directory.
mkdir -p "$work/bin" "$work/data"
cp "$here/../../dist/pokoran-menu" "$work/bin/"
ln -s "$pokoran" "$work/bin/pokoran"
ln -s "$work/game" "$work/data/pokoran"
XDG_DATA_HOME="$work/data" raise_check "a second start from the menu launcher" "$work" \
    "$work/bin/pokoran-menu"

# A game that cannot answer (stopped here; a box of its own would do the same): the second
# start shows its box, and ends with status 1 once it is answered.
kill -STOP "$game_pid"
(timeout 30 "$pokoran" 2>"$work/second.log" && echo 0 >"$work/second.status" ||
    echo $? >"$work/second.status") &
wait_for 15 has_message_box || fail "no box from the second start: $(cat "$work/second.log")"
box=$(message_box)
command -v import >/dev/null && import -window "$box" "$work/box.png" 2>/dev/null || true
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
wait_for 10 window_active "$box" || fail "the box did not get the focus"
xdotool key Return
wait_for 10 test -s "$work/second.status" || fail "the second start did not end after its box"
[ "$(cat "$work/second.status")" = 1 ] || fail "status $(cat "$work/second.status") after the box"
grep -qx "pokoran: Coin.dat in $work/game is in use by another pokoran: not starting a second game" \
    "$work/second.log" || fail "the English line reads: $(cat "$work/second.log")"
kill -CONT "$game_pid"
unchanged "the boxed second start"
echo "ok: a second start the running game could not answer showed its box and ended with status 1"

# The first game plays on and quits: its own coins are the ones kept.
xdotool windowactivate --sync "$first_id" >/dev/null 2>&1 || true
wait_for 10 window_active "$first_id" || fail "the first game did not get the focus back"
xdotool key Escape
wait_for_exit 15
[ "$game_status" -eq 0 ] || fail "the first game exited with status $game_status"
read_coin_file
[ "$coins" -eq 108 ] && [ "$setting" -eq 3 ] && [ "$mode" -eq 5 ] ||
    fail "the first game's coins were not kept: $coins, $setting, $mode"
echo "ok: the first game's 120 coins became 108 on Escape"

# Killed outright, a game leaves no lock: the next start plays.
cp Coin.dat "$work/stored"
"$pokoran" 2>"$work/first.log" &
game_pid=$!
wait_for_game_window
kill -KILL "$game_pid"
wait "$game_pid" 2>/dev/null || true
game_pid=""
"$pokoran" 2>"$work/third.log" &
game_pid=$!
wait_for_game_window
xdotool key Escape
wait_for_exit 15
[ "$game_status" -eq 0 ] || fail "the start after a killed game exited with status $game_status"
read_coin_file
[ "$coins" -eq "$(ninety_percent 108)" ] || fail "after a killed game: $coins coins"
echo "ok: a killed game's lock did not block the next start"
