#!/usr/bin/env bash
# The window for today's screens, on a private X server with openbox: F11 switches between full
# screen and the window as Alt+F2 does, writing the coin file each time; the window opens at
# 320 x 240 times the largest whole factor within half the screen's height, centred; resized,
# it shows the picture at the largest whole factor that fits, centred on black; maximised, the
# same pixels as full screen; back from full screen it has the size and place it was left at.
# Runs through the window surface, then again through SDL's renderer.
# Usage: desktop_window_sizes.sh /path/to/pokoran
set -euo pipefail
pokoran=$(realpath "$1")
self=$(realpath "$0")
here=$(dirname "$self")
source "$here/x_session.bash"
for tool in import convert compare wmctrl; do
    command -v "$tool" >/dev/null || fail "$tool is missing (make deps-test installs it)"
done
export POKORAN_PRESENT=${POKORAN_PRESENT:-surface}
start_session_in_game_dir "$pokoran"
coin_file_text 120 3 5 >Coin.dat

# shoot WINDOW FILE: a screenshot once the picture is up and has settled (two alike in a row).
shoot() {
    local previous="$work/previous.png"
    rm -f "$previous"
    for _ in $(seq 1 40); do
        sleep 0.3
        import -window "$1" "$2"
        if [ "$(convert "$2" -format %k info:)" -ge 16 ] && [ -e "$previous" ] &&
            [ "$(compare -metric AE "$2" "$previous" null: 2>&1)" = 0 ]; then
            return 0
        fi
        cp "$2" "$previous"
    done
    fail "the picture in $2 did not settle"
}

# picture SHOT NAME: checks that SHOT holds a 320 x 240 picture enlarged by the largest whole
# factor that fits, centred, with black all around; writes that picture at factor 1 to
# NAME-1x.png and sets factor.
picture() {
    local width height left top
    read -r width height <<<"$(identify -format '%w %h' "$1")"
    factor=$((width / 320 < height / 240 ? width / 320 : height / 240))
    left=$(((width - 320 * factor) / 2))
    top=$(((height - 240 * factor) / 2))
    convert "$1" -crop "$((320 * factor))x$((240 * factor))+$left+$top" +repage "$work/$2-crop.png"
    convert "$work/$2-crop.png" -sample 320x240 "$work/$2-1x.png"
    convert "$work/$2-1x.png" -sample "$((100 * factor))%" "$work/$2-again.png"
    [ "$(compare -metric AE "$work/$2-crop.png" "$work/$2-again.png" null: 2>&1)" = 0 ] ||
        fail "$2: not a whole-factor enlargement at factor $factor"
    [ "$(convert "$1" -fill black -draw "rectangle $left,$top $((left + 320 * factor - 1)),$((top + 240 * factor - 1))" -format '%[max]' info:)" = 0 ] ||
        fail "$2: not black around the picture"
}
same_picture() {
    [ "$(compare -metric AE "$work/$1-1x.png" "$work/$2-1x.png" null: 2>&1)" = 0 ] ||
        fail "$2 shows another picture than $1"
}

# toggle KEY: the key, then the coin file written (a save replaces the file).
toggle() {
    local inode_before
    inode_before=$(stat -c %i Coin.dat)
    xdotool key "$1"
    wait_for 5 sh -c "[ \"\$(stat -c %i Coin.dat)\" != $inode_before ]" || fail "$1 did not write Coin.dat"
}
position() {
    xwininfo -id "$game_id" |
        awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}

"$pokoran" 2>"$work/game.log" &
game_pid=$!
wait_for_game_window
window_full_screen "$game_id" || fail "the game did not start full screen"
shoot root "$work/full.png"
picture "$work/full.png" full
[ "$factor" -eq 4 ] || fail "full screen at factor $factor on 1280 x 1024"

