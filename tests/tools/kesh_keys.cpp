// kesh_keys: shows what the terminal backend makes of every key, one line
// per event ("#0003 KEY ch=0x09 scan=0x0F shift=0x0004"), newest at the
// bottom. Typing q twice in a row quits. Used by hand to check a terminal
// and by tests/terminal/keys_test.sh in tmux.
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/terminal.h"

namespace {

using kesh::Cell;
using kesh::InputEvent;
using kesh::kScreenColumns;

// A fixed 25-line frame: title on row 0, backend info on row 1, events from row 3.
constexpr int kLines = 25;
constexpr int kFirstEventRow = 3;
constexpr uint8_t kTextAttr = 0x07;
constexpr uint8_t kHeadAttr = 0x70;

// Writes text from column 0 of the row, one char32_t per cell, cut at the screen width; the rest
// of the row keeps what was there.
void Put(std::vector<Cell>& cells, int row, const std::string& text, uint8_t attr) {
    int column = 0;
    for (char32_t ch : kesh::ToCells(text)) {
        if (column >= kScreenColumns) break;
        cells[static_cast<size_t>(row) * kScreenColumns + column++] = Cell{ch, attr};
    }
}

// The event number is zero-padded to four digits, and snprintf cuts the line at the buffer size.
std::string Describe(const InputEvent& ev, int number) {
    char buf[96];
    switch (ev.kind) {
        case InputEvent::Kind::Key:
            snprintf(buf, sizeof buf, "#%04d KEY ch=0x%02X scan=0x%02X shift=0x%04X%s", number,
                     static_cast<unsigned>(ev.ch), ev.scan, ev.shift, ev.pasted ? " pasted" : "");
            break;
        case InputEvent::Kind::ShiftChange:
            snprintf(buf, sizeof buf, "#%04d SHIFT 0x%04X", number, ev.shift);
            break;
        case InputEvent::Kind::Resize:
            snprintf(buf, sizeof buf, "#%04d RESIZE", number);
            break;
        case InputEvent::Kind::Terminate:
            snprintf(buf, sizeof buf, "#%04d TERMINATE", number);
            break;
        case InputEvent::Kind::Wake:
            snprintf(buf, sizeof buf, "#%04d WAKE", number);
            break;
    }
    return buf;
}

// A value outside the listed enumerators falls through to "?".
const char* ProtocolName(kesh::KeyboardProtocol p) {
    switch (p) {
        case kesh::KeyboardProtocol::Legacy: return "legacy";
        case kesh::KeyboardProtocol::ModifyOtherKeys: return "modifyOtherKeys";
        case kesh::KeyboardProtocol::Kitty: return "kitty";
        case kesh::KeyboardProtocol::LinuxConsole: return "linux console";
    }
    return "?";
}

const char* ColourName(kesh::ColorMode m) {
    switch (m) {
        case kesh::ColorMode::Ansi16: return "16 colours";
        case kesh::ColorMode::TrueColor: return "24-bit colours";
        case kesh::ColorMode::LinuxConsole: return "linux console colours";
    }
    return "?";
}

}  // namespace

int main() {
    std::string error;
    std::unique_ptr<kesh::TerminalBackend> backend = kesh::TerminalBackend::Open(error);
    if (!backend) {
        fprintf(stderr, "kesh_keys: %s\n", error.c_str());
        return 1;
    }
    const std::string info = std::string("keyboard: ") + ProtocolName(backend->Protocol()) +
                             "; lone modifiers: " + (backend->ReportsLoneModifiers() ? "yes" : "no") + "; " +
                             ColourName(backend->Colors());
    std::deque<std::string> lines;
    // 25 - 3 - 1 = 21 event rows (rows 3 to 23), leaving the last line blank.
    const size_t maxLines = kLines - kFirstEventRow - 1;
    int number = 0;
    bool lastWasQ = false;
    for (;;) {
        // The whole frame is rebuilt on every pass, so each event redraws the screen from scratch.
        std::vector<Cell> cells(static_cast<size_t>(kLines) * kScreenColumns, Cell{U' ', kTextAttr});
        Put(cells, 0, " kesh_keys - press keys; type q twice to quit", kHeadAttr);
        // The title's attribute is spread across the full row, past the end of its text.
        for (int c = 0; c < kScreenColumns; ++c) cells[c].attr = kHeadAttr;
        Put(cells, 1, info, kTextAttr);
        for (size_t i = 0; i < lines.size(); ++i) Put(cells, kFirstEventRow + static_cast<int>(i), lines[i], kTextAttr);
        kesh::Frame frame;
        frame.cells = cells.data();
        frame.lines = kLines;
        frame.cursor = kesh::CursorShape::Hidden;
        backend->Present(frame);

        InputEvent ev;
        // Blocks for an event; a failed read redraws and waits again without numbering anything.
        if (!backend->ReadEvent(ev, -1)) continue;
        lines.push_back(Describe(ev, ++number));
        // The oldest line drops once 21 are kept, so the newest is always at the bottom.
        if (lines.size() > maxLines) lines.pop_front();
        // Terminate is logged first, then ends the loop.
        if (ev.kind == InputEvent::Kind::Terminate) break;
        // Events other than keys leave lastWasQ as it is, so q, a lone Shift change, then q still
        // quits. Any other key, or a pasted q, resets it.
        if (ev.kind != InputEvent::Kind::Key) continue;
        const bool isQ = ev.ch == U'q' && !ev.pasted;
        if (isQ && lastWasQ) break;
        lastWasQ = isQ;
    }
    return 0;
}
