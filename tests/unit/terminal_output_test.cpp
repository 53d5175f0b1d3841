// The terminal's output side: colour sequences, the frame encoder checked by
// replaying its bytes on a small terminal model, the defence against
// control characters in file names, the small-window notice; and the whole
// backend on a pseudo-terminal (probe, modes set and given back on a normal
// end and on a fatal signal, resize).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/terminal.h"

namespace kesh {
namespace {

// ---------------------------------------------------------------------------
// A terminal model: enough of a VT to replay what EncodeFrame writes (cursor
// moves, clears, SGR colours, UTF-8 characters) onto a grid of cells.

struct Model {
    int columns = 100;
    int rows = 60;
    // Every cell starts as a space with attribute 0. The initialiser can use columns and rows
    // because they are declared above it and are already set.
    std::vector<Cell> grid = std::vector<Cell>(static_cast<size_t>(columns * rows), Cell{U' ', 0});
    // row and column are zero-based, while CSI H positions are one-based; Csi converts between
    // them.
    int row = 0, column = 0;
    // Set when a character lands in the last column. The cursor stays there, and only the next
    // printable character moves to the start of the next line.
    bool pendingWrap = false;
    // The current SGR state in VGA layout: foreground in the low nibble, background in the high
    // nibble, and bit 3 of each nibble marks the light variant.
    uint8_t attr = 0;
    bool cursorVisible = true;
    int cursorStyle = -1;  // DECSCUSR value last set
    // Tests assert this stays empty, so any byte the encoder emits outside the handled set fails
    // them.
    std::string unknown;   // sequences the model does not know

    // Row-major index: cell (r, c) sits at r * columns + c. There is no range check, so callers
    // keep r below rows and c below columns.
    Cell& At(int r, int c) { return grid[static_cast<size_t>(r * columns + c)]; }

    // The VGA attribute of ANSI colour SGR parameters.
    void Sgr(const std::vector<int>& params) {
        for (size_t i = 0; i < params.size(); ++i) {
            const int p = params[i];
            // ANSI puts red in bit 0 and blue in bit 2, VGA the other way round, so the lambda
            // swaps bits 0 and 2 and keeps bit 1. For example, ANSI 6 (binary 110) becomes 011,
            // which is 3.
            auto vga = [](int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); };
            // Worked example for "96;44": 96 gives 8 | vga(6) = 0x0B in the low nibble, then 44
            // gives vga(4) = 1 in the high nibble, so attr is 0x1B. Any other parameter, such as 1
            // for bold, is logged in unknown.
            if (p == 0) attr = 0;
            else if (p >= 30 && p <= 37) attr = static_cast<uint8_t>((attr & 0xF0) | vga(p - 30));
            else if (p >= 90 && p <= 97) attr = static_cast<uint8_t>((attr & 0xF0) | 8 | vga(p - 90));
            else if (p >= 40 && p <= 47) attr = static_cast<uint8_t>((attr & 0x0F) | vga(p - 40) << 4);
            else if (p >= 100 && p <= 107) attr = static_cast<uint8_t>((attr & 0x0F) | (8 | vga(p - 100)) << 4);
            else unknown += "SGR " + std::to_string(p) + ";";
        }
    }

    // Writes one character at the cursor with the current attribute. With 100 columns, a character
    // at column 99 sets pendingWrap and leaves column at 99; the next character goes to column 0
    // of the next row, clamped to the last row because the model never scrolls.
    void Put(char32_t ch) {
        if (pendingWrap) {
            column = 0;
            row = std::min(row + 1, rows - 1);
            pendingWrap = false;
        }
        At(row, column) = Cell{ch, attr};
        if (column == columns - 1) pendingWrap = true;
        else ++column;
    }

