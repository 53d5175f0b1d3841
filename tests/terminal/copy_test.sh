#!/usr/bin/env bash
# Runs build/kesh in an 80x25 tmux pane over two fixture drives, tags two
# files in the file window, copies them with Ctrl-C (the F9 latch) to a
# directory of the other drive chosen in the picker (F2, '>' to the drive,
# the cursor, Enter), and checks the copies' bytes and times on disk.
# Usage: copy_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: copy_test.sh BUILD_DIR}
name=copy
. "$(dirname "$0")/tmux_session.sh"

c=$work/c
d=$work/d
mkdir -p "$c" "$d/DEST"
head -c 70000 /dev/urandom > "$c/ALPHA.DAT"
printf 'second file\n' > "$c/BETA.TXT"
printf 'not tagged\n' > "$c/GAMMA.TXT"
touch -d '1996-04-01 12:30:58' "$c/ALPHA.DAT"
touch -d '2003-11-02 08:15:00' "$c/BETA.TXT"

open_shell

run_kesh "C=$c;D=$d" D C
wait_for "Path: C:\\" || fail "kesh did not show drive C"
wait_for "DISK Statistics" || fail "the directory window's panel"

# The file window on C's root; the first two files tagged.
tmx send-keys -t kesh Enter
wait_for "DIRECTORY Stats" || fail "the file window"
tmx send-keys -t kesh t t
wait_line 17 'Files +2 │$' || fail "two files tagged"

# Ctrl-C through the latch: the pattern (Enter: *.*), then F2 for the picker.
tmx send-keys -t kesh F9 c
wait_for "COPY All tagged files as" || fail "the tagged copy's prompt"
tmx send-keys -t kesh Enter
wait_for "Enter destination path       F2 point" || fail "the destination prompt"
tmx send-keys -t kesh F2
wait_for "select disk" || fail "the picker's key help"
tmx send-keys -t kesh '>'
wait_for "DEST" || fail "drive D in the picker"
tmx send-keys -t kesh Down
wait_line 24 'to: D:\\DEST' || fail "the picker's directory in the field"
tmx send-keys -t kesh Enter
wait_for "D:\\DEST" || fail "the chosen path in the field"
tmx send-keys -t kesh Enter
wait_for "Automatically replace existing files?" || fail "the replace-mode question"
tmx send-keys -t kesh n
wait_line 23 '^FILE +Attributes' || fail "the file menu after the copy"

for f in ALPHA.DAT BETA.TXT; do
    cmp -s "$c/$f" "$d/DEST/$f" || fail "$f was not copied byte for byte"
    [ "$(stat -c %Y "$c/$f")" = "$(stat -c %Y "$d/DEST/$f")" ] || fail "$f lost its time"
done
[ -e "$d/DEST/GAMMA.TXT" ] && fail "an untagged file was copied"
ls -A "$d/DEST" | grep -q '^\.kesh-copy-' && fail "a temporary file was left"

tmx send-keys -t kesh Escape
wait_for "DISK Statistics" || fail "Escape back to the directory window"
tmx send-keys -t kesh q
wait_for "shell> " || fail "kesh did not end"
echo "PASS"
