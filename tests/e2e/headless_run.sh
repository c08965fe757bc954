#!/usr/bin/env bash
# The real program on SDL's dummy video and audio drivers, with no screen at all: the missing
# coin file is reported on standard error, ticks run, a second start on the same coins is
# refused on standard error without writing, and a quit signal ends the program with the coin
# file written (a new machine's 50 coins; a stored machine unchanged). It needs no font: with
# none installed it plays as before.
# Usage: headless_run.sh /path/to/pokoran
set -euo pipefail
pokoran=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.bash"

work=$(mktemp -d)
trap 'cleanup_session; rm -rf "$work"' EXIT
load_check_constants "$pokoran"
cd "$work"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY

"$pokoran" 2>"$work/stderr" &
game_pid=$!
wait_for 10 grep -q "ファイルが見つかりません" "$work/stderr" || fail "no message on standard error"
grep -qx "ポコラン: ファイルが見つかりません." "$work/stderr" ||
    fail "the message reads: $(cat "$work/stderr")"
wait_for 30 game_ticking "$game_pid" || fail "the game did not start ticking: $(cat "$work/stderr")"
# No window to raise: the second start says so and ends, writing nothing.
second_status=0
timeout 10 "$pokoran" 2>"$work/second" || second_status=$?
[ "$second_status" -eq 1 ] || fail "a second start: status $second_status"
grep -qx "pokoran: Coin.dat in $work is in use by another pokoran: not starting a second game" \
    "$work/second" && grep -qx "ポコラン: ポコランは既に起動しています." "$work/second" ||
    fail "a second start said: $(cat "$work/second")"
[ ! -e Coin.dat ] || fail "the second start wrote Coin.dat"
kill -TERM "$game_pid"
wait_for_exit 10
[ "$game_status" -eq 0 ] || fail "SIGTERM: exit status $game_status"
read_coin_file
[ "$coins" -eq 50 ] || fail "a new machine stored $coins coins"
echo "ok: missing file reported, a second start refused, new machine of 50 coins saved on SIGTERM"

coin_file_text 120 8 2 >"$work/stored"
cp "$work/stored" Coin.dat
# With job control on, the program is started as from a terminal, where Ctrl+C sends SIGINT
# (a script's background jobs would otherwise ignore it).
set -m
"$pokoran" 2>"$work/stderr" &
game_pid=$!
set +m
wait_for 30 game_ticking "$game_pid" || fail "the game did not start ticking: $(cat "$work/stderr")"
kill -INT "$game_pid"
wait_for_exit 10
[ "$game_status" -eq 0 ] || fail "SIGINT: exit status $game_status"
[ ! -s "$work/stderr" ] || fail "unexpected output: $(cat "$work/stderr")"
cmp -s Coin.dat "$work/stored" || fail "SIGINT changed Coin.dat: $(od -c Coin.dat)"
echo "ok: stored machine kept on SIGINT"

# Text comes from the glyph tables built in: with fontconfig knowing no font at all the game
# starts, ticks and saves as ever.
mkdir "$work/nofont"
cd "$work/nofont"
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$work/no-fonts.conf"
cp "$work/stored" Coin.dat
FONTCONFIG_FILE="$work/no-fonts.conf" "$pokoran" 2>"$work/stderr" &
game_pid=$!
wait_for 30 game_ticking "$game_pid" || fail "without a font: the game did not start ticking: $(cat "$work/stderr")"
kill -TERM "$game_pid"
wait_for_exit 10
[ "$game_status" -eq 0 ] || fail "without a font: exit status $game_status"
[ ! -s "$work/stderr" ] || fail "without a font: unexpected output: $(cat "$work/stderr")"
cmp -s Coin.dat "$work/stored" || fail "without a font: Coin.dat changed: $(od -c Coin.dat)"
echo "ok: no font needed"
