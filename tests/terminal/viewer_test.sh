#!/usr/bin/env bash
# Runs build/kesh in an 80x25 tmux pane, views a file with v from the file
# window and shows it in each mode (ASCII, DUMP, HEX, WRAP), searches it,
# and checks that escape sequences inside the file never reach the
# terminal and that the file window comes back whole after Escape.
# Usage: viewer_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: viewer_test.sh BUILD_DIR}
name=vw
. "$(dirname "$0")/tmux_session.sh"

drive=$work/drive
mkdir -p "$drive"
{
    printf 'first line of the text\n'
    printf 'clear screen: \033[2J\033[H title: \033]0;PWNED\007 end\n'
    printf '%0100d\n' 7
    for i in $(seq 1 60); do printf 'line %d\n' "$i"; done
    printf 'the needle is here\n'
} > "$drive/TEXT.TXT"

open_shell
run_kesh "C=$drive"
wait_for "DISK Statistics" || fail "kesh did not show its directory window"
tmx send-keys -t kesh Enter
wait_for "DIRECTORY Stats" || fail "the file window"

# v: the text as ASCII; the escape sequences show as cells.
tmx send-keys -t kesh v
wait_line 1 '^FILE: C:\\TEXT\.TXT +ASCII \(no mask\)$' || fail "the viewer's header in ASCII"
wait_line 3 '^first line of the text$' || fail "the first line"
wait_line 4 '^clear screen: ←\[2J←\[H title: ←\]0;PWNED• end$' || fail "escape sequences shown as cells"
wait_line 5 '^0{80}$' || fail "a long line cut at 80 columns"
wait_line 23 '^VIEW +ASCII  Dump  Edit  Gather  Hex  Mask  Tabs  Wordwrap$' || fail "the viewer's menu"
tmx display -p -t kesh '#{pane_title}' | grep -q PWNED && fail "the file set the window title"

# W: the long line wraps onto the next row.
tmx send-keys -t kesh w
wait_line 1 'WRAP  \(no mask\)$' || fail "WRAP in the header"
wait_line 6 '^0{19}7$' || fail "the wrapped rest of the long line"

# D: a character dump, 64 bytes a row.
tmx send-keys -t kesh d
wait_line 1 'DUMP  \(no mask\)$' || fail "DUMP in the header"
wait_line 3 '^ 000000   first line of the text◙clear screen: ←\[2J←\[H title: ←\]0;PWNED• e$' || fail "the first dump row"
wait_line 4 '^ 000040   nd◙0{61}$' || fail "the second dump row"

# H: a hex dump, 16 bytes a row; M masks the controls.
tmx send-keys -t kesh h
wait_line 1 'HEX   \(no mask\)$' || fail "HEX in the header"
wait_line 3 '^ 000000   66 69 72 73  74 20 6C 69  6E 65 20 6F  66 20 74 68   first line of th$' || fail "the first hex row"
tmx send-keys -t kesh m
wait_line 1 'HEX   \(masked \)$' || fail "the mask in the header"
wait_line 4 '^ 000010   65 20 74 65  78 74 0A 63  6C 65 61 72  20 73 63 72   e text·clear scr$' || fail "a masked hex row"

# Back to text, search: the needle's page, painted.
tmx send-keys -t kesh a
wait_line 1 'ASCII \(masked \)$' || fail "ASCII again"
tmx send-keys -t kesh s
wait_for "Search for text:" || fail "the search prompt"
tmx send-keys -t kesh NEEDLE Enter
wait_for "the needle is here" || fail "the search did not bring the needle's page"
wait_line 23 '^VIEW' || fail "the menu after the search"

# Escape: the file window whole again.
tmx send-keys -t kesh Escape
wait_for "DIRECTORY Stats" || fail "the file window after the viewer"
wait_line 23 '^FILE +Attributes' || fail "the file menu after the viewer"
pane | grep -qF "TEXT    .TXT" || fail "the list after the viewer"
tmx send-keys -t kesh Escape
wait_for "DISK Statistics" || fail "back to the directory window"
tmx send-keys -t kesh q
wait_for "shell> " || fail "kesh did not quit"
echo "PASS: the viewer in tmux"
