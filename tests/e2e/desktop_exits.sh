#!/usr/bin/env bash
# Every other way out of the real program keeps the player's coins whole (no 10 % reduction):
# Alt+F4 (the window manager closes the window), SIGTERM, SIGHUP, the connection to the X
# server being cut (as when the desktop session ends), in full screen and in a window.
# Usage: desktop_exits.sh /path/to/pokoran
set -euo pipefail
pokoran=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.bash"

start_session_in_game_dir "$pokoran"

# 200 coins keep the machine (a new one comes only at 50 or fewer), so with no key pressed the
# file must come back exactly as it was.
coin_file_text 200 3 6 >"$work/stored"

# run_and_end WAY [window]: starts the game on the stored file, ends it that way.
run_and_end() {
    local way=$1 mode=${2:-full}
    cp "$work/stored" Coin.dat
    "$pokoran" 2>"$work/game.log" &
    game_pid=$!
    wait_for_game_window
    if [ "$mode" = window ]; then
        xdotool key alt+F2
        wait_for 10 window_is_opening_size "$game_id" || fail "$way: no window of the opening size"
        cmp -s Coin.dat "$work/stored" || fail "$way: the switch wrote $(od -c Coin.dat)"
        rm Coin.dat  # the exit must write it again
    fi
    wait_for_game_at_rest "$game_id"
    case $way in
        alt-f4) xdotool key alt+F4 ;;
        sigterm) kill -TERM "$game_pid" ;;
        sighup) kill -HUP "$game_pid" ;;
        x-connection) xdotool windowkill "$game_id" ;;
    esac
    wait_for_exit 15
    if [ "$way" != x-connection ] && [ "$game_status" -ne 0 ]; then
        fail "$way: exit status $game_status"
    fi
    [ -f Coin.dat ] || fail "$way ($mode): Coin.dat was not written"
    cmp -s Coin.dat "$work/stored" || fail "$way ($mode): Coin.dat changed: $(od -c Coin.dat)"
    echo "ok: $way ($mode)"
}

run_and_end alt-f4
run_and_end alt-f4 window
run_and_end sigterm
run_and_end sighup window
run_and_end x-connection
run_and_end x-connection window
