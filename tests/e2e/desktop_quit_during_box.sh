#!/usr/bin/env bash
# A quit signal while the start-up message box waits for an answer closes the box and ends the
# program its usual way: the coins written, exit status 0. Ctrl+C in a terminal (SIGINT to the
# whole process group, the box's process too) the same.
# Usage: desktop_quit_during_box.sh /path/to/pokoran
set -euo pipefail
pokoran=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.bash"

start_session_in_game_dir "$pokoran"

for signal in TERM HUP INT; do
    rm -f Coin.dat
    set -m  # its own process group, as from a terminal
    "$pokoran" 2>"$work/game.log" &
    game_pid=$!
    set +m
    wait_for 15 has_message_box || fail "$signal: no box for the missing coin file"
    if [ "$signal" = INT ]; then
        kill -INT -- "-$game_pid"
    else
        kill "-$signal" "$game_pid"
    fi
    wait_for_exit 10
    [ "$game_status" -eq 0 ] || fail "$signal: exit status $game_status: $(cat "$work/game.log")"
    # No tick ran, so the new machine was not made yet: the file holds what was read (nothing).
    read_coin_file
    [ "$coins" -eq 0 ] || fail "$signal: $coins coins saved"
    has_message_box && fail "$signal: a box is still open"
    echo "ok: SIG$signal closes the start-up box and saves"
done
