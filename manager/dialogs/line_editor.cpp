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

    size_t Width() const { return cells.size(); }
};

// Writes the whole field from its first column in the current highlight
// (cell by cell, so that each character keeps its own column); cells past
// the right edge of the screen are not drawn.
void DrawField(const Editor& ed) {
    const uint8_t attr = Screen().colors.currentHighlight;
    for (size_t i = 0; i < ed.cells.size(); ++i) {
        const int col = ed.column + static_cast<int>(i);
        if (col >= kScreenColumns) break;
        PutText(ed.row, col, ed.cells[i], attr);
    }
}

void PlaceCursor(const Editor& ed) { SetCursor(ed.row, ed.column + static_cast<int>(ed.index)); }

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
    Editor ed;
    ed.row = row;
    ed.column = column;
    ed.cells = SplitIntoCells(buffer);
    ed.caseMode = caseMode;
    ed.kind = kind;

    SetCursorShape(1);
    DrawField(ed);
    ed.index = EndOfText(ed.cells);
    PlaceCursor(ed);

    KeyCode key = 0;
    for (;;) {
        key = ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
        if (key == 0) key = kKeyEscape;  // no keyboard left to read from
        if (EndsEdit(key)) break;
        HandleKey(ed, key);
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
