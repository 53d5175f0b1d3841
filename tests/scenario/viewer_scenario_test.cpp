// The internal viewer as a user drives it: v in the file window over files
// of a temporary drive, the keys of the viewer, and what each screen shows,
// cell by cell, on the headless screen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/screen.h"
#include "manager/core/program.h"
#include "manager/core/startup.h"
#include "manager/dialogs/history.h"
#include "manager/files/sorting.h"
#include "manager/viewer/viewer.h"
#include "platform/text.h"
#include "support/scenario.h"

namespace kesh {
namespace {

using test::Cells;
using test::Scenario;

constexpr uint8_t kDown = 0x50, kUp = 0x48, kEnd = 0x4F, kHome = 0x47, kLeft = 0x4B, kRight = 0x4D;
constexpr uint8_t kPgDn = 0x51, kPgUp = 0x49, kF9 = 0x43;
constexpr uint8_t kHilite = 0x1E, kLolite = 0x1B, kBar = 0x70, kDisabled = 0x18;

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

class ViewerTest : public Scenario {
protected:
    // Keys from here on; gives the index of the screen shown after them.
    size_t Press(std::initializer_list<uint8_t> scans) {
        for (uint8_t s : scans) Key(s);
        pushed_ += scans.size();
        return pushed_;
    }
    size_t Type(const std::string& text) {
        Keys(text);
        pushed_ += text.size();
        return pushed_;
    }
    size_t Esc() {
        Char(0x1B);
        return ++pushed_;
    }
    size_t Enter() {
        Char('\r');
        return ++pushed_;
    }
    // Opens the file window and views the file `downs` entries from the top
    // (files sort by name); gives the index of the viewer's first screen.
    size_t View(int downs = 0) {
        if (!inFileWindow_) Enter();
        inFileWindow_ = true;
        for (int i = 0; i < downs; ++i) Press({kDown});
        return Type("v");
    }
    // Back from the viewer to the top of the file window.
    void Leave() {
        Esc();
        Press({kHome});
    }
    void RunKesh() {
        Type("\x1bq");
        ::setenv("KESH_DRIVES", ("C=" + c.path()).c_str(), 1);
        ASSERT_LT(PrepareStart({}, messages), 0);
        Program().settings.sortMethod = 0;
        InstallSorting(0, Program().settings.sortOrder);
        RunWithDisplay(backend);
    }
    std::string Row(size_t screen, int row) { return Trimmed(RowAt(screen, row)); }
    std::string Text(size_t screen, int row, int column, int count) {
        return Cells(RowAt(screen, row), column, count);
    }

private:
    size_t pushed_ = 0;
    bool inFileWindow_ = false;
};

TEST_F(ViewerTest, OpensBinariesAsMaskedDumpsAndTextAsPlainText) {
    c.Write("A.TXT", "plain text\n");
    c.Write("B.EXE", "MZ that is an executable\n");
    c.Write("C.COM", "text in a program file\n");
    c.Write("D.BIN", std::string("0123456789\x01z", 12));
    const size_t a = View(0);
    Leave();
    const size_t b = View(1);
    Leave();
    const size_t com = View(2);
    Leave();
    const size_t d = View(3);
    RunKesh();
    EXPECT_EQ(Text(a, 0, 0, 80), "FILE: C:\\A.TXT" + std::string(49, ' ') + "ASCII (no mask)  ");
    EXPECT_EQ(Row(a, 2), "plain text");
    for (size_t screen : {b, com, d}) {
        SCOPED_TRACE(screen);
        EXPECT_EQ(Text(screen, 0, 63, 15), "DUMP  (masked )");
    }
    EXPECT_EQ(Text(d, 2, 0, 23), " 000000   0123456789" + Glyph(0xFA) + "z ");
    EXPECT_EQ(Text(b, 0, 0, 11), "FILE: C:\\B.");
}

TEST_F(ViewerTest, FrameMenuAndRowsOfATwentyFiveLineScreen) {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
    c.Write("T.TXT", text);
    const size_t s = View();
    RunKesh();
    // 19 text rows, 2 to 20, between the frame lines 1 and 21.
    EXPECT_EQ(Row(s, 2), "line 1");
    EXPECT_EQ(Row(s, 20), "line 19");
    std::string line;
    for (int i = 0; i < 80; ++i) line += Glyph(0xC4);
    EXPECT_EQ(RowAt(s, 1), line);
    EXPECT_EQ(Text(s, 21, 0, 2), Glyph(0xCD) + Glyph(0xC4));  // the marker at the top
    EXPECT_EQ(Row(s, 22), "VIEW      ASCII  Dump  Edit  Gather  Hex  Mask  Tabs  Wordwrap");
    EXPECT_EQ(Row(s, 23), "COMMANDS                                F9 Search  SPACE search again");
    EXPECT_EQ(Row(s, 24), Glyphs("\x18\x19") + " scroll" + std::string(60, ' ') + "ESC cancel");
    for (int column : {10, 17, 37, 42, 48, 54}) EXPECT_EQ(AttrAt(s, 22, column), kHilite) << column;
    for (int column : {23, 29}) EXPECT_EQ(AttrAt(s, 22, column), kDisabled) << column;
    EXPECT_EQ(AttrAt(s, 22, 11), kLolite);
    EXPECT_EQ(AttrAt(s, 23, 40), kHilite);
    EXPECT_EQ(AttrAt(s, 23, 55), kHilite);
    EXPECT_EQ(AttrAt(s, 24, 69), kHilite);
    EXPECT_EQ(AttrAt(s, 2, 0), kHilite);
    EXPECT_EQ(AttrAt(s, 0, 0), kLolite);
}

TEST_F(ViewerTest, TabsMaskAndTheTabWidthKey) {
    c.Write("T.TXT", "abc\tdef\n\xC1\x80x\r\n");
    const size_t plain = View();
    const size_t eight = Type("T");
    const size_t masked = Type("M");
    RunKesh();
    EXPECT_EQ(Row(plain, 2), "abc    def");  // a tab at column 3 puts d at 7
    EXPECT_EQ(Row(eight, 2), "abc        def");
    EXPECT_EQ(Row(masked, 3), "A" + Glyph(0x80) + "x");  // 0xC1 less 0x80; 0x80 as it is
    EXPECT_EQ(Text(masked, 0, 69, 9), "(masked )");
}

TEST_F(ViewerTest, AOneByteFileInDumpAndHex) {
    c.Write("ONE.BIN", std::string(1, '\x01'));
    const size_t first = View();
    const size_t end = Press({kEnd});
    const size_t pgdn = Press({kPgDn});
    const size_t hex = Type("H");
    RunKesh();
    for (size_t s : {first, end, pgdn}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Row(s, 2), " 000000   " + Glyph(0xFA));
        EXPECT_EQ(Row(s, 3), "");
    }
    EXPECT_EQ(Row(hex, 2), " 000000   01" + std::string(51, ' ') + Glyph(0xFA));
    EXPECT_EQ(Text(hex, 0, 63, 5), "HEX  ");
}

TEST_F(ViewerTest, HexRowsGroupFourBytesAndTheMaskShowsControlsAsDots) {
    c.Write("H.TXT", "0123456789abcdef\x1b[2J\x7f\xff");
    View();
    const size_t hex = Type("H");
    const size_t masked = Type("M");
    RunKesh();
    EXPECT_EQ(Row(hex, 2),
              " 000000   30 31 32 33  34 35 36 37  38 39 61 62  63 64 65 66   0123456789abcdef");
    EXPECT_EQ(Row(hex, 3), " 000010   1B 5B 32 4A  7F FF" + std::string(35, ' ') + Glyph(0x1B) + "[2J" +
                               Glyph(0x7F) + Glyph(0xFF));
    EXPECT_EQ(Text(masked, 3, 63, 6), Glyph(0xFA) + "[2J" + Glyph(0x7F) + Glyph(0xFA));
}

// A in text goes back to the mode it came from; D in DUMP and H in HEX go
// back to text.
TEST_F(ViewerTest, ModeKeysToggleBetweenTextAndTheLastDump) {
    c.Write("T.TXT", "text\n");
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"A", "ASCII"},  // nothing to go back to
        {"D", "DUMP "}, {"A", "ASCII"}, {"A", "DUMP "}, {"D", "ASCII"},
        {"H", "HEX  "}, {"H", "ASCII"}, {"A", "HEX  "}, {"W", "WRAP "}, {"W", "ASCII"},
    };
    View();
    std::vector<size_t> screens;
    for (const auto& step : steps) screens.push_back(Type(step.first));
    RunKesh();
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(screens[i], 0, 63, 5), steps[i].second);
    }
}

