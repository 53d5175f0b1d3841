/*
 * Keeps one program-wide ScreenState holding a shadow buffer of cells, the cursor, the layout and
 * keyboard state, and sends it to a display backend as a frame only when the screen is flushed.
 * Drawing calls write into the shadow under a draw lock; FlushScreen, HandDisplayToChild and
 * TakeDisplayBack present it. Every key read goes through NextEvent, which redraws on resize and,
 * once the display asks to end, hands out only Escape. ReadKey gives line-mode codes,
 * ReadCommandKey command-mode codes with Ctrl, Alt and the F9/F10 latch, and PollKey a character
 * without waiting. With no backend, drawing still fills the shadow but nothing is shown and reads
 * give 0.
 */
#include "common/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/text.h"
#include "platform/key_decoder.h"

namespace kesh {

namespace {

// Drawing runs on the main thread and the clock thread; every operation on
// the shadow buffer and every frame sent to the display holds this lock.
std::mutex& DrawLock() {
    // A function-local static is built on first use, and the language makes that first use
    // thread-safe, so both threads get the same mutex.
    static std::mutex lock;
    return lock;
}

// Key reads happen on one thread at a time by design (the clock thread polls
// only while the main thread is busy); the lock makes that safe regardless.
std::mutex& KeyLock() {
    static std::mutex lock;
    return lock;
}

// The shadow is sized for the tallest layout whatever line count is in use; each write checks
// against this count, not against the current layout.
constexpr int kShadowCells = kMaxScreenLines * kScreenColumns;

// Nothing clips at the end of a row: column kScreenColumns of row r is column 0 of row r+1, which
// is how WriteCells runs text on to the next row.
int Offset(int row, int column) { return row * kScreenColumns + column; }

// Writes cells from (row, column) on, continuing on the following rows and
// stopping at the end of the buffer. Caller holds the draw lock.
void WriteCells(int row, int column, const std::vector<char32_t>& chars, uint8_t attr) {
    auto& shadow = Screen().shadow;
    int at = Offset(row, column);
    for (char32_t c : chars) {
        // A negative row or column gives a negative offset and stops the write at once instead of
        // wrapping.
        if (at < 0 || at >= kShadowCells) break;
        shadow[at++] = Cell{c, attr};
    }
}

void PresentLocked() {
    ScreenState& s = Screen();
    if (s.backend == nullptr) return;
    Frame frame;
    // The frame points into the shadow and is not a copy; callers hold the draw lock, so the clock
    // thread cannot change cells while Present reads them.
    frame.cells = s.shadow.data();
    frame.lines = s.layout.lines;
    frame.cursorRow = s.cursorRow;
    frame.cursorColumn = s.cursorColumn;
    frame.cursor = s.cursor;
    s.backend->Present(frame);
}

void ShowMenuVariant(MenuVariant v) {
    if (Screen().showMenuVariant) Screen().showMenuVariant(v);
}

MenuVariant VariantForShift(uint16_t shift) {
    // Ctrl wins when both Ctrl and Alt are held.
    if (shift & kShiftCtrl) return MenuVariant::Ctrl;
    if (shift & kShiftAlt) return MenuVariant::Alt;
    return MenuVariant::Plain;
}

// Escapes handed out after a request to quit before a loop that never
// leaves on Escape is given up on.
constexpr uint32_t kMaxEscapesAfterQuit = 100000;

// Waits for the next event, answering display resizes by presenting the
// frame again. Once the display asked the program to end, every event is
// Escape. Returns false only when a poll found nothing.
bool NextEvent(InputEvent& ev, int timeoutMs) {
    for (;;) {
        ScreenState& s = Screen();
        if (s.backend == nullptr) return false;
        if (!s.quitRequested) {
            if (!s.backend->ReadEvent(ev, timeoutMs)) return false;
            if (ev.kind == InputEvent::Kind::Resize) {
                FlushScreen();
                continue;
            }
            if (ev.kind != InputEvent::Kind::Terminate) return true;
            s.quitRequested = true;
        }
        // The count keeps growing across calls, so 100000 Escapes in all after the request end the
        // process.
        if (++s.escapesAfterQuit > kMaxEscapesAfterQuit) {
            // A loop that ignores Escape would read for ever from a terminal
            // that is gone: end (the exit hooks still give the terminal back).
            std::fputs("kesh: asked to end, but a window does not close on Escape\n", stderr);
            std::exit(1);
        }
        // This Escape is made up and returned without asking the backend, so a read after the
        // request never waits.
        ev = InputEvent{InputEvent::Kind::Key, 0x1B, 0x01, 0, false};
        return true;
    }
}

KeyCode LineModeCode(const InputEvent& ev) {
    // A scan key becomes 0x100 plus its scan code: End, scan 0x4F, gives 0x14F, which is kKeyEnd.
    if (IsScanKey(ev)) return 0x100 + ev.scan;
    return KeyForChar(ev.ch);
}

bool IsPlainFunctionKey(const InputEvent& ev, uint8_t scan) {
    // Shift, Ctrl and Alt must all be clear, so Shift-F9 or Ctrl-F10 are not taken as latch keys.
    return ev.ch == 0 && ev.scan == scan && (ev.shift & (kShiftCtrl | kShiftAlt | kShiftLeft | kShiftRight)) == 0;
}

constexpr uint8_t kScanF9 = 0x43;
constexpr uint8_t kScanF10 = 0x44;

// The F9/F10 latch for terminals that cannot report Ctrl or Alt held alone:
// F9 latches Ctrl and F10 Alt (shown as a shift report), the next key arrives
// with that modifier, and the latch key again or Escape releases it. Returns
// true when the event was consumed by the latch.
bool ApplyModifierLatch(InputEvent& ev) {
    ScreenState& s = Screen();
    if (s.latchedModifier == 0) {
        // With no latch set, a plain F9 or F10 sets it, shows the matching menu and is swallowed;
        // the caller gets 0.
        if (IsPlainFunctionKey(ev, kScanF9)) s.latchedModifier = kShiftCtrl;
        else if (IsPlainFunctionKey(ev, kScanF10)) s.latchedModifier = kShiftAlt;
        else return false;
        ShowMenuVariant(VariantForShift(s.latchedModifier));
        return true;
    }
    const uint8_t latchScan = s.latchedModifier == kShiftCtrl ? kScanF9 : kScanF10;
    // Escape releases the latch only when no shift bits at all come with it.
    if (IsPlainFunctionKey(ev, latchScan) || (ev.ch == 0x1B && ev.shift == 0)) {
        s.latchedModifier = 0;
        ShowMenuVariant(MenuVariant::Plain);
        return true;
    }
    // Any other key gets the latched modifier added and clears the latch, but the menu keeps
    // showing the modifier until the next ReadCommandKey call sees releaseLatchPending.
    ev = WithModifiers(ev, static_cast<uint16_t>(ev.shift | s.latchedModifier));
    s.latchedModifier = 0;
    s.releaseLatchPending = true;
    return false;
}

}  // namespace

ScreenLayout LayoutForLines(int lines) {
    switch (lines) {
        // The first figure of each layout is its line count; a line count not listed gets the
        // 25-line layout.
        case 43: return {43, 40, 41, 42, 31, 8, 38};
        case 50: return {50, 47, 48, 49, 38, 8, 45};
        case 60: return {60, 57, 58, 59, 40, 16, 55};
        default: return {25, 22, 23, 24, 17, 4, 20};
    }
}

ScrollBarPieces ScrollBarPiecesFor(uint8_t scrollBarChar) {
    // Only 0xB0 chooses the shaded set; any other value gets the line set.
    if (scrollBarChar == 0xB0) return {0xB0, 0xB2, 0xB2, 0xB2};
    return {0xB3, 0x12, 0x19, 0x18};
}

ScreenState& Screen() {
    static ScreenState state;
    return state;
}

void ResetScreen(DisplayBackend* backend) {
    std::lock_guard<std::mutex> guard(DrawLock());
    // Everything is cleared along with the cells: cursor, layout, latch and quit state, and the
    // Escape count.
    Screen() = ScreenState{};
    Screen().backend = backend;
}

void PutText(int row, int column, std::string_view text, uint8_t attr) {
    // The text is converted before the lock is taken, so the lock is held only for the copy into
    // the shadow.
    const std::vector<char32_t> chars = ToCells(text);
    std::lock_guard<std::mutex> guard(DrawLock());
    WriteCells(row, column, chars, attr);
}

void PutChars(int row, int column, std::string_view text) {
    const std::vector<char32_t> chars = ToCells(text);
    std::lock_guard<std::mutex> guard(DrawLock());
    int at = Offset(row, column);
    for (char32_t c : chars) {
        if (at < 0 || at >= kShadowCells) break;
        // Only the characters change; each cell keeps its attribute.
        Screen().shadow[at++].ch = c;
    }
}

ScreenLayout CurrentLayout() {
    std::lock_guard<std::mutex> guard(DrawLock());
    return Screen().layout;
}

void PutTextCurrent(int row, int column, std::string_view text) {
    // currentText is read here without the draw lock.
    PutText(row, column, text, Screen().currentText);
}

uint8_t SetCurrentAttribute(uint8_t attr) {
    const uint8_t previous = Screen().currentText;
    Screen().currentText = attr;
    return previous;
}

void FillBox(int top, int left, int bottom, int right, uint8_t attr) {
    std::lock_guard<std::mutex> guard(DrawLock());
    // The box is clamped to the shadow buffer, not to the line count in use.
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, kMaxScreenLines - 1);
    right = std::min(right, kScreenColumns - 1);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) Screen().shadow[Offset(r, c)] = Cell{U' ', attr};
}

