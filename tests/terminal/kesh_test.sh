#!/usr/bin/env bash
# Runs build/kesh in an 80x25 tmux pane on a small fixture drive, checks the
# frame, the tree and the menu, moves and logs with keys, and checks that
# after q the shell's screen is back as it was.
# Usage: kesh_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: kesh_test.sh BUILD_DIR}
name=run
. "$(dirname "$0")/tmux_session.sh"

drive=$work/drive
mkdir -p "$drive/docs/letters" "$drive/src" "$drive/Music"
printf 'hello\n' > "$drive/readme.txt"
printf 'x%.0s' {1..1234} > "$drive/src/main.c"
touch "$drive/docs/letters/$(printf 'evil\033[2Jname')"
mkdir "$drive/.hidden"

open_shell

run_kesh "C=$drive"
wait_for "Path: C:\\" || fail "kesh did not show its directory window"
wait_line 2 '^┌─+┬─+┐$' || fail "top border"
wait_line 3 '^. C:\\' || fail "root line"
wait_line 4 '^.\+├──docs' || fail "first directory with the unlogged mark (sorted, .hidden not shown)"
wait_line 5 '^.\+├──Music' || fail "second directory"
wait_line 6 '^.\+└──src' || fail "last directory with the corner"
wait_line 23 '^DIR +Avail' || fail "the command menu"
wait_for "DISK Statistics" || fail "the statistics panel"

# Log the whole disk: l, F2 twice (full disk), C.
tmx send-keys -t kesh l
wait_for "LOG DISK DRIVE (Logged drives: C)" || fail "log prompt"
tmx send-keys -t kesh F2
wait_for "tree only" || fail "F2 to tree only"
tmx send-keys -t kesh F2
wait_for "full disk" || fail "F2 to full disk"
tmx send-keys -t kesh C
wait_line 5 '^. │  └──letters' || fail "full log shows docs' subdirectory"
# Down to letters: its file name with an escape sequence shows as plain text.
tmx send-keys -t kesh Down Down
wait_for "Path: C:\\docs\\letters" || fail "cursor on letters"
wait_for "evil?[2Jname" || fail "a name with an escape sequence drawn as visible text"
tmx send-keys -t kesh End
wait_for "Path: C:\\src" || fail "End goes to the last directory"
wait_for "main" || fail "the small file window shows src's file"

tmx send-keys -t kesh q
wait_for "shell> " || fail "kesh did not quit"
pane | grep -qF "before-kesh" || fail "the shell's screen is not back after q"
pane | grep -qF "Path:" && fail "kesh's screen is still shown after q"
echo "PASS: kesh in tmux"
