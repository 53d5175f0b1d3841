#!/usr/bin/env bash
# Runs build/kesh_cfg in a tmux pane with no settings file: changes the line
# count, the file columns and the Hilite colour, saves, checks the file's
# bytes, and then checks that kesh starts with those lines and that colour.
# Usage: config_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: config_test.sh BUILD_DIR}
name=cfg
. "$(dirname "$0")/tmux_session.sh"
cfg=$(dirname "$bin")/kesh_cfg
[ -x "$cfg" ] || { echo "FAIL: $cfg is missing"; exit 1; }

drive=$work/drive
mkdir -p "$drive/docs" "$work/home"
ini=$work/config/kesh/KESHNU.INI

tmx new-session -d -s kesh -x 80 -y 50 "env -i HOME=$work/home PATH=/usr/bin:/bin TERM=xterm-256color bash --norc --noprofile"
tmx send-keys -t kesh "PS1='shell> '; cd $work/home; clear; echo before-cfg" Enter
wait_for "before-cfg" || fail "the shell did not start"

tmx send-keys -t kesh "XDG_CONFIG_HOME=$work/config $cfg" Enter
wait_for "Keshfield - Configuration" || fail "kesh_cfg did not show its form"
wait_line 12 'Number of lines \(25/43/50/60\) +25 ' || fail "the default line count"
tmx send-keys -t kesh 5
wait_line 12 'Number of lines \(25/43/50/60\) +43 ' || fail "5 steps the line count"
tmx send-keys -t kesh 9
wait_line 16 'File Display +2 Columns' || fail "9 steps the columns"
tmx send-keys -t kesh c
wait_line 25 '^Lolite: F1/F2  Hilite: F3/F4' || fail "the colour screen"
tmx send-keys -t kesh F3   # Hilite's foreground: yellow becomes white
sleep 0.3
tmx send-keys -t kesh Enter
wait_for "Keshfield - Configuration" || fail "back on the form"
tmx send-keys -t kesh Enter
wait_for "shell> " || fail "kesh_cfg did not end on Enter"
pane | grep -qF "before-cfg" || fail "the shell's screen is not back"

[ -f "$ini" ] || fail "no settings file was created in the user's kesh directory"
[ "$(stat -c %s "$ini")" = 278 ] || fail "the settings file is not one record"
byte() { od -An -tu1 -j "$1" -N 1 "$ini" | tr -d ' '; }
[ "$(byte 4)" = 43 ] || fail "screenLines is $(byte 4)"
[ "$(byte 32)" = $((0x1F)) ] || fail "hiliteColor is $(byte 32)"
[ "$(byte 271)" = 2 ] || fail "fileColumns is $(byte 271)"
[ "$(head -c 3 "$ini")" = KSx ] || fail "the signature"

# kesh reads them: 43 lines (the menu two rows above the last) and the
# names of the tree in white on blue.
tmx send-keys -t kesh "clear; KESH_DRIVES='C=$drive' XDG_CONFIG_HOME=$work/config $(dirname "$cfg")/kesh" Enter
wait_for "Path: C:\\" || fail "kesh did not start"
wait_line 42 '^COMMANDS' || fail "kesh does not show 43 lines"
wait_line 4 'docs' || fail "the tree"
tmx capture-pane -e -p -t kesh | sed -n 4p | grep -qE $'\e\\[[0-9;]*97[;m][^\e]*docs' \
    || fail "the tree's names are not white: $(tmx capture-pane -e -p -t kesh | sed -n 4p | od -c | head -5)"
tmx send-keys -t kesh q
wait_gone "Path: C:\\" || fail "kesh did not quit"
echo "PASS: kesh_cfg in tmux"