void PaintCells(int row, int column, uint8_t attr, int count) {
    std::lock_guard<std::mutex> guard(DrawLock());
    for (int at = Offset(row, column); count > 0 && at >= 0 && at < kShadowCells; --count, ++at)
        Screen().shadow[at].attr = attr;
}

std::string ReadText(int row, int column, int count) {
    std::lock_guard<std::mutex> guard(DrawLock());
    std::string out;
    for (int at = Offset(row, column); count > 0 && at >= 0 && at < kShadowCells; --count, ++at)
        AppendUtf8(out, Screen().shadow[at].ch);
    return out;
}

Cell CellAt(int row, int column) {
    std::lock_guard<std::mutex> guard(DrawLock());
    const int at = Offset(row, column);
    if (at < 0 || at >= kShadowCells) return Cell{};
    return Screen().shadow[at];
}

void PutCharAtCursor(char32_t ch, uint8_t attr) {
    std::lock_guard<std::mutex> guard(DrawLock());
    ScreenState& s = Screen();
    // The cursor moves on after each character, to column 0 of the next row at the row's end and
    // back to row 0 after the last shadow row.
    s.shadow[Offset(s.cursorRow, s.cursorColumn)] = Cell{CellChar(ch), attr};
    if (++s.cursorColumn >= kScreenColumns) {
        s.cursorColumn = 0;
        if (++s.cursorRow >= kMaxScreenLines) s.cursorRow = 0;
    }
}

