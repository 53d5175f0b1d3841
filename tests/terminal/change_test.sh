#!/usr/bin/env bash
# Runs build/kesh in an 80x25 tmux pane on a small fixture drive: renames a
# file with the pattern *.BAK, sets an attribute, then tags every file and
# deletes them all without confirmation; checks the screen and the disk.
# Usage: change_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: change_test.sh BUILD_DIR}
name=change
. "$(dirname "$0")/tmux_session.sh"

drive=$work/drive
mkdir -p "$drive"
for name in A.TXT B.TXT README.TXT; do
    printf 'x%.0s' {1..100} > "$drive/$name"
done

open_shell

run_kesh "C=$drive"
wait_for "DISK Statistics" || fail "kesh did not show its directory window"
tmx send-keys -t kesh Enter
wait_line 23 '^FILE +Attributes' || fail "the file window's menu"

# README.TXT (third) renamed with a pattern: in place, on disk.
tmx send-keys -t kesh End r
wait_for "RENAME file: README.TXT" || fail "the rename prompt"
tmx send-keys -t kesh '*.BAK' Enter
wait_for "README  .BAK" || fail "the new name in the list"
[ -f "$drive/README.BAK" ] && [ ! -e "$drive/README.TXT" ] || fail "README.BAK on disk"

# +R on it: read-only on disk.
tmx send-keys -t kesh a
wait_for "ATTRIBUTES for file: README.BAK" || fail "the attribute prompt"
tmx send-keys -t kesh '+r' Enter
wait_line 23 '^FILE +Attributes' || fail "the file menu after the attribute change"
[ -z "$(find "$drive/README.BAK" -perm /222)" ] || fail "README.BAK is not read-only"

# Every file tagged (F9 latches Ctrl) and deleted without confirmation:
# the read-only one is refused and kept.
tmx send-keys -t kesh F9 t
wait_line 17 'Files +3 │$' || fail "three files tagged"
tmx send-keys -t kesh F9 d
wait_for "Confirm delete for each file?" || fail "the tagged delete's question"
tmx send-keys -t kesh n
wait_for "Error: File is read-only/system/hidden" || fail "the read-only file refused"
tmx send-keys -t kesh Enter
wait_line 23 '^FILE +Attributes' || fail "the file menu after the delete"
wait_line 11 'Files +1 │$' || fail "one file left in the panel"
[ ! -e "$drive/A.TXT" ] && [ ! -e "$drive/B.TXT" ] || fail "A.TXT and B.TXT still on disk"
[ -f "$drive/README.BAK" ] || fail "the read-only file was deleted"

tmx send-keys -t kesh q
wait_for "shell> " || fail "kesh did not quit"
echo "PASS: delete, rename and attributes in tmux"