    // Splits the bytes three ways. ESC [ sequences go to Csi. Any other ESC pair, every C0 control
    // and DEL are logged in unknown. The rest is decoded as UTF-8 and drawn with Put. Each call
    // must hold whole sequences, since no parse state is kept between calls.
    void Feed(const std::string& bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            const auto b = static_cast<uint8_t>(bytes[i]);
            if (b == 0x1B) {
                if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
                    size_t j = i + 2;
                    std::string params;
                    // Collects parameter and intermediate bytes (0x20 to 0x3F: digits, ';', '?',
                    // space). The first byte outside that range is taken as the final byte.
                    while (j < bytes.size() && static_cast<uint8_t>(bytes[j]) >= 0x20 &&
                           static_cast<uint8_t>(bytes[j]) <= 0x3F) {
                        params += bytes[j++];
                    }
                    const char final = j < bytes.size() ? bytes[j] : 0;
                    Csi(params, final);
                    i = j + 1;
                } else {
                    // An ESC not followed by '[' (an OSC title sequence, for example) is recorded
                    // with its second byte, so such bytes reaching the output show up in unknown.
                    unknown += "ESC " + std::string(1, bytes[i + 1]) + ";";
                    i += 2;
                }
                continue;
            }
            // Controls are never drawn; the file-name test relies on this to catch any control
            // byte that reaches the output.
            if (b < 0x20 || b == 0x7F) {
                unknown += "C0 " + std::to_string(b) + ";";
                ++i;
                continue;
            }
            // DecodeUtf8 advances i past the character it reads, which is what moves this loop
            // forward over printable text.
            Put(DecodeUtf8(bytes, i));
        }
    }

    // Parses the parameters as ';'-separated decimals, then handles private mode set/reset, cursor
    // style, cursor position, erase display and SGR. Anything else goes to unknown.
    void Csi(const std::string& params, char final) {
        std::vector<int> values;
        bool isPrivate = !params.empty() && params[0] == '?';
        std::string digits = isPrivate ? params.substr(1) : params;
        // v stays -1 until a digit arrives, so "8;21" gives {8, 21} and an empty list gives {0}.
        // Bytes that are neither digits nor ';', such as the space in "4 q", are skipped.
        int v = -1;
        for (char c : digits) {
            if (c >= '0' && c <= '9') v = (v < 0 ? 0 : v * 10) + (c - '0');
            else if (c == ';') {
                values.push_back(v < 0 ? 0 : v);
                v = -1;
            }
        }
        // Pushing the last field unconditionally keeps values non-empty, so the values[0] reads
        // below always have an element.
        values.push_back(v < 0 ? 0 : v);
        // Of the private modes, only 25 (cursor visibility) changes state. Others, such as the
        // ?2026 that wraps encoded frames, are accepted and ignored, so they never count as
        // unknown.
        if (isPrivate && (final == 'h' || final == 'l')) {
            if (values[0] == 25) cursorVisible = final == 'h';
            return;
        }
        // A trailing space before 'q' marks the DECSCUSR cursor-style sequence: "4 q" stores 4.
        if (!params.empty() && params.back() == ' ' && final == 'q') {
            cursorStyle = values[0];
            return;
        }
        switch (final) {
            case 'H':
                // Zero or missing parameters count as 1: "8;21H" puts the cursor at row 7, column
                // 20, and a bare "H" puts it at 0, 0. A move also cancels a pending wrap.
                row = std::max(values[0], 1) - 1;
                column = values.size() > 1 ? std::max(values[1], 1) - 1 : 0;
                pendingWrap = false;
                return;
            case 'J':
                // Only the whole-screen erase (2J) changes the grid; it fills with spaces in the
                // current attribute. Other J variants are accepted and change nothing.
                if (values[0] == 2) std::fill(grid.begin(), grid.end(), Cell{U' ', attr});
                return;
            case 'm': Sgr(values); return;
            default: unknown += "CSI " + params + final + ";"; return;
        }
    }

    // The top-left 80-column part of the screen as frame cells.
    std::vector<Cell> Screen(int lines) {
        std::vector<Cell> out;
        for (int r = 0; r < lines; ++r) {
            for (int c = 0; c < kScreenColumns; ++c) out.push_back(At(r, c));
        }
        return out;
    }
};

// The Frame points into the vector's storage rather than copying it. The vector must therefore
// outlive the frame and must not be resized while the frame is used.
Frame MakeFrame(const std::vector<Cell>& cells, int lines, CursorShape cursor = CursorShape::Hidden, int row = 0,
                int column = 0) {
    Frame f;
    f.cells = cells.data();
    f.lines = lines;
    f.cursor = cursor;
    f.cursorRow = row;
    f.cursorColumn = column;
    return f;
}

void PutText(std::vector<Cell>& cells, int row, int column, const std::string& utf8, uint8_t attr) {
    // Positions run on row-major, so text longer than the rest of its row continues on the next
    // row. Each character from ToCells takes exactly one cell, and the caller keeps the text
    // inside the vector.
    size_t at = static_cast<size_t>(row) * kScreenColumns + column;
    for (char32_t ch : ToCells(utf8)) cells[at++] = Cell{ch, attr};
}

std::string RowText(const std::vector<Cell>& cells, int row) {
    std::string out;
    // Rebuilds a row as UTF-8 from the characters alone, so a mismatch prints as readable text;
    // attributes are compared separately.
    for (int c = 0; c < kScreenColumns; ++c) AppendUtf8(out, cells[static_cast<size_t>(row) * kScreenColumns + c].ch);
    return out;
}

// ---------------------------------------------------------------------------

TEST(TerminalOutput, AttributeColours) {
    struct Case {
        uint8_t attr;
        ColorMode mode;
        const char* expected;
    };
    // Light colours use 90–97 for the foreground and 100–107 for the background, so 0xF1's high
    // nibble becomes 107 rather than blinking. For LinuxConsole, 0x9E expects a reset 0, then bold
    // 1 for the light foreground and blink 5 for the light background.
    const Case cases[] = {
        {0x1B, ColorMode::Ansi16, "\x1b[96;44m"},    // light cyan on blue
        {0x70, ColorMode::Ansi16, "\x1b[30;47m"},    // black on light grey
        {0x4E, ColorMode::Ansi16, "\x1b[93;41m"},    // yellow on red
        {0x06, ColorMode::Ansi16, "\x1b[33;40m"},    // brown is ANSI yellow
        {0xF1, ColorMode::Ansi16, "\x1b[34;107m"},   // light background, not blinking
        {0x9C, ColorMode::Ansi16, "\x1b[91;104m"},   // light red on light blue
        {0x1B, ColorMode::TrueColor, "\x1b[38;2;85;255;255;48;2;0;0;170m"},
        {0x06, ColorMode::TrueColor, "\x1b[38;2;170;85;0;48;2;0;0;0m"},
        {0x17, ColorMode::LinuxConsole, "\x1b[0;37;44m"},
        {0x9E, ColorMode::LinuxConsole, "\x1b[0;1;5;33;44m"},
    };
    for (const Case& c : cases) {
        // The attribute and mode are streamed as ints because a uint8_t would otherwise print as a
        // character.
        EXPECT_EQ(AttributeSgr(c.attr, c.mode), c.expected) << "attr " << int(c.attr) << " mode " << int(c.mode);
    }
}

