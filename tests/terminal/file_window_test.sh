#!/usr/bin/env bash
# Runs build/kesh in an 80x25 tmux pane on a small fixture drive, opens the
# file window on the root, tags two files, applies a filespec
# through the "Filespec:" prompt and checks the screen after each step.
# Usage: file_window_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: file_window_test.sh BUILD_DIR}
name=fw
. "$(dirname "$0")/tmux_session.sh"

drive=$work/drive
mkdir -p "$drive/sub"
for name in MAIN.C UTIL.C README NOTES.TXT OLD.BAK; do
    printf 'x%.0s' {1..100} > "$drive/$name"
done

open_shell

run_kesh "C=$drive"
wait_for "Path: C:\\" || fail "kesh did not show its directory window"
wait_for "DISK Statistics" || fail "the directory window's panel"

# Enter on the root: the file window with the five files in three columns.
tmx send-keys -t kesh Enter
wait_for "DIRECTORY Stats" || fail "the file window's panel title"
wait_line 23 '^FILE +Attributes' || fail "the file window's menu"
for name in "MAIN    .C" "UTIL    .C" "README  ." "NOTES   .TXT" "OLD     .BAK"; do
    pane | grep -qF -- "$name" || fail "the list lacks $name"
done
wait_line 11 'Files +5 │$' || fail "five files in the panel"

# Tag the first two files: the marks and the panel's tagged figures.
tmx send-keys -t kesh t
wait_line 17 'Files +1 │$' || fail "one file tagged"
tmx send-keys -t kesh t
wait_line 17 'Files +2 │$' || fail "two files tagged"
wait_line 18 'Bytes +200 │$' || fail "the tagged bytes"
[ "$(pane | grep -c '♦')" -eq 2 ] || fail "two tag marks on the screen"

# A filespec through the prompt: only the .C files stay.
tmx send-keys -t kesh f
wait_for "Filespec:" || fail "the Filespec prompt"
wait_for "Enter file specification" || fail "the prompt's hint"
tmx send-keys -t kesh "*.c" Enter
wait_line 3 '│FILE  \*\.C +│$' || fail "the new filespec in the panel (typed letters folded)"
wait_gone "README" || fail "README still listed after *.C"
pane | grep -qF "MAIN    .C" || fail "MAIN.C not listed after *.C"
pane | grep -qF "UTIL    .C" || fail "UTIL.C not listed after *.C"
pane | grep -qF "NOTES" && fail "NOTES.TXT still listed after *.C"
wait_line 14 'Files +2 │$' || fail "two matching files"
wait_line 23 '^FILE +Attributes' || fail "the file menu back after the prompt"

# Escape: the directory window again; q quits.
tmx send-keys -t kesh Escape
wait_for "DISK Statistics" || fail "Escape back to the directory window"
wait_line 23 '^DIR +Avail' || fail "the directory menu"
tmx send-keys -t kesh q
wait_for "shell> " || fail "kesh did not quit"
echo "PASS: the file window in tmux"
