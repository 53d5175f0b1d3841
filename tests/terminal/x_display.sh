# For the tests of terminals that run under X: installs Xvfb and xdotool when
# missing, starts a private Xvfb display (stopped by x_stop) and sends key
# events with xdotool to the focused terminal window. Source it from a script
# that has sourced terminal_checks.sh.

kesh_need_commands Xvfb=xvfb xdotool=xdotool || skip "Xvfb or xdotool cannot be installed here"

x_start() {
    exec 8< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>"$work/xvfb.log")
    x_server=$!
    local number
    read -r -t 10 number <&8 || { tail -5 "$work/xvfb.log"; return 1; }
    export DISPLAY=:$number
}
x_stop() {
    [ -n "${x_server-}" ] && kill "$x_server" 2>/dev/null
}

# Focuses the window of the terminal whose process id is given.
x_focus() {
    local i
    # Up to 30 s: a loaded machine (the tests run two at a time) can take
    # long to map a first window.
    for ((i = 0; i < 300; i++)); do
        x_window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1)
        [ -n "$x_window" ] && break
        sleep 0.1
    done
    [ -n "$x_window" ] || return 1
    xdotool windowfocus --sync "$x_window"
}

# Key names of terminal_checks.sh in xdotool's words.
x_key_name() {
    case $1 in
        C-?) echo "ctrl+${1#C-}" ;;
        M-?) echo "alt+${1#M-}" ;;
        C-F*) echo "ctrl+${1#C-}" ;;
        S-Tab) echo "shift+Tab" ;;
        Enter) echo Return ;;
        *) echo "$1" ;;
    esac
}
term_key() {
    local key
    for key in "$@"; do
        xdotool key --clearmodifiers "$(x_key_name "$key")"
        sleep 0.05
    done
}
# Holds the modifier until the command menu has gone (or 3 seconds).
term_text_while_held() {
    local i text
    xdotool keydown "$1"
    for ((i = 0; i < 30; i++)); do
        text=$(term_text 2>/dev/null)
        sed -n 23p <<<"$text" | grep -qE '^DIR +Avail' || break
        sleep 0.1
    done
    xdotool keyup "$1"
    printf '%s\n' "$text"
}
term_type() { xdotool type --delay 10 -- "$1"; }
