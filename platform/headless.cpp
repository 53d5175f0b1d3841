/*
 * Test display that turns scripted keys into events and keeps a copy of the last frame. The Push
 * methods append key events to a script queue. Present copies a frame's cells and cursor into
 * local state, which CellAt and RowText then read. ReadEvent gives typed-ahead keys to polls and
 * scripted keys to waits, and answers Escape once the script is used up.
 */
#include "platform/headless.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text.h"

namespace kesh {

// The scan code is the row's first code plus the letter's position: 'e' folds to 'E', index 2 of
// row 0, so 0x10 + 2 = 0x12. Anything not in the rows gives 0.
uint8_t ScanCodeOfLetter(char letter) {
    static const char* const rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const uint8_t firstScan[] = {0x10, 0x1E, 0x2C};
    const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 0x20) : letter;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i] != 0; ++i)
            if (rows[r][i] == upper) return static_cast<uint8_t>(firstScan[r] + i);
    return 0;
}

void HeadlessBackend::PushText(std::string_view utf8) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = DecodeUtf8(utf8, pos);
        // A character that does not decode adds no event.
        if (c == kInvalidChar) continue;
        PushChar(c, (c >= 'A' && c <= 'Z') ? kShiftLeft : 0);
    }
}

void HeadlessBackend::PushScan(uint8_t scan, uint16_t shift) {
    // Scans 0x47..0x53 get character 0xE0, except 0x4A, 0x4C and 0x4E. For example, 0x48 is sent
    // with 0xE0 and 0x4C with 0.
    const bool grey = scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4C && scan != 0x4E;
    script_.push_back(InputEvent{InputEvent::Kind::Key, grey ? char32_t{0xE0} : char32_t{0}, scan, shift, false});
}

void HeadlessBackend::PushCtrl(char letter) {
    // Masking with 0x1F gives the same control character for both cases: 'a' (0x61) and 'A' (0x41)
    // both give 0x01.
    script_.push_back(InputEvent{InputEvent::Kind::Key, static_cast<char32_t>(letter & 0x1F),
                                 ScanCodeOfLetter(letter), kShiftCtrl, false});
}

void HeadlessBackend::PushAlt(char letter) {
    script_.push_back(InputEvent{InputEvent::Kind::Key, 0, ScanCodeOfLetter(letter), kShiftAlt, false});
}

void HeadlessBackend::PushChar(char32_t ch, uint16_t shift) {
    script_.push_back(InputEvent{InputEvent::Kind::Key, ch, 0, shift, false});
}

void HeadlessBackend::PushShift(uint16_t shift) {
    script_.push_back(InputEvent{InputEvent::Kind::ShiftChange, 0, 0, shift, false});
}

void HeadlessBackend::PushResize() { script_.push_back(InputEvent{InputEvent::Kind::Resize, 0, 0, 0, false}); }

Cell HeadlessBackend::CellAt(int row, int column) const {
    // Rows past the last frame's line count are in range and still return the cells they held
    // before.
    if (row < 0 || row >= kMaxScreenLines || column < 0 || column >= kScreenColumns) return Cell{};
    return cells_[row * kScreenColumns + column];
}

std::string HeadlessBackend::RowText(int row) const {
    std::string out;
    for (int c = 0; c < kScreenColumns; ++c) AppendUtf8(out, CellAt(row, c).ch);
    return out;
}

void HeadlessBackend::Present(const Frame& frame) {
    ++presents_;
    lines_ = frame.lines;
    // Only the frame's own rows are copied, so rows below them keep older contents.
    for (int i = 0; i < frame.lines * kScreenColumns; ++i) cells_[i] = frame.cells[i];
    cursorRow_ = frame.cursorRow;
    cursorColumn_ = frame.cursorColumn;
    cursor_ = frame.cursor;
}

bool HeadlessBackend::ReadEvent(InputEvent& event, int timeoutMs) {
    // A poll (timeoutMs >= 0) takes typed-ahead keys first. A wait takes them only after the
    // script is empty.
    if (!typedAhead_.empty() && (timeoutMs >= 0 || script_.empty())) {
        event = typedAhead_.front();
        typedAhead_.pop_front();
        return true;
    }
    // A poll never takes scripted keys, so without a typed-ahead key it reports nothing.
    if (timeoutMs >= 0) return false;
    if (!script_.empty()) {
        event = script_.front();
        script_.pop_front();
        return true;
    }
    // A script that ran out while the program still waits: answer Escape,
    // which leaves every dialog, and stop a run that would never end.
    if (++exhaustedReads_ > 10000) {
        // Nothing resets exhaustedReads_, so this counts every read past the script's end over the
        // backend's life.
        std::fputs("headless screen: the key script ran out and the program keeps reading keys\n", stderr);
        std::abort();
    }
    event = InputEvent{InputEvent::Kind::Key, 0x1B, 0x01, 0, false};
    return true;
}

}  // namespace kesh
