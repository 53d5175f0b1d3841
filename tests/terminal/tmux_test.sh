#!/usr/bin/env bash
# tmux as the terminal, keys typed with send-keys and the screen read back
# with capture-pane: the home screen and its colours, the F9/F10 latches, a
# resize, and quitting. keys_test.sh proves the decoding of tmux's keys.
# Usage: tmux_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: tmux_test.sh BUILD_DIR}
terminal_name=tmux
tmux_target=term
. "$(dirname "$0")/tmux_terminal.sh"
term_start() {
    tmux_open "$work/shell"
}
term_stop() { tmx kill-server >/dev/null 2>&1; }

. "$(dirname "$0")/terminal_checks.sh"
kesh_need_commands tmux=tmux || skip "tmux cannot be installed here"

start_shell
check_home
check_colours
check_latch
check_quit
check_resize
echo "PASS: tmux"
