#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen.h"
#include "platform/text.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/line_editor.h"
#include "platform/headless.h"

namespace kesh {
namespace {

constexpr uint8_t kScanF2 = 0x3C;
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanEnd = 0x4F;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanIns = 0x52;
constexpr uint8_t kScanDel = 0x53;

constexpr int kRow = 22;
constexpr int kColumn = 10;
constexpr uint8_t kHighlight = 0x1F;

// A headless display that also notes, each time a key is read, the field's
// row as shown, the cursor column and the cursor shape.
class RecordingBackend : public HeadlessBackend {
public:
    struct Snapshot {
        std::string row;
        int cursorColumn;
        CursorShape cursor;
    };
    bool ReadEvent(InputEvent& event, int timeoutMs) override {
        reads.push_back({RowText(kRow), CursorColumn(), Cursor()});
        return HeadlessBackend::ReadEvent(event, timeoutMs);
    }
    std::vector<Snapshot> reads;
};

class LineEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScreen(&backend);
        ResetHistories();
        Screen().colors.currentHighlight = kHighlight;
    }
    void TearDown() override {
        ResetScreen(nullptr);
        ResetHistories();
    }
    KeyCode Edit(std::string& buffer, CaseMode mode = CaseMode::AsTyped, HistoryKind kind = HistoryKind::None) {
        return EditLine(kRow, kColumn, buffer, mode, kind);
    }
    // The row as the display shows it now, from the field's column on.
    std::string FieldRow(size_t cells) {
        FlushScreen();
        return ReadText(kRow, kColumn, static_cast<int>(cells));
    }
    // What a field of the width shows for a text: each character in its
    // cell (stand-ins for bytes that are not UTF-8), then blanks.
    static std::string Shown(std::string_view text, size_t width) {
        std::string out;
        const std::vector<char32_t> cells = ToCells(text);
        for (char32_t c : cells) AppendUtf8(out, c);
        return out + std::string(width - cells.size(), ' ');
    }
    std::string Row() {
        FlushScreen();
        return backend.RowText(kRow);
    }
    // The field position of the cursor at the last key read.
    int LastIndex() const { return backend.reads.back().cursorColumn - kColumn; }
    RecordingBackend backend;
};

// One edit: the field's starting text, the keys (Enter is added after them),
// and what the buffer, the cursor index at the Enter and the beeps must be.
struct EditCase {
    const char* name;
    std::string start;
    void (*keys)(HeadlessBackend&);
    std::string result;
    int index;
    int beeps;
};

