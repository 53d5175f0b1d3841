// The file window as a user drives it: opening it from the directory window,
// moving, tagging, filespecs, sorting, the views of several
// directories and drives, the small window and the split screen, on the
// headless screen over temporary drives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/keys.h"
#include "common/screen.h"
#include "platform/text.h"
#include "manager/core/program.h"
#include "manager/core/startup.h"
#include "manager/dialogs/history.h"
#include "manager/files/file_list.h"
#include "manager/files/file_window.h"
#include "manager/files/sorting.h"
#include "support/scenario.h"

namespace kesh {
namespace {

using test::Cells;
using test::Scenario;

constexpr uint8_t kDown = 0x50, kUp = 0x48, kEnd = 0x4F, kHome = 0x47, kLeft = 0x4B, kRight = 0x4D;
constexpr uint8_t kPgUp = 0x49, kPgDn = 0x51, kF8 = 0x42, kAltF3 = 0x6A;

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

struct Options {
    int sortMethod = 0;  // by name unless a test says otherwise
    int fileColumns = 3;
    int logMethod = 2;   // full disk at start
    bool smallWindow = false;
};

class FileWindowTest : public Scenario {
protected:
    // Runs the program as start-up does, with the sorting installed from the
    // settings and a few settings chosen by the test.
    int RunKesh(const std::string& drives, const std::vector<std::string>& args = {}, Options o = {}) {
        ::setenv("KESH_DRIVES", drives.c_str(), 1);
        const int code = PrepareStart(args, messages);
        if (code >= 0) return code;
        ManagerSettings& s = Program().settings;
        s.sortMethod = o.sortMethod;
        s.fileColumns = o.fileColumns;
        s.logMethod = o.logMethod;
        s.smallFileWindow = o.smallWindow ? 1 : 0;
        InstallSorting(Program().settings.sortMethod, Program().settings.sortOrder);
        return RunWithDisplay(backend);
    }
    int RunC(Options o = {}) { return RunKesh("C=" + c.path(), {}, o); }

    // A list slot's text at a screen: row, first column of the slot, cells.
    std::string Slot(size_t screen, int row, int column, int cells = 12) {
        return Trimmed(Cells(RowAt(screen, row), column, cells));
    }
    // The panel figure at a row (columns 67..77), without blanks.
    std::string Figure(size_t screen, int row) {
        std::string text = Cells(RowAt(screen, row), 67, 11);
        std::string out;
        for (char ch : text)
            if (ch != ' ') out += ch;
        return out;
    }
    // Whether the cursor bar is on the cell.
    bool BarAt(size_t screen, int row, int column) { return AttrAt(screen, row, column) == 0x70; }