void SetCursor(int row, int column) {
    std::lock_guard<std::mutex> guard(DrawLock());
    Screen().cursorRow = std::clamp(row, 0, kMaxScreenLines - 1);
    Screen().cursorColumn = std::clamp(column, 0, kScreenColumns - 1);
}

void SetCursorShape(int mode) {
    std::lock_guard<std::mutex> guard(DrawLock());
    Screen().cursor = mode == 0 ? CursorShape::Hidden : mode == 1 ? CursorShape::Underline : CursorShape::Block;
}

std::vector<Cell> SaveRows(int firstRow, int rows) {
    std::lock_guard<std::mutex> guard(DrawLock());
    // Both the first row and the row count are clamped so the copy never runs past the buffer; a
    // first row past the end gives an empty save.
    firstRow = std::clamp(firstRow, 0, kMaxScreenLines);
    rows = std::clamp(rows, 0, kMaxScreenLines - firstRow);
    const auto begin = Screen().shadow.begin() + Offset(firstRow, 0);
    return std::vector<Cell>(begin, begin + rows * kScreenColumns);
}

void RestoreRows(std::vector<Cell>&& saved, int firstRow, int rows) {
    {
        std::lock_guard<std::mutex> guard(DrawLock());
        firstRow = std::clamp(firstRow, 0, kMaxScreenLines);
        // The least of the saved cells, the rows asked for and the room left is copied, so a short
        // save or too many rows cannot overrun the shadow.
        const size_t cells = std::min<size_t>({saved.size(), static_cast<size_t>(std::max(rows, 0)) * kScreenColumns,
                                               static_cast<size_t>(kShadowCells - Offset(firstRow, 0))});
        std::copy_n(saved.begin(), cells, Screen().shadow.begin() + Offset(firstRow, 0));
    }
    // The saved cells are freed after the restore, so a second restore from the same vector writes
    // nothing.
    saved.clear();
    saved.shrink_to_fit();
}

std::vector<Cell> SaveScreen() { return SaveRows(0, LineCount()); }
void RestoreScreen(std::vector<Cell>&& saved) { RestoreRows(std::move(saved), 0, LineCount()); }

int SetVideoLines(int lines) {
    std::lock_guard<std::mutex> guard(DrawLock());
    ScreenState& s = Screen();
    const int previous = s.layout.lines;
    // Any other count becomes 25; the backend is asked only on a change, but the layout is rebuilt
    // on every call.
    if (lines != 25 && lines != 43 && lines != 50 && lines != 60) lines = 25;
    if (lines != previous && s.backend) s.backend->RequestLines(lines);
    s.layout = LayoutForLines(lines);
    return previous;
}

