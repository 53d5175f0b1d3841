// The configuration program on the headless screen: its form over a
// settings file in a temporary directory, driven with scripted keys; what
// the form shows and the bytes it saves.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/keys.h"
#include "common/screen.h"
#include "common/settings.h"
#include "config/color_screen.h"
#include "config/form.h"
#include "config/program.h"
#include "support/recording_backend.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

using test::Cells;

std::string RepeatedText(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string Bytes(const SettingsRecord& r) { return std::string(r.bytes.begin(), r.bytes.end()); }

SettingsRecord RecordOf(const std::string& bytes) {
    SettingsRecord r;
    std::copy_n(bytes.begin(), std::min(bytes.size(), r.bytes.size()), r.bytes.begin());
    return r;
}

class ConfigScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScreen(nullptr);
        dir.Dir("work");
        dir.Dir("bin");
    }
    void TearDown() override { ResetScreen(nullptr); }

    // The user's kesh directory of the test, ending in '/'.
    std::string ConfigDir() const { return dir.Host("config/kesh") + "/"; }
    SettingsSearch Search() const {
        SettingsSearch s;
        s.currentDirectory = dir.Host("work");
        s.executablePath = dir.Host("bin/kesh_cfg");
        s.configDirectory = ConfigDir();
        return s;
    }
    // A settings file in the user's kesh directory.
    void WriteSettings(const SettingsRecord& r) const { dir.Write("config/kesh/KESHNU.INI", Bytes(r)); }
    std::string SavedBytes() const { return dir.Read("config/kesh/KESHNU.INI"); }
    FormResult Run() { return RunConfigWithDisplay(backend, Search()); }

    void Keys(const std::string& text) { backend.PushText(text); }
    void Enter() { backend.PushChar(kKeyEnter); }
    void Escape() { backend.PushChar(kKeyEscape); }
    void Scan(uint8_t scan) { backend.PushScan(scan); }

    const std::vector<std::string>& ScreenAt(size_t index) const { return backend.shown.at(index); }
    std::string Text(size_t index, int row, int column, int count) const {
        return Cells(ScreenAt(index).at(static_cast<size_t>(row)), column, count);
    }
    uint8_t AttrAt(size_t index, int row, int column) const {
        return backend.cells.at(index).at(static_cast<size_t>(row * kScreenColumns + column)).attr;
    }
    // The default record as the form saves it into the user's directory.
    SettingsRecord SavedDefaults() const {
        SettingsRecord r = DefaultSettingsRecord();
        Set(r, field::programPath, ConfigDir());
        return r;
    }

    test::TempDir dir;
    test::RecordingBackend backend;
};

