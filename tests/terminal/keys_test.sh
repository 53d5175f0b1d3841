#!/usr/bin/env bash
# Runs kesh_keys in an 80x25 tmux pane, types keys with send-keys and checks
# the events the terminal backend decoded from what tmux sent; then quits
# and checks that the shell's screen and terminal modes are back.
# Usage: keys_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: keys_test.sh BUILD_DIR}
if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 77  # ctest counts the test as skipped
fi
bin=$(cd "$build" 2>/dev/null && pwd)/kesh_keys
if [ ! -x "$bin" ]; then
    echo "FAIL: $bin is missing (build the kesh_keys target)"
    exit 1
fi

export LC_ALL=C.UTF-8   # tmux passes UTF-8 text only in a UTF-8 locale
socket=kesh-test-$$
work=$(mktemp -d)
tmx() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    tmx kill-server >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "---- pane ----"
    tmx capture-pane -p -t keys 2>/dev/null
    exit 1
}

# Waits until the pane shows the text (fixed string), up to 5 seconds.
wait_for() {
    local text=$1 i
    for ((i = 0; i < 100; i++)); do
        if tmx capture-pane -p -t keys 2>/dev/null | grep -qF -- "$text"; then
            return 0
        fi
        sleep 0.05
    done
    return 1
}

count=0
# Sends one key (tmux key name) and expects the decoded event line.
check_key() {
    local key=$1 expected=$2
    count=$((count + 1))
    local line
    line=$(printf '#%04d %s' "$count" "$expected")
    tmx send-keys -t keys "$key"
    wait_for "$line" || fail "key $key: expected '$line'"
}
# Sends literal text that gives one event.
check_text() {
    local text=$1 expected=$2
    count=$((count + 1))
    local line
    line=$(printf '#%04d %s' "$count" "$expected")
    tmx send-keys -t keys -l "$text"
    wait_for "$line" || fail "text $text: expected '$line'"
}

tmx new-session -d -s keys -x 80 -y 25 "env PS1='$ ' sh" || fail "tmux did not start"
# The quotes keep the typed command line from matching what the echoes print.
tmx send-keys -t keys "echo SHELL-SCREEN-'MARK'; stty -g > $work/before; $bin; echo \$? > $work/status; stty -g > $work/after; echo KESH-KEYS-'ENDED'" Enter
wait_for "type q twice to quit" || fail "kesh_keys did not start"
wait_for "keyboard: modifyOtherKeys" || fail "probe result not shown"

# tmux 3.3 sends Tab for Ctrl-I and Enter for Ctrl-M: it cannot tell them apart.
check_key Tab    "KEY ch=0x09 scan=0x0F shift=0x0000"
check_key C-i    "KEY ch=0x09 scan=0x0F shift=0x0000"
check_key Enter  "KEY ch=0x0D scan=0x1C shift=0x0000"
check_key Escape "KEY ch=0x1B scan=0x01 shift=0x0000"
check_key M-q    "KEY ch=0x00 scan=0x10 shift=0x0008"
check_key M-x    "KEY ch=0x00 scan=0x2D shift=0x0008"
check_key F1     "KEY ch=0x00 scan=0x3B shift=0x0000"
check_key F10    "KEY ch=0x00 scan=0x44 shift=0x0000"
check_key C-F5   "KEY ch=0x00 scan=0x62 shift=0x0004"
check_key S-F1   "KEY ch=0x00 scan=0x54 shift=0x0002"
check_key M-F9   "KEY ch=0x00 scan=0x70 shift=0x0008"
check_key BTab   "KEY ch=0x00 scan=0x0F shift=0x0002"
check_key Up     "KEY ch=0xE0 scan=0x48 shift=0x0000"
check_key C-Down "KEY ch=0xE0 scan=0x91 shift=0x0004"
check_key Home   "KEY ch=0xE0 scan=0x47 shift=0x0000"
check_key End    "KEY ch=0xE0 scan=0x4F shift=0x0000"
check_key DC     "KEY ch=0xE0 scan=0x53 shift=0x0000"
check_key BSpace "KEY ch=0x08 scan=0x0E shift=0x0000"
check_key C-a    "KEY ch=0x01 scan=0x1E shift=0x0004"
check_key C-s    "KEY ch=0x13 scan=0x1F shift=0x0004"
check_key a      "KEY ch=0x61 scan=0x1E shift=0x0000"
check_key B      "KEY ch=0x42 scan=0x30 shift=0x0002"
check_text é     "KEY ch=0xE9 scan=0x00 shift=0x0000"
check_text ж     "KEY ch=0x436 scan=0x00 shift=0x0000"

# A bracketed paste is text only: the escape sequence inside is not a key.
tmx set-buffer -b kesh "$(printf 'x\033[Ay')"
tmx paste-buffer -p -b kesh -t keys
for expected in "KEY ch=0x78 scan=0x00 shift=0x0000 pasted" "KEY ch=0x5B scan=0x00 shift=0x0000 pasted" \
                "KEY ch=0x41 scan=0x00 shift=0x0000 pasted" "KEY ch=0x79 scan=0x00 shift=0x0000 pasted"; do
    count=$((count + 1))
    line=$(printf '#%04d %s' "$count" "$expected")
    wait_for "$line" || fail "paste: expected '$line'"
done

# A size change reaches the program as an event.
tmx resize-window -t keys -x 90 -y 30 >/dev/null 2>&1 || tmx resize-pane -t keys -x 90 -y 30
count=$((count + 1))
wait_for "$(printf '#%04d RESIZE' "$count")" || fail "no resize event"

tmx send-keys -t keys q q
wait_for "KESH-KEYS-ENDED" || fail "kesh_keys did not quit on q q"
screen=$(tmx capture-pane -p -t keys)
grep -qF "SHELL-SCREEN-MARK" <<<"$screen" || fail "the shell's screen did not come back"
if grep -qF "type q twice" <<<"$screen"; then fail "the program's screen was left behind"; fi
[ "$(cat "$work/status")" = 0 ] || fail "kesh_keys ended with status $(cat "$work/status")"
cmp -s "$work/before" "$work/after" || fail "terminal modes differ after the program: $(cat "$work/before") / $(cat "$work/after")"

echo "PASS: $count events decoded as expected"
exit 0
