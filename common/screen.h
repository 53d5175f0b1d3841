// The screen and keyboard layer: a shadow buffer of 60 rows by 80 cells that
// every window, menu and dialog draws into, the screen geometry for each line
// count, the cursor, the scroll bars, and the reading of keys as the
// program's key codes (common/keys.h). The display itself is a
// DisplayBackend (the terminal, or the headless screen of the tests); the
// shadow buffer is sent to it before each key is read and on FlushScreen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/keys.h"
#include "platform/backend.h"

namespace kesh {

// Rows the windows use for a line count (25, 43, 50 or 60).
struct ScreenLayout {
    int lines = 25;
    int firstMenuRow = 22;
    int secondMenuRow = 23;
    int keyHelpRow = 24;
    int treeBottom = 17;
    int smallWindowRows = 4;
    int lowerBottom = 20;
};
ScreenLayout LayoutForLines(int lines);

// The command menu variant to show for a shift state.
enum class MenuVariant : uint8_t { Plain, Ctrl, Alt };

// Attribute roles and the scroll-bar pieces, set at start from the settings.
struct ScreenColors {
    uint8_t lolite = 0x1B;
    uint8_t hilite = 0x1E;
    uint8_t bar = 0x70;
    uint8_t global = 0x1A;
    uint8_t disabled = 0x18;        // (hilite & 0xF0) + 8
    uint8_t currentHighlight = 0x1E;  // hilite, or global in multi-directory views
};

struct ScrollBarPieces {
    uint8_t track = 0xB0;   // code-page-437 bytes
    uint8_t marker = 0xB2;
    uint8_t markerTop = 0xB2;
    uint8_t markerBottom = 0xB2;
    bool operator==(const ScrollBarPieces&) const = default;
};
// The pieces chosen by the settings byte: 0xB0 shaded, anything else a line
// with arrows.
ScrollBarPieces ScrollBarPiecesFor(uint8_t scrollBarChar);

// Program-wide state of the layer; one instance, reset by tests.
struct ScreenState {
    DisplayBackend* backend = nullptr;
    std::vector<Cell> shadow = std::vector<Cell>(kMaxScreenLines * kScreenColumns);
    ScreenLayout layout;
    int startingLines = 25;
    int cursorRow = 0;
    int cursorColumn = 0;
    CursorShape cursor = CursorShape::Hidden;
    ScreenColors colors;
    uint8_t currentText = 0x07;
    ScrollBarPieces scrollBar;
    int pickerMarkerRow = 3;
    int windowMarkerRow = 2;
    // Keyboard: which command mode menu variant a shift report asks for.
    std::function<void(MenuVariant)> showMenuVariant;
    uint16_t latchedModifier = 0;   // kShiftCtrl or kShiftAlt while latched by F9/F10
    bool releaseLatchPending = false;
    // The display asked the program to end (hang-up, terminate signal):
    // from then on every key read is Escape, answered without the display.
    bool quitRequested = false;
    uint32_t escapesAfterQuit = 0;
};

ScreenState& Screen();
// Gives the layer a fresh state drawing on the backend (25 lines).
void ResetScreen(DisplayBackend* backend);

// The layout, read safely from any thread (the clock thread uses it).
ScreenLayout CurrentLayout();

// Shorthands for the layout of the current line count (main thread).
inline int LineCount() { return Screen().layout.lines; }
inline int FirstMenuRow() { return Screen().layout.firstMenuRow; }
inline int SecondMenuRow() { return Screen().layout.secondMenuRow; }
inline int KeyHelpRow() { return Screen().layout.keyHelpRow; }

// Drawing. Text is UTF-8, one cell per character; characters that do not fit
// one cell are drawn as a visible stand-in. A run that passes column 79 goes
// on at column 0 of the next row; nothing is written past row 59.
void PutText(int row, int column, std::string_view text, uint8_t attr);
void PutTextCurrent(int row, int column, std::string_view text);
// Writes the characters only: every cell keeps its attribute.
void PutChars(int row, int column, std::string_view text);
uint8_t SetCurrentAttribute(uint8_t attr);
void FillBox(int top, int left, int bottom, int right, uint8_t attr);
void PaintCells(int row, int column, uint8_t attr, int count);
std::string ReadText(int row, int column, int count);
void PutCharAtCursor(char32_t ch, uint8_t attr);
void SetCursor(int row, int column);
void SetCursorShape(int mode);
std::vector<Cell> SaveRows(int firstRow, int rows);
void RestoreRows(std::vector<Cell>&& saved, int firstRow, int rows);
std::vector<Cell> SaveScreen();
void RestoreScreen(std::vector<Cell>&& saved);
int SetVideoLines(int lines);
void InitVideo(int lines);
void RestoreVideo();
void Beep();
void DrawScrollTrack(int firstRow, int column, int endRow);
// The window's position indicator: the marker for `position` of 0..last in
// `rows` rows from `top`, in `column` (the window that draws it knows where
// it lies); the old marker, wherever it was, becomes track again.
void DrawScrollBar(uint64_t position, uint64_t last, int rows, int column, int top);
// The directory picker's indicator, in `column` from row 3 to `bottomRow`.
void DrawPickerScrollBar(uint64_t position, uint64_t last, int bottomRow, int column);
std::string BlankString(int size);
void TrimRight(std::string& text);

// One cell of the shadow buffer.
Cell CellAt(int row, int column);

// Sends the shadow buffer to the display (only what changed is written).
void FlushScreen();

// Around another program: the shadow buffer is shown, then the display is
// handed over (the whole of it, or a band of rows, see ChildArea); taking it
// back shows the shadow buffer again, drawn whole except a band the program
// wrote in.
void HandDisplayToChild(const ChildArea& area);
void TakeDisplayBack();

// Keyboard.
void OpenKeyboard();
void CloseKeyboard();
// Whether the cursor shows while ReadKey waits, and whether the letter
// read comes back in upper case.
enum class KeyCursor : uint8_t { Hidden, Shown };
enum class KeyCase : uint8_t { AsTyped, Upper };
// One key in line mode (prompts, questions, dialogs).
KeyCode ReadKey(KeyCursor cursor, KeyCase letterCase);
KeyCode ReadCommandKey();
KeyCode PollKey();
// True once the display asked the program to end. Every key read since was
// Escape, which leaves each dialog and window; the directory window's loop
// then quits as its quit key does, through the normal shutdown.
bool QuitRequested();
// True when Ctrl and Alt are latched with F9 and F10 because the terminal
// cannot report them held; the key-help rows then offer F9 and F10.
bool ModifierLatchInUse();

}  // namespace kesh