TEST(TerminalOutput, ColourModeFromEnvironment) {
    struct Case {
        const char* term;
        const char* colorTerm;
        ColorMode expected;
    };
    // A "linux" TERM selects LinuxConsole even when COLORTERM claims truecolor. Otherwise
    // "truecolor" or "24bit" gives TrueColor, and everything else, including 256-colour TERMs and
    // empty strings, gives Ansi16.
    const Case cases[] = {
        {"xterm-256color", "", ColorMode::Ansi16},
        {"xterm-256color", "truecolor", ColorMode::TrueColor},
        {"xterm-kitty", "24bit", ColorMode::TrueColor},
        {"tmux-256color", "", ColorMode::Ansi16},
        {"linux", "", ColorMode::LinuxConsole},
        {"linux", "truecolor", ColorMode::LinuxConsole},
        {"", "", ColorMode::Ansi16},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseColorMode(c.term, c.colorTerm), c.expected) << c.term;
}

TEST(TerminalOutput, ReplayedFramesMatchTheirCells) {
    // Random frames, each encoded as the difference from the previous one,
    // replayed on the model: the model must then show exactly the frame.
    std::mt19937 rng(7);
    // The glyphs mix ASCII with multi-byte characters, so the replay exercises the UTF-8 path in
    // both the encoder and the model. The fixed seed makes every run identical.
    const char32_t glyphs[] = {U' ', U'a', U'Z', U'\u2502', U'\u2550', U'\u00e9', U'\u0436', U'\u2591', U'?'};
    for (int lines : {25, 43}) {
        // Each line count gets a fresh model and an empty ShownScreen, so round 0 is a full draw
        // onto an unknown screen.
        Model model;
        ShownScreen shown;
        std::vector<Cell> cells(static_cast<size_t>(lines) * kScreenColumns);
        for (int round = 0; round < 40; ++round) {
            // Round 0 makes 4000 random changes over 2000 or 3440 cells, so most of the screen
            // differs from blank. Later rounds change 0 to 59 cells, which exercises the
            // difference path, including frames with no change at all.
            const int changes = round == 0 ? 4000 : static_cast<int>(rng() % 60);
            for (int k = 0; k < changes; ++k) {
                Cell& cell = cells[rng() % cells.size()];
                cell.ch = glyphs[rng() % std::size(glyphs)];
                // One change in four gets a random attribute byte and the rest get 0x1B, so colour
                // switches mix with long runs of one attribute.
                cell.attr = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 0x1B);
            }
            const Frame frame = MakeFrame(cells, lines);
            const std::string bytes = EncodeFrame(shown, frame, ColorMode::Ansi16);
            model.Feed(bytes);
            // The next round is encoded against the state recorded here, so any drift between
            // model and cells is caught in the round it first appears.
            shown = ShownAfter(frame);
            // An empty unknown proves the model understood every byte, so nothing it ignored can
            // hide a difference from what a terminal would show.
            ASSERT_EQ(model.unknown, "") << "round " << round;
            const std::vector<Cell> seen = model.Screen(lines);
            for (int r = 0; r < lines; ++r) {
                ASSERT_EQ(RowText(seen, r), RowText(cells, r)) << "round " << round << " row " << r;
                for (int c = 0; c < kScreenColumns; ++c) {
                    const size_t at = static_cast<size_t>(r) * kScreenColumns + c;
                    ASSERT_EQ(seen[at].attr, cells[at].attr) << "round " << round << " at " << r << "," << c;
                }
            }
        }
    }
}

TEST(TerminalOutput, SendsOnlyWhatChanged) {
    std::vector<Cell> cells(25 * kScreenColumns, Cell{U' ', 0x1B});
    PutText(cells, 3, 10, "Directory", 0x1B);
    ShownScreen shown = ShownAfter(MakeFrame(cells, 25));

    // shown was built from these same cells, so re-encoding them must produce no bytes at all, not
    // even the ?2026 wrapper.
    EXPECT_EQ(EncodeFrame(shown, MakeFrame(cells, 25), ColorMode::Ansi16), "") << "nothing changed, nothing sent";

    cells[static_cast<size_t>(7) * kScreenColumns + 20] = Cell{U'X', 0x1E};
    const std::string bytes = EncodeFrame(shown, MakeFrame(cells, 25), ColorMode::Ansi16);
    // The expected bytes are a synchronized-update begin, a one-based move to 8;21 for zero-based
    // 7, 20, then yellow on blue for 0x1E, the character and the update end. There is no clear and
    // no other cell.
    EXPECT_EQ(bytes, "\x1b[?2026h\x1b[8;21H\x1b[93;44mX\x1b[?2026l");

    // A line count of its own means a new screen: clear and draw it all.
    std::vector<Cell> tall(43 * kScreenColumns, Cell{U' ', 0x1B});
    // 43 lines differ from the 25 shown, so the encoder must start over with 2J.
    const std::string full = EncodeFrame(shown, MakeFrame(tall, 43), ColorMode::Ansi16);
    EXPECT_NE(full.find("\x1b[2J"), std::string::npos);
    // An empty ShownScreen stands for unknown content, so encoding against it must clear with 2J
    // before drawing.
    EXPECT_EQ(EncodeFrame(ShownScreen(), MakeFrame(cells, 25), ColorMode::Ansi16).find("\x1b[2J") == std::string::npos,
              false)
        << "an unknown screen is cleared first";
}

