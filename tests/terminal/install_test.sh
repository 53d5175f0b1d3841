#!/usr/bin/env bash
# cmake --install into a temporary prefix: the programs, the shipped
# ARCHIVER.KCF and the two manual pages land where they belong, and the
# installed kesh, started in tmux from elsewhere, finds the files of its
# data directory (a settings file put there asks for 43 lines) and writes
# its exit file into the user's directory, never into the installation.
# Usage: install_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: install_test.sh BUILD_DIR}
name=install
. "$(dirname "$0")/tmux_session.sh"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
for program in kesh kesh_cfg; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
cmp -s "$source_dir/manager/external/ARCHIVER.KCF" "$prefix/share/kesh/ARCHIVER.KCF" \
    || fail "share/kesh/ARCHIVER.KCF is not the shipped file"
for page in kesh kesh_cfg; do
    man=$prefix/share/man/man1/$page.1
    [ -f "$man" ] || fail "share/man/man1/$page.1 is not installed"
    for section in NAME SYNOPSIS KEYS FILES ENVIRONMENT; do
        grep -q "^\.SH $section\$" "$man" || fail "$page(1) has no $section section"
    done
    if command -v groff >/dev/null 2>&1; then
        warnings=$(groff -man -ww -z -Tutf8 "$man" 2>&1)
        [ -z "$warnings" ] || fail "$page(1): $warnings"
    fi
done
grep -q '^\.SH OPTIONS$' "$prefix/share/man/man1/kesh.1" || fail "kesh(1) has no OPTIONS section"
grep -q '^\.SH DRIVES$' "$prefix/share/man/man1/kesh.1" || fail "kesh(1) has no DRIVES section"

# A settings record for 43 lines in the installation's data directory,
# beside ARCHIVER.KCF: a kesh that starts with 43 lines looked there.
{
    printf 'KSx\000\053\000'
    head -c 26 /dev/zero
    printf '\036\033\160'
    head -c 243 /dev/zero
} >"$prefix/share/kesh/KESHNU.INI"
[ "$(stat -c %s "$prefix/share/kesh/KESHNU.INI")" = 278 ] || fail "the test's settings record"

drive=$work/drive
mkdir -p "$drive/docs" "$work/home"
tmx new-session -d -s kesh -x 80 -y 50 "env -i HOME=$work/home PATH=/usr/bin:/bin TERM=xterm-256color XDG_CONFIG_HOME=$work/config KESH_DRIVES='C=$drive' bash --norc --noprofile"
tmx send-keys -t kesh "PS1='shell> '; cd '$work/home'; clear; echo ready" Enter
wait_for "ready" || fail "the shell did not start"
tmx send-keys -t kesh "'$prefix/bin/kesh'" Enter
wait_for "Path: C:\\" || fail "the installed kesh did not start"
wait_line 42 '^COMMANDS' || fail "the installed kesh did not read the settings of its data directory"
tmx send-keys -t kesh F10 q
wait_gone "Path: C:\\" || fail "the installed kesh did not quit on Alt+Q"
# The shell runs this once kesh has ended, its files written.
tmx send-keys -t kesh "echo kesh-\$((6 * 7))-ended" Enter
wait_for "kesh-42-ended" || fail "the shell did not come back"

[ "$(cat "$work/config/kesh/KESHNU.CMD" 2>/dev/null)" = "cd '$drive'" ] \
    || fail "the exit file: $(cat "$work/config/kesh/KESHNU.CMD" 2>&1)"
[ -f "$work/config/kesh/KESHNU.HST" ] || fail "no history file in the user's directory"
leftovers=$(ls "$prefix/share/kesh" | grep -v -e '^ARCHIVER.KCF$' -e '^KESHNU.INI$')
[ -z "$leftovers" ] || fail "kesh wrote into its installation: $leftovers"
echo "PASS: cmake --install and the installed kesh"
