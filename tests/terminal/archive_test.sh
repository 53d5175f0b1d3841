#!/usr/bin/env bash
# Runs build/kesh in an 80x25 tmux pane over two fixture drives, opens a zip
# archive from the file window with Alt+F5, tags one member, extracts it
# with Ctrl+E to a directory of the other drive, and checks its bytes with
# cmp; nothing of kesh's private directory is left in TMP afterwards, also
# when kesh is ended by a signal while a member is shown.
# Usage: archive_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: archive_test.sh BUILD_DIR}
name=archive
. "$(dirname "$0")/tmux_session.sh"

command -v zip >/dev/null && command -v unzip >/dev/null || { echo "SKIP: zip or unzip missing"; exit 77; }

c=$work/c
d=$work/d
src=$work/src
mkdir -p "$c" "$d/DEST" "$src/DOCS" "$work/tmp"
head -c 50000 /dev/urandom > "$src/ALPHA.DAT"
printf 'read me\n' > "$src/DOCS/README.TXT"
(cd "$src" && zip -q -r "$c/PACK.ZIP" ALPHA.DAT DOCS) || fail "zip could not make the archive"

open_shell

# kesh on C and D, its process id in $work/pid; the shell says "ended-TAG"
# once it is over.
start_kesh() {
    tmx send-keys -t kesh "KESH_DRIVES='C=$c;D=$d' TMP=$work/tmp XDG_CONFIG_HOME=$work/config sh -c 'echo \$\$ > $work/pid; exec $bin D C'; echo \"end\"\"ed-$1\"" Enter
    wait_for "Path: C:\\" || fail "kesh did not show drive C"
    tmx send-keys -t kesh Enter
    wait_for "DIRECTORY Stats" || fail "the file window"
}
start_kesh first

# The archive window over PACK.ZIP: its members in one column.
tmx send-keys -t kesh M-F5
wait_for "ARCHIVE Statistics" || fail "the archive window"
wait_for "C:\\PACK.ZIP" || fail "the archive's path on the title line"
wait_for "README  .TXT" || fail "the member in its folder"
wait_line 23 '^ARCHIVE +Delete' || fail "the archive menu"

# ALPHA.DAT tagged, then Ctrl+E to D:\DEST.
tmx send-keys -t kesh t
wait_line 17 'Files +1 │$' || fail "one member tagged"
tmx send-keys -t kesh C-e
wait_for "EXTRACT All tagged files" || fail "the extract prompt"
tmx send-keys -t kesh 'D:\DEST' Enter
wait_for "Existing files WILL be replaced.  Continue?" || fail "the replace question"
tmx send-keys -t kesh y
wait_line 23 '^ARCHIVE +Delete' || fail "the archive menu after the extract"
cmp -s "$src/ALPHA.DAT" "$d/DEST/ALPHA.DAT" || fail "ALPHA.DAT was not extracted byte for byte"
[ -e "$d/DEST/DOCS" ] && fail "an untagged member was extracted"

tmx send-keys -t kesh Escape
wait_for "DIRECTORY Stats" || fail "Escape back to the file window"
wait_line 23 '^FILE +Attributes' || fail "the file menu back"
[ -z "$(ls -A "$work/tmp")" ] || fail "kesh left files in TMP: $(ls -A "$work/tmp")"
tmx send-keys -t kesh Escape q
wait_for "ended-first" || fail "kesh did not end"

# A member shown with v lies in the private directory until the viewer
# closes; a signal that ends kesh removes it too: SIGTERM through the
# normal shutdown, SIGUSR1 (which ends kesh at once) from its handler.
for sig in TERM USR1; do
    start_kesh "$sig"
    tmx send-keys -t kesh M-F5
    wait_for "ARCHIVE Statistics" || fail "the archive window ($sig)"
    tmx send-keys -t kesh End v
    wait_for "read me" || fail "the member in the viewer ($sig)"
    [ -n "$(ls -A "$work/tmp")" ] || fail "no private directory while the member is shown"
    kill -s "$sig" "$(cat "$work/pid")"
    wait_for "ended-$sig" || fail "kesh did not end on SIG$sig"
    [ -z "$(ls -A "$work/tmp")" ] || fail "SIG$sig left files in TMP: $(ls -AR "$work/tmp")"
done
echo "PASS"
