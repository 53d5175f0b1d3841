// The directory window as a user drives it: start-up, logging, moving,
// releasing, drives, split screen and line counts, on the headless screen
// over temporary drives.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "common/keys.h"
#include "common/screen.h"
#include "platform/text.h"
#include "manager/core/program.h"
#include "manager/core/startup.h"
#include "support/scenario.h"
#include "support/tree_text.h"

namespace kesh {
namespace {

using test::Cells;
using test::Scenario;
using test::TreeText;
using DirectoryWindow = Scenario;

constexpr uint8_t kDown = 0x50, kUp = 0x48, kEnd = 0x4F, kHome = 0x47, kLeft = 0x4B, kRight = 0x4D;
constexpr uint8_t kF2 = 0x3C, kF8 = 0x42, kDel = 0x53, kIns = 0x52, kShiftTab = 0x0F, kAltF9 = 0x70;

class LoggedDrive : public Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        c.Dir("alpha/one");
        c.Dir("beta");
        c.Dir("Gamma/deep/deeper");
        c.Dir(".config");
        c.File("root.txt", 1000);
        c.File("alpha/a.c", 2000);
        c.File("alpha/one/b.c", 300);
        c.File("Gamma/deep/g.h", 50);
    }
    // Logs drive C with the full-disk method through the log prompt.
    void LogFullDisk() {
        Keys("l");
        Key(kF2);
        Key(kF2);
        Keys("C");
    }
};

TEST_F(LoggedDrive, StartsRootOnlyWithTheUnloggedMarks) {
    Keys("q");
    EXPECT_EQ(Run("C=" + c.path()), 'q');
    const auto& screen = ScreenAt(0);
    EXPECT_EQ(TreeText(screen[2]), " C:\\");
    EXPECT_EQ(TreeText(screen[3]), "+├──alpha");
    EXPECT_EQ(TreeText(screen[4]), "+├──beta");
    EXPECT_EQ(TreeText(screen[5]), "+└──Gamma");  // sorted without case; .config not shown
    EXPECT_EQ(TreeText(screen[6]), "");
    EXPECT_NE(screen[0].find("Path: C:\\"), std::string::npos);
}

TEST_F(LoggedDrive, FullDiskLogDrawsConnectorsAndPanelFigures) {
    LogFullDisk();
    Keys("q");
    Run("C=" + c.path());
    const size_t at = LastRead();
    const auto& screen = ScreenAt(at);
    EXPECT_EQ(TreeText(screen[2]), " C:\\");
    EXPECT_EQ(TreeText(screen[3]), " ├──alpha");
    EXPECT_EQ(TreeText(screen[4]), " │  └──one");
    EXPECT_EQ(TreeText(screen[5]), " ├──beta");
    EXPECT_EQ(TreeText(screen[6]), " └──Gamma");
    EXPECT_EQ(TreeText(screen[7]), "    └──deep");
    EXPECT_EQ(TreeText(screen[8]), "       └──deeper");
    // Total files and bytes of the drive in the panel.
    EXPECT_EQ(screen[10].substr(screen[10].size() - 15), "          4 │");
    EXPECT_NE(screen[11].find("      3,350"), std::string::npos);
}

TEST_F(LoggedDrive, LogPromptCyclesTheMethodAndKeepsIt) {
    Keys("l");
    Key(kF2);
    Key(kF2);
    Key(kF2);
    Char(0x1B);
    Keys("l");
    Char(0x1B);
    Keys("q");
    Run("C=" + c.path());
    // Screens 1..4 show the prompt with root only, tree only, full disk, root only.
    const char* names[] = {"root only", "tree only", "full disk", "root only"};
    for (int i = 0; i < 4; ++i) {
        const std::string& row = RowAt(1 + static_cast<size_t>(i), 23);
        EXPECT_NE(row.find(names[i]), std::string::npos) << i << ": " << row;
    }
    EXPECT_NE(RowAt(1, 22).find("LOG DISK DRIVE (Logged drives: C)"), std::string::npos);
    // The method chosen stays for the next prompt.
    EXPECT_NE(RowAt(6, 23).find("root only"), std::string::npos);
}

