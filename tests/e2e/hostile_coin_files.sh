#!/usr/bin/env bash
# The real program, headless, against coin files an attacker or bad luck would leave: each run
# ends within seconds of a quit signal with the expected message, exit status, coins and file.
# Run as root (as CI does), the game itself runs as "nobody" so that permissions count, and the
# full-disk case gets a tiny tmpfs; without root those cases run as the caller or are skipped.
# Usage: hostile_coin_files.sh /path/to/pokoran
set -euo pipefail
pokoran=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.bash"

work=$(mktemp -d)
mounted=""
trap 'cleanup_session; [ -z "$mounted" ] || umount "$mounted"; rm -rf "$work"' EXIT
chmod 755 "$work"
load_check_constants "$pokoran"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_CACHE_HOME="$work/cache"
unset DISPLAY WAYLAND_DISPLAY
mkdir -m 777 "$work/cache"

as_player=()
if [ "$(id -u)" -eq 0 ]; then
    as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi

denied="ファイルへのアクセスが拒否されました."
not_found="ファイルが見つかりません."

# run_case NAME: runs the game in $work/NAME (made by the caller), sends SIGTERM once it ticks
# and sets status and err (its standard error).
run_case() {
    local dir="$work/$1"
    [ -n "${keep_mode:-}" ] || chmod 777 "$dir"
    pushd "$dir" >/dev/null
    # Standard error goes through a pipe, which a file-size limit does not touch; the limit
    # holds in the game only.
    rm -f "$work/stderr.pipe"
    mkfifo "$work/stderr.pipe"
    cat "$work/stderr.pipe" >"$work/$1.err" &
    local reader=$!
    (ulimit -f "${file_blocks:-unlimited}" && exec "${as_player[@]}" "$pokoran") \
        2>"$work/stderr.pipe" &
    game_pid=$!
    wait_for 30 game_ticking_or_ended "$game_pid" || fail "$1: the game did not start ticking"
    kill -TERM "$game_pid" 2>/dev/null || true
    wait_for_exit 10
    wait "$reader"
    status=$game_status
    err=$(cat "$work/$1.err")
    popd >/dev/null
}

# expect NAME STATUS [LINE]...: the exit status and lines that must appear on standard error.
expect() {
    local name=$1 want=$2 line
    shift 2
    [ "$status" -eq "$want" ] || fail "$name: exit status $status, expected $want: $err"
    for line in "$@"; do
        grep -qxF -- "$line" <<<"$err" || fail "$name: no line '$line' in: $err"
    done
    if [ "$want" -ne 0 ]; then
        grep -qx "pokoran: the coins of this run were not saved" <<<"$err" ||
            fail "$name: the lost save is not reported: $err"
    fi
    temporaries=$(find "$work/$name" -name '*.tmp' | wc -l)
    [ "$temporaries" -eq 0 ] || fail "$name: $temporaries temporary files left"
    echo "ok: $name"
}

file_mode() { stat -c %a "$1"; }
# The coins in FILE, after checking it is four CR LF lines with a valid check.
coins_in() {
    local lines
    mapfile -t lines < <(tr -d '\r' <"$1")
    cmp -s "$1" <(coin_file_text "${lines[0]}" "${lines[1]}" "${lines[2]}") || return 1
    echo "${lines[0]}"
}

