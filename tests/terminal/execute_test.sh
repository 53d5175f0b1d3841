#!/usr/bin/env bash
# Runs build/kesh in an 80x25 tmux pane: a command from the execute screen
# writes below the header while the header (with its clock) stays; Ctrl-C
# ends a child, not kesh; after Escape the directory window is back whole.
# Alt+F10 starts kesh_cfg and the screen comes back after it.
# Usage: execute_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: execute_test.sh BUILD_DIR}
name=ex
. "$(dirname "$0")/tmux_session.sh"

drive=$work/drive
mkdir -p "$drive/sub"
printf 'hello\n' > "$drive/sub/A.TXT"

open_shell
run_kesh "C=$drive"
wait_for "DISK Statistics" || fail "kesh did not show its directory window"
before=$(pane)

# x on the root: the header box and the prompt.
tmx send-keys -t kesh x
wait_line 4 '^│ C:\\> ' || fail "the execute screen's prompt"
wait_line 2 '^│ [A-Z][a-z][a-z] +[0-9]+ [A-Z][a-z][a-z], [0-9]{4} +│ +[0-9]{2}:[0-9]{2}:[0-9]{2} +│ \?\?\?\?\?\?\? Free Memory │' \
    || fail "the header's date, clock and texts"
wait_line 25 'history' || fail "the key help on the last line"

# A command whose output is longer than the rows below the header: the
# output scrolls there, the header stays.
tmx send-keys -t kesh 'pwd; for i in $(seq 1 40); do echo line-$i; done' Enter
wait_for "line-40" || fail "the command's output"
wait_line 1 '^┌' || fail "the header's top frame scrolled away"
wait_line 4 '^│ C:\\> ' || fail "the prompt scrolled away"
wait_line 5 '^└' || fail "the header's bottom frame scrolled away"
pane | sed -n '6,24p' | grep -q 'line-40' || fail "the output is not below the header"
pane | grep -q 'line-1$' && fail "the first lines did not scroll out of the band"
wait_line 25 'history' || fail "the key help line was overwritten"
# The clock still moves while the prompt waits.
clock1=$(pane | sed -n 2p | grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}')
sleep 2.2
clock2=$(pane | sed -n 2p | grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}')
[ -n "$clock1" ] && [ "$clock1" != "$clock2" ] || fail "the clock did not move ($clock1, $clock2)"

# The field keeps the last command; Ctrl-Backspace blanks it. The child has
# the terminal in its normal modes: it reads a line typed at it, and Ctrl-C
# ends it, not kesh.
pane | sed -n 4p | grep -qF 'C:\> pwd; for i' || fail "the field does not keep the last command"
tmx send-keys -t kesh C-h
tmx send-keys -t kesh 'read -r answer; echo got-$answer; sleep 30' Enter
sleep 0.3
tmx send-keys -t kesh 'typed' Enter
wait_for "got-typed" || fail "the child did not read from the terminal"
tmx send-keys -t kesh C-c
wait_line 4 '^│ C:\\> ' || fail "the prompt after Ctrl-C"
pane | grep -qF "got-typed" || fail "the output went away after the child ended"

# Ctrl-Z stops the child and kesh together, the shell's fg continues both;
# the execute screen comes back whole when the child ends.
tmx send-keys -t kesh C-h
tmx send-keys -t kesh 'echo sleeping; sleep 30' Enter
wait_for "sleeping" || fail "the second child did not start"
tmx send-keys -t kesh C-z
wait_for "Stopped" || fail "Ctrl-Z did not stop kesh with its child"
tmx send-keys -t kesh 'fg' Enter
sleep 0.5
tmx send-keys -t kesh C-c
wait_line 4 '^│ C:\\> ' || fail "the execute screen after fg and Ctrl-C"
wait_line 1 '^┌' || fail "the header after fg"
wait_line 25 'history' || fail "the key help after fg"

# Escape: the directory window as it was.
tmx send-keys -t kesh Escape
wait_for "DISK Statistics" || fail "Escape back to the directory window"
sleep 0.3
after=$(pane)
strip_clock() { sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/hh:mm:ss/'; }
[ "$(strip_clock <<<"$before")" = "$(strip_clock <<<"$after")" ] || {
    diff <(strip_clock <<<"$before") <(strip_clock <<<"$after")
    fail "the screen did not come back whole"
}
# Alt+F10: kesh_cfg from beside kesh, then the directory window whole again.
tmx send-keys -t kesh M-F10
wait_for "Configuration" || fail "Alt+F10 did not start kesh_cfg"
tmx send-keys -t kesh Escape
wait_for "DISK Statistics" || fail "the directory window after kesh_cfg"
sleep 0.3
[ "$(strip_clock <<<"$before")" = "$(pane | strip_clock)" ] || fail "the screen did not come back after kesh_cfg"

tmx send-keys -t kesh q
wait_for "shell> " || fail "kesh did not end"
echo "PASS"
