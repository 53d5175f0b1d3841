#!/usr/bin/env bash
# foot under a headless sway (a Wayland compositor with no screen), with key
# events from wtype: the kitty keyboard protocol's decoding, kesh's home
# screen read back with foot's own pipe of its visible text, the menus of a
# held Alt and Ctrl, a resize, and quitting. sway refuses to run as root, so
# the compositor, foot and kesh run as the unprivileged user nobody.
# Usage: foot_test.sh BUILD_DIR   (exit 0: passed, 77: skipped)
set -u

build=${1:?usage: foot_test.sh BUILD_DIR}
terminal_name=foot
# Runs a command as nobody in the compositor's environment, in place of the
# calling shell (call it in a subshell or in the background).
as_user() {
    exec env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
        WAYLAND_DISPLAY="${wayland_display-}" LC_ALL=C.UTF-8 SWAYSOCK="$work/run/sway.sock" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
}
term_start() {
    mkdir -p "$work/home" "$work/run"
    chmod 700 "$work/run"
    # F20 pipes the visible text to a file.
    cat > "$work/foot.ini" <<INI
[main]
font=DejaVu Sans Mono:size=10
pad=0x0
[key-bindings]
pipe-visible=[sh -c "cat > $work/run/screen.new && mv $work/run/screen.new $work/run/screen"] F20
INI
    cat > "$work/sway.cfg" <<CFG
output HEADLESS-1 resolution 1280x1024
default_border none
for_window [app_id="foot"] floating enable
exec foot -c $work/foot.ini -W 80x25 $work/shell 2> $work/run/foot.log
CFG
    chown -R 65534:65534 "$work"
    # sway's own process id, for term_stop.
    as_user sh -c 'echo $$ > "$0/run/sway.pid"; exec sway -c "$0/sway.cfg" -D noscanout' "$work" \
        >"$work/sway.log" 2>&1 &
    local i
    for ((i = 0; i < 50; i++)); do
        # sway names its socket itself, in the private runtime directory.
        wayland_display=$(cd "$work/run" && ls wayland-[0-9] 2>/dev/null | head -1)
        [ -n "$wayland_display" ] && return 0
        sleep 0.1
    done
    tail -5 "$work/sway.log"
    return 1
}
# wtype sends keys from a new virtual keyboard each time; the compositor may
# miss what comes before that keyboard's keymap is in: a short pause first.
wt() { (as_user wtype -s 100 "$@"); }
# The visible text, as foot pipes it; with a modifier held meanwhile.
read_screen() {
    rm -f "$work/run/screen"
    wt "$@" || return 1
    local i
    for ((i = 0; i < 50; i++)); do
        [ -f "$work/run/screen" ] && cat "$work/run/screen" && return 0
        sleep 0.05
    done
    return 1
}
term_text() { read_screen -k F20; }
term_colours() { return 1; }
term_cursor() { return 1; }
# The modifier key itself goes down and up (wtype -M would only change the
# modifier state, which foot does not report as a key).
term_text_while_held() {
    local key=Alt_L
    [ "$1" = ctrl ] && key=Control_L
    read_screen -P "$key" -s 400 -k F20 -s 100 -p "$key"
}
term_key() {
    local key
    for key in "$@"; do
        case $key in
            C-F*) wt -M ctrl -k "${key#C-}" -m ctrl ;;
            C-?) wt -M ctrl -k "${key#C-}" -m ctrl ;;
            M-?) wt -M alt -k "${key#M-}" -m alt ;;
            S-Tab) wt -M shift -k Tab -m shift ;;
            Enter) wt -k Return ;;
            *) wt -k "$key" ;;
        esac
    done
}
term_type() { wt "$1"; }
term_resize() {
    local cell
    cell=$(grep -o 'cell width=[0-9]*, height=[0-9]*' "$work/run/foot.log" | head -1)
    local width=${cell#cell width=}
    width=${width%%,*}
    local height=${cell##*height=}
    (as_user swaymsg "[app_id=foot] resize set width $(($1 * width)) px height $(($2 * height)) px") >/dev/null
}
term_stop() {
    [ -s "$work/run/sway.pid" ] && kill "$(cat "$work/run/sway.pid")" 2>/dev/null
    sleep 0.2
}

. "$(dirname "$0")/terminal_checks.sh"
kesh_need_commands foot=foot sway=sway wtype=wtype swaymsg=sway setpriv=util-linux ||
    skip "foot, sway or wtype cannot be installed here"

# The user nobody may not reach the build directory: it runs copies, with
# the archiver definitions that lie beside the program.
mkdir "$work/bin"
cp "$bin" "$keys_bin" "$(dirname "$bin")/ARCHIVER.KCF" "$work/bin/"
bin=$work/bin/kesh
keys_bin=$work/bin/kesh_keys
write_commands

start_shell
check_keys apart
check_home
check_colours
check_held_modifiers
check_quit
check_resize
echo "PASS: foot"