const EditCase kEditCases[] = {
    {"typing past the end of the field beeps", BlankString(6),
     [](HeadlessBackend& b) { b.PushText("abcdefg"); }, "abcde", 5, 2},
    {"backspace moves the rest left and blanks the last position", "abcd",
     [](HeadlessBackend& b) { b.PushScan(kScanLeft); b.PushScan(kScanLeft); b.PushChar(0x08); }, "acd", 1, 0},
    {"backspace at the start beeps", "ab  ",
     [](HeadlessBackend& b) { b.PushScan(kScanHome); b.PushChar(0x08); }, "ab", 0, 1},
    {"home at the start beeps", "ab",
     [](HeadlessBackend& b) { b.PushScan(kScanHome); b.PushScan(kScanHome); }, "ab", 0, 1},
    {"left at the start and right at the end beep", "ab",
     [](HeadlessBackend& b) { b.PushScan(kScanRight); b.PushScan(kScanHome); b.PushScan(kScanLeft); }, "ab", 0, 2},
    {"del pulls the rest onto the cursor", "abcd",
     [](HeadlessBackend& b) { b.PushScan(kScanHome); b.PushScan(kScanRight); b.PushScan(kScanDel); }, "acd", 1, 0},
    {"del after the last position keeps the field", "abcd",
     [](HeadlessBackend& b) { b.PushScan(kScanDel); }, "abcd", 4, 1},
    {"ctrl-backspace blanks the field", "abcd",
     [](HeadlessBackend& b) { b.PushChar(0x7F); }, "", 0, 0},
    {"end goes after the last non-blank", "ab  ",
     [](HeadlessBackend& b) { b.PushScan(kScanHome); b.PushScan(kScanEnd); b.PushText("c"); }, "abc", 3, 0},
    {"overwrite replaces characters", "abcd",
     [](HeadlessBackend& b) { b.PushScan(kScanHome); b.PushText("XY"); }, "XYcd", 2, 0},
    {"insert on a full field pushes the last character out", "abcd",
     [](HeadlessBackend& b) { b.PushScan(kScanHome); b.PushScan(kScanIns); b.PushText("X"); }, "Xabc", 1, 0},
    {"insert after the last position beeps", "abcd",
     [](HeadlessBackend& b) { b.PushScan(kScanIns); b.PushText("X"); }, "abcd", 4, 1},
    {"control characters and other keys beep", "    ",
     [](HeadlessBackend& b) { b.PushChar(0x09); b.PushScan(0x3B); b.PushText("a"); }, "a", 1, 2},
    {"up without a history neither beeps nor changes anything", "ab  ",
     [](HeadlessBackend& b) { b.PushScan(kScanUp); b.PushScan(kScanDown); }, "ab", 2, 0},
    // Text in other scripts: one column per character, whatever its bytes.
    {"cyrillic typed and edited", BlankString(11),
     [](HeadlessBackend& b) {
         b.PushText("привет");
         b.PushScan(kScanLeft); b.PushScan(kScanLeft); b.PushScan(kScanLeft);
         b.PushChar(0x08);
     }, "првет", 2, 0},
    {"accented letters inserted in the middle", "Grße ",
     [](HeadlessBackend& b) { b.PushScan(kScanHome); b.PushScan(kScanRight); b.PushScan(kScanRight);
                              b.PushScan(kScanIns); b.PushText("ü"); }, "Grüße", 3, 0},
    {"a non-ASCII field is as many columns wide as it has characters", "ééé",
     [](HeadlessBackend& b) { b.PushText("x"); b.PushScan(kScanHome); b.PushText("abcd"); }, "abc", 3, 2},
    {"wide and zero-width characters are refused", "    ",
     [](HeadlessBackend& b) { b.PushText("a漢\u0301b"); }, "ab", 2, 2},
    {"bytes that are not UTF-8 are kept as they were", "a\xFF" "bc",
     [](HeadlessBackend& b) { b.PushScan(kScanHome); b.PushScan(kScanDel); b.PushScan(kScanEnd); b.PushChar(0x08); },
     "\xFF" "b", 2, 0},
};

class EditCases : public LineEditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditCases, EnterGivesTheEditedText) {
    const EditCase& c = GetParam();
    std::string buffer = c.start;
    c.keys(backend);
    backend.PushChar(0x0D);
    EXPECT_EQ(Edit(buffer), kKeyEnter);
    EXPECT_EQ(buffer, c.result);
    EXPECT_EQ(LastIndex(), c.index);
    EXPECT_EQ(backend.Beeps(), c.beeps);
    EXPECT_EQ(backend.PendingEvents(), 0u);
    // The field on the screen shows the edited text padded to its width.
    EXPECT_EQ(FieldRow(CellWidth(c.start)), Shown(c.result, CellWidth(c.start)));
}