TEST(TerminalOutput, CursorShapes) {
    std::vector<Cell> cells(25 * kScreenColumns);
    ShownScreen shown = ShownAfter(MakeFrame(cells, 25));
    struct Case {
        CursorShape shape;
        ColorMode mode;
        const char* expected;
    };
    // The cursor at zero-based 5, 10 is sent as 6;11H. Then the shape follows, as DECSCUSR ("4 q"
    // underline, "2 q" block) or the console's ?Nc form, and finally ?25h. No cell changes, so
    // there is no ?2026 wrapper.
    const Case cases[] = {
        {CursorShape::Underline, ColorMode::Ansi16, "\x1b[6;11H\x1b[4 q\x1b[?25h"},
        {CursorShape::Block, ColorMode::Ansi16, "\x1b[6;11H\x1b[2 q\x1b[?25h"},
        {CursorShape::Underline, ColorMode::LinuxConsole, "\x1b[6;11H\x1b[?2c\x1b[?25h"},
        {CursorShape::Block, ColorMode::LinuxConsole, "\x1b[6;11H\x1b[?6c\x1b[?25h"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeFrame(shown, MakeFrame(cells, 25, c.shape, 5, 10), c.mode), c.expected);
    }
    // Moving a visible cursor sends the move only; hiding it sends the hide.
    ShownScreen underline = ShownAfter(MakeFrame(cells, 25, CursorShape::Underline, 5, 10));
    // Shape and visibility already match, so a move one column right sends only 6;12H.
    EXPECT_EQ(EncodeFrame(underline, MakeFrame(cells, 25, CursorShape::Underline, 5, 11), ColorMode::Ansi16),
              "\x1b[6;12H");
    // The default cursor argument is Hidden, so the only change is ?25l.
    EXPECT_EQ(EncodeFrame(underline, MakeFrame(cells, 25), ColorMode::Ansi16), "\x1b[?25l");
    // Drawing hides a visible cursor meanwhile and shows it again after.
    cells[0] = Cell{U'A', 0x07};
    // Drawing moves the cursor, so a visible one is hidden first, then placed back at 6;11 and
    // shown inside the ?2026 wrapper. The unchanged shape is not resent, and 0x07 becomes 37;40.
    EXPECT_EQ(EncodeFrame(underline, MakeFrame(cells, 25, CursorShape::Underline, 5, 10), ColorMode::Ansi16),
              "\x1b[?2026h\x1b[?25l\x1b[1;1H\x1b[37;40mA\x1b[6;11H\x1b[?25h\x1b[?2026l");
}

TEST(TerminalOutput, FileNameWithEscapeSequenceStaysVisibleText) {
    // A name that would retitle the window, ring the bell and turn the text
    // red if its bytes reached the terminal.
    const std::string name = "evil\x1b]0;pwned\x07\x1b[31mred\xc2\x9b" "2J\xe4\xb8\xad.txt";
    std::vector<Cell> cells(25 * kScreenColumns);
    // PutText goes through ToCells, so row 2 checks the text conversion and the encoder together.
    PutText(cells, 2, 0, name, 0x1B);
    // Cells set directly, bypassing the text helpers, get the same treatment.
    cells[static_cast<size_t>(3) * kScreenColumns] = Cell{0x1B, 0x1B};
    cells[static_cast<size_t>(3) * kScreenColumns + 1] = Cell{0x9B, 0x1B};
    cells[static_cast<size_t>(3) * kScreenColumns + 2] = Cell{0x4E2D, 0x1B};  // two columns wide
    cells[static_cast<size_t>(3) * kScreenColumns + 3] = Cell{0x202E, 0x1B};  // right-to-left override

    // Encoding against an empty ShownScreen draws every row, including both hostile ones.
    const std::string bytes = EncodeFrame(ShownScreen(), MakeFrame(cells, 25), ColorMode::Ansi16);
    // Every escape in the output starts a sequence the encoder itself makes.
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        ASSERT_FALSE(b < 0x20 && b != 0x1B) << "control byte " << int(b) << " at " << i;
        ASSERT_NE(b, 0x7F);
        if (b == 0x1B) {
            ASSERT_LT(i + 1, bytes.size());
            ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences are written, at " << i;
        }
        if (b == 0xC2 && i + 1 < bytes.size()) {
            ASSERT_FALSE(static_cast<uint8_t>(bytes[i + 1]) >= 0x80 && static_cast<uint8_t>(bytes[i + 1]) <= 0x9F)
                << "C1 control at " << i;
        }
    }
    Model model;
    // The replay also checks that each ESC [ the encoder did send is a sequence the model knows.
    model.Feed(bytes);
    EXPECT_EQ(model.unknown, "");
    const std::vector<Cell> seen = model.Screen(25);
    // Each control character, the C1 character and the two-column character show as '?'. The
    // printable bytes of the escape sequences stay as plain text, so the name stays readable, one
    // cell per character.
    EXPECT_EQ(RowText(seen, 2).substr(0, 30), "evil?]0;pwned??[31mred?2J?.txt");
    EXPECT_EQ(RowText(seen, 3).substr(0, 4), "????");
}

