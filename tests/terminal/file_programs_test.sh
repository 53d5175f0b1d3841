#!/usr/bin/env bash
# Runs build/kesh in an 80x25 tmux pane over files whose names are shell
# code: `$(touch PWNED)`, `a;touch PWNED` and `` `touch PWNED` ``. The editor
# and the viewer program (scripts that record their arguments), print (a
# fake lp on PATH) and the lines of a batch file get each file's host path
# as one word, and nothing runs the code in the names. The screen comes back whole after the editor.
# Usage: file_programs_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: file_programs_test.sh BUILD_DIR}
name=fp
. "$(dirname "$0")/tmux_session.sh"

drive=$work/drive
mkdir -p "$drive" "$work/bin"
names=('$(touch PWNED)' 'a;touch PWNED' '`touch PWNED`' 'NOTE.TXT')
for n in "${names[@]}"; do printf '%s\n' "$n" > "$drive/$n"; done
cat > "$work/editor" <<SCRIPT
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a" >> "$work/edited"; done
SCRIPT
cat > "$work/viewer" <<SCRIPT
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a" >> "$work/viewed"; done
SCRIPT
cat > "$work/bin/lp" <<SCRIPT
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a" >> "$work/printed"; done
SCRIPT
chmod +x "$work/editor" "$work/viewer" "$work/bin/lp"

expected=$(for n in "${names[@]}"; do printf '%s\n' "$drive/$n"; done | sort)
no_pwned() { [ -z "$(find "$work" -name PWNED)" ] || fail "a file name ran a command ($1)"; }

open_shell "$work" "$work/bin:/usr/bin:/bin"
run_kesh "C=$drive" "/E$work/editor" "/V$work/viewer"
wait_for "DISK Statistics" || fail "kesh did not show its directory window"
tmx send-keys -t kesh Enter
wait_for "DIRECTORY Stats" || fail "the file window"
sleep 0.3
before=$(pane)

# A key on each of the four files, from the top; waits after each until the
# program it starts has recorded its argument in the log.
on_each_file() {
    local key=$1 log=$2 i
    tmx send-keys -t kesh Home
    for i in 1 2 3 4; do
        tmx send-keys -t kesh "$key"
        for _ in $(seq 50); do [ "$(wc -l 2>/dev/null < "$log" || echo 0)" -ge "$i" ] && break; sleep 0.1; done
        tmx send-keys -t kesh Down
    done
}

on_each_file e "$work/edited"
[ "$(sort "$work/edited")" = "$expected" ] || { cat "$work/edited"; fail "the editor did not get the host paths"; }
no_pwned "editor"
sleep 0.3
strip_clock() { sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/hh:mm:ss/'; }
after=$(pane)
# The cursor moved down four times: compare the frame and the panel only.
[ "$(strip_clock <<<"$before" | sed -n '1p;4,12p')" = "$(strip_clock <<<"$after" | sed -n '1p;4,12p')" ] \
    || fail "the screen did not come back after the editor"

# v on each: the viewer program set with /V gets the host paths.
on_each_file v "$work/viewed"
[ "$(sort "$work/viewed")" = "$expected" ] || { cat "$work/viewed"; fail "the viewer program did not get the host paths"; }
no_pwned "viewer program"

# p on each: the fake lp gets the host paths.
on_each_file p "$work/printed"
[ "$(sort "$work/printed")" = "$expected" ] || { cat "$work/printed"; fail "print did not get the host paths"; }
no_pwned "print"

# Ctrl-B over all four tagged files: one line each, the path one word.
tmx send-keys -t kesh C-t
tmx send-keys -t kesh C-b
wait_for "BATCH file name:" || fail "the batch file prompt"
tmx send-keys -t kesh -l "list.sh"
tmx send-keys -t kesh Enter
wait_for "line mask:" || fail "the line mask prompt"
tmx send-keys -t kesh -l 'cat %1 >> '"$work/catted"
tmx send-keys -t kesh Enter
for _ in $(seq 50); do [ -f "$drive/LIST.SH" ] && break; sleep 0.1; done
[ -f "$drive/LIST.SH" ] || fail "no batch file in the current directory"
[ "$(wc -l < "$drive/LIST.SH")" -eq 4 ] || { cat "$drive/LIST.SH"; fail "not four batch lines"; }
(cd "$work" && sh "$drive/LIST.SH") || fail "the batch file did not run"
[ "$(sort "$work/catted")" = "$(printf '%s\n' "${names[@]}" | sort)" ] || fail "the batch lines did not reach the files"
no_pwned "batch file"

tmx send-keys -t kesh q
wait_for "shell> " || fail "kesh did not end"
echo "PASS"
