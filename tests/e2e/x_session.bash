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
    for tool in Xvfb openbox xdotool xwininfo xprop import convert identify compare; do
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

# The game window (WM_CLASS "org.pokoran.pokoran", the launcher's id) and an SDL message box
# (titled "ポコラン", no class), as hex ids; empty when there is none mapped.
game_window() {
    xwininfo -root -tree | awk '/"ポコラン": \("org.pokoran.pokoran" "org.pokoran.pokoran"\)/ && !found { print $1; found = 1 }'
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

# Pictures of a window, to wait for the game's state: a key taking effect changes the picture,
# a game at rest leaves it still. The game draws its 320 x 240 frame enlarged by the largest
# whole factor that fits, centred; a region is a rectangle of that frame, "x0,y0,x1,y1" with
# both corners inclusive. At rest a winning line's lamp blinks and the board flashes after the
# top prize, so a game's end is seen in the reels and the WIN and COIN counters alone.
reel_regions=("33,90,82,228" "97,90,146,228" "161,90,210,228")
counter_regions=("257,155,287,166" "242,194,303,208")
play_regions=("${reel_regions[@]}" "${counter_regions[@]}")
settle_seconds=1.5  # longer than any pause of the picture while a game is on, on a loaded machine

# frame_placement PICTURE: sets scale, left and top to where the game's frame lies in the picture.
frame_placement() {
    local width height
    read -r width height <<<"$(identify -format '%w %h' "$1")"
    scale=$((width / 320 < height / 240 ? width / 320 : height / 240))
    left=$(((width - 320 * scale) / 2))
    top=$(((height - 240 * scale) / 2))
}

# picture_of WINDOW [REGION...]: a fingerprint of the window's pixels (WINDOW may be "root"),
# or of those regions only; the whole capture is kept in $work/picture.miff. Fails when the
# window cannot be captured.
picture_of() {
    local window=$1 scale left top region x0 y0 x1 y1 size crops=()
    shift
    import -window "$window" "$work/picture.miff" 2>/dev/null || return 1
    if [ $# -eq 0 ]; then
        convert "$work/picture.miff" rgb:- | md5sum | cut -d' ' -f1
        return
    fi
    frame_placement "$work/picture.miff"
    [ "$scale" -ge 1 ] || return 1
    for region in "$@"; do
        IFS=, read -r x0 y0 x1 y1 <<<"$region"
        size="$(((x1 - x0 + 1) * scale))x$(((y1 - y0 + 1) * scale))"
        crops+=("(" -clone 0 -crop "$size+$((left + x0 * scale))+$((top + y0 * scale))" +repage ")")
    done
    convert "$work/picture.miff" "${crops[@]}" -delete 0 -append rgb:- | md5sum | cut -d' ' -f1
}

# picture_shown WINDOW: the window shows a picture of the game, not an empty or black one.
picture_shown() {
    import -window "$1" "$work/shown.miff" 2>/dev/null &&
        [ "$(convert "$work/shown.miff" -format %k info:)" -ge 16 ]
}

# wait_for_picture_settled SECONDS WINDOW [REGION...]: waits up to SECONDS until the picture
# (or those regions) stays the same for settle_seconds; sets picture to its fingerprint.
wait_for_picture_settled() {
    local deadline=$((SECONDS + $1)) window=$2 shot previous="" since=0 now
    shift 2
    local still_us
    still_us=$(awk -v s="$settle_seconds" 'BEGIN { printf "%d", s * 1000000 }')
    while [ $SECONDS -lt $deadline ]; do
        if shot=$(picture_of "$window" "$@"); then
            now=${EPOCHREALTIME/./}
            if [ "$shot" != "$previous" ]; then
                previous=$shot
                since=$now
            elif [ $((now - since)) -ge "$still_us" ]; then
                picture=$shot
                return 0
            fi
        else
            previous=""
        fi
        sleep 0.1
    done
    return 1
}

# wait_for_picture_change SECONDS WINDOW FINGERPRINT [REGION...]: waits up to SECONDS until the
# picture (or those regions) differs from FINGERPRINT, as when a key has taken effect; sets
# picture to the new fingerprint.
wait_for_picture_change() {
    local deadline=$((SECONDS + $1)) window=$2 before=$3 shot
    shift 3
    while [ $SECONDS -lt $deadline ]; do
        if shot=$(picture_of "$window" "$@") && [ "$shot" != "$before" ]; then
            picture=$shot
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# wait_for_game_at_rest WINDOW: waits for the game's picture to be up and no game to be on
# (reels and counters still); sets picture to the fingerprint of those regions.
wait_for_game_at_rest() {
    wait_for 60 picture_shown "$1" || fail "the game window shows no picture"
    wait_for_picture_settled 90 "$1" "${play_regions[@]}" || fail "the game did not come to rest"
}

# game_ticking PID: the game has run its first ticks and shown a frame, for runs with no picture
# to look at: the sound device, opened once the first frame is up, has SDL's audio thread in the
# process (any driver, the dummy one too).
game_ticking() { cat /proc/"$1"/task/*/comm 2>/dev/null | grep -qs '^SDLAudio'; }
# game_ended PID: the process is gone or waits to be reaped.
game_ended() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
game_ticking_or_ended() { game_ticking "$1" || game_ended "$1"; }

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