TEST(TerminalOutput, SmallWindowMessage) {
    // The first two arguments are the window's size and the third the rows needed; the width
    // needed is 80 in every expected message.
    EXPECT_EQ(SmallWindowMessage(70, 20, 25),
              "kesh needs a window of at least 80 x 25 characters; this one is 70 x 20. Please enlarge it.");
    // One column short of 80 is enough to get the notice, even with enough rows.
    const std::string screen = SmallWindowScreen(79, 50, 50);
    EXPECT_NE(screen.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(screen.find("at least 80 x 50 characters; this one is 79 x 50."), std::string::npos);
    // A window narrower than the message gets it broken between words, every
    // line within the width, and no more lines than the window has.
    struct Case { int columns, rows; std::vector<std::string> lines; };
    // Lines break only at spaces and never pass the width. At 70 columns, " 20." would make 72, so
    // it starts line two. The 1-row and 3-row windows keep only their first lines.
    const Case cases[] = {
        {70, 20, {"kesh needs a window of at least 80 x 25 characters; this one is 70 x",
                  "20. Please enlarge it."}},
        {30, 10, {"kesh needs a window of at", "least 80 x 25 characters; this", "one is 30 x 10. Please enlarge",
                  "it."}},
        {40, 1, {"kesh needs a window of at least 80 x 25"}},
        {8, 3, {"kesh", "needs a", "window"}},
    };
    for (const Case& c : cases) {
        // Each screen hides the cursor, resets attributes, clears and homes before the text; lines
        // are separated by CR LF.
        std::string expected = "\x1b[?25l\x1b[0m\x1b[2J\x1b[H";
        for (size_t i = 0; i < c.lines.size(); ++i) expected += (i ? "\r\n" : "") + c.lines[i];
        EXPECT_EQ(SmallWindowScreen(c.columns, c.rows, 25), expected) << c.columns << "x" << c.rows;
    }
}

// ---------------------------------------------------------------------------
// The backend on a pseudo-terminal. The child process makes the pty its
// controlling terminal, runs the backend and reports over a pipe; the parent
// plays the terminal: it answers the probe, types keys and records output.

struct PtyScript {
    // Each string is written once, when its trigger first appears. An empty probeAnswer leaves the
    // probe unanswered.
    std::string probeAnswer;          // sent once the probe query was seen
    std::string keys;                 // typed once the child reported READY
    // The initial window size, set on the master before the child starts.
    int columns = 80;
    int rows = 25;
    int resizeColumns = 0;            // after READY, resize to this (0: no)
    int resizeRows = 0;
    std::string afterFirstKey{};      // typed once the child reported its first key
    std::string leaveAnswer{};        // sent once the child undid the kitty mode and asked
};

struct PtyResult {
    std::string output;   // everything the child wrote to the terminal
    std::string report;   // what the child wrote to the report pipe
    // The raw waitpid status; it stays 0 when the child had to be killed for hanging.
    int status = 0;
    // True when the slave's four mode flag words after the run equal those before it.
    bool slaveRestored = false;
};

using ChildBody = void (*)(int report);

// Writes the text in one write call; the result is not checked.
void Report(int fd, const std::string& text) { (void)!write(fd, text.data(), text.size()); }

// Any kind other than Key and ShiftChange prints as RESIZE, Terminate included. The numbers are
// hex, ch and scan at least two digits and shift four.
std::string ShowEvent(const InputEvent& ev) {
    char buf[80];
    snprintf(buf, sizeof buf, "%s ch=0x%02X scan=0x%02X shift=0x%04X\n",
             ev.kind == InputEvent::Kind::Key ? "KEY" : ev.kind == InputEvent::Kind::ShiftChange ? "SHIFT" : "RESIZE",
             static_cast<unsigned>(ev.ch), ev.scan, ev.shift);
    return buf;
}

// Only the flag words are compared, not the control characters or line speeds.
bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

// Runs body in a forked child whose controlling terminal is a fresh pty. Meanwhile the parent loop
// collects the child's output from the master and its report from a pipe, and writes each scripted
// answer once its trigger appears. It returns once the child has closed the pipe and been reaped,
// or after about 10 s.
PtyResult RunOnPty(ChildBody body, const PtyScript& script) {
    PtyResult result;
    // O_NOCTTY keeps the test process from taking the pty as its own controlling terminal; grantpt
    // and unlockpt must come before the slave can be opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    const std::string slaveName = ptsname(master);
    // The parent keeps this slave descriptor open through the whole run, so the modes can still be
    // read after the child exits.
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(script.columns);
    ws.ws_row = static_cast<unsigned short>(script.rows);
    // Set before fork, so the backend's first size query already sees the script's size.
    ioctl(master, TIOCSWINSZ, &ws);
    termios before{};
    tcgetattr(slave, &before);
    int reportPipe[2];
    EXPECT_EQ(pipe(reportPipe), 0);

    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        close(reportPipe[0]);
        // setsid leaves the child without a controlling terminal, so opening the slave without
        // O_NOCTTY next makes it the controlling terminal that /dev/tty refers to.
        setsid();
        const int tty = open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
        // Exit status 90 marks a failed open; the tests then see a non-zero status and an empty
        // report.
        if (tty < 0) _exit(90);
        body(reportPipe[1]);
        // _exit ends the child without running exit handlers or flushing stdio buffers inherited
        // from the parent.
        _exit(0);
    }
    // The parent must drop its copy of the write end, or the pipe would never reach end of file
    // and the loop would run into its timeout.
    close(reportPipe[1]);

    bool answered = false, typed = false, typedLater = false, leaveAnswered = false;
    bool reportOpen = true;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        // An fd of -1 makes poll skip that entry once the pipe has closed. The 50 ms timeout keeps
        // the timeout check running while both sides are quiet.
        pollfd fds[2] = {{master, POLLIN, 0}, {reportOpen ? reportPipe[0] : -1, POLLIN, 0}};
        poll(fds, 2, 50);
        char buf[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) result.output.append(buf, static_cast<size_t>(n));
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(reportPipe[0], buf, sizeof buf);
            if (n > 0) result.report.append(buf, static_cast<size_t>(n));
            else reportOpen = false;
        }
        // The probe is recognised as the keyboard-protocol query followed by a device-attributes
        // request, and it is answered once.
        if (!answered && result.output.find("\x1b[?u\x1b[c") != std::string::npos) {
            answered = true;
            if (!script.probeAnswer.empty()) (void)!write(master, script.probeAnswer.data(), script.probeAnswer.size());
        }
        // READY means the backend has opened and drawn, so keys and the resize go out only then
        // and cannot mix with the probe reply.
        if (!typed && result.report.find("READY\n") != std::string::npos) {
            typed = true;
            if (!script.keys.empty()) (void)!write(master, script.keys.data(), script.keys.size());
            if (script.resizeColumns > 0) {
                winsize resized{};
                resized.ws_col = static_cast<unsigned short>(script.resizeColumns);
                resized.ws_row = static_cast<unsigned short>(script.resizeRows);
                ioctl(master, TIOCSWINSZ, &resized);
            }
        }
        // The first KEY line in the report triggers afterFirstKey, so that text arrives after the
        // first key while the child is going on to finish.
        if (!typedLater && result.report.find("KEY ") != std::string::npos) {
            typedLater = true;
            (void)!write(master, script.afterFirstKey.data(), script.afterFirstKey.size());
        }
        // Gated on typedLater, so only the pop-and-query sent after the first key is answered with
        // leaveAnswer.
        if (!leaveAnswered && typedLater && result.output.find("\x1b[<u\x1b[c") != std::string::npos) {
            leaveAnswered = true;
            (void)!write(master, script.leaveAnswer.data(), script.leaveAnswer.size());
        }
        int status = 0;
        // The child counts as finished only when its pipe is at end of file and waitpid reaps it.
        // Output still queued on the master is then drained until a 20 ms poll finds none or a
        // read fails.
        if (!reportOpen && waitpid(pid, &status, WNOHANG) == pid) {
            result.status = status;
            while (poll(fds, 1, 20) > 0 && (fds[0].revents & POLLIN)) {
                const ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0) break;
                result.output.append(buf, static_cast<size_t>(n));
            }
            break;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // After more than 10 s the child is killed and reaped, so the test fails instead of
        // hanging.
        if (now.tv_sec - start.tv_sec > 10) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the child hung; report so far:\n" << result.report;
            break;
        }
    }
    termios after{};
    // Read after the child is gone: any mode the backend set and did not undo is still on the pty.
    tcgetattr(slave, &after);
    result.slaveRestored = SameModes(before, after);
    close(reportPipe[0]);
    close(slave);
    close(master);
    return result;
}