// DUMP rows of 64 bytes over 4,000 bytes: 19 rows, a page of 18.
TEST_F(ViewerTest, MovingThroughADump) {
    c.Write("D.BIN", std::string(4000, '\x01'));
    View();
    struct Step {
        uint8_t scan;
        const char* top;
    };
    const std::vector<Step> steps = {
        {kDown, "000040"}, {kPgDn, "0004C0"}, {kPgDn, "000940"}, {kDown, "000980"},
        {kPgDn, "000B00"},  // top + 2P past the size: the last page, on a row boundary
        {kDown, "000B00"},  // the last byte is on the screen
        {kUp, "000AC0"},   {kEnd, "000AE0"},  // the last 19 rows' bytes, not on a row boundary
        {kPgUp, "000660"}, {kHome, "000000"}, {kUp, "000000"},
    };
    std::vector<size_t> screens;
    for (const Step& step : steps) screens.push_back(Press({step.scan}));
    RunKesh();
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(screens[i], 2, 1, 6), steps[i].top);
    }
}

TEST_F(ViewerTest, MovingThroughALongText) {
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
    c.Write("T.TXT", text);
    View();
    struct Step {
        uint8_t scan;
        const char* top;
    };
    const std::vector<Step> steps = {
        {kDown, "line 2"}, {kPgDn, "line 20"}, {kUp, "line 19"},  {kPgUp, "line 1"},
        {kEnd, "line 82"}, {kDown, "line 82"}, {kPgDn, "line 82"}, {kHome, "line 1"},
    };
    std::vector<size_t> screens;
    for (const Step& step : steps) screens.push_back(Press({step.scan}));
    RunKesh();
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Row(screens[i], 2), steps[i].top);
    }
    EXPECT_EQ(Row(screens[4], 20), "line 100");
    EXPECT_EQ(Text(screens[4], 21, 79, 1), Glyph(0xCD));  // the marker at the end
}