INSTANTIATE_TEST_SUITE_P(LineEditor, EditCases, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Only Enter writes the buffer back and records the text; the other ending
// keys leave both as they were.
TEST_F(LineEditorTest, EndingKeysAndWhatTheyKeep) {
    struct Ending {
        void (*push)(HeadlessBackend&);
        KeyCode key;
    };
    const Ending endings[] = {
        {[](HeadlessBackend& b) { b.PushChar(0x0D); }, kKeyEnter},
        {[](HeadlessBackend& b) { b.PushChar(0x0A, kShiftCtrl); }, kKeyCtrlEnterLine},
        {[](HeadlessBackend& b) { b.PushChar(0x1B); }, kKeyEscape},
        {[](HeadlessBackend& b) { b.PushScan(kScanF2); }, kKeyF2},
    };
    for (const Ending& e : endings) {
        ResetHistories();
        std::string buffer = "old  ";
        backend.PushChar(0x7F);
        backend.PushText("new");
        e.push(backend);
        EXPECT_EQ(Edit(buffer, CaseMode::AsTyped, HistoryKind::FileName), e.key);
        const bool entered = e.key == kKeyEnter;
        EXPECT_EQ(buffer, entered ? "new" : "old  ") << e.key;
        EXPECT_EQ(HistoryOf(HistoryKind::FileName)->count, entered ? 1 : 0) << e.key;
        EXPECT_EQ(Screen().cursor, CursorShape::Hidden);
    }
}

TEST_F(LineEditorTest, EnterOnBlanksGivesAnEmptyTextAndNoHistory) {
    std::string buffer = BlankString(51);
    backend.PushChar(0x0D);
    EXPECT_EQ(Edit(buffer, CaseMode::AsTyped, HistoryKind::FileName), kKeyEnter);
    EXPECT_EQ(buffer, "");
    EXPECT_EQ(HistoryOf(HistoryKind::FileName)->count, 0);
    EXPECT_EQ(LastIndex(), 0);
}

TEST_F(LineEditorTest, FieldIsDrawnInTheHighlightWithTheCursorAfterTheText) {
    PutText(kRow, 0, std::string(80, '.'), 0x07);
    std::string buffer = "abc   ";
    backend.PushScan(kScanIns);
    backend.PushScan(kScanIns);
    backend.PushChar(0x1B);
    Edit(buffer);
    ASSERT_EQ(backend.reads.size(), 3u);
    EXPECT_EQ(backend.reads[0].row, std::string(10, '.') + "abc   " + std::string(64, '.'));
    for (int c = 0; c < 80; ++c)
        EXPECT_EQ(CellAt(kRow, c).attr, c >= kColumn && c < kColumn + 6 ? kHighlight : 0x07) << c;
    // Overwrite shows an underline, insert a block.
    EXPECT_EQ(backend.reads[0].cursor, CursorShape::Underline);
    EXPECT_EQ(backend.reads[0].cursorColumn, kColumn + 3);
    EXPECT_EQ(backend.reads[1].cursor, CursorShape::Block);
    EXPECT_EQ(backend.reads[2].cursor, CursorShape::Underline);
}

TEST_F(LineEditorTest, AttributeFieldTakesSignsAndLettersInTurn) {
    struct Case {
        const char* typed;
        CaseMode mode;
        const char* result;
        int beeps;
    };
    const Case cases[] = {
        {"=a", CaseMode::Upper, "+A", 0},
        {"A", CaseMode::Upper, "", 1},
        {"-h+s=r", CaseMode::Upper, "-H+S+R", 0},
        {"+x-", CaseMode::Upper, "+", 2},   // X is no attribute; '-' cannot stand at an odd index
        {"+a", CaseMode::AsTyped, "+", 1},  // without folding only capitals count
    };
    for (const Case& c : cases) {
        ResetScreen(&backend);
        const int beepsBefore = backend.Beeps();
        std::string buffer = BlankString(9);
        backend.PushText(c.typed);
        backend.PushChar(0x0D);
        Edit(buffer, c.mode, HistoryKind::Attributes);
        EXPECT_EQ(buffer, c.result) << c.typed;
        EXPECT_EQ(backend.Beeps() - beepsBefore, c.beeps) << c.typed;
    }
}

TEST_F(LineEditorTest, UpperCaseModeFoldsEveryScript) {
    std::string buffer = BlankString(11);
    backend.PushText("ab ёж é");
    backend.PushChar(0x0D);
    Edit(buffer, CaseMode::Upper);
    EXPECT_EQ(buffer, "AB ЁЖ É");
}

// Pasted text is typed in as if keyed, in the field's current mode.
TEST_F(LineEditorTest, PastedTextIsTypedIntoTheField) {
    auto paste = [this](std::string_view text) {
        size_t pos = 0;
        while (pos < text.size()) {
            InputEvent ev;
            ev.ch = DecodeUtf8(text, pos);
            ev.pasted = true;
            backend.PushEvent(ev);
        }
    };
    std::string buffer = "xy    ";
    backend.PushScan(kScanHome);
    backend.PushScan(kScanIns);
    paste("αβγ");
    backend.PushScan(kScanIns);
    paste("Zé");
    backend.PushChar(0x0D);
    Edit(buffer);
    EXPECT_EQ(buffer, "αβγZé");
    EXPECT_EQ(FieldRow(6), "αβγZé ");
    EXPECT_EQ(backend.Beeps(), 0);
}

// ---------------------------------------------------------------------------
// Recalling a history text into the field.

TEST_F(LineEditorTest, UpRecallsAHistoryTextAndTheBoxEnterDoesNotEndTheEdit) {
    AddToHistory(HistoryKind::FileName, "older.txt");
    AddToHistory(HistoryKind::FileName, "recent.txt");
    std::string buffer = "abc" + std::string(9, ' ');
    backend.PushScan(kScanUp);    // opens the box on slot 0
    backend.PushScan(kScanUp);    // in the box: to slot 1
    backend.PushChar(0x0D);       // chooses it
    backend.PushText("!");        // typed after the recalled text
    backend.PushChar(0x0D);
    EXPECT_EQ(Edit(buffer, CaseMode::AsTyped, HistoryKind::FileName), kKeyEnter);
    EXPECT_EQ(buffer, "older.txt!");
    // The text entered is now the most recent one.
    EXPECT_EQ(HistoryOf(HistoryKind::FileName)->slots[0], "older.txt!");
    // The box is gone again and the field row shows only the field.
    EXPECT_EQ(Row(), std::string(10, ' ') + "older.txt!  " + std::string(58, ' '));
}

TEST_F(LineEditorTest, DownOnAnEmptyHistoryChoosesNothing) {
    std::string buffer = "keep ";
    backend.PushScan(kScanDown);
    backend.PushChar(0x0D);  // the box's always-blank row
    backend.PushChar(0x0D);
    Edit(buffer, CaseMode::AsTyped, HistoryKind::VolumeName);
    EXPECT_EQ(buffer, "keep");
    EXPECT_EQ(backend.Beeps(), 0);
}

TEST_F(LineEditorTest, LongHistoryTextIsCutToTheField) {
    AddToHistory(HistoryKind::VolumeName, "ЖУРНАЛЫ-2024");
    PutText(kRow, 0, std::string(80, '.'), 0x07);
    std::string buffer = BlankString(6);
    backend.PushScan(kScanUp);
    backend.PushChar(0x0D);
    backend.PushText("x");  // the field is full: beeps
    backend.PushChar(0x0D);
    Edit(buffer, CaseMode::AsTyped, HistoryKind::VolumeName);
    EXPECT_EQ(buffer, "ЖУРНА");
    EXPECT_EQ(backend.Beeps(), 1);
    EXPECT_EQ(Row(), std::string(10, '.') + "ЖУРНА" + std::string(65, '.'));
}

TEST_F(LineEditorTest, InsertModeKeepsItsCursorAfterTheHistoryBox) {
    AddToHistory(HistoryKind::FileName, "a");
    std::string buffer = BlankString(5);
    backend.PushScan(kScanIns);
    backend.PushScan(kScanUp);
    backend.PushChar(0x1B);  // leaves the box
    backend.PushChar(0x1B);  // leaves the edit
    Edit(buffer, CaseMode::AsTyped, HistoryKind::FileName);
    ASSERT_EQ(backend.reads.size(), 4u);
    EXPECT_EQ(backend.reads[2].cursor, CursorShape::Hidden);  // while the box is open
    EXPECT_EQ(backend.reads[3].cursor, CursorShape::Block);
    EXPECT_EQ(backend.reads[3].cursorColumn, kColumn);
}

}  // namespace
}  // namespace kesh

