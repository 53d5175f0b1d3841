#!/usr/bin/env bash
# kitty under Xvfb with real key events from xdotool: the kitty keyboard
# protocol's decoding (Ctrl-I against Tab, Ctrl-M against Enter, Escape
# against Alt-x), kesh's home screen and colours read back with kitty's
# remote control, the menus of a held Alt and Ctrl, a resize, and quitting.
# Usage: kitty_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: kitty_test.sh BUILD_DIR}
terminal_name=kitty
term_start() {
    x_start || return 1
    kitty --config NONE -o allow_remote_control=yes --listen-on "unix:$work/kitty.sock" \
        -o initial_window_width=80c -o initial_window_height=25c -o remember_window_size=no \
        -o font_family="DejaVu Sans Mono" -o enable_audio_bell=no -o confirm_os_window_close=0 \
        "$work/shell" >"$work/kitty.log" 2>&1 &
    kitty_pid=$!
    x_focus "$kitty_pid" || { tail -5 "$work/kitty.log"; return 1; }
}
kitty_remote() { kitty @ --to "unix:$work/kitty.sock" "$@"; }
term_text() { kitty_remote get-text; }
term_colours() { kitty_remote get-text --ansi; }
term_cursor() {
    case $(kitty_remote get-text --add-cursor | tail -c 20) in
        *$'\e[?25h'*) echo shown ;;
        *$'\e[?25l'*) echo hidden ;;
        *) return 1 ;;
    esac
}
term_resize() { kitty_remote resize-os-window --unit cells --width "$1" --height "$2"; }
term_stop() {
    [ -n "${kitty_pid-}" ] && kill "$kitty_pid" 2>/dev/null
    x_stop
}

. "$(dirname "$0")/terminal_checks.sh"
kesh_need_commands kitty=kitty || skip "kitty cannot be installed here"
. "$(dirname "$0")/x_display.sh"

start_shell
# Every key a press and a release; kitty tells Tab from Ctrl-I, Enter from
# Ctrl-M and a lone Escape from Alt-x without waiting.
check_keys apart
check_home
check_colours
check_held_modifiers
check_quit
check_resize
echo "PASS: kitty"