new_case() { mkdir -p "$work/$1"; }
valid() { coin_file_text 120 8 2 >"$1"; }
writable_by_player() { [ ${#as_player[@]} -eq 0 ] || chown -R nobody:nogroup "$@"; }

new_case fifo
mkfifo "$work/fifo/Coin.dat"
run_case fifo
expect fifo 1 "ポコラン: $denied" "pokoran: cannot read Coin.dat in $work/fifo: not a regular file" \
    "pokoran: cannot write Coin.dat in $work/fifo: not a regular file"
[ -p "$work/fifo/Coin.dat" ] || fail "fifo: the FIFO was replaced"

new_case zero
ln -s /dev/zero "$work/zero/Coin.dat"
run_case zero
expect zero 1 "ポコラン: $denied"
[ "$(readlink "$work/zero/Coin.dat")" = /dev/zero ] || fail "zero: the link was replaced"

new_case link-in
valid "$work/link-in/real.dat"
ln -s real.dat "$work/link-in/Coin.dat"
writable_by_player "$work/link-in"
run_case link-in
expect link-in 0
[ -L "$work/link-in/Coin.dat" ] || fail "link-in: the link was replaced"
[ "$(coins_in "$work/link-in/real.dat")" -eq 120 ] || fail "link-in: target not kept"

new_case link-out
mkdir -m 777 "$work/saves"
valid "$work/saves/coins"
writable_by_player "$work/saves/coins"
ln -s ../saves/coins "$work/link-out/Coin.dat"
run_case link-out
expect link-out 0
[ -L "$work/link-out/Coin.dat" ] || fail "link-out: the link was replaced"
[ "$(coins_in "$work/saves/coins")" -eq 120 ] || fail "link-out: target not kept"
[ -z "$(find "$work/saves" -name '*.tmp')" ] || fail "link-out: temporary left by the target"

new_case dangling
ln -s fresh.dat "$work/dangling/Coin.dat"
run_case dangling
expect dangling 0 "ポコラン: $not_found"
[ -L "$work/dangling/Coin.dat" ] || fail "dangling: the link was replaced"
[ "$(coins_in "$work/dangling/fresh.dat")" -eq 50 ] || fail "dangling: the target was not made"

new_case hard-link
valid "$work/hard-link/Coin.dat"
ln "$work/hard-link/Coin.dat" "$work/hard-link/backup.dat"
writable_by_player "$work/hard-link"
run_case hard-link
expect hard-link 0
[ "$(stat -c %i "$work/hard-link/Coin.dat")" = "$(stat -c %i "$work/hard-link/backup.dat")" ] ||
    fail "hard-link: the link was broken"

new_case directory
mkdir "$work/directory/Coin.dat"
run_case directory
expect directory 1 "ポコラン: $denied" \
    "pokoran: cannot write Coin.dat in $work/directory: not a regular file"

new_case private
valid "$work/private/Coin.dat"
chmod 600 "$work/private/Coin.dat"
writable_by_player "$work/private"
run_case private
expect private 0
[ "$(file_mode "$work/private/Coin.dat")" = 600 ] || fail "private: mode now $(file_mode "$work/private/Coin.dat")"

new_case read-only
valid "$work/read-only/Coin.dat"
chmod 444 "$work/read-only/Coin.dat"
writable_by_player "$work/read-only"
run_case read-only
expect read-only 1 "ポコラン: $denied" \
    "pokoran: cannot write Coin.dat in $work/read-only: Permission denied"
[ "$(file_mode "$work/read-only/Coin.dat")" = 444 ] || fail "read-only: mode changed"

# A writable coin file in a directory that takes no new files: written in place.
new_case read-only-dir
valid "$work/read-only-dir/Coin.dat"
writable_by_player "$work/read-only-dir"
chmod 555 "$work/read-only-dir"
keep_mode=1 run_case read-only-dir
expect read-only-dir 0
[ "$(coins_in "$work/read-only-dir/Coin.dat")" -eq 120 ] || fail "read-only-dir: coins lost"
# Without a coin file there is nothing to write in place.
new_case read-only-dir-empty
chmod 555 "$work/read-only-dir-empty"
keep_mode=1 run_case read-only-dir-empty
if [ "$(id -u)" -eq 0 ] && [ ${#as_player[@]} -eq 0 ]; then
    echo "skip: read-only-dir-empty (root ignores the directory's mode)"
else
    expect read-only-dir-empty 1 "ポコラン: $not_found" "ポコラン: $denied" \
        "pokoran: cannot write Coin.dat in $work/read-only-dir-empty: Permission denied"
fi

new_case file-size-limit
file_blocks=0 run_case file-size-limit
expect file-size-limit 1 "ポコラン: $not_found" "ポコラン: I/O エラー (28)" \
    "pokoran: cannot write Coin.dat in $work/file-size-limit: File too large"
[ ! -e "$work/file-size-limit/Coin.dat" ] || fail "file-size-limit: a file was left"

new_case io-error
ln -s /proc/self/mem "$work/io-error/Coin.dat"
run_case io-error
expect io-error 1 "ポコラン: I/O エラー (5)" \
    "pokoran: cannot read Coin.dat in $work/io-error: Input/output error"

new_case full-disk
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=8k,mode=777 tmpfs "$work/full-disk" 2>/dev/null; then
    mounted="$work/full-disk"
    valid "$work/full-disk/Coin.dat"
    writable_by_player "$work/full-disk/Coin.dat"
    dd if=/dev/zero of="$work/full-disk/filler" bs=1k count=64 2>/dev/null || true
    run_case full-disk
    expect full-disk 1 "ポコラン: I/O エラー (28)" \
        "pokoran: cannot write Coin.dat in $work/full-disk: No space left on device"
    [ "$(coins_in "$work/full-disk/Coin.dat")" -eq 120 ] || fail "full-disk: old file not kept"
    umount "$work/full-disk"
    mounted=""
else
    echo "skip: full-disk (mounting a tmpfs needs root)"
fi
