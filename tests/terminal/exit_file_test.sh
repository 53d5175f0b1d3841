#!/usr/bin/env bash
# The README's bash function around build/kesh in a real shell: after Alt+Q
# the shell is in the highlighted directory (a name with a quote and a
# blank), after q it stays where it was; a filespec typed in one run is
# offered by the next run's history box.
# Usage: exit_file_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: exit_file_test.sh BUILD_DIR}
name=exit
. "$(dirname "$0")/tmux_session.sh"
readme=$(dirname "$0")/../../README.md

drive=$work/drive
target="$drive/it's here"
mkdir -p "$drive/alpha" "$target" "$work/home" "$work/bin"
# The function runs `command kesh`: the one just built comes first on PATH.
ln -s "$bin" "$work/bin/kesh"
awk '/^```bash$/ { inside = 1; next } /^```$/ { if (inside) exit } inside' "$readme" >"$work/function.sh"
grep -q 'KESH_EXIT_FILE' "$work/function.sh" || fail "no bash function in the README"

tmx new-session -d -s kesh -x 80 -y 25 "env -i HOME=$work/home PATH=$work/bin:/usr/bin:/bin TERM=xterm-256color KESH_DRIVES='C=$drive' XDG_CONFIG_HOME=$work/config bash --norc --noprofile"
tmx send-keys -t kesh ". '$work/function.sh'; PS1='shell> '; cd '$work/home'; clear; echo ready" Enter
wait_for "ready" || fail "the shell did not start"

# Alt+Q (F10 then q where the terminal cannot report Alt) on "it's here".
tmx send-keys -t kesh "kesh" Enter
wait_for "Path: C:\\" || fail "kesh did not start"
tmx send-keys -t kesh Down Down
wait_for "Path: C:\\it's here" || fail "the cursor is not on the directory"
tmx send-keys -t kesh F10 q
wait_gone "Path: C:\\" || fail "kesh did not quit on Alt+Q"
tmx send-keys -t kesh "clear; echo \"now in <\$PWD>\"" Enter
wait_for "now in <$target>" || fail "the shell is not in the highlighted directory"

# q: the shell stays; a filespec typed goes into the history.
tmx send-keys -t kesh "clear; kesh" Enter
wait_for "Path: C:\\" || fail "kesh did not start again"
tmx send-keys -t kesh f
wait_for "Filespec:" || fail "no filespec prompt"
tmx send-keys -t kesh "*.txt" Enter
wait_gone "Filespec:" || fail "the filespec prompt stayed"
tmx send-keys -t kesh q
wait_gone "Path: C:\\" || fail "kesh did not quit on q"
tmx send-keys -t kesh "clear; echo \"still in <\$PWD>\"" Enter
wait_for "still in <$target>" || fail "q moved the shell"
[ -f "$work/config/kesh/KESHNU.HST" ] || fail "no history file in the user's kesh directory"

# The next run offers the filespec in the prompt's history box.
tmx send-keys -t kesh "clear; kesh" Enter
wait_for "Path: C:\\" || fail "kesh did not start a third time"
tmx send-keys -t kesh f
wait_for "Filespec:" || fail "no filespec prompt in the next run"
tmx send-keys -t kesh Up
wait_line 21 ' \*\.TXT ' || fail "the history box does not offer the filespec typed in the last run"
tmx send-keys -t kesh Escape
wait_gone " *.TXT " || fail "Escape did not close the history box"
tmx send-keys -t kesh Escape
wait_gone "Filespec:" || fail "Escape did not close the prompt"
tmx send-keys -t kesh q
wait_gone "Path: C:\\" || fail "kesh did not quit at the end"
echo "PASS: the exit file leads the shell, histories carry over"
