#include "manager/dialogs/history.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/screen.h"
#include "platform/text.h"

namespace kesh {

namespace {

// What each kind number means: its file key and its box width (0: the
// command-line box, whose width depends on its column).
struct KindInfo {
    HistoryKind kind;
    std::string_view fileKey;
    int boxWidth;
};

constexpr std::array<KindInfo, 11> kKinds{{
    {HistoryKind::Attributes, "at", 9},
    {HistoryKind::SearchText, "ss", 31},
    {HistoryKind::VolumeName, "vn", 13},
    {HistoryKind::FileName, "fn", 51},
    {HistoryKind::FileSpec, "fs", 51},
    {HistoryKind::DestinationPath, "dp", 60},
    {HistoryKind::DirectoryName, "dn", 51},
    {HistoryKind::DateTime, "dt", 18},
    {HistoryKind::CommandLine, "xq", 0},
    {HistoryKind::BatchFileName, "bn", 60},
    {HistoryKind::BatchLineMask, "bm", 60},
}};

const KindInfo* InfoOf(HistoryKind kind) {
    for (const KindInfo& info : kKinds)
        if (info.kind == kind) return &info;
    return nullptr;
}

// The box's fixed colours: blue on cyan for the frame, yellow on cyan for
// the texts.
constexpr uint8_t kBoxFrameAttr = 0x31;
constexpr uint8_t kBoxTextAttr = 0x3E;
// Rows between the borders: one always-blank row, then the 16 slots.
constexpr int kBoxInnerRows = kHistorySlots + 1;

// The text of one box row: a blank and the text, cut or padded to the width.
std::string BoxRowText(std::string_view text, int width) {
    std::string row = " " + CutToCells(text, static_cast<size_t>(std::max(width - 1, 0)));
    const size_t cells = CellWidth(row);
    if (cells < static_cast<size_t>(width)) row.append(static_cast<size_t>(width) - cells, ' ');
    return row;
}

void DrawHistoryBox(int top, int left, int width, const HistoryList& list) {
    const std::string line = [width] {
        std::string s;
        for (int i = 0; i < width; ++i) s += Glyph(0xC4);
        return s;
    }();
    PutText(top, left, Glyph(0xDA) + line + Glyph(0xBF), kBoxFrameAttr);
    for (int r = 1; r <= kBoxInnerRows; ++r) {
        const int row = top + r;
        PutText(row, left, Glyph(0xB3), kBoxFrameAttr);
        // Row top + 1 is blank; rows top + 2 .. top + 17 show slots 15 .. 0.
        const int slot = kBoxInnerRows - r;
        const std::string_view text = (slot < kHistorySlots) ? std::string_view(list.slots[slot]) : std::string_view();
        PutText(row, left + 1, BoxRowText(text, width), kBoxTextAttr);
        PutText(row, left + width + 1, Glyph(0xB3), kBoxFrameAttr);
    }
    PutText(top + kBoxInnerRows + 1, left, Glyph(0xC0) + line + Glyph(0xD9), kBoxFrameAttr);
}

}  // namespace

void ResetHistories() { Histories() = HistoryState{}; }

HistoryList* HistoryOf(HistoryKind kind) {
    if (InfoOf(kind) == nullptr) return nullptr;
    return &Histories().lists[static_cast<size_t>(kind)];
}

std::optional<HistoryKind> HistoryKindOfNumber(int number) {
    for (const KindInfo& info : kKinds)
        if (static_cast<int>(info.kind) == number) return info.kind;
    return std::nullopt;
}

std::string_view HistoryFileKey(HistoryKind kind) {
    const KindInfo* info = InfoOf(kind);
    return info ? info->fileKey : std::string_view();
}

std::optional<HistoryKind> HistoryKindOfFileKey(std::string_view key) {
    for (const KindInfo& info : kKinds)
        if (info.fileKey == key) return info.kind;
    return std::nullopt;
}

const std::array<HistoryKind, 11>& HistoryFileOrder() {
    static constexpr std::array<HistoryKind, 11> order{
        HistoryKind::Attributes,  HistoryKind::SearchText,      HistoryKind::VolumeName,
        HistoryKind::FileName,    HistoryKind::FileSpec,        HistoryKind::DateTime,
        HistoryKind::DirectoryName, HistoryKind::DestinationPath, HistoryKind::CommandLine,
        HistoryKind::BatchFileName, HistoryKind::BatchLineMask,
    };
    return order;
}

void AddToHistory(HistoryKind kind, std::string_view text) {
    HistoryList* list = HistoryOf(kind);
    if (list == nullptr || text.empty()) return;
    auto& slots = list->slots;
    const auto filledEnd = slots.begin() + list->count;
    const auto found = std::find(slots.begin(), filledEnd, text);
    if (found != filledEnd) {
        // Used again: it moves to the front, the ones before it move down.
        std::rotate(slots.begin(), found, found + 1);
        return;
    }
    // New: everything moves down one slot; the last text drops out.
    std::rotate(slots.begin(), slots.end() - 1, slots.end());
    slots[0] = std::string(text);
    if (list->count < kHistorySlots) ++list->count;
}

bool AppendLoadedHistory(HistoryKind kind, std::string_view text) {
    HistoryList* list = HistoryOf(kind);
    if (list == nullptr || list->count >= kHistorySlots) return false;
    list->slots[static_cast<size_t>(list->count++)] = std::string(text);
    return true;
}

int HistoryBoxWidth(HistoryKind kind, int left) {
    const KindInfo* info = InfoOf(kind);
    if (info == nullptr) return 0;
    if (info->boxWidth == 0) return std::max(77 - left, 1);
    return info->boxWidth;
}

std::optional<std::string> ChooseFromHistory(int left, HistoryKind kind) {
    const HistoryList* list = HistoryOf(kind);
    if (list == nullptr) return std::nullopt;
    const int width = HistoryBoxWidth(kind, std::max(left, 0));
    // The frame takes width + 2 columns; the box never runs off the screen.
    left = std::clamp(left, 0, std::max(kScreenColumns - (width + 2), 0));
    const int top = kind == HistoryKind::CommandLine ? 5 : std::max(FirstMenuRow() - 19, 0);
    const int bottomRow = top + kBoxInnerRows;  // the row of slot 0

    std::vector<Cell> saved = SaveScreen();
    const ScreenState& screen = Screen();
    const int cursorRow = screen.cursorRow;
    const int cursorColumn = screen.cursorColumn;

    DrawHistoryBox(top, left, width, *list);
    SetCursorShape(0);

    int row = bottomRow;
    KeyCode key = 0;
    for (;;) {
        PaintCells(row, left + 1, Screen().colors.bar, width);
        key = ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
        if (key == 0) key = kKeyEscape;  // no keyboard left to read from
        if (key == kKeyEscape || key == kKeyEnter) break;
        int next = row;
        switch (key) {
            case kKeyUp: next = row == top + 1 ? bottomRow : row - 1; break;
            case kKeyDown: next = row == bottomRow ? top + 1 : row + 1; break;
            case kKeyHome:
            case kKeyPgUp: next = top + 1; break;
            case kKeyEnd:
            case kKeyPgDn: next = bottomRow; break;
            default: continue;  // other keys are ignored
        }
        PaintCells(row, left + 1, kBoxTextAttr, width);
        row = next;
    }

    RestoreScreen(std::move(saved));
    SetCursor(cursorRow, cursorColumn);
    SetCursorShape(1);
    if (key != kKeyEnter) return std::nullopt;
    const int slot = kBoxInnerRows - (row - top);
    if (slot >= list->count) return std::nullopt;  // the blank row or an empty slot
    return list->slots[static_cast<size_t>(slot)];
}

void ShowHistoryKeyHelp() {
    const ScreenColors& colors = Screen().colors;
    const int row = KeyHelpRow();
    PutText(row, 41, Glyph(0x18), colors.hilite);
    PutText(row, 43, "history      ok     help      cancel", colors.lolite);
    PutText(row, 52, Glyphs("\x11\xC4\xD9"), colors.currentHighlight);
    PutText(row, 60, "F1", colors.disabled);
    PutText(row, 69, "ESC", colors.currentHighlight);
}

}  // namespace kesh
