/*
 * Exercises the screen layer through a headless backend: text writes with wrapping and clipping at
 * the 60-row buffer, row save and restore, video line counts and the layout they set, cursor
 * shapes, scroll bar markers and key reading. Command-mode reads fold case and Ctrl into key codes
 * and report lone shift changes through Screen().showMenuVariant. Line-mode reads return
 * characters as typed or in upper case. Where the terminal cannot report lone modifiers, the F9
 * and F10 scan codes latch Ctrl or Alt for the next key. Each fixture binds Screen() to its
 * backend in SetUp and detaches it in TearDown.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/keys.h"
#include "common/screen.h"
#include "platform/text.h"
#include "support/headless_screen.h"

namespace kesh {
namespace {

using test::HeadlessScreenTest;
using ScreenLayer = HeadlessScreenTest;

TEST_F(ScreenLayer, PutTextPastColumn79GoesOnAtTheNextRow) {
    PutText(3, 75, "0123456789", 0x1E);
    // Ten characters from column 75: five fill columns 75..79, and the other five continue on row
    // 4 at columns 0..4 with the same attribute.
    EXPECT_EQ(Row(3).substr(75), "01234");
    EXPECT_EQ(Row(4).substr(0, 6), "56789 ");
    EXPECT_EQ(backend.CellAt(4, 4).attr, 0x1E);
}

TEST_F(ScreenLayer, NothingIsWrittenPastTheLastRowOfTheBuffer) {
    // Row 59 is the last row of the buffer; of the 300 characters only the two that fit in columns
    // 78 and 79 are written.
    PutText(59, 78, std::string(300, 'x'), 0x07);
    EXPECT_EQ(CellAt(59, 79).ch, U'x');
    FillBox(55, 70, 200, 200, 0x70);  // clipped, not out of bounds
    EXPECT_EQ(CellAt(59, 79).attr, 0x70);
    // A count of 1000 is clipped at the end of the buffer in the same way.
    PaintCells(59, 79, 0x1B, 1000);
    EXPECT_EQ(CellAt(59, 79).attr, 0x1B);
}

TEST_F(ScreenLayer, UnshowableCharactersBecomeOneVisibleCellEach) {
    // An escape sequence, a wide character, invalid UTF-8 and a combining
    // mark: each takes exactly one cell and none reaches the display raw.
    PutText(0, 0, "a\x1b[2Jb\xe6\x97\xa5" "c\xff" "d\xcc\x81" "e\xc3\xa9", 0x07);
    // "a?[2Jb?c?d?e" is 12 bytes, and the precomposed é adds 2 more, followed by a blank cell: 15
    // bytes in all. Only the escape byte becomes '?', and "[2J" stays as plain text.
    EXPECT_EQ(Row(0).substr(0, 15), "a?[2Jb?c?d?e\xc3\xa9 ");
}

TEST_F(ScreenLayer, ReadTextAndSaveRestoreRows) {
    PutText(5, 10, "hello", 0x1B);
    EXPECT_EQ(ReadText(5, 10, 5), "hello");
    std::vector<Cell> saved = SaveRows(5, 2);
    // Two rows of 80 cells each give 160 cells.
    ASSERT_EQ(saved.size(), 160u);
    PutText(5, 10, "HELLO", 0x70);
    RestoreRows(std::move(saved), 5, 2);
    EXPECT_EQ(ReadText(5, 10, 5), "hello");
    EXPECT_EQ(CellAt(5, 10).attr, 0x1B);
}

TEST_F(ScreenLayer, PutCharAtCursorAdvancesAndWraps) {
    SetCursor(2, 79);
    PutCharAtCursor(U'x', 0x07);
    // After the last column the cursor moves to column 0 of the next row.
    PutCharAtCursor(U'y', 0x07);
    EXPECT_EQ(CellAt(2, 79).ch, U'x');
    EXPECT_EQ(CellAt(3, 0).ch, U'y');
    SetCursor(59, 79);
    PutCharAtCursor(U'z', 0x07);
    PutCharAtCursor(U'w', 0x07);
    // From the last cell of row 59 the cursor wraps to the top-left cell instead of scrolling.
    EXPECT_EQ(CellAt(0, 0).ch, U'w');
}

TEST_F(ScreenLayer, SetVideoLinesAsksOnlyForAChange) {
    // The return value is the previous count; asking for the current count sends no request to the
    // backend.
    EXPECT_EQ(SetVideoLines(25), 25);
    EXPECT_TRUE(backend.LineRequests().empty());
    EXPECT_EQ(SetVideoLines(43), 25);
    EXPECT_EQ(backend.LineRequests(), std::vector<int>{43});
    // With 43 lines the key help moves to row 42, the last row, and the tree area ends at row 31.
    EXPECT_EQ(KeyHelpRow(), 42);
    EXPECT_EQ(Screen().layout.treeBottom, 31);
    // Going from 43 to 60 returns 43 and resizes the small window and the lower area.
    EXPECT_EQ(SetVideoLines(60), 43);
    EXPECT_EQ(Screen().layout.smallWindowRows, 16);
    EXPECT_EQ(Screen().layout.lowerBottom, 55);
}

TEST_F(ScreenLayer, RestoreVideoGoesBackToTheStartingCountAndClears) {
    InitVideo(50);
    PutText(0, 0, "x", 0x1E);
    // Returns to 25 lines, the count in use before InitVideo(50), clears every cell to a blank
    // with attribute 0x07 and gives back the underline cursor.
    RestoreVideo();
    EXPECT_EQ(LineCount(), 25);
    EXPECT_EQ(backend.Lines(), 25);
    EXPECT_EQ(backend.CellAt(0, 0), (Cell{U' ', 0x07}));
    EXPECT_EQ(backend.Cursor(), CursorShape::Underline);
}

TEST_F(ScreenLayer, CursorShapes) {
    // 1 selects underline, 2 block and 0 hidden; the backend sees each change only after
    // FlushScreen.
    SetCursorShape(1);
    FlushScreen();
    EXPECT_EQ(backend.Cursor(), CursorShape::Underline);
    SetCursorShape(2);
    FlushScreen();
    EXPECT_EQ(backend.Cursor(), CursorShape::Block);
    SetCursorShape(0);
    FlushScreen();
    EXPECT_EQ(backend.Cursor(), CursorShape::Hidden);
}

TEST(ScreenHelpers, BlankStringAndTrimRight) {
    // BlankString(n) gives n - 1 spaces, so 51 gives 50 and 0 gives an empty string.
    EXPECT_EQ(BlankString(51), std::string(50, ' '));
    EXPECT_EQ(BlankString(0), "");
    std::string s = "abc   ";
    TrimRight(s);
    EXPECT_EQ(s, "abc");
    s = "   ";
    TrimRight(s);
    EXPECT_EQ(s, "");
}

// Scroll bars: the marker row for a position, from the documented formulas.
TEST_F(ScreenLayer, ScrollBarMarkerRows) {
    const std::string marker = Glyph(0xB2);
    DrawScrollBar(10, 10, 18, 0, 2);
    // The last of 10 entries on an 18-row bar starting at row 2 puts the marker on its last row, 2
    // + 17 = 19.
    EXPECT_EQ(ReadText(2 + 17, 0, 1), marker);
    DrawScrollBar(1, 10, 14, 0, 2);
    EXPECT_EQ(ReadText(4, 0, 1), marker);
    EXPECT_EQ(ReadText(19, 0, 1), Glyph(0xB0));  // the old marker became track
    DrawScrollBar(0, 10, 14, 0, 2);
    // Position 0 puts the marker on the bar's top row.
    EXPECT_EQ(Screen().windowMarkerRow, 2);
    // Millions of entries do not overflow the arithmetic.
    DrawScrollBar(3'000'000'000ULL, 6'000'000'000ULL, 14, 0, 2);
    EXPECT_EQ(Screen().windowMarkerRow, 2 + 7);

    // The picker bar takes a column instead of a top row; here position 5 of 100 lands on row 3
    // and 99 of 100 on row 14.
    DrawPickerScrollBar(5, 100, 15, 2);
    EXPECT_EQ(Screen().pickerMarkerRow, 3);
    DrawPickerScrollBar(99, 100, 15, 2);
    EXPECT_EQ(Screen().pickerMarkerRow, 14);
    EXPECT_EQ(ReadText(14, 2, 1), marker);
}

TEST_F(ScreenLayer, ScrollBarsGoWhereTheirWindowSays) {
    // The last two arguments are the column (40) and the top row (17), so position 0 marks row 17
    // in column 40.
    DrawScrollBar(0, 10, 14, 40, 17);
    EXPECT_EQ(ReadText(17, 40, 1), Glyph(0xB2));
    DrawPickerScrollBar(0, 10, 15, 42);
    EXPECT_EQ(ReadText(3, 42, 1), Glyph(0xB2));
}

// Command-mode keys: Shift, Caps Lock and Ctrl rules.
TEST_F(ScreenLayer, ReadCommandKeyLetterCaseAndCtrl) {
    struct Case {
        char32_t ch;
        uint16_t shift;
        KeyCode expected;
    } cases[] = {
        {U'a', kShiftLeft | kShiftCapsLock, 'A'},
        {U'A', kShiftCapsLock, 'a'},
        {U'a', 0, 'a'},
        {0x01, kShiftCtrl, 0x201},
        {0x1A, kShiftCtrl, 0x21A},
        {U'\r', 0, kKeyEnter},
        {0x09, kShiftCtrl, 0x209},
        {U'\xe9', 0, KeyForChar(U'\xe9')},
        {U'\u0436', kShiftCtrl, KeyForChar(U'\u0436')},
    };
    for (const Case& c : cases) {
        backend.PushChar(c.ch, c.shift);
        EXPECT_EQ(ReadCommandKey(), c.expected) << std::hex << static_cast<uint32_t>(c.ch) << " shift " << c.shift;
    }
    backend.PushScan(0x62, kShiftCtrl);  // Ctrl-F5 (the keyboard's own scan code)
    EXPECT_EQ(ReadCommandKey(), kKeyCtrlF5);
    backend.PushScan(0x48, kShiftCtrl);  // Ctrl-Up: grey keys all give 0x2E0
    EXPECT_EQ(ReadCommandKey(), kKeyCtrlGrey);
    backend.PushScan(0x48);
    EXPECT_EQ(ReadCommandKey(), kKeyUp);
    backend.PushAlt('q');
    EXPECT_EQ(ReadCommandKey(), kKeyAltQ);
}

TEST_F(ScreenLayer, AltPressedAndReleasedAloneShowsTheAltMenuBetween) {
    std::vector<MenuVariant> shown;
    Screen().showMenuVariant = [&](MenuVariant v) { shown.push_back(v); };
    // A shift report produces no key (0), but it calls showMenuVariant: Alt when Alt goes down and
    // Plain when it is released.
    backend.PushShift(kShiftAlt);
    backend.PushShift(0);
    EXPECT_EQ(ReadCommandKey(), 0);
    EXPECT_EQ(ReadCommandKey(), 0);
    EXPECT_EQ(shown, (std::vector<MenuVariant>{MenuVariant::Alt, MenuVariant::Plain}));
    // Ctrl wins over Alt when both are held.
    backend.PushShift(kShiftAlt | kShiftCtrl);
    EXPECT_EQ(ReadCommandKey(), 0);
    EXPECT_EQ(shown.back(), MenuVariant::Ctrl);
}

TEST_F(ScreenLayer, PastedTextIsNotTakenAsCommands) {
    backend.PushEvent(InputEvent{InputEvent::Kind::Key, U'd', 0, 0, true});
    backend.PushChar(U'x');
    // An event with its last field set is dropped by command-mode reads; each read takes one
    // event, so the pasted 'd' gives 0 and the next read gives 'x'.
    EXPECT_EQ(ReadCommandKey(), 0);
    EXPECT_EQ(ReadCommandKey(), 'x');
}

TEST_F(ScreenLayer, ReadKeyLineModeAndFolding) {
    backend.PushChar(0x01, kShiftCtrl);
    // Line mode returns Ctrl-A as the raw 0x01, not as the 0x201 that command mode gives.
    EXPECT_EQ(ReadKey(KeyCursor::Hidden, KeyCase::AsTyped), 0x01);
    backend.PushShift(kShiftAlt);  // shift reports do not exist in line mode
    backend.PushChar(U'y');
    EXPECT_EQ(ReadKey(KeyCursor::Hidden, KeyCase::Upper), 'Y');
    backend.PushScan(0x3B);
    EXPECT_EQ(ReadKey(KeyCursor::Hidden, KeyCase::Upper), kKeyF1);
    backend.PushChar(U'\xe0');  // the letter a-grave, not a grey key
    // Upper-case folding also applies outside ASCII: à is returned as the key for À.
    EXPECT_EQ(ReadKey(KeyCursor::Hidden, KeyCase::Upper), KeyForChar(U'\xc0'));
    backend.PushEvent(InputEvent{InputEvent::Kind::Key, U'z', 0, 0, true});
    // Line mode accepts pasted text, and the cursor shown for the read is hidden again once the
    // screen is flushed.
    EXPECT_EQ(ReadKey(KeyCursor::Shown, KeyCase::AsTyped), 'z');
    FlushScreen();
    EXPECT_EQ(backend.Cursor(), CursorShape::Hidden);
}

TEST_F(ScreenLayer, PollKeyNeverWaits) {
    // Returns 0 at once when nothing is queued.
    EXPECT_EQ(PollKey(), 0);
    backend.PushTypedAhead(0x1B);
    EXPECT_EQ(PollKey(), kKeyEscape);
    backend.PushScan(0x3B);
    // A key queued with PushScan, not typed ahead, is not returned by PollKey, which gives 0.
    EXPECT_EQ(PollKey(), 0);
}

TEST_F(ScreenLayer, ResizeRepaintsAndIsNoKey) {
    PutText(0, 0, "abc", 0x07);
    backend.PushResize();
    backend.PushChar(U'k');
    const int before = backend.Presents();
    // The resize event is consumed without becoming a key: the display is presented again, the
    // text survives, and the read goes on to return 'k'.
    EXPECT_EQ(ReadKey(KeyCursor::Hidden, KeyCase::AsTyped), 'k');
    EXPECT_GE(backend.Presents(), before + 2);
    EXPECT_EQ(backend.RowText(0).substr(0, 3), "abc");
}

// Terminals that cannot report Ctrl or Alt held alone: F9 and F10 latch them.
class ModifierLatch : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScreen(&backend);
        Screen().showMenuVariant = [this](MenuVariant v) { shown.push_back(v); };
    }
    void TearDown() override { ResetScreen(nullptr); }
    // Reads command keys until a nonzero one or the script ends.
    KeyCode NextKey() {
        // Latch keys and shift reports make ReadCommandKey return 0, so reading goes on until a
        // real key arrives or the queue runs out.
        while (backend.PendingEvents() > 0) {
            const KeyCode k = ReadCommandKey();
            if (k != 0) return k;
        }
        return 0;
    }
    // NotReported makes ModifierLatchInUse true, so the latch scan codes act as modifiers instead
    // of as F9 and F10.
    HeadlessBackend backend{LoneModifiers::NotReported};
    std::vector<MenuVariant> shown;
};

TEST_F(ModifierLatch, LatchedKeysArriveWithTheModifier) {
    EXPECT_TRUE(ModifierLatchInUse());
    struct Case {
        const char* what;
        uint8_t latchScan;
        InputEvent key;
        KeyCode expected;
    } cases[] = {
        {"Ctrl-A", 0x43, {InputEvent::Kind::Key, U'a', 0x1E, 0, false}, 0x201},
        {"Ctrl-F5", 0x43, {InputEvent::Kind::Key, 0, 0x3F, 0, false}, 0x262},
        {"Alt-Q", 0x44, {InputEvent::Kind::Key, U'q', 0x10, 0, false}, kKeyAltQ},
        {"Alt-F9", 0x44, {InputEvent::Kind::Key, 0, 0x43, 0, false}, kKeyAltF9},
        {"Ctrl-F10", 0x43, {InputEvent::Kind::Key, 0, 0x44, 0, false}, 0x267},
        {"Ctrl-I", 0x43, {InputEvent::Kind::Key, U'i', 0x17, 0, false}, 0x209},
        {"Ctrl-Tab", 0x43, {InputEvent::Kind::Key, U'\t', 0x0F, 0, false}, 0x294},
    };
    for (const Case& c : cases) {
        shown.clear();
        backend.PushScan(c.latchScan);
        backend.PushEvent(c.key);
        EXPECT_EQ(NextKey(), c.expected) << c.what;
        // The menu showed the modifier's variant, and goes back to plain on the
        // next read.
        ASSERT_FALSE(shown.empty()) << c.what;
        // Scan 0x43 latches Ctrl and 0x44 latches Alt; after a latch, even F9 or F10 arrives as an
        // ordinary key (Alt-F9, Ctrl-F10 = 0x267).
        EXPECT_EQ(shown.front(), c.latchScan == 0x43 ? MenuVariant::Ctrl : MenuVariant::Alt) << c.what;
        // The latch lasts for a single key: the following read gives 0 and puts the menu back to
        // Plain.
        EXPECT_EQ(ReadCommandKey(), 0);
        EXPECT_EQ(shown.back(), MenuVariant::Plain) << c.what;
    }
}

TEST_F(ModifierLatch, TheLatchKeyAgainOrEscapeReleasesWithoutAKey) {
    // F9 twice latches Ctrl and then releases it, and F10 followed by Escape does the same for
    // Alt. The plain 'x' then shows Plain once more and arrives without a modifier, giving the
    // five variants below.
    backend.PushScan(0x43);
    backend.PushScan(0x43);
    backend.PushScan(0x44);
    backend.PushChar(0x1B);
    backend.PushChar(U'x');
    EXPECT_EQ(NextKey(), 'x');
    EXPECT_EQ(shown, (std::vector<MenuVariant>{MenuVariant::Ctrl, MenuVariant::Plain, MenuVariant::Alt,
                                               MenuVariant::Plain, MenuVariant::Plain}));
}

TEST_F(HeadlessScreenTest, NoLatchWhereTheTerminalReportsModifiers) {
    EXPECT_FALSE(ModifierLatchInUse());
    // Where the terminal reports modifiers, 0x43 is just F9.
    backend.PushScan(0x43);
    EXPECT_EQ(ReadCommandKey(), kKeyF9);
}

}  // namespace
}  // namespace kesh