TEST_F(ViewerTest, HorizontalOffsetAndWrap) {
    const std::string longLine = std::string(79, 'a') + "BCD";
    c.Write("T.TXT", longLine + "\nnext\n");
    View();
    const size_t right = Press({kRight});
    const size_t wrapped = Type("W");
    const size_t wrappedRight = Press({kRight});
    const size_t unwrapped = Type("W");
    const size_t rightAgain = Press({kRight});
    const size_t left = Press({kLeft});
    RunKesh();
    EXPECT_EQ(Row(right, 2), std::string(77, 'a') + "BCD");
    EXPECT_EQ(Row(wrapped, 2), std::string(79, 'a') + "B");
    EXPECT_EQ(Row(wrapped, 3), "CD");
    EXPECT_EQ(Row(wrapped, 4), "next");
    EXPECT_EQ(Row(wrappedRight, 3), "CD");  // no horizontal offset while wrapping
    EXPECT_EQ(Row(unwrapped, 2), std::string(79, 'a') + "B");  // wrapping put the offset back to 0
    EXPECT_EQ(Row(rightAgain, 2), std::string(77, 'a') + "BCD");
    EXPECT_EQ(Row(left, 2), std::string(79, 'a') + "B");
}

// Search: a text on the page is painted where it shows; one further on
// brings its block of lines; one that does not occur ends on the last page
// with "End of Search", whose key does not leave.
TEST_F(ViewerTest, SearchPaintsMovesAndEndsWithEndOfSearch) {
    std::string text;
    for (int i = 1; i <= 100; ++i) text += (i == 5 ? "xx ABC yy abc" : i == 60 ? "the needle" : "line " + std::to_string(i)) + "\n";
    c.Write("T.TXT", text);
    View();
    Type("S");
    const size_t onPage = Type("abc\r");
    Type("S");
    const size_t further = Type("NEEDLE\r");
    Type("S");
    const size_t missing = Type("nowhere\r");
    const size_t afterMessage = Esc();  // only takes the message away
    const size_t left = Type("q");      // and q leaves now
    RunKesh();
    EXPECT_EQ(Row(onPage, 2), "line 1");
    for (int column : {3, 4, 5, 10, 11, 12}) EXPECT_EQ(AttrAt(onPage, 6, column), kBar) << column;
    for (int column : {2, 6, 9, 13}) EXPECT_EQ(AttrAt(onPage, 6, column), kHilite) << column;
    // From the last shown line (line 19) in blocks of 19 lines: the needle
    // on line 60 is in the block that starts at line 57.
    EXPECT_EQ(Row(further, 2), "line 57");
    EXPECT_EQ(Row(further, 5), "the needle");
    EXPECT_EQ(AttrAt(further, 5, 4), kBar);
    EXPECT_EQ(Row(further, 22).substr(0, 4), "VIEW");
    EXPECT_EQ(Row(missing, 2), "line 82");
    EXPECT_EQ(Row(missing, 22), "End of Search");
    EXPECT_EQ(Text(missing, 24, 73, 6), Glyphs("\x11\xC4\xD9") + " ok");
    EXPECT_EQ(Row(afterMessage, 22).substr(0, 4), "VIEW");
    EXPECT_EQ(Text(afterMessage, 0, 0, 5), "FILE:");
    EXPECT_NE(Text(left, 0, 0, 5), "FILE:");
}

