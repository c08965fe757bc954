# Shared by the end-to-end scripts (sourced, not run): a private X session (Xvfb on a free
# display number, openbox), finding the game's windows, and the coin file's arithmetic.
# The caller sets `work` to its temporary directory before calling start_x_session.

x_pids=()
game_pid=""

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cleanup_session() {
    if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
        kill -KILL "$game_pid" 2>/dev/null || true
    fi
    for pid in "${x_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${x_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}

# wait_for SECONDS COMMAND...: polls every 0.1 s until COMMAND succeeds.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

start_x_session() {
    for tool in Xvfb openbox xdotool xwininfo xprop; do
        command -v "$tool" >/dev/null || fail "$tool is missing (make deps-test installs it)"
    done
    : >"$work/display"
    # -displayfd picks a free display number and reports it once the server is ready.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    x_pids+=($!)
    wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$work/display")"
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    x_pids+=($!)
    wait_for 20 window_manager_running || fail "openbox did not start: $(cat "$work/openbox.log")"
    unset SDL_VIDEODRIVER SDL_AUDIODRIVER WAYLAND_DISPLAY
}

# The usual start of a desktop script: a temporary `work` directory and the X session, both
# cleared on exit, the check constants of `pokoran`, and an empty game directory as the
# current one.
start_session_in_game_dir() {
    work=$(mktemp -d)
    trap 'cleanup_session; rm -rf "$work"' EXIT
    load_check_constants "$1"
    start_x_session
    mkdir "$work/game"
    cd "$work/game"
}

# The game window (WM_CLASS "org.pokoran.Pokoran", the launcher's id) and an SDL message box
# (titled "ポコラン", no class), as hex ids; empty when there is none mapped.
game_window() {
    xwininfo -root -tree | awk '/"ポコラン": \("org.pokoran.Pokoran" "org.pokoran.Pokoran"\)/ && !found { print $1; found = 1 }'
}
message_box() {
    local id
    for id in $(xwininfo -root -tree | awk '/"ポコラン": \(\)/ { print $1 }'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable"; then
            echo "$id"
            return
        fi
    done
}
has_message_box() { [ -n "$(message_box)" ]; }
has_game_window() { [ -n "$(game_window)" ]; }
window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
window_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$(($1))" ]; }
window_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable"; }
window_width() { xwininfo -id "$1" | awk '/  Width:/ { print $2 }'; }
window_height() { xwininfo -id "$1" | awk '/  Height:/ { print $2 }'; }
window_full_screen() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
window_is_size() { [ "$(window_width "$1")" = "$2" ] && [ "$(window_height "$1")" = "$3" ]; }
screen_width() { xwininfo -root | awk '/  Width:/ { print $2 }'; }
screen_height() { xwininfo -root | awk '/  Height:/ { print $2 }'; }
# The window's first size: 320 x 240 times the largest whole factor within half the screen's
# height (2 on the 1280 x 1024 screen here).
opening_factor() {
    local k=$(($(screen_height) / 2 / 240))
    echo $((k < 1 ? 1 : k))
}
window_is_opening_size() {
    local k
    k=$(opening_factor)
    window_is_size "$1" $((320 * k)) $((240 * k))
}
window_size_text() { echo "$(window_width "$1") x $(window_height "$1")"; }

# Waits for the game window to be mapped and focused; sets game_id.
wait_for_game_window() {
    wait_for 20 has_game_window || fail "no game window appeared"
    game_id=$(game_window)
    wait_for 20 window_viewable "$game_id" || fail "the game window was not shown"
    xdotool windowactivate --sync "$game_id" >/dev/null 2>&1 || true
    wait_for 10 window_active "$game_id" || fail "the game window did not get the focus"
}

# The coin file's check with this build's constants (read from the CMake cache beside the
# binary): Coins mod (Setting + Mode + CoinCheckBase) + CoinCheckOffset.
load_check_constants() {
    local cache
    cache="$(dirname "$1")/CMakeCache.txt"
    [ -f "$cache" ] || fail "no CMake cache beside $1"
    check_base=$(sed -n 's/^CoinCheckBase:[A-Z]*=//p' "$cache")
    check_offset=$(sed -n 's/^CoinCheckOffset:[A-Z]*=//p' "$cache")
    [ -n "$check_base" ] && [ -n "$check_offset" ] || fail "check constants not in $cache"
}
coin_check() { echo $(($1 % ($2 + $3 + check_base) + check_offset)); }
coin_file_text() { printf '%d\r\n%d\r\n%d\r\n%d\r\n' "$1" "$2" "$3" "$(coin_check "$1" "$2" "$3")"; }

# Reads Coin.dat in the current directory into coins, setting, mode after checking its form:
# exactly four decimal lines, each ending CR LF, with a matching check.
read_coin_file() {
    [ -f Coin.dat ] || fail "Coin.dat was not written"
    mapfile -t lines < <(tr -d '\r' <Coin.dat)
    [ ${#lines[@]} -eq 4 ] || fail "Coin.dat has ${#lines[@]} lines: $(od -c Coin.dat)"
    coins=${lines[0]}
    setting=${lines[1]}
    mode=${lines[2]}
    cmp -s Coin.dat <(coin_file_text "$coins" "$setting" "$mode") ||
        fail "Coin.dat is not four CR LF lines with a valid check: $(od -c Coin.dat)"
}

# Coins x 0.9 to the nearest integer, a half going to the even neighbour.
ninety_percent() {
    local tenths=$((9 * $1)) whole
    whole=$((tenths / 10))
    case $((tenths % 10)) in
        6 | 7 | 8 | 9) whole=$((whole + 1)) ;;
        5) [ $((whole % 2)) -eq 1 ] && whole=$((whole + 1)) ;;
    esac
    echo "$whole"
}

# Waits up to SECONDS for the game to exit; sets game_status.
wait_for_exit() {
    local deadline=$((SECONDS + $1))
    while kill -0 "$game_pid" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "the game did not end within $1 s"
        sleep 0.1
    done
    game_status=0
    wait "$game_pid" || game_status=$?
    game_pid=""
}