// SetVideoLines returns the count in use before, which RestoreVideo goes back to.
void InitVideo(int lines) { Screen().startingLines = SetVideoLines(lines); }

void RestoreVideo() {
    SetVideoLines(Screen().startingLines);
    if (Screen().backend) Screen().backend->RequestLines(0);
    // After going back to the starting line count: an underline cursor, every row in use cleared
    // with attribute 0x07, the cursor at the top left, then one frame sent.
    SetCursorShape(1);
    FillBox(0, 0, LineCount() - 1, kScreenColumns - 1, 0x07);
    SetCursor(0, 0);
    FlushScreen();
}

void Beep() {
    if (Screen().backend) Screen().backend->Beep();
}

void DrawScrollTrack(int firstRow, int column, int endRow) {
    const std::string track = Glyph(Screen().scrollBar.track);
    for (int r = firstRow; r < endRow; ++r) PutText(r, column, track, Screen().colors.lolite);
}

void DrawScrollBar(uint64_t position, uint64_t last, int rows, int column, int top) {
    ScreenState& s = Screen();
    // The previous marker is wiped by drawing track at the row kept from the last call.
    PutText(s.windowMarkerRow, column, Glyph(s.scrollBar.track), s.colors.lolite);
    int row;
    uint8_t piece;
    if (position == 0) {
        row = top;
        piece = s.scrollBar.markerTop;
    } else if (position >= last) {
        row = top + rows - 1;
        piece = s.scrollBar.markerBottom;
    } else {
        // For position 50 of last 100 over 20 rows: divisor 10000/51 = 196, offset 2000/196 = 10,
        // so the marker goes 10 rows below top; an offset of rows-1 or more uses the bottom piece.
        const uint64_t divisor = std::max<uint64_t>((last * 100) / (position + 1), 1);
        const uint64_t offset = (static_cast<uint64_t>(rows) * 100) / divisor;
        if (offset >= static_cast<uint64_t>(rows - 1)) {
            row = top + rows - 1;
            piece = s.scrollBar.markerBottom;
        } else {
            row = top + static_cast<int>(offset);
            piece = s.scrollBar.marker;
        }
    }
    PutText(row, column, Glyph(piece), s.colors.lolite);
    s.windowMarkerRow = row;
}

void DrawPickerScrollBar(uint64_t position, uint64_t last, int bottomRow, int column) {
    ScreenState& s = Screen();
    PutText(s.pickerMarkerRow, column, Glyph(s.scrollBar.track), s.colors.lolite);
    int row;
    uint8_t piece;
    if (position == 0) {
        // The picker's track starts at row 3.
        row = 3;
        piece = s.scrollBar.markerTop;
    } else if (position >= last) {
        row = bottomRow;
        piece = s.scrollBar.markerBottom;
    } else {
        // For position 50 of last 100 with bottomRow 20: divisor 196, span 18, 1800/196 = 9, plus
        // 1 is row 10; a row under 3 is raised to 3.
        const uint64_t divisor = std::max<uint64_t>((last * 100) / (position + 1), 1);
        const uint64_t span = bottomRow > 2 ? static_cast<uint64_t>(bottomRow - 2) : 0;
        row = static_cast<int>(std::min<uint64_t>((span * 100) / divisor + 1, kMaxScreenLines - 1));
        row = std::max(row, 3);
        piece = s.scrollBar.marker;
    }
    PutText(row, column, Glyph(piece), s.colors.lolite);
    s.pickerMarkerRow = row;
}

// One space fewer than size: BlankString(10) is nine spaces; a size of 1 or less gives an empty
// string.
std::string BlankString(int size) { return std::string(size > 1 ? size - 1 : 0, ' '); }

void TrimRight(std::string& text) {
    const size_t end = text.find_last_not_of(' ');
    // A text of nothing but spaces becomes empty.
    text.erase(end == std::string::npos ? 0 : end + 1);
}

void FlushScreen() {
    std::lock_guard<std::mutex> guard(DrawLock());
    PresentLocked();
}

void HandDisplayToChild(const ChildArea& area) {
    std::lock_guard<std::mutex> guard(DrawLock());
    PresentLocked();
    // The frame goes out first, then the backend suspends for the child; TakeDisplayBack resumes
    // it and presents the shadow again.
    if (Screen().backend) Screen().backend->Suspend(area);
}

void TakeDisplayBack() {
    std::lock_guard<std::mutex> guard(DrawLock());
    if (Screen().backend) Screen().backend->Resume();
    PresentLocked();
}