namespace kesh {
namespace {

// A field of 10 columns over a longer text: it opens with the end in view
// and the hidden start marked; Home shows the start and marks the hidden
// end; typing past the columns scrolls; Enter gives the whole text.
TEST_F(LineEditorTest, ALongFieldScrollsAndMarksItsHiddenEnds) {
    const std::string left = Glyph(0x11), right = Glyph(0x10);
    std::string buffer = "C:\\A_LONG_PATH\\END";
    backend.PushScan(kScanHome);
    backend.PushText("X");
    backend.PushScan(kScanEnd);
    backend.PushText("\\MORE\r");
    ASSERT_EQ(EditLongLine(kRow, kColumn, 10, 100, buffer, CaseMode::AsTyped, HistoryKind::None), kKeyEnter);
    EXPECT_EQ(buffer, "X:\\A_LONG_PATH\\END\\MORE");
    ASSERT_GE(backend.reads.size(), 4u);
    // Opened: the end in view, the start hidden.
    EXPECT_EQ(CutToCells(backend.reads[0].row.substr(kColumn), 10), left + "ATH\\END  ");
    EXPECT_EQ(backend.reads[0].cursorColumn, kColumn + 8);
    // Home: the start, and the end hidden.
    EXPECT_EQ(CutToCells(backend.reads[1].row.substr(kColumn), 10), "C:\\A_LONG" + right);
    EXPECT_EQ(backend.reads[1].cursorColumn, kColumn);
    // Typed over the first character; End: the end again.
    EXPECT_EQ(CutToCells(backend.reads[3].row.substr(kColumn), 10), left + "ATH\\END  ");
}

}  // namespace
}  // namespace kesh
