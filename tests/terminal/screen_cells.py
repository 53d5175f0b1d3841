#!/usr/bin/env python3
"""Reads a terminal's screen dump with SGR colour sequences on stdin and
prints, for each ROW:COLUMN argument (1-based), the cell's character and its
colours as '#rrggbb on #rrggbb'.

Colours may come as 24-bit values (38;2;r;g;b or 38:2:r:g:b), 256-colour
indices or the 16 basic ones; indices are turned into the VGA text palette
values the program asks for, so that every terminal is compared alike."""
import re
import sys

VGA = ["000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500", "aaaaaa",
       "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff", "ffff55", "ffffff"]
# ANSI colour n is VGA colour n with the red and blue bits swapped.
ANSI_TO_VGA = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]
SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER = re.compile(r"\x1b(\[[0-9;:?]*[A-Za-z]|#[0-9]|\][^\x07]*\x07)")


def indexed(n):
    if n < 16:
        return VGA[ANSI_TO_VGA[n]]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return "%02x%02x%02x" % (steps[n // 36], steps[n // 6 % 6], steps[n % 6])
    level = 8 + (n - 232) * 10
    return "%02x%02x%02x" % (level, level, level)


def apply(params, state):
    parts = [p for p in re.split(r"[;]", params)] if params else ["0"]
    i = 0
    while i < len(parts):
        field = parts[i].split(":")
        code = int(field[0] or 0)
        if code in (38, 48):
            key = "fg" if code == 38 else "bg"
            if len(field) > 1:  # colon form: 38:2:r:g:b or 38:2::r:g:b or 38:5:n
                values = [int(v) for v in field[1:] if v != ""]
                if values[0] == 2:
                    state[key] = "%02x%02x%02x" % tuple(values[-3:])
                elif values[0] == 5:
                    state[key] = indexed(values[1])
            elif i + 1 < len(parts) and parts[i + 1] == "2":
                state[key] = "%02x%02x%02x" % tuple(int(v) for v in parts[i + 2:i + 5])
                i += 4
            elif i + 1 < len(parts) and parts[i + 1] == "5":
                state[key] = indexed(int(parts[i + 2]))
                i += 2
        elif code == 0:
            state["fg"], state["bg"] = "default", "default"
        elif code == 39:
            state["fg"] = "default"
        elif code == 49:
            state["bg"] = "default"
        elif 30 <= code <= 37:
            state["fg"] = indexed(code - 30)
        elif 90 <= code <= 97:
            state["fg"] = indexed(code - 90 + 8)
        elif 40 <= code <= 47:
            state["bg"] = indexed(code - 40)
        elif 100 <= code <= 107:
            state["bg"] = indexed(code - 100 + 8)
        i += 1


def cells_of(line, state):
    cells = []
    pos = 0
    while pos < len(line):
        m = SGR.match(line, pos)
        if m:
            apply(m.group(1), state)
            pos = m.end()
            continue
        m = OTHER.match(line, pos)
        if m:
            pos = m.end()
            continue
        if line[pos] not in "\r\n":
            cells.append((line[pos], state["fg"], state["bg"]))
        pos += 1
    return cells


def main():
    # Colours carry over from one row to the next: some dumps (tmux's) give
    # only the changes.
    state = {"fg": "default", "bg": "default"}
    rows = [cells_of(line, state) for line in sys.stdin.read().split("\n")]
    for arg in sys.argv[1:]:
        row, col = (int(v) for v in arg.split(":"))
        cells = rows[row - 1] if row <= len(rows) else []
        if col <= len(cells):
            ch, fg, bg = cells[col - 1]
            print("%s #%s on #%s" % (ch, fg, bg) if fg != "default" and bg != "default"
                  else "%s %s on %s" % (ch, fg, bg))
        else:
            print("(none)")


if __name__ == "__main__":
    main()