// Escape during a long search stops it; the page stays where it was.
TEST_F(ViewerTest, EscapeStopsALongSearch) {
    std::string text;
    while (text.size() < (40u << 20)) text += "line of a long file\n";
    c.Write("T.TXT", text + "the needle\n");
    View();
    Type("S");
    Type("needle");
    const size_t stopped = Enter();
    // Typed while the search runs: the search sees it, not the viewer.
    backend.beforeKey[stopped - 1] = [this] { backend.PushTypedAhead(0x1B); };
    Type("q");
    RunKesh();
    EXPECT_EQ(Row(stopped, 2), "line of a long file");
    EXPECT_EQ(Text(stopped, 21, 0, 1), Glyph(0xCD));  // still at the top
    EXPECT_EQ(Row(stopped, 22).substr(0, 4), "VIEW");
}

TEST_F(ViewerTest, EnterLeavesUnlessTheLastSearchFailed) {
    c.Write("T.TXT", "one\ntwo\n");
    View();
    Type("S");
    Type("zzz\r");                   // not found: End of Search
    const size_t removed = Enter();  // the message goes, the viewer stays
    const size_t left = Enter();     // now Enter leaves
    RunKesh();
    EXPECT_EQ(Text(removed, 0, 0, 5), "FILE:");
    EXPECT_EQ(Row(removed, 22).substr(0, 4), "VIEW");
    EXPECT_NE(Text(left, 0, 0, 5), "FILE:");
}

// The search text lives on: the next viewing paints it at once, and Space
// searches again from the last shown line.
TEST_F(ViewerTest, SearchTextIsKeptBetweenViewings) {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += (i == 3 || i == 40 ? "mark" : "line") + std::string("\n");
    c.Write("A.TXT", text);
    c.Write("B.TXT", "a Mark here\n");
    View(0);
    Type("S");
    Type("mark\r");
    Leave();
    const size_t second = View(1);
    Leave();
    View(0);
    const size_t again = Type(" ");
    RunKesh();
    EXPECT_EQ(AttrAt(second, 2, 2), kBar);
    EXPECT_EQ(AttrAt(second, 2, 5), kBar);
    // Blocks of 19 lines from the last shown line (19): 19 to 37, 38 to 56.
    EXPECT_EQ(Row(again, 4), "mark");
    EXPECT_EQ(AttrAt(again, 4, 0), kBar);
    EXPECT_EQ(AttrAt(again, 2, 0), kHilite);
}

TEST_F(ViewerTest, TheSearchInFilesHandsItsTextOver) {
    c.Write("A.TXT", "find the Clue here\n");
    const size_t s = View();
    backend.beforeKey[s - 1] = [] {  // as Ctrl-S leaves it
        AddToHistory(HistoryKind::SearchText, "clue");
        NoteSearchInFiles();
    };
    RunKesh();
    EXPECT_EQ(AttrAt(s, 2, 9), kBar);
    EXPECT_EQ(AttrAt(s, 2, 12), kBar);
    EXPECT_EQ(AttrAt(s, 2, 8), kHilite);
}