TEST_F(LoggedDrive, EnterLogsOneLevelAndStarLogsTheBranch) {
    Key(kDown);   // alpha
    Char('\r');   // one level: alpha's files and its subdirectory 'one'
    Key(kDown);   // one
    Keys("*");    // its branch, fully
    Keys("q");
    Run("C=" + c.path());
    EXPECT_EQ(TreeText(RowAt(2, 3)), " ├──alpha");
    EXPECT_EQ(TreeText(RowAt(2, 4)), "+│  └──one");  // found, its files not read
    EXPECT_EQ(TreeText(RowAt(LastRead(), 4)), " │  └──one");
}

// The spinner turns while a log finds directories and goes when it ends,
// after a one-level log (Enter, Ins, +) as after a whole one.
TEST_F(DirectoryWindow, AOneLevelLogLeavesNoSpinnerOnTheMenu) {
    for (const char* sub : {"a/1", "a/2", "a/3", "a/4", "b/1", "b/2", "b/3", "b/4", "e/1", "e/2", "e/3", "e/4"})
        c.Dir(sub);
    Key(kDown);
    Char('\r');   // a, by Enter (screen 2)
    Key(kDown);
    Key(kDown);
    Key(kDown);
    Key(kDown);
    Key(kDown);
    Key(kIns);     // b, by Ins (screen 8)
    Key(kEnd);
    Keys("+");     // e, by + (screen 10)
    Keys("q");
    Run("C=" + c.path());
    const std::string before = RowAt(0, 22);
    for (size_t screen : {2, 8, 10}) {
        EXPECT_EQ(RowAt(screen, 22), before) << screen;
        EXPECT_EQ(RowAt(screen, 22).substr(RowAt(screen, 22).size() - 1), " ") << screen;
    }
    EXPECT_EQ(TreeText(RowAt(10, 13)), " └──e");  // logged by then
}

// A directory removed from disk since the tree was read is reported when
// Enter would log it, in the file-error report's words; it stays in the
// tree, not logged.
TEST_F(LoggedDrive, EnterOnADirectoryRemovedSinceItWasListedReportsIt) {
    Key(kDown);   // alpha (screen 1)
    Char('\r');   // removed meanwhile: the report (screen 2)
    Keys("x");    // dismissed (screen 3)
    Keys("q");
    backend.beforeKey[1] = [this] { std::filesystem::remove_all(c.Host("alpha")); };
    Run("C=" + c.path());
    EXPECT_EQ(RowAt(2, 24).substr(0, 26), "Error [03] Path Not Found ");
    EXPECT_EQ(TreeText(RowAt(3, 3)), "+├──alpha");
    EXPECT_EQ(RowAt(3, 24).find("Error"), std::string::npos);
}

