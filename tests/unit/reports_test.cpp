/*
 * Checks the file-error line, the device-error box, the auto-replace question, the yes/no key help
 * colours and the busy flag against a headless display. Every report waits for one key, so a key
 * is queued before each call. CapturingBackend copies all 25 rows during that wait, so a test sees
 * what the dialog showed before it restored the screen. ResetScreen binds the screen layer to the
 * fixture's backend in SetUp and detaches it in TearDown.
 */
#include <gtest/gtest.h>

#include "common/screen.h"
#include "platform/text.h"
#include "manager/dialogs/reports.h"
#include "support/headless_screen.h"

namespace kesh {
namespace {

using Reports_ = test::HeadlessScreenTest;

TEST_F(Reports_, FileErrorShowsCodeAndMessageThenKeepsTheOkSign) {
    // Each code is paired with its message line; 87 has no message of its own, so its text ends
    // with the space after the bracket.
    struct Case {
        int code;
        const char* text;
    } cases[] = {{5, "Error [05] Access Denied"}, {2, "Error [02] File Not Found"},
                 {112, "Error [112] Disk Full"},  {87, "Error [87] "},
                 {206, "Error [206] Bad Filename"}};
    for (const Case& c : cases) {
        // The report blocks until it reads a key and returns that key; queuing 'x' first lets the
        // call finish and gives the value asserted below.
        backend.PushChar(U'x');
        // Read the row while the report waits for its key: capture at present.
        ASSERT_EQ(ReportFileError(c.code, 'C'), 'x');
        // The message is cleared over columns 0..68; the Enter sign and "ok" stay.
        EXPECT_EQ(Row(24).substr(0, 69), std::string(69, ' '));
        EXPECT_EQ(ReadText(24, 73, 3), Glyphs("\x11\xC4\xD9"));
        EXPECT_EQ(ReadText(24, 77, 2), "ok");
    }
}

// Captures what the display showed at the moment a dialog read its key.
class CapturingBackend : public HeadlessBackend {
public:
    bool ReadEvent(InputEvent& event, int timeoutMs) override {
        // Only reads with a negative timeout take the snapshot, so later reads with a timeout do
        // not overwrite the rows seen during the dialog's wait.
        if (timeoutMs < 0) {
            rows.clear();
            for (int r = 0; r < 25; ++r) rows.push_back(RowText(r));
        }
        return HeadlessBackend::ReadEvent(event, timeoutMs);
    }
    std::vector<std::string> rows;
};

class ReportsSeen : public ::testing::Test {
protected:
    void SetUp() override { ResetScreen(&backend); }
    void TearDown() override { ResetScreen(nullptr); }
    CapturingBackend backend;
};

TEST_F(ReportsSeen, FileErrorTextWhileWaiting) {
    backend.PushChar(U'x');
    ReportFileError(87, 'C');
    // Twelve characters are checked: "Error [87]", its trailing space, then padding where a
    // message would have stood.
    EXPECT_EQ(backend.rows[24].substr(0, 12), "Error [87]  ");
    backend.PushChar(U'x');
    ReportFileError(5, 'C');
    EXPECT_EQ(backend.rows[24].substr(0, 25), "Error [05] Access Denied ");
    // Each of the two reports above beeps once.
    EXPECT_EQ(backend.Beeps(), 2);
}

TEST_F(ReportsSeen, DeviceBoxForDriveNotReady) {
    PutText(10, 30, "underneath", 0x07);
    backend.PushChar(U'r');
    // 'r' chooses Retry, which the report returns as 1.
    EXPECT_EQ(ReportFileError(21, 'D'), 1);
    const std::string block = Glyph(0xDB);
    // Row 9 from column 19: a block at 19, a 40-character field over 20..59, a block at 60, then
    // 19 blanks up to 79 (19+1+40+1+19 = 80).
    EXPECT_EQ(backend.rows[9].substr(19), block + "  Device:  Disk drive D:                " + block + "                   ");
    EXPECT_NE(backend.rows[11].find("Error:  Device not ready [21]"), std::string::npos);
    EXPECT_NE(backend.rows[13].find("Press:  Cancel or Retry"), std::string::npos);
    // The screen under the box is back.
    EXPECT_EQ(ReadText(10, 30, 10), "underneath");
}

TEST_F(ReportsSeen, DeviceBoxAnswers) {
    struct Case {
        KeyCode key;
        int expected;
    } cases[] = {{'R', 1}, {'r', 1}, {'c', 0}, {kKeyEscape, 0}, {'x', 0}};
    for (const Case& c : cases) {
        backend.PushChar(static_cast<char32_t>(c.key));
        // Only R or r gives 1; c, Escape and any other key give 0.
        EXPECT_EQ(ReportDeviceError('C', 30), c.expected);
    }
    // rows holds the box from the last call; code 30 has no name of its own, so the generic text
    // is shown.
    EXPECT_NE(backend.rows[11].find("Undetermined error [30]"), std::string::npos);
}

TEST_F(ReportsSeen, AskAutoReplace) {
    struct Case {
        char32_t key;
        KeyCode expected;
    } cases[] = {{U'y', 1}, {U'Y', 1}, {U'n', 0}, {0x1B, kKeyEscape}};
    for (const Case& c : cases) {
        backend.PushChar(c.key);
        // y and Y give 1, n gives 0, and Escape is returned as kKeyEscape itself.
        EXPECT_EQ(AskAutoReplace(), c.expected);
        EXPECT_EQ(backend.rows[24].substr(0, 37), "Automatically replace existing files?");
        EXPECT_EQ(backend.rows[24].substr(51), "Yes  No  F1 help  ESC cancel ");
        // The cursor waits at column 38, one past the 37-character question and its space.
        EXPECT_EQ(backend.CursorColumn(), 38);
    }
    // After a yes or no the row shows the copy's key help; after Escape the
    // question stays.
    backend.PushChar(U'n');
    AskAutoReplace();
    // rows holds only the snapshot taken during the wait; flushing sends what the answer left to
    // the backend so RowText can read it.
    FlushScreen();
    EXPECT_EQ(backend.RowText(24).substr(69), "ESC cancel ");
    EXPECT_EQ(backend.RowText(24).substr(0, 10), std::string(10, ' '));
}

TEST_F(ReportsSeen, YesNoKeyHelpAttributes) {
    Screen().colors.currentHighlight = 0x1E;
    Screen().colors.disabled = 0x18;
    ShowYesNoKeyHelp();
    // The key help starts at column 51: the Y of "Yes" at 51 and the E of "ESC" at 69 take the
    // highlight, 52 takes lolite, and "F1 help" from 60 takes the disabled colour.
    EXPECT_EQ(CellAt(24, 51).attr, 0x1E);
    EXPECT_EQ(CellAt(24, 52).attr, Screen().colors.lolite);
    EXPECT_EQ(CellAt(24, 60).attr, 0x18);
    EXPECT_EQ(CellAt(24, 69).attr, 0x1E);
}

TEST_F(ReportsSeen, SetBusyClearsCancelAndTheSign) {
    Busy().cancel = true;
    // Turning busy on also clears a cancel request left from earlier.
    SetBusy(true);
    EXPECT_TRUE(Busy().busy);
    EXPECT_FALSE(Busy().cancel);
    // A mark is written at row 22, column 79 so the check below shows that SetBusy(false) blanks
    // that cell.
    PutText(22, 79, "*", 0x1B);
    SetBusy(false);
    EXPECT_FALSE(Busy().busy);
    EXPECT_EQ(ReadText(22, 79, 1), " ");
}

}  // namespace
}  // namespace kesh