void OpenKeyboard() {
    std::lock_guard<std::mutex> guard(KeyLock());
    // A latch left from an earlier session is dropped.
    Screen().latchedModifier = 0;
    Screen().releaseLatchPending = false;
}

void CloseKeyboard() {
    std::lock_guard<std::mutex> guard(KeyLock());
    if (Screen().backend) Screen().backend->FlushInput();
}

KeyCode ReadKey(KeyCursor cursor, KeyCase letterCase) {
    // The cursor is shown only for the wait and hidden afterwards, whatever shape it had before.
    if (cursor == KeyCursor::Shown) SetCursorShape(1);
    FlushScreen();
    InputEvent ev;
    KeyCode code = 0;
    {
        std::lock_guard<std::mutex> guard(KeyLock());
        for (;;) {
            // Shift changes, wakes and other non-key events are skipped; if NextEvent finds
            // nothing, the result stays 0.
            if (!NextEvent(ev, -1)) break;
            if (ev.kind == InputEvent::Kind::Key) {
                code = LineModeCode(ev);
                break;
            }
        }
    }
    if (cursor == KeyCursor::Shown) {
        SetCursorShape(0);
    }
    if (letterCase == KeyCase::Upper) {
        const char32_t c = CharOfKey(code);
        // Only character keys are upper-cased; scan keys and 0 pass through.
        if (c != 0) code = KeyForChar(UpperChar(c));
    }
    return code;
}

KeyCode ReadCommandKey() {
    ScreenState& s = Screen();
    if (s.releaseLatchPending) {
        // The latched modifier was used by the previous key: it is now let go.
        s.releaseLatchPending = false;
        ShowMenuVariant(MenuVariant::Plain);
        return 0;
    }
    FlushScreen();
    InputEvent ev;
    {
        std::lock_guard<std::mutex> guard(KeyLock());
        if (!NextEvent(ev, -1)) return 0;
    }
    if (ev.kind == InputEvent::Kind::ShiftChange) {
        ShowMenuVariant(VariantForShift(ev.shift));
        return 0;
    }
    // No key: the caller's loop looks at the work another thread handed it.
    if (ev.kind == InputEvent::Kind::Wake) return 0;
    // Pasted text is for input fields; as commands it would run at random.
    if (ev.pasted) return 0;
    // When the latch swallowed the event the caller gets 0; otherwise a key with no shifts puts
    // the plain menu back.
    if (!ModifierLatchInUse() || !ApplyModifierLatch(ev)) {
        if (ev.shift == 0) ShowMenuVariant(MenuVariant::Plain);
    } else {
        return 0;
    }
    if (ev.shift & kShiftCtrl) {
        // Ctrl with no character gives 0x200 plus the scan code: Ctrl-F5, scan 0x62, gives 0x262,
        // which is kKeyCtrlF5.
        if (ev.ch == 0) return kKeyCtrlBase + ev.scan;
        if (ev.ch < 0x80 || IsScanKey(ev)) return kKeyCtrlBase + static_cast<KeyCode>(ev.ch);
    }
    if (IsScanKey(ev)) return 0x100 + ev.scan;
    // Shift is checked before Caps Lock, so a lower-case letter with Shift held always comes out
    // upper case.
    if ((ev.shift & (kShiftLeft | kShiftRight)) && ev.ch >= 'a' && ev.ch <= 'z') return static_cast<KeyCode>(ev.ch - 0x20);
    if ((ev.shift & kShiftCapsLock) && ev.ch >= 'A' && ev.ch <= 'Z') return static_cast<KeyCode>(ev.ch + 0x20);
    return KeyForChar(ev.ch);
}

KeyCode PollKey() {
    InputEvent ev;
    // If another thread is reading keys, the poll gives 0 at once instead of waiting for the lock.
    std::unique_lock<std::mutex> guard(KeyLock(), std::try_to_lock);
    if (!guard.owns_lock()) return 0;
    while (NextEvent(ev, 0)) {
        // A scan key is read and lost as 0; non-key events are skipped until a key turns up or
        // nothing is left.
        if (ev.kind == InputEvent::Kind::Key) return IsScanKey(ev) ? 0 : KeyForChar(ev.ch);
    }
    return 0;
}

bool QuitRequested() { return Screen().quitRequested; }

bool ModifierLatchInUse() {
    // The latch is used only when there is a backend and it cannot report Ctrl or Alt held alone.
    return Screen().backend != nullptr && !Screen().backend->ReportsLoneModifiers();
}

}  // namespace kesh
