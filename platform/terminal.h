// The display and keyboard on a Linux terminal: raw mode, the alternate
// screen, bracketed paste and the best keyboard protocol the terminal offers
// (kitty's, else xterm's modifyOtherKeys, else the legacy encodings, with the
// Linux console's shift-state query on the console), all undone on every way
// out. Frames are sent as the difference from what the terminal shows, in
// one write each.
//
// The frame encoder is a pure function so that tests can check the bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/key_decoder.h"

namespace kesh {

// How colours and the cursor shape are sent.
enum class ColorMode : uint8_t {
    Ansi16,        // SGR 30-37/90-97 and 40-47/100-107
    TrueColor,     // the exact VGA colours with 24-bit SGR
    LinuxConsole,  // 16 colours, light foreground by bold, light background by
                   // blink; cursor shape by CSI ? n c
};

// The colour mode for the values of TERM and COLORTERM (empty when unset).
[[nodiscard]] ColorMode ChooseColorMode(std::string_view term, std::string_view colorTerm);

// What the terminal shows, as far as the program knows.
struct ShownScreen {
    std::vector<Cell> cells;  // lines x kScreenColumns; empty when unknown
    int lines = 0;
    int cursorRow = 0;
    int cursorColumn = 0;
    CursorShape cursor = CursorShape::Hidden;
};

// The SGR sequence that selects a text-mode attribute byte.
[[nodiscard]] std::string AttributeSgr(uint8_t attr, ColorMode mode);

// The character written for a cell: itself when the terminal shows it in
// exactly one column, else '?', so that no control character, escape
// sequence or wide character ever reaches the terminal from a cell.
[[nodiscard]] char32_t OutputChar(char32_t ch);

// The bytes that turn what the terminal shows into the frame: only the
// changed cells (everything after a clear when `shown` is unknown or has
// another line count), then the cursor. Empty when nothing changed.
[[nodiscard]] std::string EncodeFrame(const ShownScreen& shown, const Frame& frame, ColorMode mode);

// What the terminal shows once the bytes of EncodeFrame are written.
[[nodiscard]] ShownScreen ShownAfter(const Frame& frame);

// The text shown instead of the frame while the window is too small, and
// the bytes that show it (clear, text at the top left, cursor hidden).
[[nodiscard]] std::string SmallWindowMessage(int columns, int rows, int lines);
[[nodiscard]] std::string SmallWindowScreen(int columns, int rows, int lines);

// Which keyboard encoding the start-up probe chose.
enum class KeyboardProtocol : uint8_t {
    Legacy,           // no answer to the probe, or nothing better known
    ModifyOtherKeys,  // xterm's modifyOtherKeys level 2 requested
    Kitty,            // kitty keyboard protocol, flags 31 pushed
    LinuxConsole,     // legacy bytes plus the console's shift-state query
};

class TerminalBackend final : public DisplayBackend {
public:
    // Takes over the controlling terminal (/dev/tty). Returns nullptr with a
    // reason when there is none or another backend has it already.
    [[nodiscard]] static std::unique_ptr<TerminalBackend> Open(std::string& error);
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    void Present(const Frame& frame) override;
    // Besides keys: Resize after a change of size and after a stop; and,
    // once a hang-up, terminate or interrupt signal came or the terminal
    // went away, Terminate, at once on every call from then on.
    [[nodiscard]] bool ReadEvent(InputEvent& event, int timeoutMs) override;
    void FlushInput() override;
    void RequestLines(int lines) override;
    void Beep() override;
    [[nodiscard]] bool ReportsLoneModifiers() const override;
    void Suspend(const ChildArea& area) override;
    void Resume() override;

    [[nodiscard]] KeyboardProtocol Protocol() const { return protocol_; }
    [[nodiscard]] ColorMode Colors() const { return colors_; }

private:
    TerminalBackend() = default;
    [[nodiscard]] bool Start(std::string& error);
    void Probe();
    bool UndoKeyboardModeAndDropItsInput();
    void WriteOut(std::string_view bytes);
    [[nodiscard]] int ReadConsoleShift() const;
    [[nodiscard]] bool IsForeground() const;
    // The signals, on the main thread: a stop gives the terminal back under
    // the output lock and stops; a continue takes it back and repaints.
    [[nodiscard]] bool TakeSignals();
    void StopHere();
    void ContinueHere();
    // After a program ran in a band: whether the terminal still shows the
    // alternate screen (asked with DECRQM, at most the probe's wait).
    enum class ScreenAnswer : uint8_t { On, Off, Unknown };
    [[nodiscard]] ScreenAnswer AskAlternateScreen();

    int fd_ = -1;
    KeyboardProtocol protocol_ = KeyboardProtocol::Legacy;
    ColorMode colors_ = ColorMode::Ansi16;
    bool consoleShift_ = false;
    int startRows_ = 0;
    int startColumns_ = 0;
    bool resized_ = false;  // another window size was asked for
    std::string keysOn_;    // the keyboard modes set at start

    // Input side (ReadEvent, FlushInput).
    KeyDecoder decoder_;
    int lastConsoleShift_ = 0;
    bool terminated_ = false;
    bool wakePending_ = false;

    // Output side (Present, Beep, RequestLines), under outputLock_.
    std::mutex outputLock_;
    ShownScreen shown_;
    bool smallShown_ = false;
    int smallColumns_ = 0;
    int smallRows_ = 0;
    int seenSizeGeneration_ = 0;
    int columns_ = 80;
    int rows_ = 25;
    // A program runs in a band of our screen (Suspend with a band).
    bool band_ = false;
    int bandFirst_ = 0;
    int bandLast_ = 0;

    // Between the two sides: a change of size (or a return from a stop)
    // makes the next Present repaint everything.
    std::atomic<int> sizeGeneration_{0};
    std::atomic<bool> resizePending_{false};
};

// After the terminal was given back: when a hang-up, terminate or interrupt
// signal (or the terminal going away) ended the session, ends the process
// the way that signal does, so that whoever started kesh learns why. The
// program calls it once its normal shutdown is done.
void ReraiseTerminatingSignal();

// Makes a ReadEvent of the terminal backend that waits (or the next one)
// give a Wake event. Any thread may call it; it only sets a flag and writes
// to the backend's wake pipe.
void WakeKeyReader();

// The descriptor of the terminal a TerminalBackend has taken (programs
// started from kesh get it as their standard streams); -1 without one.
[[nodiscard]] int TerminalDescriptor();

}  // namespace kesh
