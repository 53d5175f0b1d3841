#!/usr/bin/env bash
# Ctrl+F5 in a real terminal with an archiver that runs in the background:
# the file window shows the new archive as soon as the archiver ends, with
# no key pressed; quitting while an archiver runs asks, and after N kesh
# waits for it, so the archive is whole when the shell is back.
# Usage: archive_create_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: archive_create_test.sh BUILD_DIR}
name=ac
. "$(dirname "$0")/tmux_session.sh"
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "SKIP: zip or unzip missing"; exit 77; }

drive=$work/drive
mkdir -p "$drive/WORK" "$work/run" "$work/bin"
echo alpha > "$drive/WORK/a.txt"
echo beta > "$drive/WORK/b.txt"
# zip once the file GO exists.
cat > "$work/bin/slowzip" <<SCRIPT
#!/bin/sh
while [ ! -e "$work/GO" ]; do sleep 0.05; done
exec zip -q "\$@"
SCRIPT
chmod 755 "$work/bin/slowzip"
# One definition, found in kesh's working directory.
{
    printf '21\n'
    printf '%s\n' SLOWZIP '' 0 'unzip -l' 'unzip -o' '' '' "$work/bin/slowzip" '' '-r' '' '' 'zip -d' \
        'PK\x03\x04' '---------  ----------' '---------' 0 0 1 1 3
} > "$work/run/ARCHIVER.KCF"

open_shell "$work/run"
run_kesh "C=$drive"
wait_for "DISK Statistics" || fail "kesh did not show its directory window"

# The tagged files of WORK, archived in the background (F9 is Ctrl here).
archive_in_background() {  # NAME
    tmx send-keys -t kesh F9
    wait_for "CTRL FILE" || fail "the Ctrl menu"
    tmx send-keys -t kesh t
    wait_line 17 'Files +[1-9] │$' || fail "the files tagged"
    tmx send-keys -t kesh F9
    wait_for "CTRL FILE" || fail "the Ctrl menu again"
    tmx send-keys -t kesh F5
    wait_for "ARCHIVE all tagged files to:" || fail "the name prompt"
    tmx send-keys -t kesh "$1" Enter
    wait_for "Background Execution: No" || fail "the option form"
    tmx send-keys -t kesh B
    wait_for "Background Execution: Yes" || fail "B in the form"
    tmx send-keys -t kesh Enter
    wait_for "Command: $work/bin/slowzip" || fail "the command line"
    tmx send-keys -t kesh Enter
    wait_line 23 '^FILE +Attributes' || fail "back in the file window at once"
}

tmx send-keys -t kesh Down
wait_for "Path: C:\\WORK" || fail "the cursor on WORK"
tmx send-keys -t kesh Enter  # logs WORK
wait_for " └──WORK" || fail "WORK logged"
tmx send-keys -t kesh Enter
wait_for "DIRECTORY Stats" || fail "the file window on WORK"
archive_in_background NEW
sleep 0.5
pane | grep -qF "NEW     .zip" && fail "an archive listed before the archiver ended"
touch "$work/GO"
wait_for "NEW     .zip" || fail "the archive did not show without a key"
unzip -l "$drive/WORK/NEW.zip" | grep -q ' b.txt$' || fail "the archive lacks b.txt"

# Quitting while an archiver runs: Escape stays, N waits for it.
rm "$work/GO"
archive_in_background NEW2
tmx send-keys -t kesh q
wait_for "Archiver still running.  Stop it?" || fail "the question at q"
tmx send-keys -t kesh Escape
wait_gone "Archiver still running" || fail "Escape did not stay in kesh"
wait_for "DISK Statistics" || fail "the directory window after Escape"
wait_for " └──WORK" || fail "the tree after Escape"
tmx send-keys -t kesh q
wait_for "Archiver still running.  Stop it?" || fail "the question at the second q"
tmx send-keys -t kesh n
wait_for "Waiting for the archiver to end" || fail "no word of the wait"
sleep 0.3
pane | grep -qF "shell> " && fail "kesh ended before the archiver"
touch "$work/GO"
wait_for "shell> " || fail "kesh did not end once the archiver had"
unzip -tq "$drive/WORK/NEW2.zip" >/dev/null || fail "the second archive is not whole"
echo "PASS: archives made in the background show at once; quitting waits for the archiver"
