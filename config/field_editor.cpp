/*
 * A single-line editor that keeps the text as a vector of exactly `width` cells, one character per
 * screen column. EditField splits the text into a Field, then loops: it draws the cells, places
 * the cursor, reads a key and passes it to Field::Handle, until one of the ending keys arrives.
 * Every edit keeps the cell count fixed: deleting appends a blank at the end, and inserting drops
 * the last cell. On any ending key but Escape, the cells are joined back into UTF-8 with trailing
 * blanks removed.
 */
#include "config/field_editor.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/screen.h"
#include "platform/text.h"

namespace kesh {

namespace {

// One entry per column, each the UTF-8 bytes of one character (or one byte
// that is not valid UTF-8, kept as it came so that the text round-trips).
using Cells = std::vector<std::string>;

// Characters past `width` are dropped, and short text is padded with blank cells. For example,
// "abc" at width 5 gives a, b, c, " ", " ".
Cells SplitIntoCells(std::string_view text, size_t width) {
    Cells cells;
    size_t pos = 0;
    while (pos < text.size() && cells.size() < width) {
        const size_t start = pos;
        SkipUtf8(text, pos);
        cells.emplace_back(text.substr(start, pos - start));
    }
    cells.resize(width, " ");
    return cells;
}

// The count of cells before the trailing blanks; 0 when every cell is blank. This count gives the
// starting cursor, the End position and the length kept on exit.
size_t EndOfText(const Cells& cells) {
    size_t end = cells.size();
    while (end > 0 && cells[end - 1] == " ") --end;
    return end;
}

struct Field {
    int row;
    int column;
    uint8_t attr;
    Cells cells;
    // Runs from 0 to cells.size(); at cells.size() the cursor sits just past the last column, and
    // typing there beeps.
    size_t index = 0;
    bool insert = false;

    // Cells that would fall past the right edge of the screen are not drawn.
    void Draw() const {
        for (size_t i = 0; i < cells.size() && column + static_cast<int>(i) < kScreenColumns; ++i)
            PutText(row, column + static_cast<int>(i), cells[i], attr);
    }
    void PlaceCursor() const { SetCursor(row, column + static_cast<int>(index)); }
    // Shifts the cells after `at` left one place and refills the end, so the field keeps its
    // width.
    void RemoveAt(size_t at) {
        cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(at));
        cells.emplace_back(" ");
    }
    void Type(char32_t c) {
        if (index >= cells.size()) {
            Beep();
            return;
        }
        std::string cell;
        AppendUtf8(cell, c);
        if (insert) {
            // The rest moves right; the last character drops out.
            cells.pop_back();
            cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(index), cell);
        } else {
            cells[index] = cell;
        }
        ++index;
    }
    void Handle(KeyCode key) {
        switch (key) {
            case kKeyHome: index = 0; return;
            case kKeyEnd: index = EndOfText(cells); return;
            case kKeyLeft:
                if (index == 0) Beep();
                else --index;
                return;
            case kKeyRight:
                if (index >= cells.size()) Beep();
                else ++index;
                return;
            case kKeyBackspace:
                if (index == 0) {
                    Beep();
                    return;
                }
                // Moves the cursor left first, then removes the cell it now sits on, closing the
                // gap from the right.
                RemoveAt(--index);
                return;
            case kKeyDel:
                if (index >= cells.size()) Beep();
                else RemoveAt(index);
                return;
            case kKeyIns:
                insert = !insert;
                SetCursorShape(insert ? 2 : 1);
                return;
            default: break;
        }
        // Only characters that show in exactly one column: no control
        // characters, no wide or zero-width ones.
        const char32_t c = CharOfKey(key);
        if (c == 0 || CellChar(c) != c) Beep();
        else Type(c);
    }
};

// These keys are checked before Handle, so they end the edit without changing the field.
bool EndsEdit(KeyCode key) {
    return key == kKeyEnter || key == kKeyEscape || key == kKeyCtrlEnterLine || key == kKeyF2;
}

}  // namespace

KeyCode EditField(int row, int column, int width, uint8_t attr, std::string& text) {
    // The cursor starts just after the last non-blank character, in overwrite mode.
    Field field{row, column, attr, SplitIntoCells(text, static_cast<size_t>(width))};
    field.index = EndOfText(field.cells);
    SetCursorShape(1);
    KeyCode key = 0;
    for (;;) {
        field.Draw();
        field.PlaceCursor();
        key = ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
        if (key == 0) key = kKeyEscape;  // no keyboard left to read from
        if (EndsEdit(key)) break;
        field.Handle(key);
    }
    // The cursor shape is reset on every way out, including Escape.
    SetCursorShape(0);
    if (key == kKeyEscape) return key;
    // Only trailing blanks are cut; blanks inside are kept. For example, a field holding "a b"
    // followed by blanks gives "a b".
    field.cells.resize(EndOfText(field.cells));
    text.clear();
    for (const std::string& cell : field.cells) text += cell;
    return key;
}

}  // namespace kesh
