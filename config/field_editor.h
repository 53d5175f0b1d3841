// The configuration program's line editor: one fixed-width field on the
// screen, no history and no case folding. Paths are typed here.
#pragma once

#include <string>

#include "common/keys.h"

namespace kesh {

// Edits `text` in a field `width` columns wide at (row, column), drawn in
// `attr`, and returns the key that ended the edit: kKeyEnter, kKeyEscape,
// kKeyCtrlEnterLine (a line feed) or kKeyF2. Every ending key but Escape
// hands back the edited text without its trailing blanks; Escape leaves
// `text` as it was.
//
// The text is UTF-8, one character per column; a longer text is cut to the
// field. Every character that shows in one column can be typed (file names
// are not limited to ASCII); Ins switches between overwrite (underline
// cursor, the initial mode) and insert (block cursor); Home, End, Left,
// Right, Backspace and Del work on the field; any other key beeps.
KeyCode EditField(int row, int column, int width, uint8_t attr, std::string& text);

}  // namespace kesh
