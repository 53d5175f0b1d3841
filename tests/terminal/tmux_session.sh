# Shared by the real-terminal tests that run build/kesh in a tmux pane named
# "kesh". Source it after setting `build` (the build directory) and `name` (a
# short name for the tmux socket); it sets `bin`, `work` (a temporary
# directory removed at exit) and the helpers below, or exits 77 (skipped) when
# tmux is not installed.

if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 77  # ctest counts the test as skipped
fi
bin=$(cd "$build" 2>/dev/null && pwd)/kesh
[ -x "$bin" ] || { echo "FAIL: $bin is missing"; exit 1; }

export LC_ALL=C.UTF-8   # tmux passes UTF-8 text only in a UTF-8 locale
socket=kesh-$name-$$
work=$(mktemp -d)
tmx() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    tmx kill-server >/dev/null 2>&1
    chmod -R u+rwx "$work" 2>/dev/null
    # The shell may still be writing into the work directory as it ends.
    for _ in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && break; sleep 0.2; done
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "---- pane ----"
    tmx capture-pane -p -t kesh 2>/dev/null
    exit 1
}
pane() { tmx capture-pane -p -t kesh; }
# Waits until the pane shows the text (fixed string), up to 5 seconds.
wait_for() {
    local text=$1 i
    for ((i = 0; i < 100; i++)); do
        pane 2>/dev/null | grep -qF -- "$text" && return 0
        sleep 0.05
    done
    return 1
}
# Waits until the pane no longer shows the text.
wait_gone() {
    local text=$1 i
    for ((i = 0; i < 100; i++)); do
        pane 2>/dev/null | grep -qF -- "$text" || return 0
        sleep 0.05
    done
    return 1
}
# Waits until line N (1-based) of the pane matches the pattern.
wait_line() {
    local n=$1 pattern=$2 i
    for ((i = 0; i < 100; i++)); do
        pane 2>/dev/null | sed -n "${n}p" | grep -qE -- "$pattern" && return 0
        sleep 0.05
    done
    return 1
}
# Starts a bare bash in the 80x25 pane "kesh" with only HOME=$work, PATH and
# TERM set, optionally changes to DIR, and waits for its prompt.
# Usage: open_shell [DIR [PATH]]
open_shell() {
    local dir=${1:-} path=${2:-/usr/bin:/bin}
    tmx new-session -d -s kesh -x 80 -y 25 "env -i HOME=$work PATH=$path TERM=xterm-256color bash --norc --noprofile"
    tmx send-keys -t kesh "PS1='shell> '; ${dir:+cd $dir; }clear; echo before-kesh" Enter
    wait_for "before-kesh" || fail "the shell did not start"
}
# Types the command line that starts kesh on the drives (e.g. "C=$drive")
# with its settings under $work/config, and any further arguments.
# Usage: run_kesh DRIVES [ARG...]
run_kesh() {
    local drives=$1
    shift
    tmx send-keys -t kesh "KESH_DRIVES='$drives' XDG_CONFIG_HOME=$work/config $bin${*:+ $*}" Enter
}