// Opens the backend, shows a frame, reports READY and the protocol, then
// reports `count` events.
void OpenShowAndRead(int report, int count) {
    std::string error;
    // A failed open is reported rather than crashing, so the report comparison shows the error
    // text.
    std::unique_ptr<TerminalBackend> backend = TerminalBackend::Open(error);
    if (!backend) {
        Report(report, "OPEN FAILED " + error + "\n");
        return;
    }
    // Blank blue cells with HELLO in row 1; the output tests search for "HELLO" to find when the
    // frame was actually drawn.
    std::vector<Cell> cells(25 * kScreenColumns, Cell{U' ', 0x1B});
    PutText(cells, 1, 0, "HELLO", 0x1E);
    backend->Present(MakeFrame(cells, 25));
    // Protocol is printed as its integer. The tests expect 1 after a device-attributes-only answer
    // and "2 LONE" when the protocol flags were answered.
    Report(report, std::string("PROTOCOL ") + std::to_string(static_cast<int>(backend->Protocol())) +
                       (backend->ReportsLoneModifiers() ? " LONE" : "") + "\nREADY\n");
    for (int i = 0; i < count; ++i) {
        InputEvent ev;
        // Each read waits up to 3000 ms; a timeout ends the loop and shows as TIMEOUT.
        if (!backend->ReadEvent(ev, 3000)) {
            Report(report, "TIMEOUT\n");
            break;
        }
        Report(report, ShowEvent(ev));
        // A resize makes the backend draw again, which is how the small-window test sees HELLO
        // after its notice.
        if (ev.kind == InputEvent::Kind::Resize) backend->Present(MakeFrame(cells, 25));
    }
}