// A directory the user may not read is reported as such, not shown as an
// empty one. Root reads anything: the program runs as an ordinary user in a
// child, which tells what it saw by its exit code.
TEST_F(LoggedDrive, EnterOnAnUnreadableDirectoryReportsAccessDenied) {
    c.Dir("locked", 0700);
    c.File("locked/inside", 4);
    for (int i = 0; i < 4; ++i) Key(kDown);  // locked (screen 4)
    Char('\r');   // the report (screen 5)
    Keys("x");    // dismissed (screen 6)
    Keys("q");
    const int code = test::RunAsNobody([this] {
        Run("C=" + c.path());
        int code = 0;
        if (TreeText(RowAt(4, 6)) != "+└──locked") code |= 1;
        if (RowAt(5, 24).substr(0, 24) != "Error [05] Access Denied") code |= 2;
        if (TreeText(RowAt(6, 6)) != "+└──locked") code |= 4;
        for (const std::string& row : ScreenAt(6))
            if (row.find("Dir Empty") != std::string::npos) code |= 8;
        return code;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(LoggedDrive, DelReleasesTheBranchAndInsLogsItAgain) {
    LogFullDisk();
    Key(kDown);  // alpha
    Key(kDel);
    Key(kIns);
    Keys("q");
    Run("C=" + c.path());
    // Screens: 0 start, 1-3 the prompt, 4 logged, 5 on alpha, 6 released,
    // 7 logged one level again.
    EXPECT_EQ(TreeText(RowAt(5, 4)), " │  └──one");
    EXPECT_EQ(TreeText(RowAt(6, 3)), "+├──alpha");
    EXPECT_EQ(TreeText(RowAt(6, 4)), " ├──beta");
    EXPECT_EQ(TreeText(RowAt(7, 3)), " ├──alpha");
    EXPECT_EQ(TreeText(RowAt(7, 4)), "+│  └──one");
}

TEST_F(LoggedDrive, CursorMovesAndJumpByLetterWrap) {
    LogFullDisk();
    Key(kEnd);        // deeper (line 6)
    Key(kLeft);       // deep
    Key(kLeft);       // Gamma
    Key(kLeft);       // Gamma is first-level: nothing
    Key(kShiftTab);   // beta (previous at the same level)
    Char('\t');       // Gamma
    Char('\t');       // nothing further at level 1... stays
    Keys("A");        // jump: alpha, after wrapping
    Key(kRight);      // alpha's line + 1 is level 2: acts as Down -> one
    Key(kHome);
    Keys("q");
    Run("C=" + c.path());
    auto path = [&](size_t i) {
        const std::string& row = RowAt(i, 0);
        return row.substr(8, row.find("  ", 8) - 8);
    };
    size_t i = 5;  // the screen after End
    EXPECT_EQ(path(i++), "C:\\Gamma\\deep\\deeper");
    EXPECT_EQ(path(i++), "C:\\Gamma\\deep");
    EXPECT_EQ(path(i++), "C:\\Gamma");
    EXPECT_EQ(path(i++), "C:\\Gamma");
    EXPECT_EQ(path(i++), "C:\\beta");
    EXPECT_EQ(path(i++), "C:\\Gamma");
    EXPECT_EQ(path(i++), "C:\\Gamma");
    EXPECT_EQ(path(i++), "C:\\alpha");
    EXPECT_EQ(path(i++), "C:\\alpha\\one");
    EXPECT_EQ(path(i++), "C:\\");
}

TEST_F(DirectoryWindow, SeveralDrivesFormARingAndTheLowestIsShown) {
    c.Dir("cdir");
    d.Dir("ddir");
    Keys(">");
    Keys(">");
    Keys("<");
    Keys("q");
    Run("C=" + c.path() + ";D=" + d.path(), {"D", "C"});
    EXPECT_NE(RowAt(0, 0).find("Path: C:\\"), std::string::npos);
    EXPECT_NE(RowAt(1, 0).find("Path: D:\\"), std::string::npos);
    EXPECT_NE(RowAt(2, 0).find("Path: C:\\"), std::string::npos);
    EXPECT_NE(RowAt(3, 0).find("Path: D:\\"), std::string::npos);
    // With two drives the key-help row offers the drive selection.
    EXPECT_NE(RowAt(0, 24).find("select"), std::string::npos);
}

TEST_F(DirectoryWindow, ReleasingTheCurrentDriveMovesToTheNext) {
    c.Dir("cdir");
    d.Dir("ddir");
    Key(0x13, kShiftAlt);  // Alt+R
    Keys("d");
    Keys("C");
    Keys("q");
    Run("C=" + c.path() + ";D=" + d.path(), {"C", "D"});
    EXPECT_NE(RowAt(2, 22).find("RELEASE DISK DRIVE FROM MEMORY (Logged drives: CD)"), std::string::npos);
    EXPECT_NE(RowAt(3, 0).find("Path: D:\\"), std::string::npos);
}

// Releasing the last drive leaves nothing to show: no tree, no path, zero
// figures in the panel and on the statistics screen, until a drive is
// logged again.
TEST_F(DirectoryWindow, ReleasingTheLastDriveShowsTheEmptyWindow) {
    c.Dir("cdir");
    c.File("cdir/f", 100);
    c.File("root.txt", 2000);
    Key(0x13, kShiftAlt);  // Alt+R
    Keys("d");
    Keys("C");             // released: the log prompt (screen 3)
    Char(0x1B);            // no drive logged (screen 4)
    Keys("?");             // the statistics screen (screen 5)
    Char(' ');
    Keys("q");
    Run("C=" + c.path());
    EXPECT_NE(RowAt(0, 0).find("Path: C:\\"), std::string::npos);
    EXPECT_NE(RowAt(0, 11).find("      2,000"), std::string::npos);
    for (size_t screen : {3, 4}) {
        const auto& rows = ScreenAt(screen);
        EXPECT_EQ(rows[0].find("C:\\"), std::string::npos) << screen;
        for (int row = 2; row < 8; ++row) EXPECT_EQ(TreeText(rows[static_cast<size_t>(row)]), "") << screen << "/" << row;
        EXPECT_EQ(rows[10].substr(rows[10].size() - 15), "          0 │") << screen;
        EXPECT_EQ(rows[11].substr(rows[11].size() - 15), "          0 │") << screen;
        EXPECT_EQ(rows[20].substr(rows[20].size() - 15), "          0 │") << screen;  // the directory's bytes
        EXPECT_EQ(rows[19].find("cdir"), std::string::npos) << screen;
        EXPECT_EQ(rows[Screen().layout.treeBottom].find("root"), std::string::npos) << screen;
    }
    EXPECT_NE(RowAt(4, 22).find("DIR"), std::string::npos);  // the menu is back
    EXPECT_NE(RowAt(5, 7).find("Total files              0 files"), std::string::npos) << RowAt(5, 7);
    EXPECT_NE(RowAt(5, 8).find("                         0 bytes"), std::string::npos) << RowAt(5, 8);
}

// A command that changes what the pane without the keyboard shows draws it
// again at once: releasing the drive it shows, a new line count.
TEST_F(DirectoryWindow, TheOtherPaneIsDrawnAfterACommandChangesIt) {
    c.Dir("cdir");
    d.Dir("ddir");
    Key(kF8);              // split (screen 1)
    Char('\t');            // the right pane (screen 2)
    Keys(">");             // it shows D (screen 3)
    Char('\t');            // the left pane, on C (screen 4)
    Key(0x13, kShiftAlt);  // Alt+R
    Keys("d");
    Keys("D");             // D released (screen 7)
    Key(kAltF9);           // 43 lines (screen 8)
    Keys("q");
    Run("C=" + c.path() + ";D=" + d.path(), {"C", "D"});
    auto rightPane = [&](size_t screen) {
        std::string text;
        for (int row = 2; row < 8; ++row) text += Cells(RowAt(screen, row), 41, 38) + "|";
        return text;
    };
    EXPECT_NE(rightPane(3).find("ddir"), std::string::npos);
    EXPECT_EQ(rightPane(7).find("ddir"), std::string::npos) << rightPane(7);
    EXPECT_NE(rightPane(7).find("cdir"), std::string::npos) << rightPane(7);
    EXPECT_NE(Cells(RowAt(7, 0), 40, 40).find("C:\\"), std::string::npos) << RowAt(7, 0);
    // One position marker in the right pane's scroll bar (column 40).
    auto markers = [&](size_t screen) {
        std::map<std::string, int> seen;
        for (int row = 2; row < Screen().layout.treeBottom - 1; ++row) ++seen[Cells(RowAt(screen, row), 40, 1)];
        return seen.size();
    };
    EXPECT_EQ(markers(7), 2u);  // the track and one marker
    EXPECT_EQ(ScreenAt(8).size(), 43u);
    EXPECT_NE(rightPane(8).find("cdir"), std::string::npos) << rightPane(8);
    EXPECT_NE(rightPane(8).find("C:\\"), std::string::npos) << rightPane(8);
}

// The other pane's file window is kept while this pane works; when the
// drive it lists is released, it gives way to the pane's tree at once.
TEST_F(DirectoryWindow, ReleasingTheDriveTheOtherPaneListsDrawsThatPaneWhole) {
    c.Dir("cdir");
    d.File("dfile.txt", 10);
    Key(kF8);              // split (screen 1)
    Char('\t');            // the right pane (screen 2)
    Keys(">");             // it shows D (screen 3)
    Char('\r');            // its file window over D:\ (screen 4)
    Char('\t');            // the left pane, on C; the right keeps its list (screen 5)
    Key(0x13, kShiftAlt);  // Alt+R
    Keys("d");
    Keys("D");             // D released (screen 8)
    Char('\t');            // the right pane again, on its tree (screen 9)
    Keys("q");
    Run("C=" + c.path() + ";D=" + d.path(), {"C", "D"});
    auto rightPane = [&](size_t screen) {
        std::string text;
        for (int row = 2; row < 8; ++row) text += Cells(RowAt(screen, row), 41, 38) + "|";
        return text;
    };
    EXPECT_NE(rightPane(5).find("dfile"), std::string::npos) << rightPane(5);
    EXPECT_EQ(rightPane(8).find("dfile"), std::string::npos) << rightPane(8);
    EXPECT_NE(rightPane(8).find("cdir"), std::string::npos) << rightPane(8);
    EXPECT_NE(Cells(RowAt(8, 0), 40, 40).find("C:\\"), std::string::npos) << RowAt(8, 0);
    EXPECT_NE(rightPane(9).find("cdir"), std::string::npos) << rightPane(9);
}

// A log from the file window of one pane reaches the other pane's tree.
TEST_F(DirectoryWindow, ALogFromTheFileWindowRedrawsTheOtherPane) {
    c.Dir("one");
    c.File("f.txt", 10);
    Key(kF8);     // split (screen 1)
    Char('\r');   // the left pane's file window (screen 2)
    Keys("l");    // the log prompt (screen 3); meanwhile a directory is made
    Keys("C");    // C logged again: the window is left (screen 4)
    Keys("q");
    backend.beforeKey[3] = [this] { c.Dir("two"); };
    Run("C=" + c.path());
    std::string right;
    for (int row = 2; row < 8; ++row) right += Cells(RowAt(4, row), 41, 38) + "|";
    EXPECT_NE(right.find("two"), std::string::npos) << right;
    EXPECT_NE(right.find("one"), std::string::npos) << right;
}

// Warnings of start-up (drive map entries left out) come in a box once the
// screen is up, shown as the screen shows any text: no escape sequence
// reaches the terminal.
TEST_F(DirectoryWindow, StartUpWarningsComeInABoxTheUserDismisses) {
    c.Dir("cdir");
    Char(' ');   // the box goes (screen 0 showed it)
    Keys("q");
    Run("C=" + c.path() + ";D=/no-such-kesh-dir\x1b]0\x07;E=\xC2\x9B" "2J");
    std::string box;
    for (const std::string& row : ScreenAt(0)) box += row + "\n";
    EXPECT_NE(box.find(" Warning "), std::string::npos) << box;
    EXPECT_NE(box.find("KESH_DRIVES: /no-such-kesh-dir?]0? (drive D:) is not a directory; left out"), std::string::npos)
        << box;
    EXPECT_NE(box.find("KESH_DRIVES: \"E=?2J\" does not give an absolute directory; left out"), std::string::npos) << box;
    EXPECT_EQ(box.find('\x1b'), std::string::npos);
    std::string after;
    for (const std::string& row : ScreenAt(1)) after += row + "\n";
    EXPECT_EQ(after.find("Warning"), std::string::npos) << after;
    EXPECT_EQ(TreeText(RowAt(1, 3)), "+└──cdir");
}

// Outside the screen too: the warnings go to standard error as one line
// each, every control character shown as '?'.
TEST_F(DirectoryWindow, TextsPrintedOutsideTheScreenCarryNoControlCharacters) {
    ::setenv("KESH_DRIVES", "X=/no-such\nkesh-dir\x1b]0\x07;Y=\xC2\x9B" "2J \x9B", 1);
    std::FILE* captured = std::tmpfile();
    ASSERT_NE(captured, nullptr);
    std::fflush(stderr);
    const int saved = dup(fileno(stderr));
    dup2(fileno(captured), fileno(stderr));
    char name[] = "kesh";
    char* argv[] = {name, nullptr};
    const int code = RunFileManager(1, argv);
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    EXPECT_EQ(code, 1);
    std::rewind(captured);
    std::string text;
    for (int ch; (ch = std::fgetc(captured)) != EOF;) text += static_cast<char>(ch);
    std::fclose(captured);
    EXPECT_EQ(text,
              "KESH_DRIVES: /no-such?kesh-dir?]0? (drive X:) is not a directory; left out\n"
              "KESH_DRIVES: \"Y=?2J ?\" does not give an absolute directory; left out\n"
              "KESH_DRIVES names no usable drive\n"
              "kesh: no drive is mapped, so there is nothing to show.\n");
}

TEST_F(DirectoryWindow, SplitScreenFromEitherPaneAndBack) {
    c.Dir("left");
    c.Dir("right");
    Key(kF8);        // split
    Char('\t');      // to the right pane
    Key(kDown);      // right pane: 'left'
    Key(kDown);      // right pane: 'right'
    Key(kF8);        // unsplit from the right pane
    Keys("q");
    Run("C=" + c.path());
    // Split: two paths on row 0, no panel.
    EXPECT_NE(RowAt(1, 0).find("C:\\"), std::string::npos);
    EXPECT_EQ(RowAt(1, 1).substr(0, 3), "┌");
    EXPECT_EQ(RowAt(1, 4).find("FILE"), std::string::npos);
    // Unsplit again on the right pane's directory, with the panel.
    EXPECT_NE(RowAt(LastRead(), 0).find("Path: C:\\right"), std::string::npos);
    EXPECT_NE(RowAt(LastRead(), 2).find("FILE"), std::string::npos);
}

// The single window that goes on from the right pane matches and tags as the
// right pane did: its filespec, its MATCHED and TAGGED flags and its counters.
TEST_F(DirectoryWindow, UnsplitFromTheRightPaneKeepsItsMatchesAndTags) {
    c.File("a.c", 10);
    c.File("b.txt", 20);
    c.File("c.txt", 40);
    Keys("t");       // the left pane tags all three
    Key(kF8);        // split
    Char('\t');      // to the right pane
    Keys("f*.C");    // its filespec lets a.c through only
    Char('\r');
    Keys("t");       // and tags it
    Key(kF8);        // unsplit from the right pane
    Keys("q");
    Run("C=" + c.path());
    const auto& screen = ScreenAt(LastRead());
    EXPECT_NE(screen[2].find("*.C"), std::string::npos) << screen[2];
    EXPECT_EQ(screen[13].substr(screen[13].size() - 15), "          1 │") << screen[13];  // matching files
    EXPECT_EQ(screen[14].substr(screen[14].size() - 15), "         10 │") << screen[14];  // matching bytes
    EXPECT_EQ(screen[16].substr(screen[16].size() - 15), "          1 │") << screen[16];  // tagged files
    // The small file window lists a.c alone, tagged.
    EXPECT_NE(screen[Screen().layout.treeBottom].find("a       .c  ♦"), std::string::npos)
        << screen[Screen().layout.treeBottom];
    EXPECT_EQ(screen[Screen().layout.treeBottom + 1].find("b       .txt"), std::string::npos);
}

TEST_F(DirectoryWindow, AltF9FourTimesComesBackToTheStartingLineCount) {
    c.Dir("x");
    for (int i = 0; i < 4; ++i) Key(kAltF9);
    Keys("q");
    Run("C=" + c.path());
    const size_t counts[] = {25, 43, 50, 60, 25};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(ScreenAt(i).size(), counts[i]) << i;
    // The menu follows to the last three rows.
    EXPECT_NE(RowAt(1, 40).find("DIR"), std::string::npos);
}

TEST_F(DirectoryWindow, StatisticsScreenAndQuitKeys) {
    c.File("a", 100);
    c.File("b", 300);
    Keys("?");
    Char(' ');
    backend.PushAlt('q');
    EXPECT_EQ(Run("C=" + c.path()), kKeyAltQ);
    // Two root files of 400 bytes: an average of 200 bytes.
    const std::string& average = RowAt(1, 19);
    EXPECT_NE(average.find("Average size"), std::string::npos) << average;
    EXPECT_NE(average.find("200 bytes"), std::string::npos) << average;
    // Any key closes the statistics screen.
    EXPECT_NE(RowAt(2, 0).find("Path: C:\\"), std::string::npos);
}

TEST_F(LoggedDrive, TreeOnlyMarksEveryDirectoryAndPlusLogsOne) {
    Keys("l");
    Key(kF2);  // tree only
    Keys("C");
    Key(kDown);
    Keys("+");  // alpha: its files are read
    Keys("q");
    Run("C=" + c.path());
    EXPECT_EQ(TreeText(RowAt(3, 2)), "+C:\\");
    EXPECT_EQ(TreeText(RowAt(3, 3)), "+├──alpha");
    EXPECT_EQ(TreeText(RowAt(3, 4)), "+│  └──one");
    EXPECT_EQ(TreeText(RowAt(3, 8)), "+      └──deeper");
    EXPECT_EQ(TreeText(RowAt(5, 3)), " ├──alpha");
    EXPECT_EQ(TreeText(RowAt(5, 4)), "+│  └──one");
}

TEST_F(DirectoryWindow, SplitAndUnsplitFromTheLeftPaneKeepsTheLeftTree) {
    c.Dir("one");
    c.Dir("two");
    Key(kF8);
    Key(kDown);  // left pane: one
    Key(kF8);
    Keys("q");
    Run("C=" + c.path());
    EXPECT_NE(RowAt(2, 0).find("C:\\one"), std::string::npos);
    EXPECT_NE(RowAt(3, 0).find("Path: C:\\one"), std::string::npos);
}

TEST_F(DirectoryWindow, ATreeShorterThanThePanesPositionKeepsTheWindowFull) {
    for (int i = 0; i < 30; ++i) c.Dir("big/sub" + std::to_string(100 + i));
    c.Dir("last");
    Keys("l");
    Key(kF2);
    Key(kF2);
    Keys("C");
    Key(kF8);      // split; the left pane has the keyboard
    Char('\t');    // right pane
    Key(kEnd);     // 'last', line 32, the window scrolled
    Char('\t');    // left pane
    Key(kDown);    // 'big'
    Key(kDel);     // released: the tree is three lines long
    Char('\t');    // back to the right pane, whose place is past the end
    Keys("q");
    Run("C=" + c.path());
    // The right pane shows the whole short tree, the cursor on its last line.
    EXPECT_NE(RowAt(LastRead(), 2).find("C:\\", 40), std::string::npos) << RowAt(LastRead(), 2);
    EXPECT_NE(RowAt(LastRead(), 4).find("└──last", 40), std::string::npos) << RowAt(LastRead(), 4);
    EXPECT_NE(RowAt(LastRead(), 0).find("C:\\last", 30), std::string::npos) << RowAt(LastRead(), 0);
}

TEST_F(DirectoryWindow, LongProgramNamesAreCutToTheirFields) {
    Keys("q");
    Run("C=" + c.path(), {"/E" + std::string(300, 'e'), "/V" + std::string(80, 'v')});
    EXPECT_EQ(Program().settings.editorProgram, std::string(51, 'e'));
    EXPECT_EQ(Program().settings.viewerProgram, std::string(51, 'v'));
}

TEST_F(DirectoryWindow, ANamedDriveThatDoesNotExistFallsBackToTheSystemDrive) {
    c.Dir("here");
    Keys("q");
    EXPECT_EQ(Run("C=" + c.path(), {"E"}), 'q');
    EXPECT_NE(RowAt(0, 0).find("Path: C:\\"), std::string::npos);
    EXPECT_EQ(backend.Beeps(), 1);
}

TEST_F(DirectoryWindow, BadArgumentsEndBeforeTheScreen) {
    EXPECT_EQ(Run("C=" + c.path(), {"/?"}), 2);
    EXPECT_EQ(Run("C=" + c.path(), {"1"}), 3);
    EXPECT_EQ(Run("C=/nonexistent-kesh-test", {}), 1);
    EXPECT_TRUE(backend.shown.empty());
}

}  // namespace
}  // namespace kesh
