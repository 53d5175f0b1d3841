#!/usr/bin/env bash
# GNU screen, run in a tmux pane that plays the outer terminal: keys typed
# into tmux reach screen as a terminal's bytes, screen translates them for
# its window, and what screen draws is read back from that pane. Checks
# the decoding (screen cannot tell Ctrl-I from Tab nor Ctrl-M from Enter),
# kesh's home screen and colours, the F9/F10 latches, a resize, and quitting.
# Usage: screen_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: screen_test.sh BUILD_DIR}
terminal_name=screen
# screen's hardcopy keeps only the low byte of characters beyond Latin-1, so
# the screen is read from the terminal screen draws on: the tmux pane, whose
# size screen follows too.
tmux_target=outer
. "$(dirname "$0")/tmux_terminal.sh"
term_start() {
    export SCREENDIR=$work/screens
    mkdir -p "$SCREENDIR"
    chmod 700 "$SCREENDIR"
    # altscreen: screen keeps the shell's screen under a full-screen program
    # only when asked to (its default is off).
    printf 'startup_message off\ndefutf8 on\nhardstatus off\nvbell off\naltscreen on\n' > "$work/screenrc"
    tmux_open "env SCREENDIR=$SCREENDIR screen -U -S kesh -c $work/screenrc $work/shell"
}
term_stop() {
    screen -S kesh -X quit >/dev/null 2>&1
    tmx kill-server >/dev/null 2>&1
}

. "$(dirname "$0")/terminal_checks.sh"
kesh_need_commands tmux=tmux screen=screen || skip "screen or tmux cannot be installed here"

start_shell
check_keys folded
check_home
check_colours
check_latch
check_quit
check_resize
echo "PASS: screen"