// Whatever the file holds reaches the screen as visible cells: escape
// sequences, NUL bytes, invalid UTF-8; UTF-8 text shows its characters.
TEST_F(ViewerTest, ControlBytesAndInvalidTextShowAsCells) {
    // Past the first 20 bytes, which decide for text.
    const std::string start = "Twenty bytes of text";
    c.Write("T\x1b[1m.TXT", start + "caf\xC3\xA9 \x1b[2J\x07 a" + std::string(1, '\0') + "b \xFF\xFE end\n");
    const size_t s = View();
    const size_t masked = Type("M");
    RunKesh();
    EXPECT_EQ(Row(s, 0).substr(0, 18), "FILE: C:\\T?[1m.TXT");  // the name as its cells show it
    const std::string expected = start + "caf\xC3\xA9 " + Glyph(0x1B) + "[2J" + Glyph(0x07) + " a" + Glyph(0xFA) +
                                 "b " + Glyph(0xFF) + Glyph(0xFE) + " end";
    EXPECT_EQ(Row(s, 2), expected);
    // Masked: one cell per byte, 0xC3 0xA9 less 0x80 as 'C' and ')'.
    EXPECT_EQ(Text(masked, 2, 20, 6), "cafC) ");
}

// A file of one line longer than any line the viewer lays out at once, with
// no line feed at all: it opens, moves and wraps.
TEST_F(ViewerTest, ALineOfAnyLength) {
    std::string text(300 * 1024, 'x');
    for (size_t i = 0; i < text.size(); i += 1000) text[i] = '|';
    c.Write("L.TXT", text);
    const size_t first = View();
    const size_t end = Press({kEnd});
    const size_t wrapped = Type("W");
    RunKesh();
    EXPECT_EQ(Row(first, 2), "|" + std::string(79, 'x'));
    EXPECT_EQ(Row(first, 3).substr(0, 1), "x");  // the line goes on past 64 KiB
    EXPECT_EQ(Row(end, 2).size(), 80u);
    EXPECT_EQ(Row(wrapped, 3), std::string(80, 'x'));
}

// The file changes while it is viewed: shrunk under the page, then grown.
TEST_F(ViewerTest, AFileThatChangesSizeWhileViewed) {
    std::string text;
    for (int i = 1; i <= 5000; ++i) text += "line " + std::to_string(i) + "\n";
    c.Write("T.TXT", text);
    const std::string host = c.Host("T.TXT");
    View();
    const size_t end = Press({kEnd});
    // Up reads the bytes before the page, which the file no longer has.
    backend.beforeKey[end] = [host] { ASSERT_EQ(::truncate(host.c_str(), 10), 0); };
    const size_t shrunk = Press({kUp});
    backend.beforeKey[shrunk] = [host] {
        FILE* f = std::fopen(host.c_str(), "a");
        std::fputs("\ngrown\n", f);
        std::fclose(f);
    };
    const size_t grown = Press({kEnd});
    RunKesh();
    EXPECT_EQ(Row(end, 20), "line 5000");
    // The line before the page, found in what is left: "lin".
    EXPECT_EQ(Row(shrunk, 2), "lin");
    EXPECT_EQ(Row(shrunk, 3), "");
    EXPECT_EQ(Row(grown, 3), "lin");
    EXPECT_EQ(Row(grown, 4), "grown");
}

// A fifo and a link to a directory are refused with a report and never
// read; an empty file only beeps.
TEST_F(ViewerTest, SpecialFilesAreRefusedWithAReport) {
    ASSERT_EQ(::mkfifo(c.Host("A.FIFO").c_str(), 0644), 0);
    c.Dir("SUB");
    ASSERT_EQ(::symlink("SUB", c.Host("B.LNK").c_str()), 0);
    c.Write("C.TXT", "");
    const size_t fifo = View(0);
    Press({kHome});
    const size_t link = View(1);
    Press({kHome});
    const size_t empty = View(2);
    RunKesh();
    for (size_t s : {fifo, link}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Row(s, 24).substr(0, 24), "Error [05] Access Denied");
    }
    EXPECT_NE(Text(empty, 0, 0, 5), "FILE:");
    EXPECT_NE(Row(empty, 22).substr(0, 4), "VIEW");
}

}  // namespace
}  // namespace kesh
