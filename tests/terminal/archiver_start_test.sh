#!/usr/bin/env bash
# Start-up reads the archiver definitions first, before the command line:
# when ARCHIVER.KCF is missing or unusable, kesh prints the loader's error
# number, waits for a key and only then goes on (here to the usage text of
# "/?"); with a good file it says nothing. kesh runs as a copy outside the
# build tree, so that only the file each case puts in place is found.
# Usage: archiver_start_test.sh BUILD_DIR   (exit 0: passed)
set -u

build=${1:?usage: archiver_start_test.sh BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/kesh-archiver-start.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/bin" "$work/run" "$work/home" "$work/config/kesh"
cp "$build/kesh" "$work/bin/kesh" || fail "cannot copy kesh"
usage='Usage: KESH [/2 | /4 | /5 | /6] [/Eeditor.EXE] [/Vviewer.EXE] [/XT] [C D .. Z]'
failed() { printf '\nCouldn'"'"'t load archiver.kcf: (error# \n%s\n - Press any key to continue...\n%s\n' "$1" "$usage"; }

start() {
    (cd "$work/run" && env -i HOME="$work/home" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$work/config" \
        "$work/bin/kesh" "/?" "$@")
}

check() {  # check WHAT EXPECTED-OUTPUT
    local out rc
    out=$(start </dev/null; echo "rc=$?")
    [ "$out" = "$2"$'\n'"rc=2" ] || fail "$1: got [$out]"
}

check "no ARCHIVER.KCF anywhere" "$(failed 1)"
printf '20 ; too few lines\n' >"$work/run/ARCHIVER.KCF"
check "a header below 21" "$(failed 3)"
printf '21\n\n; nothing but comments\n' >"$work/run/ARCHIVER.KCF"
check "no complete definition" "$(failed 4)"
rm "$work/run/ARCHIVER.KCF"
cp "$source_dir/manager/external/ARCHIVER.KCF" "$work/config/kesh/ARCHIVER.KCF"
check "the shipped file in the user's directory" "$usage"

# The key is waited for before anything else happens.
rm "$work/config/kesh/ARCHIVER.KCF"
mkfifo "$work/keys"
start <"$work/keys" >"$work/out" &
pid=$!
exec 3>"$work/keys"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "kesh did not wait for a key"
grep -q 'Press any key' "$work/out" || fail "the message was not shown before the wait: $(cat "$work/out")"
grep -q 'Usage' "$work/out" && fail "kesh went on before the key"
echo >&3
exec 3>&-
wait "$pid"
[ $? -eq 2 ] || fail "kesh /? after the key: exit code"
grep -q 'Usage' "$work/out" || fail "no usage text after the key"
echo "PASS: start-up reports archiver definitions it cannot load"