TEST_F(ConfigScenario, FormShowsEverySettingWithItsKeyLabelAndValue) {
    Escape();
    EXPECT_EQ(Run(), FormResult::Quit);
    ASSERT_EQ(backend.shown.size(), 1u);
    EXPECT_EQ(ScreenAt(0).size(), 25u);
    EXPECT_EQ(Text(0, 0, 0, 2), "┌─");
    EXPECT_EQ(Text(0, 0, 78, 2), "─┐");
    EXPECT_EQ(Text(0, 2, 0, 1), "├");
    EXPECT_EQ(Text(0, 2, 79, 1), "┤");
    EXPECT_EQ(Text(0, 23, 0, 1), "└");
    EXPECT_EQ(Text(0, 1, 3, 25), "Keshfield - Configuration");
    EXPECT_EQ(AttrAt(0, 1, 3), kFormBright);
    EXPECT_EQ(Text(0, 24, 0, 13), "  Select item");
    EXPECT_EQ(Text(0, 24, 27, 19), "ENTER Save and exit");
    EXPECT_EQ(Text(0, 24, 70, 8), "ESC Quit");
    const struct {
        int row;
        const char* key;
        const char* label;
        const char* value;  // from column 40
    } rows[] = {
        {5, "1", "Program path:", nullptr},
        {6, "2", "Editor program:", "E.EXE"},
        {7, "3", "Viewer program: (or Internal)", ""},
        {9, "4", "Disk logging method", "(root only)"},
        {11, "5", "Number of lines (25/43/50/60)", "25"},
        {12, "6", "Date format", "dd-mm-yy"},
        {13, "7", "Scroll bars", "░"},
        {14, "8", "Number Separator", ","},
        {15, "9", "File Display", "3 Columns"},
        {16, "A", "Sort Method", "Name"},
        {17, "B", "Sort Order", "Ascending"},
        {18, "C", "Color Configuration Screen", ""},
        {19, "D", "Small File Window Access", "Bypassed"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(Text(0, r.row, 7, 1), r.key);
        EXPECT_EQ(AttrAt(0, r.row, 7), kFormBright);
        EXPECT_EQ(Text(0, r.row, 9, static_cast<int>(std::string(r.label).size())), r.label);
        EXPECT_EQ(AttrAt(0, r.row, 9), kFormText);
        if (r.value) {
            std::string value = Text(0, r.row, 40, 39);
            value.erase(value.find_last_not_of(' ') + 1);
            EXPECT_EQ(value, r.value);
        }
        EXPECT_EQ(Text(0, r.row, 79, 1), "│");
    }
    // With no settings file the program path is the user's kesh directory.
    EXPECT_EQ(Text(0, 5, 40, static_cast<int>(ConfigDir().size())), ConfigDir());
    for (const auto& [row, heading] : {std::pair{4, "Directories"}, {8, "Disk logging"}, {10, "Display"},
                                        {20, "Archive Management"}}) {
        EXPECT_EQ(Text(0, row, 3, static_cast<int>(std::string(heading).size())), heading);
        EXPECT_EQ(AttrAt(0, row, 3), kFormBright);
    }
    EXPECT_EQ(Text(0, 21, 9, 54), "Archiver configuration maintained in file ARCHIVER.KCF");
    EXPECT_EQ(Text(0, 22, 12, 47), "Please see ARCHIVE.doc for further information.");
    // Escape wrote nothing, not even the directory.
    EXPECT_FALSE(dir.Exists("config/kesh"));
}

TEST_F(ConfigScenario, EnterSavesTheRecordEvenUnchangedAndEscapeWritesNothing) {
    // No settings anywhere: Enter creates them in the user's kesh directory.
    Enter();
    EXPECT_EQ(Run(), FormResult::Saved);
    EXPECT_EQ(SavedBytes(), Bytes(SavedDefaults()));

    // Changes left with Escape leave the file as it was.
    SettingsRecord before = SavedDefaults();
    Set(before, field::sortOrder, 1);
    WriteSettings(before);
    ResetScreen(nullptr);
    backend = test::RecordingBackend();
    Keys("45679ABD");
    Escape();
    EXPECT_EQ(Run(), FormResult::Quit);
    EXPECT_EQ(SavedBytes(), Bytes(before));
}

TEST_F(ConfigScenario, EachKeyStepsItsSettingAndTheFormShowsIt) {
    const struct {
        const char* what;
        const char* keys;
        WordField word;         // the word changed (offset 0: a byte field)
        ByteField byte;
        uint16_t start;
        std::vector<uint16_t> after;  // the values each key gives
        int row;
        std::vector<std::string> shown;  // the value at column 40 after each key
    } cases[] = {
        {"log method", "444", field::logMethod, {}, 0, {1, 2, 0}, 9, {"(tree only)", "(full disk)", "(root only)"}},
        {"lines", "5555", field::screenLines, {}, 25, {43, 50, 60, 25}, 11, {"43", "50", "60", "25"}},
        {"date format", "66", field::dateFormat, {}, 7, {0, 1}, 12, {"dd-mm-yy", "mm-dd-yy"}},
        {"scroll bar from another byte", "77", {}, field::scrollBarChar, 'x', {0xB3, 0xB0}, 13, {"│", "░"}},
        {"separator", "88", {}, field::numberSeparator, '.', {',', '.'}, 14, {",", "."}},
        {"columns", "999", field::fileColumns, {}, 3, {2, 1, 3}, 15, {"2 Columns", "1 Columns", "3 Columns"}},
        {"sort method", "AaAAA", field::sortMethod, {}, 0, {1, 2, 3, 4, 0}, 16,
         {"Extension", "Date", "Size", "Unsorted", "Name"}},
        {"sort order", "bB", field::sortOrder, {}, 5, {0, 1}, 17, {"Ascending", "Descending"}},
        {"small file window", "dd", {}, field::smallFileWindow, 0, {1, 0}, 19, {"Selectable", "Bypassed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetScreen(nullptr);
        backend = test::RecordingBackend();
        SettingsRecord r = SavedDefaults();
        if (c.word.offset != 0) {
            Set(r, c.word, c.start);
        } else {
            Set(r, c.byte, static_cast<uint8_t>(c.start));
        }
        WriteSettings(r);
        Keys(c.keys);
        Enter();
        ASSERT_EQ(Run(), FormResult::Saved);
        const std::string keys = c.keys;
        for (size_t i = 0; i < keys.size(); ++i) {
            std::string value = Text(i + 1, c.row, 40, 39);
            value.erase(value.find_last_not_of(' ') + 1);
            EXPECT_EQ(value, c.shown[i]) << "after key " << i + 1;
        }
        const SettingsRecord saved = RecordOf(SavedBytes());
        // The field has its last value and nothing else changed.
        if (c.word.offset != 0) {
            Set(r, c.word, c.after.back());
        } else {
            Set(r, c.byte, static_cast<uint8_t>(c.after.back()));
        }
        EXPECT_EQ(Bytes(saved), Bytes(r));
    }
}

TEST_F(ConfigScenario, AnOlderRecordKeepsItsOtherBytesAndIsSavedAsTheCurrentVersion) {
    SettingsRecord r = SavedDefaults();
    r.bytes[2] = 'g';  // before the columns and sort fields
    Set(r, field::fileColumns, 1);
    Set(r, field::sortMethod, 3);
    r.bytes[20] = 0x5A;  // reserved bytes are carried along
    r.bytes[40] = 0xA5;
    Set(r, field::archiveListCommand3, "MINE -l");
    WriteSettings(r);
    Enter();
    ASSERT_EQ(Run(), FormResult::Saved);
    SettingsRecord expected = r;
    expected.bytes[2] = 'x';
    Set(expected, field::fileColumns, 3);
    Set(expected, field::sortMethod, 0);
    EXPECT_EQ(SavedBytes(), Bytes(expected));
}

TEST_F(ConfigScenario, PathPromptEditsInAFramedBoxAndPutsTheRowsBack) {
    WriteSettings(SavedDefaults());
    Keys("2");
    Keys("X");
    Enter();
    Enter();
    ASSERT_EQ(Run(), FormResult::Saved);
    // While editing (key 1 read is the X): the box, the prompt and the field.
    EXPECT_EQ(Text(1, 19, 1, 3), "╔══");
    EXPECT_EQ(Text(1, 19, 77, 2), "═╗");
    EXPECT_EQ(Text(1, 20, 1, 1), "║");
    EXPECT_EQ(Text(1, 21, 78, 1), "║");
    EXPECT_EQ(Text(1, 22, 1, 2), "╚═");
    EXPECT_EQ(Text(1, 20, 3, 52), "Enter full path and file name of your editor program");
    EXPECT_EQ(AttrAt(1, 20, 3), kFormBright);
    EXPECT_EQ(Text(1, 21, 3, 8), "->E.EXE ");
    EXPECT_EQ(AttrAt(1, 21, 5), kFormBright);
    // Typing at the end of the text in overwrite mode; then the form's rows
    // 19 to 22 are back as they were.
    EXPECT_EQ(Text(2, 21, 5, 7), "E.EXEX ");
    for (int row = 19; row <= 22; ++row) EXPECT_EQ(ScreenAt(3).at(row), ScreenAt(0).at(row)) << row;
    EXPECT_EQ(Text(3, 6, 40, 7), "E.EXEX ");
    EXPECT_EQ(Get(RecordOf(SavedBytes()), field::editorPath), "E.EXEX");
}

TEST_F(ConfigScenario, PathPromptKeys) {
    const uint8_t kHome = 0x47, kEnd = 0x4F, kLeft = 0x4B, kIns = 0x52, kDel = 0x53;
    struct Step {
        enum { Text, Scan, Char } kind;
        std::string text;
        int code = 0;
    };
    const struct {
        const char* what;
        char key;
        const char* start;           // the editor (key 2) or viewer (key 3) at the start
        std::vector<Step> steps;     // after the key, before the ending key
        KeyCode end;
        const char* stored;          // the setting saved
    } cases[] = {
        {"overwrite at Home", '3', "less", {{Step::Scan, "", kHome}, {Step::Text, "m"}}, kKeyEnter, "mess"},
        {"insert at Home", '3', "less", {{Step::Scan, "", kHome}, {Step::Scan, "", kIns}, {Step::Text, "/bin/"}},
         kKeyEnter, "/bin/less"},
        {"Del and Left", '3', "less", {{Step::Scan, "", kEnd}, {Step::Scan, "", kLeft}, {Step::Scan, "", kDel}},
         kKeyEnter, "les"},
        {"cleared viewer is the internal one", '3', "less",
         {{Step::Char, "", 0x08}, {Step::Char, "", 0x08}, {Step::Char, "", 0x08}, {Step::Char, "", 0x08}},
         kKeyEnter, ""},
        {"Escape keeps the old text", '3', "less", {{Step::Text, "zzz"}}, kKeyEscape, "less"},
        {"F2 ends the edit as Enter does", '2', "vi", {{Step::Text, "m"}}, kKeyF2, "vim"},
        {"a line feed ends it too", '2', "vi", {{Step::Text, "m"}}, kKeyCtrlEnterLine, "vim"},
        {"non-ASCII names are typed as they are", '3', "", {{Step::Text, "/opt/bät/view"}}, kKeyEnter,
         "/opt/bät/view"},
        // 2 + 48 characters of two bytes each: more than the record's 64 bytes.
        {"a text too long for the record is refused", '2', "vi", {{Step::Text, RepeatedText("ä", 48)}},
         kKeyEnter, "vi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetScreen(nullptr);
        backend = test::RecordingBackend();
        SettingsRecord r = SavedDefaults();
        Set(r, field::viewerPath, c.key == '3' ? c.start : "");
        if (c.key == '2') Set(r, field::editorPath, c.start);
        WriteSettings(r);
        backend.PushChar(static_cast<char32_t>(c.key));
        for (const Step& s : c.steps) {
            if (s.kind == Step::Text) Keys(s.text);
            else if (s.kind == Step::Scan) Scan(static_cast<uint8_t>(s.code));
            else backend.PushChar(static_cast<char32_t>(s.code));
        }
        if (c.end == kKeyF2) Scan(0x3C);
        else backend.PushChar(static_cast<char32_t>(c.end));
        Enter();
        ASSERT_EQ(Run(), FormResult::Saved);
        const SettingsRecord saved = RecordOf(SavedBytes());
        EXPECT_EQ(Get(saved, c.key == '3' ? field::viewerPath : field::editorPath), c.stored);
    }
}

TEST_F(ConfigScenario, ProgramPathGetsAFinalSlashAndTheSettingsAreSavedThere) {
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"tools", "tools/"},
        {"tools/", "tools/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ResetScreen(nullptr);
        backend = test::RecordingBackend();
        const std::string target = dir.Host(c.stored);
        const std::string typed = dir.Host(c.typed);
        Keys("1");
        // Blank the field (Backspace from its end), then type the new path.
        for (size_t i = 0; i < ConfigDir().size(); ++i) backend.PushChar(0x08);
        Keys(typed);
        Enter();
        Enter();
        ASSERT_EQ(Run(), FormResult::Saved);
        EXPECT_EQ(Text(backend.shown.size() - 1, 5, 40, static_cast<int>(target.size()) + 1), target + " ");
        const SettingsRecord saved = RecordOf(dir.Read(std::string(c.stored) + "KESHNU.INI"));
        EXPECT_EQ(Get(saved, field::programPath), target);
        EXPECT_EQ(saved.bytes[2], 'x');
    }
}

TEST_F(ConfigScenario, NamesWithControlCharactersNeitherReachTheScreenNorBreakTheForm) {
    SettingsRecord r = SavedDefaults();
    const std::string editor = "ed\x1b[2J\x07\xff-x";
    Set(r, field::editorPath, editor);
    Set(r, field::viewerPath, std::string(63, 'v'));
    WriteSettings(r);
    Keys("5");
    Enter();
    ASSERT_EQ(Run(), FormResult::Saved);
    for (int row = 3; row <= 22; ++row) EXPECT_EQ(Text(0, row, 79, 1), "│") << row;
    EXPECT_EQ(ScreenAt(0).at(6).find('\x1b'), std::string::npos);
    EXPECT_EQ(Text(0, 7, 40, 39), std::string(39, 'v'));
    // The bytes round-trip.
    const SettingsRecord saved = RecordOf(SavedBytes());
    EXPECT_EQ(Get(saved, field::editorPath), editor);
    EXPECT_EQ(Get(saved, field::viewerPath), std::string(63, 'v'));
}

// The colour screen: the five colours stepped with the function keys over a
// picture drawn in them.
TEST_F(ConfigScenario, ColorScreenStepsEachColourWithItsFunctionKey) {
    const struct {
        uint8_t scan;    // F1 is 0x3B
        ByteField color;
        uint8_t start;
        uint8_t after;   // after one press
    } cases[] = {
        {0x3B, field::loliteColor, 0x1B, 0x1C}, {0x3C, field::loliteColor, 0x1B, 0x2B},
        {0x3D, field::hiliteColor, 0x1E, 0x1F}, {0x3E, field::hiliteColor, 0xFE, 0x0E},
        {0x3F, field::globalColor, 0x1F, 0x10}, {0x40, field::globalColor, 0x1A, 0x2A},
        {0x41, field::barColor, 0x70, 0x71},    {0x42, field::barColor, 0x70, 0x80},
        {0x43, field::disabledColor, 0x18, 0x19}, {0x44, field::disabledColor, 0x18, 0x28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scan));
        ResetScreen(nullptr);
        // F9 and F10 are colour keys here even on a terminal where kesh's
        // command mode latches Ctrl and Alt with them.
        backend = test::RecordingBackend(c.scan >= 0x43 ? LoneModifiers::NotReported : LoneModifiers::Reported);
        SettingsRecord r = SavedDefaults();
        Set(r, c.color, c.start);
        WriteSettings(r);
        Keys("C");
        Scan(c.scan);
        Enter();  // the colour screen
        Enter();  // the form: save
        ASSERT_EQ(Run(), FormResult::Saved);
        Set(r, c.color, c.after);
        EXPECT_EQ(SavedBytes(), Bytes(r));
    }
}

TEST_F(ConfigScenario, ColorScreenPictureLegendAndModes) {
    SettingsRecord r = SavedDefaults();
    Set(r, field::loliteColor, 0x1B);
    Set(r, field::hiliteColor, 0x1E);
    Set(r, field::globalColor, 0x2A);
    Set(r, field::barColor, 0x70);
    Set(r, field::disabledColor, 0x48);
    WriteSettings(r);
    Keys("C");
    Scan(0x3C);  // F2: Lolite's background + 1
    Keys("g");
    Keys("L");
    Escape();
    Escape();
    ASSERT_EQ(Run(), FormResult::Quit);
    // Screens: 0 form, 1 colour screen, 2 after F2, 3 global, 4 normal, 5 form.
    EXPECT_EQ(Text(1, 24, 0, 73), "Lolite: F1/F2  Hilite: F3/F4  Global: F5/F6  Bar: F7/F8  Disabled: F9/F10");
    EXPECT_EQ(AttrAt(1, 24, 0), kFormBright);
    EXPECT_EQ(AttrAt(1, 24, 1), 0x70);
    EXPECT_EQ(AttrAt(1, 24, 8), kFormBright);
    EXPECT_EQ(AttrAt(1, 24, 70), kFormBright);
    EXPECT_EQ(AttrAt(1, 24, 31), kFormText);
    EXPECT_EQ(AttrAt(3, 24, 1), kFormText);
    EXPECT_EQ(AttrAt(3, 24, 31), 0x70);
    // The picture: frame and texts in Lolite, names in Hilite, the bar, the
    // hot letters offered and not.
    EXPECT_EQ(AttrAt(1, 0, 2), 0x1B);
    EXPECT_EQ(Text(1, 21, 0, 15), "DIR       Avail");
    EXPECT_EQ(AttrAt(1, 3, 5), 0x1E);
    EXPECT_EQ(AttrAt(1, 8, 5), 0x70);
    EXPECT_EQ(AttrAt(1, 16, 5), 0x1B);  // the line between tree and small window
    EXPECT_EQ(AttrAt(1, 21, 10), 0x48);
    EXPECT_EQ(AttrAt(1, 21, 17), 0x1E);
    EXPECT_EQ(Text(1, 8, 59, 15), "DISK Statistics");
    // F2 changed Lolite's background at once.
    EXPECT_EQ(AttrAt(2, 0, 2), 0x2B);
    // The global picture: Global instead of Hilite, its own bar and title.
    EXPECT_EQ(AttrAt(3, 3, 5), 0x2A);
    EXPECT_EQ(AttrAt(3, 16, 5), 0x2A);
    EXPECT_EQ(AttrAt(3, 2, 2), 0x70);
    EXPECT_EQ(AttrAt(3, 21, 17), 0x2A);
    EXPECT_EQ(Text(3, 8, 59, 17), "Global Statistics");
    EXPECT_EQ(AttrAt(4, 3, 5), 0x1E);
    // Escape left the record's colours, and the form is back as it was.
    EXPECT_EQ(ScreenAt(5), ScreenAt(0));
    EXPECT_EQ(SavedBytes(), Bytes(r));
}

TEST_F(ConfigScenario, ColorChangesAreSavedOnlyWithTheFormsEnter) {
    WriteSettings(SavedDefaults());
    const std::string before = SavedBytes();
    // Sixteen steps of a background come back to where they began.
    Keys("c");
    for (int i = 0; i < 16; ++i) Scan(0x3C);
    Scan(0x3B);
    Enter();   // the colours go into the record...
    Escape();  // ...but the form is left without saving.
    ASSERT_EQ(Run(), FormResult::Quit);
    EXPECT_EQ(SavedBytes(), before);
    EXPECT_EQ(AttrAt(17, 0, 2), 0x1B);  // after sixteen F2
    ResetScreen(nullptr);
    backend = test::RecordingBackend();
    Keys("c");
    for (int i = 0; i < 16; ++i) Scan(0x3C);
    Scan(0x3B);
    Enter();
    Enter();
    ASSERT_EQ(Run(), FormResult::Saved);
    SettingsRecord expected = SavedDefaults();
    Set(expected, field::loliteColor, 0x1C);
    EXPECT_EQ(SavedBytes(), Bytes(expected));
}

// A settings file the user may not write: the form says so and stays, the
// file keeps its bytes, and what was changed can still be saved elsewhere.
TEST_F(ConfigScenario, UnwritableSettingsAreReportedAndNothingIsLost) {
    SettingsRecord r = SavedDefaults();
    Set(r, field::editorPath, "keep-me");
    WriteSettings(r);
    ASSERT_EQ(chmod(dir.Host("config/kesh").c_str(), 0555), 0);
    dir.Dir("open", 0777);
    const std::string before = SavedBytes();
    Keys("5");
    Enter();    // the save fails
    Keys(" ");  // the report's key
    Keys("1");  // another program path
    for (size_t i = 0; i < ConfigDir().size(); ++i) backend.PushChar(0x08);
    Keys(dir.Host("open"));
    Enter();
    Enter();    // saved there
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            _exit(10);
        if (Run() != FormResult::Saved) _exit(11);
        // After the failed save: the report on the bottom row.
        const std::string report = Cells(backend.shown.at(2).at(24), 0, 80);
        if (report.find("Error: not saved: " + ConfigDir() + "KESHNU.INI - press a key") != 0) _exit(13);
        // Then the form again, with the change still there.
        if (Cells(backend.shown.at(3).at(11), 40, 2) != "43") _exit(14);
        if (Cells(backend.shown.at(3).at(24), 2, 11) != "Select item") _exit(15);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(SavedBytes(), before);
    SettingsRecord expected = r;
    Set(expected, field::screenLines, 43);
    Set(expected, field::programPath, dir.Host("open") + "/");
    EXPECT_EQ(dir.Read("open/KESHNU.INI"), Bytes(expected));
}

}  // namespace
}  // namespace kesh
