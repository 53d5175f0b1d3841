// The two things the screen layer needs from the outside world: a place to
// show a frame of cells, and a source of keystrokes. The terminal backend
// and the headless test backend both implement this interface.
#pragma once

#include <cstdint>
#include <string>

namespace kesh {

// One character cell: a Unicode character that occupies exactly one
// terminal column, and a text-mode attribute byte (high nibble background,
// low nibble foreground, background 8..15 meaning a light colour).
struct Cell {
    char32_t ch = U' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

constexpr int kScreenColumns = 80;
constexpr int kMaxScreenLines = 60;

// Shift-state bits of a keystroke, as the keyboard reports them.
enum ShiftBits : uint16_t {
    kShiftRight = 0x01,
    kShiftLeft = 0x02,
    kShiftCtrl = 0x04,
    kShiftAlt = 0x08,
    kShiftCapsLock = 0x40,
};

// One keyboard event, in the form a PC keyboard driver reports it.
//  - kind Key: ch is the character (0 or 0xE0 for keys without one, in which
//    case scan identifies the key); shift is the state of the modifier keys
//    while the key was pressed. ch may be any Unicode character the user
//    typed. pasted marks characters that arrived in a bracketed paste.
//    A grey cursor key has ch 0xE0 and always its (nonzero) scan code; the
//    typed character U+00E0 has scan 0, which is how the two are told apart.
//  - kind ShiftChange: a modifier key was pressed or released alone; shift
//    is the new state.
//  - kind Resize: the display changed size. ReadEvent never draws: the
//    screen layer answers a Resize by presenting its frame again, and the
//    backend then repaints every cell at the new size.
//  - kind Terminate: the program is asked to end (its terminal hung up, or
//    a terminate signal came). The screen layer then leaves every dialog
//    and window the way Escape does, and the program quits through its
//    normal shutdown.
//  - kind Wake: no key; another thread handed the main thread work to do
//    (WakeKeyReader). The screen layer ends a wait for a command key with
//    it and ignores it elsewhere.
struct InputEvent {
    enum class Kind : uint8_t { Key, ShiftChange, Resize, Terminate, Wake };
    Kind kind = Kind::Key;
    char32_t ch = 0;
    uint8_t scan = 0;
    uint16_t shift = 0;
    bool pasted = false;
    bool operator==(const InputEvent&) const = default;
};

// True when the event is a key without a character (identified by scan).
[[nodiscard]] constexpr bool IsScanKey(const InputEvent& ev) { return ev.ch == 0 || (ev.ch == 0xE0 && ev.scan != 0); }

// The cursor as the screen layer wants it shown.
enum class CursorShape : uint8_t { Hidden = 0, Underline = 1, Block = 2 };

// What the backend needs to show one frame: all cells of the screen's
// current line count (row stride kScreenColumns), and the cursor.
struct Frame {
    const Cell* cells = nullptr;
    int lines = 25;
    int cursorRow = 0;
    int cursorColumn = 0;
    CursorShape cursor = CursorShape::Hidden;
};

// Where a program started from kesh shows its output while it has the
// terminal. By default the whole terminal, in its normal modes on its normal
// screen. With a band (firstRow >= 0), the program's own screen stays: the
// rows firstRow..lastRow are cleared in `attr` and become the only rows the
// program's output scrolls in, the other rows keep what kesh drew.
struct ChildArea {
    int firstRow = -1;
    int lastRow = -1;
    uint8_t attr = 0x07;
    [[nodiscard]] bool IsBand() const { return firstRow >= 0 && lastRow >= firstRow; }
};

// Threads: ReadEvent may run on one thread while Present runs on another
// (the clock thread draws while the main thread waits for a key). The
// screen layer serialises Present calls among themselves and ReadEvent calls
// among themselves; the backend must keep its input and output state apart.
class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // Shows the frame; sends only what differs from what is shown already.
    virtual void Present(const Frame& frame) = 0;
    // Waits up to timeoutMs (negative: forever, 0: just looks) for one
    // event. Returns false when none arrived in that time.
    [[nodiscard]] virtual bool ReadEvent(InputEvent& event, int timeoutMs) = 0;
    // Drops keys typed ahead.
    virtual void FlushInput() = 0;
    // Asks the display for this many lines of 80 columns (0: the size it had
    // when the program started). The layer goes on with the wanted count
    // whatever the answer.
    virtual void RequestLines(int lines) = 0;
    virtual void Beep() = 0;
    // True when the keyboard reports Ctrl and Alt pressed and released on
    // their own; when false the layer latches them with F9 and F10.
    [[nodiscard]] virtual bool ReportsLoneModifiers() const = 0;
    // Hands the terminal to another program: the keyboard modes, raw mode
    // and (without a band) the program's screen are given up; the cursor
    // shows. Resume takes everything back; the next frame is drawn whole,
    // except, after a band whose rows the program left where they were,
    // those rows, which keep the program's output.
    virtual void Suspend(const ChildArea& area) = 0;
    virtual void Resume() = 0;
};

}  // namespace kesh
