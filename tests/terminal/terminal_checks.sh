# The checks every real terminal goes through, driven by key events and read
# back from the terminal's own screen. A terminal's script sets `build`, then
# defines these and sources this file:
#   term_start              starts the terminal at 80x25 running "$work/shell"
#   term_text               prints the screen's rows as the terminal shows them
#   term_colours            prints the rows with SGR colours, or fails when the
#                           terminal cannot report them
#   term_key NAME...        sends key events: Tab C-i Enter C-m Escape M-x F10
#                           S-Tab C-F5 F1 q, or a letter
#   term_text_while_held M  the screen while modifier M (alt, ctrl) is held
#                           alone (terminals that report modifiers alone)
#   term_cursor             "shown" or "hidden", or fails when the terminal
#                           cannot say
#   term_type TEXT          types text (then term_key Enter runs it)
#   term_resize COLS ROWS   changes the terminal's size
#   term_stop               ends the terminal
# It sets `work` (removed at exit), `bin` and `keys_bin`; skip and fail end
# the test with ctest's skipped (77) or failed status.

export LC_ALL=C.UTF-8
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../scripts/setup.sh"

skip() { echo "SKIP: $*"; exit 77; }
fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    term_text 2>/dev/null
    exit 1
}

bin=$(cd "$build" 2>/dev/null && pwd)/kesh
keys_bin=$(dirname "$bin")/kesh_keys
[ -x "$bin" ] || { echo "FAIL: $bin is missing"; exit 1; }
[ -x "$keys_bin" ] || { echo "FAIL: $keys_bin is missing (build the kesh_keys target)"; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
    term_stop >/dev/null 2>&1
    for _ in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && break; sleep 0.2; done
}
trap cleanup EXIT

# The shell the terminal runs: a clean environment, a known prompt, and the
# terminal's own TERM and COLORTERM.
cat > "$work/shell" <<EOF
#!/bin/sh
cd "$work"
exec env -i HOME="$work" PATH=/usr/bin:/bin TERM="\$TERM" COLORTERM="\${COLORTERM-}" LC_ALL=C.UTF-8 \
    PS1='shell> ' bash --norc --noprofile
EOF
# Short commands to type: ./k runs kesh on a small drive, ./kk the key-event
# tool; both keep the terminal modes from before and after.
drive=$work/drive
mkdir -p "$drive/docs" "$drive/src"
printf 'hello\n' > "$drive/readme.txt"
write_commands() {
    local tool
    for tool in k:"$bin" kk:"$keys_bin"; do
        cat > "$work/${tool%%:*}" <<EOF
#!/bin/sh
stty -g > "$work/stty.before"
KESH_DRIVES="C=$drive" XDG_CONFIG_HOME="$work/config" "${tool#*:}"
echo "status=\$?"
stty -g > "$work/stty.after"
EOF
    done
    chmod 755 "$work/shell" "$work/k" "$work/kk"
}
write_commands

# Waits (up to 8 seconds) until the screen shows the text (a fixed string).
# The screen is read whole before grep looks at it.
screen_has() {
    local text
    text=$(term_text 2>/dev/null)
    grep -qF -- "$1" <<<"$text"
}
wait_text() {
    local i
    for ((i = 0; i < 80; i++)); do
        screen_has "$1" && return 0
        sleep 0.1
    done
    return 1
}
wait_no_text() {
    local i
    for ((i = 0; i < 80; i++)); do
        screen_has "$1" || return 0
        sleep 0.1
    done
    return 1
}
# Waits until row N (1-based) matches the extended regular expression.
wait_row() {
    local i text
    for ((i = 0; i < 80; i++)); do
        text=$(term_text 2>/dev/null)
        sed -n "$1p" <<<"$text" | grep -qE -- "$2" && return 0
        sleep 0.1
    done
    return 1
}

