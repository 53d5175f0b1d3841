/*
 * Exercises the per-kind history lists and the box that picks from them. The list tests call
 * AddToHistory, AppendLoadedHistory and the file-key helpers directly, then read the slots back
 * through HistoryOf. These lists are shared global state, so every fixture resets them before and
 * after each test. The box tests install a recording headless backend with ResetScreen, fill the
 * screen with dots and queue keys on the backend. They then call ChooseFromHistory, which reads
 * the keys in order; each key read leaves a snapshot, so the tests can check the frame shown
 * before every key, the text returned and the restored screen.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/screen.h"
#include "platform/text.h"
#include "manager/dialogs/history.h"
#include "platform/headless.h"

namespace kesh {
namespace {

// Scan codes queued with PushScan in the box tests, one for each bar movement the cases name.
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanPgUp = 0x49;
constexpr uint8_t kScanEnd = 0x4F;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanPgDn = 0x51;

// The texts of a list, slot 0 first.
std::vector<std::string> Texts(HistoryKind kind) {
    // Copies only slots [0, count), so unused slots never reach a comparison. The kind must have a
    // list: a null from HistoryOf, as for HistoryKind::None, would be dereferenced here.
    const HistoryList* list = HistoryOf(kind);
    return std::vector<std::string>(list->slots.begin(), list->slots.begin() + list->count);
}

// The lists are global, so resetting on both sides keeps each test independent of the order the
// tests run in.
class HistoryListTest : public ::testing::Test {
protected:
    void SetUp() override { ResetHistories(); }
    void TearDown() override { ResetHistories(); }
};

TEST_F(HistoryListTest, NewTextsGoFirstAndTheSeventeenthDropsTheOldest) {
    // The first 16 texts fill the list with t16 in slot 0 and t1 in slot 15. t17 then goes to slot
    // 0 and t1 drops off the end, which leaves t2 last.
    for (int i = 1; i <= 17; ++i) AddToHistory(HistoryKind::FileName, "t" + std::to_string(i));
    const std::vector<std::string> texts = Texts(HistoryKind::FileName);
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts.front(), "t17");
    EXPECT_EQ(texts.back(), "t2");
    // Other lists are untouched.
    EXPECT_EQ(HistoryOf(HistoryKind::FileSpec)->count, 0);
}

TEST_F(HistoryListTest, ATextUsedAgainMovesToTheFrontWithoutADuplicate) {
    for (const char* t : {"a", "b", "c", "d"}) AddToHistory(HistoryKind::SearchText, t);
    // The list is d, c, b, a, so "b" leaves slot 2 and the texts above it shift down one; the
    // count stays 4.
    AddToHistory(HistoryKind::SearchText, "b");
    EXPECT_EQ(Texts(HistoryKind::SearchText), (std::vector<std::string>{"b", "d", "c", "a"}));
    // Adding the text already in slot 0 leaves the order unchanged.
    AddToHistory(HistoryKind::SearchText, "b");
    EXPECT_EQ(Texts(HistoryKind::SearchText), (std::vector<std::string>{"b", "d", "c", "a"}));
    // The comparison heeds case.
    AddToHistory(HistoryKind::SearchText, "B");
    EXPECT_EQ(Texts(HistoryKind::SearchText), (std::vector<std::string>{"B", "b", "d", "c", "a"}));
    // A full list: the oldest text moving up keeps the count at 16.
    for (int i = 0; i < 11; ++i) AddToHistory(HistoryKind::SearchText, "x" + std::to_string(i));
    AddToHistory(HistoryKind::SearchText, "a");
    EXPECT_EQ(HistoryOf(HistoryKind::SearchText)->count, 16);
    EXPECT_EQ(Texts(HistoryKind::SearchText).front(), "a");
    EXPECT_EQ(Texts(HistoryKind::SearchText).back(), "c");
}

TEST_F(HistoryListTest, EmptyTextsAndPromptsWithoutHistoryKeepNothing) {
    AddToHistory(HistoryKind::FileName, "");
    // HistoryKind::None has no list, so this add has nowhere to go; the loop afterwards confirms
    // that no other list took the text either.
    AddToHistory(HistoryKind::None, "text");
    EXPECT_EQ(HistoryOf(HistoryKind::FileName)->count, 0);
    EXPECT_EQ(HistoryOf(HistoryKind::None), nullptr);
    for (const HistoryList& list : Histories().lists) EXPECT_EQ(list.count, 0);
}

// The loader appends in file order and refuses a seventeenth record.
TEST_F(HistoryListTest, LoadedTextsKeepTheirOrder) {
    // Unlike AddToHistory, loading appends at the end and keeps duplicates, so texts come back in
    // the order the file holds them.
    EXPECT_TRUE(AppendLoadedHistory(HistoryKind::FileName, "B"));
    EXPECT_TRUE(AppendLoadedHistory(HistoryKind::FileName, "A"));
    EXPECT_TRUE(AppendLoadedHistory(HistoryKind::FileName, "B"));
    EXPECT_EQ(Texts(HistoryKind::FileName), (std::vector<std::string>{"B", "A", "B"}));
    // Thirteen more records bring the count to exactly 16. The refused seventeenth returns false
    // and leaves slot 15 as it was.
    for (int i = 3; i < 16; ++i) EXPECT_TRUE(AppendLoadedHistory(HistoryKind::FileName, "n"));
    EXPECT_FALSE(AppendLoadedHistory(HistoryKind::FileName, "seventeenth"));
    EXPECT_EQ(HistoryOf(HistoryKind::FileName)->slots[15], "n");
    EXPECT_FALSE(AppendLoadedHistory(HistoryKind::None, "x"));
}

// What the history file relies on: every kind it saves is found again by
// its key, no two kinds share one, and a key the file does not know is not
// taken for any kind.
TEST(HistoryKinds, EverySavedKindIsFoundAgainByItsKey) {
    std::set<std::string> keys;
    // Inserting into the set fails on a repeated key, which catches two kinds sharing one. The
    // round trip through HistoryKindOfFileKey and the non-null list are checked for each saved
    // kind.
    for (HistoryKind kind : HistoryFileOrder()) {
        const std::string key(HistoryFileKey(kind));
        EXPECT_EQ(key.size(), 2u) << key;
        EXPECT_TRUE(keys.insert(key).second) << key;
        EXPECT_EQ(HistoryKindOfFileKey(key), kind) << key;
        EXPECT_NE(HistoryOf(kind), nullptr) << key;
    }
    EXPECT_EQ(HistoryKindOfFileKey("zz"), std::nullopt);
    EXPECT_EQ(HistoryFileKey(HistoryKind::None), "");
}

// ---------------------------------------------------------------------------
// The history box.

// A headless display that keeps every frame shown while a key is read.
class RecordingBackend : public HeadlessBackend {
public:
    // One recorded frame: the text of every row, the attribute of every cell and the cursor shape.
    struct Snapshot {
        std::vector<std::string> rows;
        std::vector<std::vector<uint8_t>> attrs;
        CursorShape cursor;
    };
    // Records the screen before handing the read to the base class. So reads[i] is the frame on
    // display while the i-th key was awaited, and reads.size() counts the key reads.
    bool ReadEvent(InputEvent& event, int timeoutMs) override {
        Snapshot s;
        for (int r = 0; r < Lines(); ++r) {
            s.rows.push_back(RowText(r));
            std::vector<uint8_t> a;
            for (int c = 0; c < kScreenColumns; ++c) a.push_back(CellAt(r, c).attr);
            s.attrs.push_back(a);
        }
        s.cursor = Cursor();
        reads.push_back(s);
        return HeadlessBackend::ReadEvent(event, timeoutMs);
    }
    std::vector<Snapshot> reads;
};

// SetUp gives the bar this distinct colour, so a cell under the bar can be told apart from the
// text colour 0x3E and the background 0x07.
constexpr uint8_t kBar = 0x70;

class HistoryBoxTest : public ::testing::Test {
protected:
    // Every cell starts as a dot in 0x07. Any cell the box does not draw then reads as a dot in
    // the snapshots, and the restored screen can be compared cell for cell.
    void SetUp() override {
        ResetScreen(&backend);
        ResetHistories();
        Screen().colors.bar = kBar;
        FillBox(0, 0, 24, 79, 0x07);
        for (int r = 0; r < 25; ++r) PutText(r, 0, std::string(80, '.'), 0x07);
    }
    void TearDown() override {
        ResetScreen(nullptr);
        ResetHistories();
    }
    RecordingBackend backend;
};

TEST_F(HistoryBoxTest, BoxShowsTheListWithTheMostRecentAtTheBottom) {
    AddToHistory(HistoryKind::VolumeName, "ONE");
    AddToHistory(HistoryKind::VolumeName, "ЗВЕЗДА");
    const std::vector<Cell> before = SaveScreen();
    SetCursor(22, 7);
    // Enter is queued before the call, so the box reads exactly one key and returns the slot under
    // the bar, which starts on slot 0.
    backend.PushChar(0x0D);
    EXPECT_EQ(ChooseFromHistory(5, HistoryKind::VolumeName), "ЗВЕЗДА");

    ASSERT_EQ(backend.reads.size(), 1u);
    const RecordingBackend::Snapshot& shown = backend.reads[0];
    // The box covers columns 0 to 19 counting the five dots to its left, which leaves 60 dots to
    // its right.
    const std::string dots(80 - 20, '.');
    // A box at column 5 is 15 columns wide and runs from row 3 to row 21. Its 17 inner rows hold a
    // blank top row, then slots 15 down to 1, with slot 0 on row 20. With two texts, "ONE" in slot
    // 1 lands on row 19 and rows 4 to 18 stay blank.
    EXPECT_EQ(shown.rows[2], std::string(80, '.'));
    EXPECT_EQ(shown.rows[3], "....." + Glyphs("\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF") + dots);
    const std::string side = Glyph(0xB3);
    for (int r = 4; r <= 18; ++r) EXPECT_EQ(shown.rows[r], "....." + side + std::string(13, ' ') + side + dots) << r;
    EXPECT_EQ(shown.rows[19], "....." + side + " ONE         " + side + dots);
    EXPECT_EQ(shown.rows[20], "....." + side + " ЗВЕЗДА      " + side + dots);
    EXPECT_EQ(shown.rows[21], "....." + Glyphs("\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9") + dots);
    EXPECT_EQ(shown.rows[22], std::string(80, '.'));
    // Colours: frame blue on cyan, texts yellow on cyan, the bar on slot 0.
    EXPECT_EQ(shown.attrs[3][5], 0x31);
    EXPECT_EQ(shown.attrs[19][5], 0x31);
    EXPECT_EQ(shown.attrs[19][19], 0x31);
    for (int c = 6; c <= 18; ++c) {
        EXPECT_EQ(shown.attrs[19][c], 0x3E) << c;
        EXPECT_EQ(shown.attrs[20][c], kBar) << c;
    }
    // The cell just right of the frame keeps the attribute SetUp gave it.
    EXPECT_EQ(shown.attrs[20][20], 0x07);
    EXPECT_EQ(shown.cursor, CursorShape::Hidden);

    // Afterwards the screen is as it was, the cursor an underline where it was.
    EXPECT_EQ(SaveScreen(), before);
    EXPECT_EQ(Screen().cursor, CursorShape::Underline);
    EXPECT_EQ(Screen().cursorRow, 22);
    EXPECT_EQ(Screen().cursorColumn, 7);
}

// Where the bar ends up after the keys, and what Enter there returns.
TEST_F(HistoryBoxTest, MovingTheBarAndChoosing) {
    // Each case queues its keys before the Enter that the loop adds, and names the text under the
    // bar at that point. The bar starts on slot 0 ("third"), and every slot past "first" is empty.
    struct Case {
        const char* name;
        void (*keys)(HeadlessBackend&);
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {"enter at once takes slot 0", [](HeadlessBackend&) {}, "third"},
        {"up moves to older texts", [](HeadlessBackend& b) { b.PushScan(kScanUp); b.PushScan(kScanUp); }, "first"},
        {"an empty slot gives nothing", [](HeadlessBackend& b) { for (int i = 0; i < 3; ++i) b.PushScan(kScanUp); },
         std::nullopt},
        {"down from the bottom wraps to the blank top row", [](HeadlessBackend& b) { b.PushScan(kScanDown); },
         std::nullopt},
        {"up from the top row wraps to the bottom",
         [](HeadlessBackend& b) { b.PushScan(kScanDown); b.PushScan(kScanUp); }, "third"},
        {"down from the top row reaches slot 15 and on down",
         [](HeadlessBackend& b) { b.PushScan(kScanHome); for (int i = 0; i < 15; ++i) b.PushScan(kScanDown); },
         "second"},
        {"pgup then pgdn returns to the bottom",
         [](HeadlessBackend& b) { b.PushScan(kScanPgUp); b.PushScan(kScanPgDn); }, "third"},
        {"end returns to the bottom", [](HeadlessBackend& b) { b.PushScan(kScanUp); b.PushScan(kScanEnd); }, "third"},
        {"other keys are ignored", [](HeadlessBackend& b) { b.PushScan(kScanUp); b.PushText("x"); b.PushScan(0x3B); },
         "second"},
    };
    // Home then fifteen Downs: Home puts the bar on the blank top row, the first Down moves it to
    // slot 15 and the other fourteen take it down to slot 1, "second". Three Ups pass slot 2,
    // "first", and reach the empty slot 3.
    for (const Case& c : cases) {
        // Each case starts from the same three texts, whatever an earlier choice did to the list.
        ResetHistories();
        for (const char* t : {"first", "second", "third"}) AddToHistory(HistoryKind::FileName, t);
        c.keys(backend);
        backend.PushChar(0x0D);
        EXPECT_EQ(ChooseFromHistory(10, HistoryKind::FileName), c.chosen) << c.name;
        // Every queued key, the ignored ones included, must have been read, and none of them may
        // beep.
        EXPECT_EQ(backend.PendingEvents(), 0u) << c.name;
        EXPECT_EQ(backend.Beeps(), 0) << c.name;
    }
    // Escape chooses nothing.
    backend.PushScan(kScanUp);
    backend.PushChar(0x1B);
    EXPECT_EQ(ChooseFromHistory(10, HistoryKind::FileName), std::nullopt);
}

// With an empty DateTime list, fifteen Ups take the bar from slot 0 to slot 15 and the sixteenth
// reaches the blank top row, so Enter there returns nothing.
TEST_F(HistoryBoxTest, UpFromTheBottomOfAnEmptyListReachesTheBlankRow) {
    for (int i = 0; i < 16; ++i) backend.PushScan(kScanUp);
    backend.PushChar(0x0D);
    EXPECT_EQ(ChooseFromHistory(10, HistoryKind::DateTime), std::nullopt);
    // The bar was on the always-blank top row (row 4) at the last key.
    const auto& last = backend.reads.back();
    // Column 11 is the first inner column of a box at column 10. Row 5 holds slot 15, drawn in the
    // text colour once the bar has left it.
    EXPECT_EQ(last.attrs[4][11], kBar);
    EXPECT_EQ(last.attrs[5][11], 0x3E);
}

TEST_F(HistoryBoxTest, LongTextsStayInsideTheBox) {
    AddToHistory(HistoryKind::Attributes, "+A+H+R+S-A-H");
    backend.PushChar(0x1B);
    ChooseFromHistory(3, HistoryKind::Attributes);
    const std::string side = Glyph(0xB3);
    // The Attributes box at column 3 has 9 inner columns: a space and eight characters. The
    // twelve-character text is cut to "+A+H+R+S" and the right side sits on column 13, with 66
    // dots after it.
    EXPECT_EQ(backend.reads[0].rows[20], "..." + side + " +A+H+R+S" + side + std::string(80 - 14, '.'));
}

TEST_F(HistoryBoxTest, CommandLineBoxReachesColumn78FromRow5) {
    AddToHistory(HistoryKind::CommandLine, "make all");
    backend.PushChar(0x1B);
    ChooseFromHistory(2, HistoryKind::CommandLine);
    const auto& shown = backend.reads[0];
    // This box puts its top frame on row 5, so row 4 stays as it was. It starts at column 2 with
    // 75 inner columns, so its right side is column 78, and slot 0 on row 22 is " make all" padded
    // with 66 spaces.
    EXPECT_EQ(shown.rows[4], std::string(80, '.'));
    EXPECT_EQ(shown.rows[5], ".." + Glyph(0xDA) + [] {
        std::string s;
        for (int i = 0; i < 75; ++i) s += Glyph(0xC4);
        return s;
    }() + Glyph(0xBF) + ".");
    EXPECT_EQ(shown.rows[22], ".." + Glyph(0xB3) + " make all" + std::string(66, ' ') + Glyph(0xB3) + ".");
}

// A box that would run past column 79 is moved left to fit.
TEST_F(HistoryBoxTest, BoxNearTheRightEdgeIsMovedLeft) {
    AddToHistory(HistoryKind::DestinationPath, "/srv/data");
    backend.PushChar(0x0D);
    EXPECT_EQ(ChooseFromHistory(30, HistoryKind::DestinationPath), "/srv/data");
    const auto& shown = backend.reads[0];
    // At column 30 a box with 60 inner columns would run past column 79. It is moved so its right
    // side lands on column 79, and it starts at column 18: 18 dots, a side, 60 inner columns, a
    // side.
    EXPECT_EQ(shown.rows[20], std::string(18, '.') + Glyph(0xB3) + " /srv/data" + std::string(50, ' ') + Glyph(0xB3));
}

TEST_F(HistoryBoxTest, BoxFollowsTheMenuRowsOfTheLineCount) {
    SetVideoLines(50);  // first menu row 47: the box runs from row 28 to row 46
    AddToHistory(HistoryKind::SearchText, "needle");
    backend.PushChar(0x1B);
    ChooseFromHistory(0, HistoryKind::SearchText);
    const auto& shown = backend.reads[0];
    // Row 28 holds the top frame, row 45 slot 0 and row 46 the bottom frame; column 0 is the box's
    // left side.
    EXPECT_EQ(shown.rows[28].substr(0, Glyph(0xDA).size()), Glyph(0xDA));
    EXPECT_EQ(shown.rows[45].substr(0, 10), Glyph(0xB3) + " needle");
    EXPECT_EQ(shown.rows[46].substr(0, Glyph(0xC0).size()), Glyph(0xC0));
}

// Draws the key help on row 24 and checks both its text and the colour of each character.
TEST(HistoryKeyHelp, ReadsUpHistoryEnterOkHelpCancel) {
    HeadlessBackend backend;
    ResetScreen(&backend);
    Screen().colors = ScreenColors{0x1B, 0x1E, 0x70, 0x1A, 0x18, 0x1F};
    // Row 24 starts in 0x1B, so every cell the help does not colour reads as '.'.
    FillBox(24, 0, 24, 79, 0x1B);
    ShowHistoryKeyHelp();
    std::string row = ReadText(24, 0, 80);
    // Trailing blanks are trimmed, so the expectation need not spell out the padding to column 79.
    TrimRight(row);
    EXPECT_EQ(row, std::string(41, ' ') + Glyph(0x18) + " history  " + Glyphs("\x11\xC4\xD9") +
                       " ok  F1 help  ESC cancel");
    // 'h' Hilite, '.' Lolite, 'H' current highlight, 'D' disabled.
    std::string roles;
    // Maps columns 41 to 78 to one role letter per cell, so the colouring is compared as a single
    // string; an attribute outside the four shows as '?'.
    for (int c = 41; c < 79; ++c) {
        const uint8_t a = CellAt(24, c).attr;
        roles += a == 0x1E ? 'h' : a == 0x1B ? '.' : a == 0x1F ? 'H' : a == 0x18 ? 'D' : '?';
    }
    // The leading glyph is Hilite, the three glyphs before "ok" and the ESC are the current
    // highlight, F1 is drawn disabled, and every other cell is Lolite.
    EXPECT_EQ(roles, "h..........HHH.....DD.......HHH.......");
    ResetScreen(nullptr);
}

}  // namespace
}  // namespace kesh
