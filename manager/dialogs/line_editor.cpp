#include "manager/dialogs/line_editor.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/screen.h"
#include "platform/text.h"

namespace kesh {

namespace {

// The field being edited: one entry per screen column, each holding the
// UTF-8 bytes of one character (or one byte that is not valid UTF-8, kept
// as it came so that writing back returns the same bytes).
using FieldCells = std::vector<std::string>;

FieldCells SplitIntoCells(std::string_view text) {
    FieldCells cells;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        SkipUtf8(text, pos);
        cells.emplace_back(text.substr(start, pos - start));
    }
    return cells;
}

std::string JoinCells(const FieldCells& cells) {
    std::string text;
    for (const std::string& cell : cells) text += cell;
    return text;
}

// The field's text cut or padded with blanks to the width.
FieldCells FitToWidth(std::string_view text, size_t width) {
    FieldCells cells = SplitIntoCells(text);
    cells.resize(width, " ");
    return cells;
}

// The index just after the last non-blank character.
size_t EndOfText(const FieldCells& cells) {
    size_t end = cells.size();
    while (end > 0 && cells[end - 1] == " ") --end;
    return end;
}

// State of one edit.
struct Editor {
    int row = 0;
    int column = 0;
    FieldCells cells;
    size_t index = 0;
    bool insert = false;
    CaseMode caseMode = CaseMode::AsTyped;
    HistoryKind kind = HistoryKind::None;
    size_t visible = 0;  // columns on the screen; fewer than Width() when it scrolls
    size_t first = 0;    // the character shown in the first column

    size_t Width() const { return cells.size(); }
    bool Scrolls() const { return visible < Width(); }
};

// Keeps the cursor inside the shown part of a scrolling field, one column
// away from either edge where a mark may tell of hidden text.
void ScrollToCursor(Editor& ed) {
    if (!ed.Scrolls()) return;
    if (ed.first > 0 && ed.index < ed.first + 1) ed.first = ed.index > 0 ? ed.index - 1 : 0;
    if (ed.index + 2 > ed.first + ed.visible) ed.first = ed.index + 2 - ed.visible;
    ed.first = std::min(ed.first, ed.Width() - ed.visible);
}

// Writes the shown part of the field from its first column in the current
// highlight (cell by cell, so that each character keeps its own column);
// cells past the right edge of the screen are not drawn. A scrolling field
// marks text hidden to the left with a left-pointing triangle in its first
// column, text hidden to the right with a right-pointing one in its last.
void DrawField(const Editor& ed) {
    const uint8_t attr = Screen().colors.currentHighlight;
    for (size_t i = 0; i < ed.visible; ++i) {
        const int col = ed.column + static_cast<int>(i);
        if (col >= kScreenColumns) break;
        PutText(ed.row, col, ed.cells[ed.first + i], attr);
    }
    if (!ed.Scrolls()) return;
    if (ed.first > 0) PutText(ed.row, ed.column, Glyph(0x11), attr);
    const int lastColumn = ed.column + static_cast<int>(ed.visible) - 1;
    if (EndOfText(ed.cells) > ed.first + ed.visible && lastColumn < kScreenColumns)
        PutText(ed.row, lastColumn, Glyph(0x10), attr);
}

void PlaceCursor(const Editor& ed) { SetCursor(ed.row, ed.column + static_cast<int>(ed.index - ed.first)); }

void ShowInsertShape(const Editor& ed) { SetCursorShape(ed.insert ? 2 : 1); }

// The character a typed key stands for after case folding and the rules of
// the attribute field, or 0 when the key is refused.
char32_t AcceptedChar(const Editor& ed, KeyCode key) {
    char32_t c = CharOfKey(key);
    // Only characters that show in exactly one screen column: no control
    // characters, no wide or zero-width ones.
    if (c == 0 || CellChar(c) != c) return 0;
    if (ed.caseMode == CaseMode::Upper) c = UpperChar(c);
    if (ed.kind == HistoryKind::Attributes) {
        if (c == U'=') c = U'+';
        if (ed.index % 2 == 0) return (c == U'+' || c == U'-') ? c : 0;
        return (c == U'A' || c == U'H' || c == U'R' || c == U'S') ? c : 0;
    }
    return c;
}

void TypeChar(Editor& ed, char32_t c) {
    if (ed.index >= ed.Width()) {
        Beep();
        return;
    }
    std::string cell;
    AppendUtf8(cell, c);
    if (ed.insert) {
        // The characters from the index on move right; the last one drops out.
        ed.cells.pop_back();
        ed.cells.insert(ed.cells.begin() + static_cast<std::ptrdiff_t>(ed.index), cell);
        DrawField(ed);
    } else if (ed.Scrolls()) {
        ed.cells[ed.index] = cell;  // drawn with the whole field after the key
    } else {
        ed.cells[ed.index] = cell;
        PlaceCursor(ed);
        if (ed.column + static_cast<int>(ed.index) < kScreenColumns)
            PutCharAtCursor(c, Screen().colors.currentHighlight);
    }
    ++ed.index;
}

// Removes the character at position `at`, moving the rest left and
// blanking the last position.
void RemoveAt(Editor& ed, size_t at) {
    ed.cells.erase(ed.cells.begin() + static_cast<std::ptrdiff_t>(at));
    ed.cells.emplace_back(" ");
    DrawField(ed);
}

void RecallHistory(Editor& ed) {
    const std::optional<std::string> text = ChooseFromHistory(ed.column - 2, ed.kind);
    ShowInsertShape(ed);
    if (!text) return;
    // A text longer than this field is cut to it: the field keeps its width.
    const size_t length = std::min(SplitIntoCells(*text).size(), ed.Width());
    ed.cells = FitToWidth(*text, ed.Width());
    ed.index = length;
    DrawField(ed);
}

// Acts on one key that does not end the edit.
void HandleKey(Editor& ed, KeyCode key) {
    switch (key) {
        case kKeyUp:
        case kKeyDown:
            if (ed.kind != HistoryKind::None) RecallHistory(ed);
            return;
        case kKeyHome:
            if (ed.index == 0) Beep();
            ed.index = 0;
            return;
        case kKeyEnd:
            ed.index = EndOfText(ed.cells);
            return;
        case kKeyRight:
            if (ed.index >= ed.Width()) Beep();
            else ++ed.index;
            return;
        case kKeyLeft:
            if (ed.index == 0) Beep();
            else --ed.index;
            return;
        case kKeyBackspace:
            if (ed.index == 0) {
                Beep();
                return;
            }
            --ed.index;
            RemoveAt(ed, ed.index);
            return;
        case kKeyDel:
            // After the last position there is nothing to delete.
            if (ed.index >= ed.Width()) Beep();
            else RemoveAt(ed, ed.index);
            return;
        case kKeyCtrlBackspaceLine:
            for (std::string& cell : ed.cells) cell.assign(1, ' ');
            DrawField(ed);
            ed.index = 0;
            return;
        case kKeyIns:
            ed.insert = !ed.insert;
            ShowInsertShape(ed);
            return;
        default:
            break;
    }
    const char32_t c = AcceptedChar(ed, key);
    if (c == 0) Beep();
    else TypeChar(ed, c);
}

bool EndsEdit(KeyCode key) {
    return key == kKeyEnter || key == kKeyCtrlEnterLine || key == kKeyEscape || key == kKeyF2;
}

}  // namespace

