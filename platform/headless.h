// A display without a terminal, for tests: it keeps the last frame it was
// given (cells readable one by one) and hands out keystrokes from a script.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace kesh {

// Whether the headless keyboard reports Ctrl and Alt held alone (like the
// kitty protocol) or not (like a legacy terminal, where the screen layer
// latches them with F9 and F10).
enum class LoneModifiers : uint8_t { Reported, NotReported };

class HeadlessBackend : public DisplayBackend {
public:
    explicit HeadlessBackend(LoneModifiers lone = LoneModifiers::Reported)
        : loneModifiers_(lone == LoneModifiers::Reported) {}

    // The script of keystrokes, taken in order by the reads that wait for a
    // key. A look at the keyboard without waiting (a poll between the files
    // of a long operation) never takes them: they are the answers to the
    // questions the program will ask.
    void PushEvent(const InputEvent& ev) { script_.push_back(ev); }
    // A key typed while the program works: the next look at the keyboard
    // without waiting takes it; a wait for a key takes the scripted keys
    // first, and this one once they are used up.
    void PushTypedAhead(char32_t ch) { typedAhead_.push_back(InputEvent{InputEvent::Kind::Key, ch, 0, 0, false}); }
    // A typed character (UTF-8 text: one event per character). Letters carry
    // the Shift bit when upper case, as a keyboard reports them.
    void PushText(std::string_view utf8);
    // A key without a character: F1 is PushScan(0x3B); grey cursor keys
    // (0x47..0x53) arrive with character 0xE0 as from a real keyboard.
    void PushScan(uint8_t scan, uint16_t shift = 0);
    // Ctrl with a letter, as command mode sees it (Ctrl-A: character 0x01).
    void PushCtrl(char letter);
    // Alt with a letter (Alt-Q: scan 0x10).
    void PushAlt(char letter);
    // A special character key: Enter, Escape, Tab, Backspace.
    void PushChar(char32_t ch, uint16_t shift = 0);
    // A modifier pressed or released alone: the new shift state.
    void PushShift(uint16_t shift);
    void PushResize();
    [[nodiscard]] size_t PendingEvents() const { return script_.size() + typedAhead_.size(); }

    // The last frame presented.
    [[nodiscard]] Cell CellAt(int row, int column) const;
    // The characters of one row of the last frame, UTF-8, 80 cells.
    [[nodiscard]] std::string RowText(int row) const;
    [[nodiscard]] int Lines() const { return lines_; }
    [[nodiscard]] int CursorRow() const { return cursorRow_; }
    [[nodiscard]] int CursorColumn() const { return cursorColumn_; }
    [[nodiscard]] CursorShape Cursor() const { return cursor_; }
    [[nodiscard]] int Beeps() const { return beeps_; }
    [[nodiscard]] int Presents() const { return presents_; }
    [[nodiscard]] const std::vector<int>& LineRequests() const { return lineRequests_; }

    void Present(const Frame& frame) override;
    [[nodiscard]] bool ReadEvent(InputEvent& event, int timeoutMs) override;
    void FlushInput() override {}
    void RequestLines(int lines) override { lineRequests_.push_back(lines); }
    void Beep() override { ++beeps_; }
    [[nodiscard]] bool ReportsLoneModifiers() const override { return loneModifiers_; }
    void Suspend(const ChildArea& area) override {
        ++suspends_;
        lastChildArea_ = area;
    }
    void Resume() override { ++resumes_; }
    [[nodiscard]] int Suspends() const { return suspends_; }
    [[nodiscard]] int Resumes() const { return resumes_; }
    [[nodiscard]] const ChildArea& LastChildArea() const { return lastChildArea_; }

private:
    std::deque<InputEvent> script_;
    std::deque<InputEvent> typedAhead_;
    std::vector<Cell> cells_ = std::vector<Cell>(kMaxScreenLines * kScreenColumns);
    int lines_ = 25;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    CursorShape cursor_ = CursorShape::Hidden;
    int beeps_ = 0;
    int presents_ = 0;
    int suspends_ = 0;
    int resumes_ = 0;
    ChildArea lastChildArea_;
    int exhaustedReads_ = 0;
    std::vector<int> lineRequests_;
    bool loneModifiers_;
};

// The PC scan code of a letter key (Q is 0x10, A 0x1E, Z 0x2C), 0 if none.
[[nodiscard]] uint8_t ScanCodeOfLetter(char letter);

}  // namespace kesh