TEST(TerminalBackendPty, LegacyTerminalGetsModifyOtherKeysAndAllIsUndone) {
    // The probe answer is a device-attributes reply alone. The keys are ESC q, a tab, and CSI
    // 27;5;105~.
    const PtyResult r = RunOnPty([](int report) { OpenShowAndRead(report, 3); },
                                 {"\x1b[?62;22c", "\x1bq\t\x1b[27;5;105~"});
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
    // The test expects ESC q to arrive as q's scan with shift 0x0008 and no character. It expects
    // the CSI 27 form, with modifier 5 and code 105, to arrive as ch 0x09 with scan 0x17 and shift
    // 0x0004, unlike the plain tab's scan 0x0F.
    EXPECT_EQ(r.report,
              "PROTOCOL 1\nREADY\n"
              "KEY ch=0x00 scan=0x10 shift=0x0008\n"
              "KEY ch=0x09 scan=0x0F shift=0x0000\n"
              "KEY ch=0x09 scan=0x17 shift=0x0004\n");
    const std::string& out = r.output;
    const size_t altOn = out.find("\x1b[?1049h");
    const size_t probe = out.find("\x1b[?u\x1b[c");
    const size_t mokOn = out.find("\x1b[>4;2m");
    const size_t hello = out.find("HELLO");
    const size_t mokOff = out.find("\x1b[>4m");
    const size_t altOff = out.find("\x1b[?1049l");
    ASSERT_NE(altOn, std::string::npos);
    ASSERT_NE(altOff, std::string::npos);
    // The required order: alternate screen on, then the probe, then CSI > 4;2m before the frame.
    // At the end, CSI > 4m comes before the alternate screen is left.
    EXPECT_LT(altOn, probe);
    EXPECT_LT(probe, mokOn);
    EXPECT_LT(mokOn, hello);
    EXPECT_LT(hello, mokOff);
    EXPECT_LT(mokOff, altOff);
    EXPECT_NE(out.find("\x1b[?2004h"), std::string::npos) << "bracketed paste on";
    EXPECT_NE(out.find("\x1b[?2004l"), std::string::npos) << "bracketed paste off";
    EXPECT_NE(out.find("\x1b[?1036r"), std::string::npos) << "xterm's Alt setting put back";
    // The progressive keyboard push must not appear when the terminal did not answer the protocol
    // query.
    EXPECT_EQ(out.find("\x1b[>31u"), std::string::npos);
    EXPECT_TRUE(r.slaveRestored) << "terminal modes given back";
}

TEST(TerminalBackendPty, KittyTerminalGetsItsProtocolPushedAndPopped) {
    // The answer's CSI ? 0 u is a protocol-flags reply ahead of device attributes; the test
    // expects this to yield protocol 2 with lone-modifier reports.
    const PtyResult r = RunOnPty([](int report) { OpenShowAndRead(report, 3); },
                                 {"\x1b[?0u\x1b[?62c", "\x1b[57443;3u\x1b[57443;1:3u\x1b[27u"});
    // A modifier key press gives SHIFT 0x0008, its release (event type 3 after the colon) gives
    // SHIFT 0, and CSI 27 u gives the Escape key as ch 0x1B, scan 0x01.
    EXPECT_EQ(r.report,
              "PROTOCOL 2 LONE\nREADY\n"
              "SHIFT ch=0x00 scan=0x00 shift=0x0008\n"
              "SHIFT ch=0x00 scan=0x00 shift=0x0000\n"
              "KEY ch=0x1B scan=0x01 shift=0x0000\n");
    const size_t push = r.output.find("\x1b[>31u");
    const size_t pop = r.output.find("\x1b[<u");
    const size_t altOff = r.output.find("\x1b[?1049l");
    ASSERT_NE(push, std::string::npos);
    ASSERT_NE(pop, std::string::npos);
    EXPECT_LT(push, pop);
    // The pop must come before the alternate screen is left, so it removes the entry pushed on
    // that screen.
    EXPECT_LT(pop, altOff) << "popped on the alternate screen's stack";
    // The legacy CSI > 4;2m must not be sent once the keyboard protocol is in use.
    EXPECT_EQ(r.output.find("\x1b[>4;2m"), std::string::npos);
    EXPECT_TRUE(r.slaveRestored);
}

// The release of the last key (and anything else the terminal sent in the
// kitty encoding) must not be left for the shell to read as text.
TEST(TerminalBackendPty, KittyKeyReleasesAreNotLeftForTheShell) {
    PtyScript script;
    script.probeAnswer = "\x1b[?0u\x1b[?62c";
    script.keys = "\x1b[113u";                 // q pressed
    script.afterFirstKey = "\x1b[113;1:3u";    // ... and released while the program ends
    script.leaveAnswer = "\x1b[?62c";
    // OpenShowAndRead returns after one event and destroys the backend. The 150 ms wait lets the
    // release and the reply to the closing query arrive before the tty is examined.
    const PtyResult r = RunOnPty(
        [](int report) {
            OpenShowAndRead(report, 1);
            usleep(150 * 1000);
            // What a shell would read: the bytes waiting, line or not.
            const int tty = open("/dev/tty", O_RDWR | O_NONBLOCK);
            termios modes{};
            tcgetattr(tty, &modes);
            termios raw = modes;
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
            tcsetattr(tty, TCSANOW, &raw);
            char buf[64];
            const ssize_t n = read(tty, buf, sizeof buf);
            // The modes are restored before reporting, so the slave still ends the run as it
            // began.
            tcsetattr(tty, TCSANOW, &modes);
            Report(report, "LEFT " + std::string(buf, n > 0 ? static_cast<size_t>(n) : 0) + "\n");
        },
        script);
    // "LEFT " followed directly by a newline means no bytes were waiting.
    EXPECT_EQ(r.report, "PROTOCOL 2 LONE\nREADY\nKEY ch=0x71 scan=0x10 shift=0x0000\nLEFT \n");
    EXPECT_TRUE(r.slaveRestored);
}

