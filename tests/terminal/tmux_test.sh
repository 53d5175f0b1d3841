#!/usr/bin/env bash
# tmux as the terminal, keys typed with send-keys and the screen read back
# with capture-pane: the same checks as the other terminals (tmux cannot
# tell Ctrl-I from Tab nor Ctrl-M from Enter), the F9/F10 latches, colours,
# a resize, and quitting.
# Usage: tmux_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: tmux_test.sh BUILD_DIR}
terminal_name=tmux
tmx() { tmux -L "kesh-term-$$" -f /dev/null "$@"; }
term_start() {
    tmx new-session -d -s term -x 80 -y 25 "$work/shell" && tmx set-option -t term status off >/dev/null
}
term_text() { tmx capture-pane -p -t term; }
term_colours() { tmx capture-pane -p -e -t term; }
term_key() {
    local key
    for key in "$@"; do
        [ "$key" = S-Tab ] && key=BTab
        tmx send-keys -t term "$key"
        sleep 0.05
    done
}
term_type() { tmx send-keys -t term -l "$1"; }
term_resize() { tmx resize-window -t term -x "$1" -y "$2"; }
term_stop() { tmx kill-server >/dev/null 2>&1; }

. "$(dirname "$0")/terminal_checks.sh"
kesh_need_commands tmux=tmux || skip "tmux cannot be installed here"

start_shell
check_keys <<'KEYS'
Tab|ch=0x09 scan=0x0F shift=0x0000
C-i|ch=0x09 scan=0x0F shift=0x0000
Enter|ch=0x0D scan=0x1C shift=0x0000
C-m|ch=0x0D scan=0x1C shift=0x0000
Escape|ch=0x1B scan=0x01 shift=0x0000
M-x|ch=0x00 scan=0x2D shift=0x0008
S-Tab|ch=0x00 scan=0x0F shift=0x0002
C-F5|ch=0x00 scan=0x62 shift=0x0004
F1|ch=0x00 scan=0x3B shift=0x0000
F10|ch=0x00 scan=0x44 shift=0x0000
KEYS
check_home
check_colours
check_latch
check_quit
check_resize
echo "PASS: tmux"