    void Files(const std::string& dir, const std::vector<std::string>& names, uint64_t size = 10) {
        for (const std::string& n : names) c.File(dir.empty() ? n : dir + "/" + n, size);
    }
};

// Seventy files F00.TXT .. F69.TXT in the root.
class SeventyFiles : public FileWindowTest {
protected:
    void SetUp() override {
        FileWindowTest::SetUp();
        for (int i = 0; i < 70; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%02d.TXT", i);
            c.File(name, static_cast<uint64_t>(i));
        }
    }
};

TEST_F(SeventyFiles, EnterOpensThreeColumnsAndTheCursorWalksThem) {
    Char('\r');                                   // open on the root: screen 1
    for (int i = 0; i < 18; ++i) Key(kDown);      // bottom of column 1: screen 19
    Key(kDown);                                   // top of column 2: screen 20
    Key(kEnd);                                    // the 70th file: screen 21
    Key(kHome);                                   // screen 22
    Char(0x1B);                                   // back to the tree: screen 23
    Keys("q");
    RunC();
    // 19 rows per column (25 lines), three columns at 2, 21 and 40.
    EXPECT_EQ(Slot(1, 2, 2), "F00     .TXT");
    EXPECT_EQ(Slot(1, 20, 2), "F18     .TXT");
    EXPECT_EQ(Slot(1, 2, 21), "F19     .TXT");
    EXPECT_EQ(Slot(1, 20, 40), "F56     .TXT");
    EXPECT_TRUE(BarAt(1, 2, 2));
    EXPECT_TRUE(BarAt(1, 2, 16));   // 15 cells wide
    EXPECT_FALSE(BarAt(1, 2, 17));
    EXPECT_NE(RowAt(1, 8).find("DIRECTORY Stats"), std::string::npos);
    EXPECT_NE(RowAt(1, 18).find("File"), std::string::npos);
    EXPECT_NE(RowAt(1, 19).find("F00     .TXT"), std::string::npos);
    EXPECT_NE(RowAt(1, 22).find("FILE"), std::string::npos);  // the file menu
    EXPECT_TRUE(BarAt(19, 20, 2));
    EXPECT_TRUE(BarAt(20, 2, 21));
    EXPECT_NE(RowAt(20, 19).find("F19     .TXT"), std::string::npos);
    // End: the page shows the last 57 files, the cursor on the 70th.
    EXPECT_EQ(Slot(21, 2, 2), "F13     .TXT");
    EXPECT_EQ(Slot(21, 20, 40), "F69     .TXT");
    EXPECT_TRUE(BarAt(21, 20, 40));
    EXPECT_NE(RowAt(21, 19).find("F69     .TXT"), std::string::npos);
    EXPECT_EQ(Slot(22, 2, 2), "F00     .TXT");
    EXPECT_TRUE(BarAt(22, 2, 2));
    // Escape: the tree and the directory panel again.
    EXPECT_NE(RowAt(23, 8).find("DISK Statistics"), std::string::npos);
    EXPECT_NE(RowAt(23, 22).find("DIR"), std::string::npos);
}


TEST_F(SeventyFiles, DownFromTheLastColumnScrollsByOneEntry) {
    Char('\r');
    Key(kPgDn);   // the last slot of the page: F56 (screen 2)
    Key(kDown);   // scrolls by one: F57 (screen 3)
    Key(kUp);     // one row up inside the column (screen 4)
    Keys("q");
    RunC();
    EXPECT_TRUE(BarAt(2, 20, 40));
    EXPECT_EQ(Slot(2, 2, 2), "F00     .TXT");
    EXPECT_EQ(Slot(3, 2, 2), "F01     .TXT");
    EXPECT_EQ(Slot(3, 20, 40), "F57     .TXT");
    EXPECT_TRUE(BarAt(3, 20, 40));
    EXPECT_TRUE(BarAt(4, 19, 40));
    EXPECT_EQ(Slot(4, 2, 2), "F01     .TXT");
}

// The cursor keys in one column and in several: after each key, the file
// under the cursor (panel row 19) and the page's first entry.
struct Step {
    uint8_t scan;
    const char* current;
    const char* top;
};

class CursorKeys : public SeventyFiles {
protected:
    void Check(int columns, const std::vector<Step>& steps) {
        Char('\r');
        for (const Step& step : steps) Key(step.scan);
        Keys("q");
        Options o;
        o.fileColumns = columns;
        RunC(o);
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NE(RowAt(2 + i, 19).find(steps[i].current), std::string::npos) << RowAt(2 + i, 19);
            EXPECT_EQ(Slot(2 + i, 2, 2, 3), steps[i].top);
        }
    }
};

TEST_F(CursorKeys, InThreeColumns) {
    Check(3, {{kRight, "F19", "F00"},   // the same row of the next column
              {kRight, "F38", "F00"},
              {kRight, "F57", "F19"},   // from the last column: on by a column
              {kLeft, "F38", "F19"},
              {kPgDn, "F69", "F13"},    // the page at the cursor, at most N - P
              {kPgUp, "F13", "F13"},    // bottom row: back by none, to the top
              {kPgUp, "F00", "F00"},    // top row: back a page less one
              {kLeft, "F00", "F00"}});  // nothing before the first column
}

TEST_F(CursorKeys, InOneColumn) {
    Check(1, {{kPgDn, "F18", "F00"},    // the last slot of the page
              {kPgDn, "F36", "F18"},    // the page starts at the cursor
              {kRight, "F55", "F37"},   // a page on, the row kept
              {kLeft, "F36", "F18"},    // a page back
              {kDown, "F37", "F19"},    // from the bottom row: scroll by one
              {kPgUp, "F19", "F19"},
              {kPgUp, "F01", "F01"},
              {kEnd, "F69", "F51"},
              {kRight, "F69", "F51"},   // nothing follows the page
              {kHome, "F00", "F00"}});
}

TEST_F(SeventyFiles, JumpByLetterFindsTheNextAndWraps) {
    c.File("A1.TXT");
    c.File("G1.TXT");
    c.File("G2.TXT");
    Char('\r');
    Keys("G");    // G1 (screen 2)
    Keys("G");    // G2 (screen 3)
    Keys("G");    // wraps to G1 (screen 4)
    Keys("A");    // wraps to A1, the page from the top (screen 5)
    Keys("Z");    // nothing starts with Z: the cursor stays (screen 6)
    Keys("7");    // digits jump too: none here (screen 7)
    Keys("q");
    RunC();
    EXPECT_NE(RowAt(2, 19).find("G1"), std::string::npos);
    EXPECT_NE(RowAt(3, 19).find("G2"), std::string::npos);
    EXPECT_NE(RowAt(4, 19).find("G1"), std::string::npos);
    EXPECT_NE(RowAt(5, 19).find("A1"), std::string::npos);
    EXPECT_TRUE(BarAt(5, 2, 2));
    EXPECT_NE(RowAt(6, 19).find("A1"), std::string::npos);
    EXPECT_NE(RowAt(7, 19).find("A1"), std::string::npos);
}


// --- Tags ---------------------------------------------------------------------

// The names a one-column-deep list shows from row 2 down (column 2).
std::vector<std::string> ShownNames(const std::vector<std::string>& rows, int column = 2, int top = 2,
                                    int count = 19) {
    std::vector<std::string> names;
    for (int r = top; r < top + count; ++r) {
        const std::string name = Trimmed(Cells(rows.at(static_cast<size_t>(r)), column, 12));
        if (name.empty()) break;
        names.push_back(name);
    }
    return names;
}

const std::string kTagMark = Glyph(0x04);

TEST_F(FileWindowTest, SingleTagKeysMarkTheFileAndCountIt) {
    Files("", {"A.C"}, 100);
    Files("", {"B.C"}, 200);
    Files("", {"C.C"}, 400);
    Char('\r');
    Keys("t");    // A tagged, cursor on B (screen 2)
    Keys("t");    // B tagged, cursor on C (screen 3)
    Key(kUp);     // (screen 4)
    Keys("t");    // B already tagged: only moves (screen 5)
    Key(kUp);
    Keys("u");    // B untagged, cursor on C (screen 7)
    Char(' ');    // C tagged; the last file: the cursor stays (screen 8)
    Keys("i");    // C untagged again (screen 9)
    Keys("q");
    RunC();
    auto mark = [&](size_t screen, int row) { return Cells(RowAt(screen, row), 14, 1); };
    EXPECT_EQ(mark(2, 2), kTagMark);
    EXPECT_EQ(Figure(2, 16), "1");
    EXPECT_EQ(Figure(2, 17), "100");
    EXPECT_NE(RowAt(2, 19).find("B "), std::string::npos);
    EXPECT_EQ(mark(3, 3), kTagMark);
    EXPECT_EQ(Figure(3, 16), "2");
    EXPECT_EQ(Figure(3, 17), "300");
    EXPECT_EQ(Figure(5, 16), "2");
    EXPECT_NE(RowAt(5, 19).find("C "), std::string::npos);
    EXPECT_EQ(mark(7, 3), " ");
    EXPECT_EQ(Figure(7, 16), "1");
    EXPECT_NE(RowAt(7, 19).find("C "), std::string::npos);
    EXPECT_EQ(mark(8, 4), kTagMark);
    EXPECT_EQ(Figure(8, 17), "500");
    EXPECT_TRUE(BarAt(8, 4, 2));
    EXPECT_EQ(mark(9, 4), " ");
    EXPECT_EQ(Figure(9, 16), "1");
    // The tags stay when the window is left: the drive counts them.
    Char(0x1B);
}

// Three directories of two drives for the views of several directories.
class TwoDrives : public FileWindowTest {
protected:
    void SetUp() override {
        FileWindowTest::SetUp();
        c.File("ROOT.C", 1);
        c.File("docs/NOTES.TXT", 2);
        c.File("docs/README", 4);
        c.File("src/MAIN.C", 8);
        c.File("src/MAKEFILE", 16);
        c.File("src/lib/LIB.C", 32);
        c.File("src/lib/OLD.BAK", 64);
        d.File("DATA.C", 128);
        d.File("d2/X.TXT", 256);
    }
    int Run2(Options o = {}) { return RunKesh("C=" + c.path() + ";D=" + d.path(), {"C", "D"}, o); }
};

TEST_F(TwoDrives, BranchShowallAndGlobalViews) {
    // Tree: C:\, docs, src, lib.
    Key(kDown);
    Key(kDown);      // src
    Keys("b");       // branch of src (screen 3)
    Char(0x1B);
    Keys("s");       // showall (screen 5)
    Char(0x1B);
    Keys("g");       // global (screen 7)
    Key(kEnd);       // the last file, on drive D (screen 8)
    Char(0x1B);
    Keys("q");
    Run2();
    EXPECT_EQ(ShownNames(ScreenAt(3)),
              (std::vector<std::string>{"LIB     .C", "MAIN    .C", "MAKEFILE.", "OLD     .BAK"}));
    EXPECT_NE(RowAt(3, 8).find("BRANCH Statistics"), std::string::npos);
    EXPECT_EQ(AttrAt(3, 8, 59), 0x1A);  // the title and the lines in Global
    EXPECT_EQ(AttrAt(3, 3, 2), 0x1A);
    EXPECT_NE(RowAt(3, 0).find("Path: C:\\src\\lib"), std::string::npos);  // the current file's directory
    EXPECT_EQ(Figure(3, 10), "4");
    EXPECT_EQ(Figure(3, 11), "120");
    EXPECT_EQ(ShownNames(ScreenAt(5)),
              (std::vector<std::string>{"LIB     .C", "MAIN    .C", "MAKEFILE.", "NOTES   .TXT", "OLD     .BAK",
                                        "README  .", "ROOT    .C"}));
    EXPECT_NE(RowAt(5, 8).find("SHOWALL Statistics"), std::string::npos);
    EXPECT_EQ(Figure(5, 10), "7");
    EXPECT_EQ(ShownNames(ScreenAt(7)),
              (std::vector<std::string>{"DATA    .C", "LIB     .C", "MAIN    .C", "MAKEFILE.", "NOTES   .TXT",
                                        "OLD     .BAK", "README  .", "ROOT    .C", "X       .TXT"}));
    EXPECT_NE(RowAt(7, 8).find("GLOBAL Statistics"), std::string::npos);
    EXPECT_EQ(Figure(7, 10), "9");
    EXPECT_EQ(Figure(7, 11), "511");
    EXPECT_NE(RowAt(8, 0).find("Path: D:\\d2"), std::string::npos);
    // Back in the directory window on src, the panel as before.
    EXPECT_NE(RowAt(9, 0).find("Path: C:\\src"), std::string::npos);
    EXPECT_NE(RowAt(9, 8).find("DISK Statistics"), std::string::npos);
    EXPECT_EQ(AttrAt(9, 3, 5), 0x1E);
}

TEST_F(TwoDrives, TaggedViewsShowTheTaggedFilesOfEachScope) {
    backend.PushCtrl('s');    // nothing tagged: nothing happens (screen 1)
    Keys("s");        // showall (screen 2)
    Keys("t");        // LIB.C
    Key(kDown);
    Keys("t");        // MAKEFILE
    Char(0x1B);
    Keys(">");        // drive D
    Keys("t");        // tags D's root (DATA.C); the cursor goes down
    Keys("<");        // back to C
    backend.PushCtrl('s');    // showall tagged: LIB.C, MAKEFILE (screen 10)
    Char(0x1B);
    backend.PushCtrl('g');    // global tagged: C's and D's (screen 12)
    Char(0x1B);
    Key(kDown);
    Key(kDown);       // src
    backend.PushCtrl('b');    // branch tagged (screen 16)
    Char(0x1B);
    Key(kUp);         // docs: nothing tagged in its branch (screen 18)
    backend.PushCtrl('b');    // an empty view: nothing opens (screen 19)
    Keys("q");
    Run2();
    EXPECT_NE(RowAt(1, 8).find("DISK Statistics"), std::string::npos);
    EXPECT_EQ(ShownNames(ScreenAt(10)), (std::vector<std::string>{"LIB     .C", "MAKEFILE."}));
    EXPECT_EQ(Cells(RowAt(10, 8), 77, 1), kTagMark);  // the tagged-view mark beside the title
    EXPECT_NE(RowAt(10, 8).find("SHOWALL Statistics"), std::string::npos);
    EXPECT_EQ(ShownNames(ScreenAt(12)), (std::vector<std::string>{"DATA    .C", "LIB     .C", "MAKEFILE."}));
    EXPECT_EQ(Figure(12, 16), "3");
    EXPECT_EQ(Figure(12, 17), "176");
    EXPECT_EQ(ShownNames(ScreenAt(16)), (std::vector<std::string>{"LIB     .C", "MAKEFILE."}));
    EXPECT_NE(RowAt(16, 8).find("BRANCH Statistics"), std::string::npos);
    EXPECT_NE(RowAt(19, 8).find("DISK Statistics"), std::string::npos);
    EXPECT_NE(RowAt(19, 0).find("Path: C:\\docs"), std::string::npos);
}

TEST_F(TwoDrives, CtrlTagKeysActOnTheWholeView) {
    Keys("s");
    backend.PushCtrl('t');   // every file of the view tagged (screen 2)
    backend.PushCtrl('u');   // and untagged (screen 3)
    Key(kDown);
    Keys("t");       // MAIN.C (screen 5)
    backend.PushCtrl('i');   // the INVERT menu (screen 6)
    Keys("T");       // every other file tagged, MAIN.C not (screen 7)
    Keys("q");
    Run2();
    for (int r = 2; r <= 8; ++r) EXPECT_EQ(Cells(RowAt(2, r), 14, 1), kTagMark) << r;
    EXPECT_EQ(Figure(2, 16), "7");
    EXPECT_EQ(Figure(2, 17), "127");
    for (int r = 2; r <= 8; ++r) EXPECT_EQ(Cells(RowAt(3, r), 14, 1), " ") << r;
    EXPECT_EQ(Figure(3, 16), "0");
    EXPECT_NE(RowAt(6, 22).find("INVERT    File specification  Tags"), std::string::npos);
    EXPECT_EQ(Cells(RowAt(7, 3), 14, 1), " ");  // MAIN.C
    EXPECT_EQ(Cells(RowAt(7, 2), 14, 1), kTagMark);
    EXPECT_EQ(Figure(7, 16), "6");
    EXPECT_EQ(Figure(7, 17), "119");
    EXPECT_TRUE(BarAt(7, 2, 2));  // drawn from the top
    EXPECT_NE(RowAt(7, 22).find("FILE"), std::string::npos);
}

TEST_F(TwoDrives, DriveKeysLeaveTheWindowOnTheOtherDrivesRoot) {
    Keys("s");
    Keys(">");   // (screen 2)
    Keys("q");
    Run2();
    EXPECT_NE(RowAt(2, 0).find("Path: D:\\"), std::string::npos);
    EXPECT_NE(RowAt(2, 8).find("DISK Statistics"), std::string::npos);
    EXPECT_NE(RowAt(2, 22).find("DIR"), std::string::npos);
}

TEST_F(TwoDrives, QuitFromABranchViewQuitsAtOnce) {
    Keys("b");
    backend.PushAlt('q');
    EXPECT_EQ(Run2(), kKeyAltQ);
    EXPECT_EQ(LastRead(), 1u);
}

// --- Filespecs --------------------------------------------------------

TEST_F(FileWindowTest, FilespecPromptRematchesTheView) {
    const struct {
        const char* typed;
        std::vector<std::string> shown;  // empty: the window is left
        const char* text;                // the panel's FILE cell
    } cases[] = {
        {"*.C", {"MAIN    .C", "README  .C"}, "*.C"},
        {"m*.*", {"MAIN    .C", "MAKEFILE."}, "M*.*"},
        {"README", {}, "README"},
        {"*.C,-*.BAK", {"MAIN    .C", "MAKEFILE.", "README  .", "README  .C", "Y       .TXT"}, "*.C,-*.BAK"},
        {"-*.*", {"MAIN    .C", "MAKEFILE.", "README  .", "README  .C", "X       .BAK", "Y       .TXT"}, "-*.*"},
        {"*.C,-*.BAK,*.TXT,README.*,M*.*",
         {"MAIN    .C", "MAKEFILE.", "README  .", "README  .C", "Y       .TXT"},
         "*.C,-*.BAK,*.\u25BA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        test::ResetAllState();
        backend = test::RecordingBackend();
        Files("", {"README.C", "MAIN.C", "MAKEFILE", "README", "X.BAK", "Y.TXT"});
        Char('\r');
        Keys("f");
        Keys(c.typed);
        Char('\r');
        Keys("q");
        RunC();
        const size_t after = 2 + std::string(c.typed).size() + 1;  // the screen after Enter
        EXPECT_NE(RowAt(2, 22).find("Filespec:"), std::string::npos);
        EXPECT_EQ(Trimmed(Cells(RowAt(after, 2), 65, 14)), c.text);
        if (c.shown.empty()) {
            EXPECT_NE(RowAt(after, 8).find("DISK Statistics"), std::string::npos);
            EXPECT_NE(RowAt(after, 22).find("DIR"), std::string::npos);
        } else {
            EXPECT_EQ(ShownNames(ScreenAt(after)), c.shown);
            EXPECT_TRUE(BarAt(after, 2, 2));
            EXPECT_NE(RowAt(after, 22).find("FILE"), std::string::npos);
        }
    }
}

// --- Sorting ----------------------------------------------------------------------

TEST_F(FileWindowTest, AltSSortsTheViewByEveryCriterion) {
    // name, size, modification time (days after 2001-01-01), in name order.
    const struct {
        const char* name;
        uint64_t size;
        int days;
    } files[] = {{"A.Z", 30, 5}, {"B.Y", 10, 1}, {"C.X", 20, 3}, {"D", 40, 2}};
    for (const auto& f : files) {
        c.File(f.name, f.size);
        const std::string path = c.path() + "/" + f.name;
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = 978307200 + f.days * 86400;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    const struct {
        std::string keys;  // after Alt-S
        std::vector<std::string> order;
    } cases[] = {
        {"E", {"D", "C.X", "B.Y", "A.Z"}},
        {"D", {"B.Y", "D", "C.X", "A.Z"}},
        {"S", {"B.Y", "C.X", "A.Z", "D"}},
        {"ON", {"D", "C.X", "B.Y", "A.Z"}},       // descending, by name
        {"ON", {"A.Z", "B.Y", "C.X", "D"}},       // ascending again
    };
    Char('\r');
    for (const auto& c : cases) {
        backend.PushAlt('s');
        Keys(c.keys);
    }
    backend.PushAlt('s');
    Keys("U");       // unsorted: the read order
    backend.PushAlt('s');
    Keys("O");       // descending: the read order reversed
    Char(0x1B);
    Keys("q");
    Options o;
    o.sortMethod = 0;
    RunC(o);
    auto shown = [&](size_t screen) {
        std::vector<std::string> names;
        for (const std::string& n : ShownNames(ScreenAt(screen))) {
            std::string plain;
            for (char ch : n)
                if (ch != ' ') plain += ch;
            if (!plain.empty() && plain.back() == '.') plain.pop_back();
            names.push_back(plain);
        }
        return names;
    };
    EXPECT_EQ(shown(1), (std::vector<std::string>{"A.Z", "B.Y", "C.X", "D"}));
    size_t screen = 1;
    for (const auto& c : cases) {
        screen += 1 + c.keys.size();
        EXPECT_EQ(shown(screen), c.order) << c.keys;
    }
    screen += 2;
    std::vector<std::string> unsorted = shown(screen);
    screen += 3;
    std::vector<std::string> reversed = shown(screen);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(unsorted.size(), 4u);
    EXPECT_EQ(unsorted, reversed);
    EXPECT_NE(RowAt(2, 22).find("SORT FILE DISPLAY BY"), std::string::npos);
}

TEST_F(TwoDrives, PathOptionGroupsTheShowallViewByDirectory) {
    Keys("s");
    backend.PushAlt('s');
    Keys("P");   // Path on (screen 3)
    Keys("N");   // by name, the dialog closes (screen 4)
    Char(0x1B);
    Keys("s");   // opened again: still grouped (screen 6)
    Keys("q");
    Run2();
    const std::vector<std::string> grouped{"ROOT    .C",   "NOTES   .TXT", "README  .",   "MAIN    .C",
                                           "MAKEFILE.", "LIB     .C",   "OLD     .BAK"};
    EXPECT_NE(RowAt(3, 23).find("on)"), std::string::npos);
    EXPECT_EQ(ShownNames(ScreenAt(4)), grouped);
    EXPECT_EQ(ShownNames(ScreenAt(6)), grouped);
}

// --- Layouts ----------------------------------------------------------------------

TEST_F(FileWindowTest, AltFCyclesTheColumnFormats) {
    c.File("A.C", 1234);
    Char('\r');
    backend.PushAlt('f');   // 2 columns: size and attributes (screen 2)
    backend.PushAlt('f');   // 1 column: date and time too (screen 3)
    backend.PushAlt('f');   // 3 again (screen 4)
    Keys("q");
    RunC();
    EXPECT_EQ(Trimmed(Cells(RowAt(1, 2), 2, 40)), "A       .C");
    EXPECT_EQ(Trimmed(Cells(RowAt(2, 2), 2, 40)), "A       .C      1,234 ....");
    const std::string line = Trimmed(Cells(RowAt(3, 2), 2, 50));
    EXPECT_EQ(line.substr(0, 26), "A       .C      1,234 ....");
    EXPECT_EQ(line.size(), 44u) << line;  // " dd-mm-yy hh:mm:ss"
    EXPECT_TRUE(BarAt(3, 2, 51));         // the bar is 50 cells wide
    EXPECT_EQ(Trimmed(Cells(RowAt(4, 2), 2, 40)), "A       .C");
}

TEST_F(FileWindowTest, EnterCyclesTheSmallWindow) {
    Files("", {"A.C", "B.C"});
    Char('\r');   // small: under the tree (screen 1)
    Char('\r');   // the full height (screen 2)
    Char('\r');   // back to the tree (screen 3)
    Char('\r');   // small again (screen 4)
    Char(0x1B);
    Keys("q");
    Options o;
    o.smallWindow = true;
    RunC(o);
    EXPECT_TRUE(BarAt(1, 17, 2));
    EXPECT_NE(RowAt(1, 2).find("C:\\"), std::string::npos);    // the tree stays above
    EXPECT_NE(RowAt(1, 24).find("more"), std::string::npos);
    EXPECT_TRUE(BarAt(2, 2, 2));
    EXPECT_EQ(Slot(2, 3, 2), "B       .C");
    EXPECT_NE(RowAt(2, 24).find("tree"), std::string::npos);
    EXPECT_NE(RowAt(3, 22).find("DIR"), std::string::npos);
    EXPECT_NE(RowAt(3, 2).find("C:\\"), std::string::npos);
    EXPECT_TRUE(BarAt(4, 17, 2));
}

TEST_F(FileWindowTest, SplitPaneKeepsItsViewWhileTheOtherPaneWorks) {
    Files("", {"A.C", "B.C", "C.C"});
    c.Dir("sub");
    Key(kF8);      // split (screen 1)
    Char('\r');    // the left pane's file window (screen 2)
    Key(kDown);    // B.C (screen 3)
    Char('\t');    // to the right pane: the left keeps its list (screen 4)
    Key(kDown);    // the right pane's tree: sub (screen 5)
    Char('\t');    // back: the left file window again, on B.C (screen 6)
    Key(kDown);    // C.C (screen 7)
    Char(0x1B);    // the left pane's tree (screen 8)
    Keys("q");
    Options o;
    o.fileColumns = 1;
    RunC(o);
    EXPECT_EQ(Trimmed(Cells(RowAt(2, 1), 1, 38)), "<directory: *.*>" + [] {
        std::string line;
        for (int i = 0; i < 22; ++i) line += Glyph(0xC4);
        return line;
    }());
    // One column in a split pane: no time, 35 cells.
    EXPECT_EQ(Trimmed(Cells(RowAt(2, 2), 2, 37)).size(), 35u);
    EXPECT_TRUE(BarAt(3, 3, 2));
    EXPECT_EQ(Slot(4, 3, 2), "B       .C");    // the list stays in the left pane
    EXPECT_TRUE(BarAt(4, 3, 2));                 // with its cursor where it was
    EXPECT_NE(RowAt(4, 2).find("C:\\"), std::string::npos);
    EXPECT_NE(Cells(RowAt(5, 3), 40, 38).find("sub"), std::string::npos);
    EXPECT_TRUE(BarAt(5, 3, 41 + 3));
    EXPECT_TRUE(BarAt(6, 3, 2));                 // reopened on B.C
    EXPECT_TRUE(BarAt(7, 4, 2));
    EXPECT_NE(Cells(RowAt(7, 3), 40, 38).find("sub"), std::string::npos);  // the right pane's tree stays
    EXPECT_NE(RowAt(8, 2).find("C:\\"), std::string::npos);
    EXPECT_NE(Cells(RowAt(8, 1), 0, 40).find("<tree: *.*>"), std::string::npos);
}

// The other pane logs the drive again while this pane's view is kept: the
// kept view points into the old tree, so the pane's view is built anew from
// the new one; a kept view whose directory is gone goes with it.
TEST_F(FileWindowTest, AKeptViewFollowsTheTreeTheOtherPaneChanged) {
    Files("", {"A.C", "B.C"});
    c.File("sub/S.C");
    Key(kF8);
    Char('\r');    // the left pane's file window on the root (screen 2)
    Key(kDown);    // B.C (screen 3)
    Char('\t');    // the right pane (screen 4)
    Keys("l");
    Keys("C");     // C logged again from the right pane (screen 6)
    Char('\t');    // back: the root's view again, built anew (screen 7)
    Char(0x1B);    // (screen 8)
    Key(kDown);    // sub (screen 9)
    Char('\r');    // its view (screen 10)
    Char('\t');    // (screen 11)
    Key(kDown);
    Key(0x53);     // the right pane releases sub (Del) (screen 13)
    Char('\t');    // sub has no files now: the left pane shows its tree (screen 14)
    Keys("q");
    RunC();
    EXPECT_EQ(ShownNames(ScreenAt(7)), (std::vector<std::string>{"A       .C", "B       .C"}));
    EXPECT_TRUE(BarAt(7, 3, 2));   // the cursor kept
    EXPECT_NE(RowAt(7, 22).find("FILE"), std::string::npos);
    EXPECT_EQ(ShownNames(ScreenAt(10)), (std::vector<std::string>{"S       .C"}));
    EXPECT_NE(Cells(RowAt(14, 1), 0, 40).find("<tree: *.*>"), std::string::npos);
    EXPECT_NE(RowAt(14, 22).find("DIR"), std::string::npos);
}

TEST_F(FileWindowTest, AltF3RereadsTheDirectoryAndDrawsFromTheTop) {
    Files("", {"A.C", "B.C", "C.C"});
    Char('\r');
    Key(kDown);
    Key(kDown);                 // C.C (screen 3)
    Key(kAltF3, kShiftAlt);     // read again: the cursor on the first file (screen 4)
    Keys("q");
    RunC();
    EXPECT_TRUE(BarAt(3, 4, 2));
    EXPECT_TRUE(BarAt(4, 2, 2));
    EXPECT_EQ(ShownNames(ScreenAt(4)), (std::vector<std::string>{"A       .C", "B       .C", "C       .C"}));
}

// Alt+F3 on a directory removed since it was read: the file-error report,
// and the window is left, the directory keeping no list.
TEST_F(FileWindowTest, AltF3OnARemovedDirectoryReportsPathNotFound) {
    Files("sub", {"A.C", "B.C"});
    Key(kDown);                 // sub (screen 1)
    Char('\r');                 // its files (screen 2)
    Key(kAltF3, kShiftAlt);     // removed meanwhile: the report (screen 3)
    Keys("x");                  // (screen 4)
    Keys("q");
    backend.beforeKey[2] = [this] { std::filesystem::remove_all(c.Host("sub")); };
    RunC();
    EXPECT_EQ(ShownNames(ScreenAt(2)), (std::vector<std::string>{"A       .C", "B       .C"}));
    EXPECT_EQ(RowAt(3, 24).substr(0, 26), "Error [03] Path Not Found ");
    EXPECT_NE(RowAt(4, 22).find("DIR"), std::string::npos);
    EXPECT_NE(RowAt(4, 0).find("Path: C:\\sub"), std::string::npos);
}

// Names come from the disk: any script, any length, any bytes; each list
// line keeps its 12 cells and nothing reaches the terminal unshown.
TEST_F(FileWindowTest, NamesAreDrawnAsCellsOfTheirOwn) {
    c.File("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82-\xD0\xBC\xD0\xB8\xD1\x80-\xD0\xB4\xD0\xBB\xD0\xB8"
           "\xD0\xBD\xD0\xBD\xD0\xBE\xD0\xB5.txt");   // a 22-character Cyrillic name
    c.File("evil\x1b[2J.c");
    Char('\r');
    Keys("q");
    Options o;
    o.fileColumns = 2;
    RunC(o);
    const std::string first = Cells(RowAt(1, 2), 2, 26);
    const std::string second = Cells(RowAt(1, 3), 2, 26);
    EXPECT_EQ(CellWidth(first), 26u);
    EXPECT_EQ(first.substr(0, 13), "evil?[2J.c   ");
    EXPECT_EQ(Cells(second, 0, 12), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82-\xD0\xBC\xD0\xB8\xD1\x80-" +
                                        Glyph(0x10));
    EXPECT_EQ(Cells(second, 12, 14), "        0 ....");
    // The current file's long name in the panel: 16 cells and the marker.
    EXPECT_EQ(Cells(RowAt(1, 19), 61, 17), "evil?[2J.c       ");
    for (int r = 0; r < 25; ++r) EXPECT_EQ(RowAt(1, r).find('\x1b'), std::string::npos);
}

// The current-file field holds 17 characters of a long name; only a longer
// name is cut to 16 and the marker.
TEST_F(FileWindowTest, TheCurrentFileFieldHoldsSeventeenCharacters) {
    Files("", {"ABCDEFGHIJKLMNOPQ", "ZYXWVUTSRQPONMLKJI"});
    Char('\r');   // the first (screen 1)
    Key(kDown);    // the second (screen 2)
    Keys("q");
    RunC();
    EXPECT_EQ(Cells(RowAt(1, 19), 61, 17), "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(Cells(RowAt(2, 19), 61, 17), "ZYXWVUTSRQPONMLK" + Glyph(0x10));
}

TEST_F(TwoDrives, XtKeysSwitchDrivesWithPlusAndMinus) {
    Keys("s");
    Keys(",");   // ignored with /XT (screen 2)
    Keys("+");   // the next drive (screen 3)
    Keys("q");
    RunKesh("C=" + c.path() + ";D=" + d.path(), {"/XT", "C", "D"});
    EXPECT_NE(RowAt(2, 8).find("SHOWALL Statistics"), std::string::npos);
    EXPECT_NE(RowAt(3, 0).find("Path: D:\\"), std::string::npos);
    EXPECT_NE(RowAt(3, 22).find("DIR"), std::string::npos);
}

TEST_F(TwoDrives, LogFromTheFileWindowLeavesItOnLineZero) {
    Key(kDown);
    Char('\r');   // docs (screen 2)
    Keys("l");    // the log prompt (screen 3)
    Char(0x1B);   // cancelled: still the file window (screen 4)
    Keys("l");
    Keys("C");    // C logged again: the tree, on the root (screen 6)
    Keys("q");
    Run2();
    EXPECT_NE(RowAt(3, 22).find("LOG DISK DRIVE"), std::string::npos);
    EXPECT_NE(RowAt(4, 8).find("DIRECTORY Stats"), std::string::npos);
    EXPECT_NE(RowAt(4, 22).find("FILE"), std::string::npos);
    EXPECT_NE(RowAt(6, 0).find("Path: C:\\ "), std::string::npos);
    EXPECT_NE(RowAt(6, 8).find("DISK Statistics"), std::string::npos);
}

// The directory window's own file keys: t and u on the directory, then the
// cursor down; f with the panel and the small file window.
TEST_F(TwoDrives, DirectoryWindowTagsAndFilespec) {
    Keys("t");       // the root's file tagged, the cursor on docs (screen 1)
    Keys("f");
    Keys("*.TXT");
    Char('\r');      // (screen 8)
    Keys("q");
    Run2();
    EXPECT_EQ(Figure(1, 16), "1");
    EXPECT_NE(RowAt(1, 0).find("Path: C:\\docs"), std::string::npos);
    EXPECT_EQ(Trimmed(Cells(RowAt(8, 2), 65, 14)), "*.TXT");
    EXPECT_EQ(Figure(8, 13), "1");                                   // NOTES.TXT only
    EXPECT_EQ(Trimmed(Cells(RowAt(8, 17), 2, 12)), "NOTES   .TXT");  // docs' small window
    EXPECT_NE(RowAt(8, 22).find("DIR"), std::string::npos);
}

}  // namespace
}  // namespace kesh