start_shell() {
    term_start || skip "$terminal_name did not start here"
    # A first start on a loaded machine can be slow: up to 24 s.
    wait_text "shell>" || wait_text "shell>" || wait_text "shell>" ||
        skip "$terminal_name showed no shell prompt (it does not run here)"
    term_type "echo before-'kesh'"
    term_key Enter
    wait_text "before-kesh" || fail "the shell does not echo typed keys"
}

# kesh_keys: each key event gives the decoded event the table expects (the
# last KEY line after it; terminals that report modifiers alone add SHIFT
# lines in between). `check_keys apart` for terminals that tell Ctrl-I from
# Tab and Ctrl-M from Enter, `check_keys folded` for those that send Tab and
# Enter for them.
last_key_event() {
    local text
    text=$(term_text 2>/dev/null)
    grep -E '^#[0-9]{4} KEY ' <<<"$text" | tail -1 | sed 's/ *$//'
}
key_table() {
    local ctrl_i="ch=0x09 scan=0x17 shift=0x0004" ctrl_m="ch=0x0D scan=0x32 shift=0x0004"
    if [ "$1" = folded ]; then
        ctrl_i="ch=0x09 scan=0x0F shift=0x0000"
        ctrl_m="ch=0x0D scan=0x1C shift=0x0000"
    fi
    cat <<KEYS
Tab|ch=0x09 scan=0x0F shift=0x0000
C-i|$ctrl_i
Enter|ch=0x0D scan=0x1C shift=0x0000
C-m|$ctrl_m
Escape|ch=0x1B scan=0x01 shift=0x0000
M-x|ch=0x00 scan=0x2D shift=0x0008
S-Tab|ch=0x00 scan=0x0F shift=0x0002
C-F5|ch=0x00 scan=0x62 shift=0x0004
F1|ch=0x00 scan=0x3B shift=0x0000
F10|ch=0x00 scan=0x44 shift=0x0000
KEYS
}
check_keys() {
    term_type "./kk"
    term_key Enter
    wait_text "type q twice to quit" || fail "kesh_keys did not start"
    local count=0 row key expected before now i
    while IFS= read -r row; do
        [ -n "$row" ] || continue
        key=${row%%|*}
        expected=${row#*|}
        count=$((count + 1))
        before=$(last_key_event)
        term_key "$key"
        for ((i = 0; i < 50; i++)); do
            now=$(last_key_event)
            [ "$now" != "$before" ] && break
            sleep 0.1
        done
        [ "${now#* KEY }" = "$expected" ] || fail "key $key: expected '$expected', got '${now#* KEY }'"
    done < <(key_table "$1")
    term_key q q
    wait_text "status=0" || fail "kesh_keys did not quit on q q"
    cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal modes differ after kesh_keys"
    echo "ok: $count key events decoded"
}

# kesh's home screen: the frame, the tree, the CP437 glyphs, the menu.
check_home() {
    term_type "./k"
    term_key Enter
    wait_text "Path: C:\\" || fail "kesh did not show its directory window"
    wait_row 2 '^┌─+┬─+┐ *$' || fail "top border"
    wait_row 3 '^▓ C:\\ +│FILE  \*\.\* +│ *$' || fail "root line with the bar mark"
    wait_row 4 '^░\+├──docs +├─+┤ *$' || fail "first directory, unlogged mark and tee"
    wait_row 5 '^░\+└──src ' || fail "last directory with the corner"
    wait_row 17 '^├─+┤' || fail "the split between tree and file window"
    wait_row 18 '^▓ readme  \.txt ' || fail "the small file window"
    wait_row 22 '^└─+┴─+┘ *$' || fail "bottom border"
    wait_row 23 '^DIR +Avail +Branch' || fail "the command menu"
    wait_row 25 '^◄─┘ file' || fail "the key line with its CP437 arrow"
    echo "ok: home screen rows"
}

# Colours, where the terminal reports them: Lolite (light cyan on blue) for
# the frame, the bar (black on grey) on the root, Hilite (yellow) names.
check_colours() {
    local dump
    dump=$(term_colours) || { echo "skipped: $terminal_name does not report colours"; return 0; }
    local cells
    cells=$(python3 "$here/screen_cells.py" 2:1 3:3 4:3 <<<"$dump")
    [ "$cells" = "$(printf '%s\n' '┌ #55ffff on #0000aa' 'C #000000 on #aaaaaa' '├ #ffff55 on #0000aa')" ] ||
        fail "colours: got $(tr '\n' ';' <<<"$cells")"
    echo "ok: colours of the frame, the bar and a name"
}

menu_is_commands() { wait_row 23 '^DIR +Avail +Branch'; }
menu_is_alt() { wait_row 23 '^ALT DIR +Edit +File display'; }
menu_is_ctrl() { wait_row 23 '^CTRL DIR +Branch +Global'; }

# The Alt and Ctrl menus while the key is held (the screen as the terminal
# shows it then), the commands again once it is released.
check_held_modifiers() {
    local modifier menu held
    for modifier in alt ctrl; do
        menu='^ALT DIR +Edit +File display'
        [ "$modifier" = ctrl ] && menu='^CTRL DIR +Branch +Global'
        held=$(term_text_while_held "$modifier")
        sed -n 23p <<<"$held" | grep -qE -- "$menu" || fail "holding $modifier does not show its menu"
        menu_is_commands || fail "releasing $modifier leaves its menu"
    done
    echo "ok: held Alt and Ctrl show their menus; releasing them brings the commands back"
}

# The latch: F10 shows the ALT menu until a key or F10 again.
check_latch() {
    term_key F10
    menu_is_alt || fail "F10 does not show the ALT menu"
    term_key F10
    menu_is_commands || fail "F10 again does not bring the commands back"
    term_key F9
    menu_is_ctrl || fail "F9 does not show the CTRL menu"
    term_key Escape
    menu_is_commands || fail "Escape does not let go of the F9 latch"
    echo "ok: the F9 and F10 latches"
}

# A size change redraws: smaller, then back; the frame follows each time.
# It runs kesh again after the quitting check, so that the shell's screen
# that check looks for has seen no resize.
check_resize() {
    term_type "clear; ./k"
    term_key Enter
    wait_row 2 '^┌─+┬─+┐ *$' || fail "kesh did not start again"
    term_resize 70 20
    # The message is broken between words to fit 70 columns.
    wait_row 1 '^kesh needs a window of at least 80 x 25 characters; this one is 70 x *$' ||
        fail "the screen was not redrawn for a smaller terminal"
    wait_row 2 '^20\. Please enlarge it\. *$' || fail "the message's second line"
    term_resize 80 25
    wait_row 2 '^┌─+┬─+┐ *$' || fail "the frame is not drawn again at 80x25"
    wait_row 23 '^DIR +Avail +Branch' || fail "the menu is not drawn again at 80x25"
    term_key q
    wait_text "status=0" || fail "kesh did not quit after the resize"
    echo "ok: a resize redraws"
}

# q quits: the shell's screen is back, the modes are as before, typed keys echo.
check_quit() {
    term_key q
    wait_text "status=0" || fail "kesh did not quit on q"
    wait_no_text "Path: C:\\" || fail "kesh's screen is still shown after q"
    screen_has "before-kesh" || fail "the shell's screen did not come back"
    cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal modes differ after kesh"
    local cursor
    if cursor=$(term_cursor); then
        [ "$cursor" = shown ] || fail "the cursor is still hidden after kesh"
    else
        echo "skipped: $terminal_name does not tell whether its cursor is shown"
    fi
    term_type "echo typed-'keys'-echo"
    term_key Enter
    wait_text "shell> echo typed-'keys'-echo" || fail "typed keys do not echo after kesh"
    wait_text "typed-keys-echo" || fail "the shell does not run typed commands after kesh"
    echo "ok: quitting restores the terminal"
}