KeyCode EditLine(int row, int column, std::string& buffer, CaseMode caseMode, HistoryKind kind) {
    const size_t width = SplitIntoCells(buffer).size();
    return EditLongLine(row, column, static_cast<int>(width), width, buffer, caseMode, kind);
}

KeyCode EditLongLine(int row, int column, int visible, size_t capacity, std::string& buffer, CaseMode caseMode,
                     HistoryKind kind) {
    Editor ed;
    ed.row = row;
    ed.column = column;
    ed.cells = SplitIntoCells(buffer);
    if (ed.cells.size() < capacity) ed.cells.resize(capacity, " ");
    ed.visible = std::min(static_cast<size_t>(std::max(visible, 0)), ed.Width());
    ed.caseMode = caseMode;
    ed.kind = kind;

    SetCursorShape(1);
    ed.index = EndOfText(ed.cells);
    ScrollToCursor(ed);
    DrawField(ed);
    PlaceCursor(ed);

    KeyCode key = 0;
    for (;;) {
        key = ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
        if (key == 0) key = kKeyEscape;  // no keyboard left to read from
        if (EndsEdit(key)) break;
        HandleKey(ed, key);
        if (ed.Scrolls()) {
            ScrollToCursor(ed);
            DrawField(ed);
        }
        PlaceCursor(ed);
    }

    if (key == kKeyEnter) {
        ed.cells.resize(EndOfText(ed.cells));
        buffer = JoinCells(ed.cells);
        AddToHistory(kind, buffer);
    }
    SetCursorShape(0);
    return key;
}

}  // namespace kesh
