#!/usr/bin/env bash
# xterm under Xvfb with real key events from xdotool: modifyOtherKeys
# decoding (Ctrl-I against Tab, Ctrl-M against Enter, Escape against Alt-x),
# kesh's home screen and colours read back from xterm's own print of its
# screen, the F9/F10 latches, a resize, and quitting.
# Usage: xterm_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: xterm_test.sh BUILD_DIR}
terminal_name=xterm
term_start() {
    x_start || return 1
    # A key bound to print-immediate writes the screen, with its colours,
    # to a new file named after the prefix.
    xterm -geometry 80x25 -fa "DejaVu Sans Mono" -fs 10 \
        -xrm "XTerm*printFileImmediate: $work/print/screen" \
        -xrm 'XTerm*printModeImmediate: 2' -xrm 'XTerm*printOptsImmediate: 1' \
        -xrm 'XTerm*VT100.translations: #override Super<Key>F12: print-immediate()' \
        -e "$work/shell" >"$work/xterm.log" 2>&1 &
    xterm_pid=$!
    x_focus "$xterm_pid" || { tail -5 "$work/xterm.log"; return 1; }
}
# xterm's print of its screen: one line per row, SGR colours, a DEC line
# attribute at the start and a carriage return at the end of each row.
term_colours() {
    rm -rf "$work/print"
    mkdir -p "$work/print"
    xdotool key super+F12
    local i file
    for ((i = 0; i < 50; i++)); do
        file=$(ls "$work/print" 2>/dev/null | head -1)
        [ -n "$file" ] && sleep 0.05 && break
        sleep 0.05
    done
    [ -n "$file" ] || return 1
    sed 's/\r$//' "$work/print/$file"
}
term_text() { term_colours | sed 's/\x1b#[0-9]//g; s/\x1b\[[0-9;]*m//g'; }
term_cursor() { return 1; }
term_resize() {
    xdotool windowsize --usehints "$x_window" "$1" "$2"
}
term_stop() {
    [ -n "${xterm_pid-}" ] && kill "$xterm_pid" 2>/dev/null
    x_stop
}

. "$(dirname "$0")/terminal_checks.sh"
kesh_need_commands xterm=xterm || skip "xterm cannot be installed here"
. "$(dirname "$0")/x_display.sh"

start_shell
# kesh asks for modifyOtherKeys level 2 and Escape-prefixed Alt.
check_keys apart
check_home
check_colours
check_latch
check_quit
check_resize
echo "PASS: xterm"