TEST(TerminalBackendPty, SilentTerminalStillStartsAfterTheProbeTimeout) {
    // With an empty answer the probe is never answered, so the backend must stop waiting and fall
    // back to protocol 1; "x" is typed after READY.
    const PtyResult r = RunOnPty([](int report) { OpenShowAndRead(report, 1); }, {"", "x"});
    EXPECT_EQ(r.report, "PROTOCOL 1\nREADY\nKEY ch=0x78 scan=0x2D shift=0x0000\n");
    EXPECT_TRUE(r.slaveRestored);
}

// Signals whose default action ends the process give the terminal back
// first and still end it the way the signal says; hang-up and terminate
// instead reach the reading loop as Terminate, the program goes on to its
// normal shutdown, and only then ends as the signal says.
TEST(TerminalBackendPty, EverySignalThatEndsTheProgramGivesTheTerminalBack) {
    const struct {
        int sig;
        // unwinds marks the signals the test expects to surface as a Terminate event rather than
        // ending the process at once.
        bool unwinds;
    } cases[] = {
        {SIGUSR1, false}, {SIGALRM, false}, {SIGXCPU, false}, {SIGSEGV, false},
        {SIGTERM, true},  {SIGHUP, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        // The lambda must convert to the function pointer ChildBody, so it cannot capture; sig is
        // static instead and set before fork, so the child's copy holds this round's signal.
        static int sig;
        sig = c.sig;
        const PtyResult r = RunOnPty(
            [](int report) {
                std::string error;
                std::unique_ptr<TerminalBackend> backend = TerminalBackend::Open(error);
                std::vector<Cell> cells(25 * kScreenColumns);
                // A block cursor is shown, so giving the terminal back must also reset the cursor
                // style with "0 q".
                backend->Present(MakeFrame(cells, 25, CursorShape::Block, 3, 3));
                Report(report, "READY\n");
                // For the four non-unwinding signals the process ends inside raise, so only READY
                // is reported; the rest runs only for SIGTERM and SIGHUP.
                raise(sig);
                InputEvent ev;
                if (backend->ReadEvent(ev, 3000) && ev.kind == InputEvent::Kind::Terminate) Report(report, "TERMINATE\n");
                // A terminal that is gone keeps answering at once.
                if (backend->ReadEvent(ev, -1) && ev.kind == InputEvent::Kind::Terminate) Report(report, "AGAIN\n");
                backend.reset();
                Report(report, "SHUTDOWN\n");
                // The process is expected to end here with the signal it got; SURVIVED would break
                // the report comparison.
                ReraiseTerminatingSignal();
                Report(report, "SURVIVED\n");
            },
            {"\x1b[?62c", ""});
        EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == c.sig) << "dies of the signal it got";
        EXPECT_EQ(r.report, c.unwinds ? "READY\nTERMINATE\nAGAIN\nSHUTDOWN\n" : "READY\n");
        // rfind finds the last occurrence, the one written while giving the terminal back.
        const size_t cursorReset = r.output.rfind("\x1b[0 q");
        const size_t altOff = r.output.rfind("\x1b[?1049l");
        EXPECT_NE(cursorReset, std::string::npos);
        EXPECT_NE(altOff, std::string::npos);
        // The probe answer is device attributes only, so the legacy key mode was set and its reset
        // must appear.
        EXPECT_NE(r.output.rfind("\x1b[>4m"), std::string::npos);
        EXPECT_TRUE(r.slaveRestored);
    }
}

TEST(TerminalBackendPty, SmallWindowShowsTheMessageAndResizeRepaints) {
    PtyScript script;
    script.probeAnswer = "\x1b[?62c";
    // 70 × 20 is below 80 × 25, so the first Present shows the notice instead of the frame. After
    // READY the parent resizes to 100 × 30.
    script.columns = 70;
    script.rows = 20;
    script.resizeColumns = 100;
    script.resizeRows = 30;
    const PtyResult r = RunOnPty([](int report) { OpenShowAndRead(report, 1); }, script);
    // The resize arrives as a RESIZE event, and OpenShowAndRead's redraw on it draws HELLO.
    EXPECT_EQ(r.report, "PROTOCOL 1\nREADY\nRESIZE ch=0x00 scan=0x00 shift=0x0000\n");
    const size_t message =
        r.output.find("kesh needs a window of at least 80 x 25 characters; this one is 70 x\r\n20. Please enlarge it.");
    const size_t hello = r.output.find("HELLO");
    ASSERT_NE(message, std::string::npos);
    ASSERT_NE(hello, std::string::npos) << "drawn once the window is large enough";
    // The notice must come first and HELLO only after the window grew.
    EXPECT_LT(message, hello);
}

}  // namespace
}  // namespace kesh