# F11: the window at its opening size, centred, the same picture.
toggle F11
wait_for 10 window_is_opening_size "$game_id" || fail "F11 gave a window of $(window_size_text "$game_id")"
window_full_screen "$game_id" && fail "F11 left the window full screen"
read -r left top < <(position)
[ $((left + 320 * $(opening_factor) / 2 - 640)) -le 40 ] && [ $((left + 320 * $(opening_factor) / 2 - 640)) -ge -40 ] &&
    [ $((top + 240 * $(opening_factor) / 2 - 512)) -le 40 ] && [ $((top + 240 * $(opening_factor) / 2 - 512)) -ge -40 ] ||
    fail "the window opened at $left,$top, not centred"
shoot "$game_id" "$work/opening.png"
picture "$work/opening.png" opening
[ "$factor" -eq "$(opening_factor)" ] || fail "the opening window shows factor $factor"
same_picture full opening
echo "ok: F11 opened a $(window_size_text "$game_id") window, centred, with the picture at factor $factor"

# Resized: the largest whole factor that fits, centred on black.
for size in "1000 700" "500 600" "1100 400"; do
    read -r width height <<<"$size"
    xdotool windowsize "$game_id" "$width" "$height"
    wait_for 10 window_is_size "$game_id" "$width" "$height" ||
        fail "could not resize to $width x $height: $(window_size_text "$game_id")"
    shoot "$game_id" "$work/resized.png"
    picture "$work/resized.png" "resized-$width"
    same_picture full "resized-$width"
    echo "ok: a $width x $height window shows the picture at factor $factor, centred on black"
done

# Back and forth: the window comes back with the size and place it was left at.
xdotool windowsize "$game_id" 900 650
wait_for 10 window_is_size "$game_id" 900 650 || fail "could not resize to 900 x 650"
moved_from=$(position)
xdotool windowmove "$game_id" 60 80
# Moved once the place is new and holds still for a moment.
left_at=""
for _ in $(seq 50); do
    sleep 0.2
    now=$(position)
    [ "$now" = "$left_at" ] && [ "$now" != "$moved_from" ] && break
    left_at=$now
done
toggle F11
wait_for 10 window_full_screen "$game_id" || fail "F11 did not return to full screen"
wait_for 10 window_is_size "$game_id" 1280 1024 || fail "full screen is $(window_size_text "$game_id")"
toggle alt+F2
wait_for 10 window_is_size "$game_id" 900 650 || fail "the window came back at $(window_size_text "$game_id")"
wait_for 5 sh -c "[ \"\$(xwininfo -id $game_id | awk '/Absolute upper-left X/ { x = \$4 } /Absolute upper-left Y/ { y = \$4 } END { print x, y }')\" = \"$left_at\" ]" ||
    fail "the window came back at $(position), not $left_at"
echo "ok: Alt+F2 and F11 alike, the window came back at 900 x 650 at $left_at"

# Maximised: the same pixels as full screen where the factor is the same.
wmctrl -i -r "$game_id" -b add,maximized_vert,maximized_horz
wait_for 10 sh -c "[ \$(xwininfo -id $game_id | awk '/  Width:/ { print \$2 }') -eq 1280 ]" ||
    fail "the window was not maximised: $(window_size_text "$game_id")"
shoot "$game_id" "$work/maximised.png"
picture "$work/maximised.png" maximised
same_picture full maximised
[ "$factor" -eq 4 ] || fail "the maximised window shows factor $factor"
cmp -s "$work/maximised-crop.png" "$work/full-crop.png" ||
    [ "$(compare -metric AE "$work/maximised-crop.png" "$work/full-crop.png" null: 2>&1)" = 0 ] ||
    fail "the maximised window's picture differs from full screen's"
echo "ok: maximised ($(window_size_text "$game_id")), the same pixels as full screen at factor 4"

# The game was never touched: Escape keeps 90 % of the 120 coins.
xdotool key Escape
wait_for_exit 15
[ "$game_status" -eq 0 ] || fail "the game exited with status $game_status"
read_coin_file
[ "$coins" -eq 108 ] || fail "$coins coins after Escape from 120"
echo "ok: 108 coins kept after Escape ($POKORAN_PRESENT)"

if [ "$POKORAN_PRESENT" = surface ]; then
    trap - EXIT
    cleanup_session
    cd /
    rm -rf "$work"
    POKORAN_PRESENT=renderer exec bash "$self" "$pokoran"
fi
