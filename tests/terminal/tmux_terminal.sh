# The term_* functions of terminal_checks.sh for a screen shown in a tmux
# pane: tmux itself, or a terminal program running in the pane. Set
# `terminal_name` and `tmux_target` (the session) before sourcing it; the
# script still defines term_start and term_stop.

tmx() { tmux -L "kesh-$terminal_name-$$" -f /dev/null "$@"; }
term_text() { tmx capture-pane -p -t "$tmux_target"; }
term_colours() { tmx capture-pane -p -e -t "$tmux_target"; }
term_cursor() {
    case $(tmx display-message -p -t "$tmux_target" '#{cursor_flag}') in
        1) echo shown ;;
        0) echo hidden ;;
        *) return 1 ;;
    esac
}
# tmux's own key names, but for Shift+Tab.
term_key() {
    local key
    for key in "$@"; do
        [ "$key" = S-Tab ] && key=BTab
        tmx send-keys -t "$tmux_target" "$key"
        sleep 0.05
    done
}
term_type() { tmx send-keys -t "$tmux_target" -l "$1"; }
# Opens the 80x25 session `tmux_target` running the command, with no status line.
tmux_open() {
    tmx new-session -d -s "$tmux_target" -x 80 -y 25 "$1" &&
        tmx set-option -t "$tmux_target" status off >/dev/null
}
term_resize() { tmx resize-window -t "$tmux_target" -x "$1" -y "$2"; }
