// The prompt line editor: every text the user types (names, paths, file
// filespecs, search texts, dates, attribute changes, command lines) is
// edited in place in a fixed-width field on the screen.
//
// The field is the caller's buffer: its width in screen columns is the number
// of characters the buffer holds when the edit starts (BlankString(n) gives a
// field of n - 1 blanks; a default text is padded with blanks to the width).
// The text is UTF-8, one character per screen column; every width and
// position here counts characters, never bytes. Bytes of the default text
// that are not valid UTF-8 are kept as they are (one column each).
//
// A prompt is drawn by its caller: the caption on the first menu row, the
// hint on the key-help row from column 0, ShowHistoryKeyHelp() (history.h)
// or another key help, then EditLine at the input position.
#pragma once

#include <cstdint>
#include <string>

#include "common/keys.h"
#include "manager/dialogs/history.h"

namespace kesh {

// Whether typed letters are folded to upper case before they are used.
enum class CaseMode : uint8_t { AsTyped, Upper };

// Edits the field at (row, column) and returns the key that ended the edit:
// kKeyEnter, kKeyCtrlEnterLine (Ctrl-Enter), kKeyEscape or kKeyF2 ("point":
// callers that ask for a destination then open the directory picker).
//
// Only Enter changes the buffer: it receives the edited text without its
// trailing blanks (possibly ""), and the text is added to the kind's history.
//
// Keys: Left, Right, Home, End move; Backspace and Del delete; Ctrl-Backspace
// blanks the field; Ins toggles insert (block cursor) and overwrite
// (underline cursor, the initial mode); Up or Down opens the kind's history
// box and the chosen text replaces the field (cut to the field's width).
// Every character that shows in one screen column can be typed, in any
// script; control characters and characters that take two columns or none
// are refused with a beep, as are all other keys. Pasted text arrives as
// typed characters and is typed into the field the same way.
//
// The attribute field (HistoryKind::Attributes) takes '+' or '-' ('=' counts
// as '+') at even positions and A, H, R or S at odd positions.
KeyCode EditLine(int row, int column, std::string& buffer, CaseMode caseMode, HistoryKind kind);

// EditLine for a text that may be longer than its place on the screen (a
// path): the field shows `visible` columns and holds `capacity` characters
// (or the buffer's length, when that is more). It scrolls with the cursor,
// which keeps one column away from either edge; text hidden to the left is
// marked by a left-pointing triangle in the first column, text hidden to the
// right by a right-pointing one in the last. It opens with the end of the
// text in view. Enter gives the whole text, never a part cut to the screen.
KeyCode EditLongLine(int row, int column, int visible, size_t capacity, std::string& buffer, CaseMode caseMode,
                     HistoryKind kind);

}  // namespace kesh
