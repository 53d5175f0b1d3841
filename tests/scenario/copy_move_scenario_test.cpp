// Copy and move as a user drives them in the file window: the new-name
// pattern, the destination prompt with its short entries, the picker and
// the make-path question, the replace question and replace-all, moves
// within and across drives, the refusals, and failures on the way (a full
// file system, a file that cannot be read, a user without permission), on
// the headless screen over temporary drives.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/keys.h"
#include "common/screen.h"
#include "manager/core/program.h"
#include "manager/core/startup.h"
#include "manager/dialogs/history.h"
#include "manager/files/file_list.h"
#include "manager/files/file_window.h"
#include "manager/files/sorting.h"
#include "manager/tree/picker.h"
#include "manager/tree/tree.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "support/scenario.h"

namespace kesh {
namespace {

using test::Scenario;

constexpr uint8_t kDown = 0x50, kF2 = 0x3C, kF8 = 0x42, kTab = 0x0F;

bool HasTemporaryCopy(const std::string& hostDir) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(hostDir))
        if (e.path().filename().string().rfind(".kesh-copy-", 0) == 0) return true;
    return false;
}

class CopyMove : public Scenario {
protected:
    int RunDrives(const std::string& drives, int logMethod = 2) {
        ::setenv("KESH_DRIVES", drives.c_str(), 1);
        const int code = PrepareStart({}, messages);
        if (code >= 0) return code;
        Program().settings.sortMethod = 0;  // by name
        Program().settings.logMethod = logMethod;  // 2: the whole disk at start
        InstallSorting(Program().settings.sortMethod, Program().settings.sortOrder);
        return RunWithDisplay(backend);
    }
    int RunCD() { return RunDrives("C=" + c.path() + ";D=" + d.path()); }
    // Whether some screen shown showed the text on a row.
    bool Showed(int row, const std::string& text) const {
        for (size_t i = 0; i <= LastRead(); ++i)
            if (RowAt(i, row).find(text) != std::string::npos) return true;
        return false;
    }
    size_t ScreenWith(int row, const std::string& text) const {
        for (size_t i = 0; i <= LastRead(); ++i)
            if (RowAt(i, row).find(text) != std::string::npos) return i;
        return SIZE_MAX;
    }
    // The file window on the root, the cursor `down` entries down.
    void OpenFiles(int down = 0) {
        Keys("\r");
        for (int i = 0; i < down; ++i) Key(kDown);
    }
    void Leave() { Keys("\x1bq"); }
    // A command key, the pattern and the destination, each field cleared
    // first (the destination prompt offers the last one again).
    void Command(const std::string& key, const std::string& pattern, const std::string& destination) {
        Keys(key);
        Char(0x7F);
        Keys(pattern + "\r");
        Char(0x7F);
        Keys(destination + "\r");
    }
};

// README.TXT copied as *.BAK next to an existing README.BAK: the question
// shows both files (size, attributes, date, time); N reports nothing; Y
// replaces, a read-only target too (the question is the way to replace it).
TEST_F(CopyMove, TheReplaceQuestionShowsBothFilesAndYReplacesAReadOnlyTarget) {
    c.Write("README.BAK", "old backup");
    c.Write("README.TXT", "the new text");
    ASSERT_EQ(::chmod(c.Host("README.BAK").c_str(), 0444), 0);  // read-only
    OpenFiles(1);
    Command("c", "*.BAK", ".");
    Keys("N");
    Command("c", "*.BAK", ".");
    Keys("Y");
    Leave();
    RunCD();
    const size_t asked = ScreenWith(24, "File exists, replace?");
    ASSERT_NE(asked, SIZE_MAX);
    EXPECT_NE(RowAt(asked, 22).find("README  .TXT"), std::string::npos) << RowAt(asked, 22);
    EXPECT_NE(RowAt(asked, 23).find("README  .BAK"), std::string::npos) << RowAt(asked, 23);
    EXPECT_NE(RowAt(asked, 22).find("12 ....") , std::string::npos) << RowAt(asked, 22);
    EXPECT_NE(RowAt(asked, 23).find("10 r..."), std::string::npos) << RowAt(asked, 23);
    EXPECT_FALSE(Showed(24, "Error ["));
    EXPECT_EQ(c.Read("README.TXT"), "the new text");
    EXPECT_EQ(c.Read("README.BAK"), "the new text");
}

// Names differ by case on Linux: a listed file is acted on by its exact
// name. A copy of report.txt into a directory holding REPORT.TXT makes a
// new file beside it; once report.txt is renamed on disk to REPORT.TXT, a
// copy and a delete of the listed entry find it gone and leave the other
// name alone.
TEST_F(CopyMove, AListedFileIsNeverReachedThroughAnotherCase) {
    c.Write("report.txt", "listed");
    d.Write("REPORT.TXT", "other");
    OpenFiles();                 // 0
    Command("c", "*.*", "D:");   // 1-10: copied beside D:\REPORT.TXT
    backend.beforeKey[11] = [this] {
        ASSERT_EQ(::rename(c.Host("report.txt").c_str(), c.Host("REPORT.TXT").c_str()), 0);
    };
    Command("c", "*.*", "D:");   // 11-20: the source is gone
    Keys("x");                   // 21: the report taken
    Keys("d");                   // 22
    Keys("Y");                   // 23: gone again
    Keys("x");                   // 24
    Leave();
    RunCD();
    EXPECT_FALSE(Showed(24, "File exists, replace?"));
    EXPECT_EQ(d.Read("report.txt"), "listed");
    EXPECT_EQ(d.Read("REPORT.TXT"), "other");
    EXPECT_EQ(c.Read("REPORT.TXT"), "listed");
    EXPECT_NE(RowAt(21, 24).find("Error [02] File Not Found"), std::string::npos) << RowAt(21, 24);
    EXPECT_NE(RowAt(24, 24).find("Error [02] File Not Found"), std::string::npos) << RowAt(24, 24);
}

TEST_F(CopyMove, AnswerNLeavesBothFilesByteForByte) {
    c.Write("README.BAK", "old backup");
    c.Write("README.TXT", "the new text");
    OpenFiles(1);
    Command("c", "*.BAK", ".");
    Keys("N");
    Leave();
    RunCD();
    EXPECT_TRUE(Showed(24, "File exists, replace?"));
    EXPECT_FALSE(Showed(24, "Error ["));
    EXPECT_EQ(c.Read("README.TXT"), "the new text");
    EXPECT_EQ(c.Read("README.BAK"), "old backup");
}

// A file over 4 GiB (sparse): its size in the replace question, and a move
// within the drive that is a rename.
TEST_F(CopyMove, AFileOver4GiBShowsItsSizeAndMoves) {
    c.Write("HUGE.DAT", "");
    std::filesystem::resize_file(c.Host("HUGE.DAT"), 5ull << 30);
    c.Dir("SUB");
    c.Write("SUB/HUGE.DAT", "small");
    OpenFiles();
    Command("c", "", "C:\\SUB");
    Keys("N");
    Command("m", "", "D:\\");
    Leave();
    RunCD();
    const size_t asked = ScreenWith(24, "File exists, replace?");
    ASSERT_NE(asked, SIZE_MAX);
    EXPECT_NE(RowAt(asked, 22).find(" 5242880K .... "), std::string::npos) << RowAt(asked, 22);
    EXPECT_EQ(std::filesystem::file_size(d.Host("HUGE.DAT")), 5ull << 30);
    EXPECT_FALSE(c.Exists("HUGE.DAT"));
    EXPECT_EQ(c.Read("SUB/HUGE.DAT"), "small");
}

// Where a typed destination leads: short entries, and a missing path made
// one level at a time after Y. A path of one level joins the tree; a deeper
// one appears at the next log.
TEST_F(CopyMove, TypedDestinationsAndNewPaths) {
    struct Case {
        const char* typed;
        const char* answer;  // to the make-path or replace question
        const char* landsIn;  // relative to C (or "D:" prefix for D)
    };
    const Case cases[] = {
        {"D", "", "D:"}, {"d:", "Y", "D:"}, {"SUB", "", "SUB"}, {"X1", "Y", "X1"},
        {"C:\\NEW\\SUB", "Y", "NEW/SUB"}, {"C:\\NEW1", "Y", "NEW1"},
    };
    c.Write("A.TXT", "a");
    c.Dir("SUB");
    OpenFiles();
    for (const Case& k : cases) {
        Command("c", "", k.typed);
        Keys(k.answer);
    }
    Leave();
    RunCD();
    for (const Case& k : cases) {
        const std::string where = k.landsIn;
        if (where == "D:") EXPECT_EQ(d.Read("A.TXT"), "a") << k.typed;
        else EXPECT_EQ(c.Read(where + "/A.TXT"), "a") << k.typed;
    }
    EXPECT_TRUE(Showed(24, "Directory does not exist.  Make new path?"));
    const DriveLog* drive = FindDrive('C');
    ASSERT_NE(drive, nullptr);
    EXPECT_NE(FindDirectory(*drive, "C:\\NEW1"), nullptr);
    EXPECT_NE(FindDirectory(*drive, "C:\\X1"), nullptr);
    EXPECT_EQ(FindDirectory(*drive, "C:\\NEW"), nullptr);
    EXPECT_EQ(FindDirectory(*drive, "C:\\NEW\\SUB"), nullptr);
}

TEST_F(CopyMove, NAtTheMakePathQuestionCopiesNothing) {
    c.Write("A.TXT", "a");
    OpenFiles();
    Command("c", "", "C:\\NOPE\\DEEP");
    Keys("N");
    Leave();
    RunCD();
    EXPECT_FALSE(c.Exists("NOPE"));
}

// Moves within a drive (a rename) and across drives (a copy, then the
// source deleted): the entry leaves the view and the figures drop.
TEST_F(CopyMove, MovesWithinAndAcrossDrives) {
    c.Write("A.TXT", "aaa");
    c.Write("B.TXT", "bbbb");
    c.Write("C.TXT", "c");
    c.Dir("SUB");
    OpenFiles();
    Command("m", "", "C:\\SUB");  // A.TXT within C
    Command("m", "", "D:\\");     // then B.TXT, now first, to D
    Leave();
    RunCD();
    EXPECT_FALSE(c.Exists("A.TXT"));
    EXPECT_FALSE(c.Exists("B.TXT"));
    EXPECT_EQ(c.Read("SUB/A.TXT"), "aaa");
    EXPECT_EQ(d.Read("B.TXT"), "bbbb");
    const DriveLog* drive = FindDrive('C');
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->root->fileCount, 1u);
    EXPECT_EQ(drive->root->fileBytes, 1u);
    // After both moves the list shows C.TXT alone at the top.
    const size_t last = ScreenWith(2, "C       .TXT");
    ASSERT_NE(last, SIZE_MAX);
}

TEST_F(CopyMove, AHiddenFileIsNotMovedAndACopyOntoItselfIsRefused) {
    c.Write("A.TXT", "keep");
    c.Write("H.TXT", "hidden");
    {
        test::DriveMapping map;
        map.Map('C', c.path());
        ASSERT_EQ(SetPathAttributes("C:\\H.TXT", kAttrHidden), kOk);
    }
    OpenFiles();
    Command("c", "", ".");  // A.TXT onto itself: refused
    Keys(" ");
    Key(kDown);
    Command("m", "", "D:\\");  // the hidden file: refused
    Keys(" ");
    Leave();
    RunCD();
    EXPECT_TRUE(Showed(24, "Error: File cannot be copied onto itself"));
    EXPECT_TRUE(Showed(24, "Error: File is read-only/system/hidden"));
    EXPECT_EQ(c.Read("A.TXT"), "keep");
    EXPECT_EQ(c.Read("H.TXT"), "hidden");
    EXPECT_FALSE(d.Exists("H.TXT"));
}

// Tagged files into a directory that holds some of them: replace-all
// replaces without asking, except a read-only target, which is asked about.
TEST_F(CopyMove, ReplaceAllAsksOnlyAboutAReadOnlyTarget) {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) c.Write(name, std::string("new ") + name);
    d.Write("A.TXT", "old A");
    d.Write("B.TXT", "old B");
    ASSERT_EQ(::chmod(d.Host("B.TXT").c_str(), 0444), 0);
    OpenFiles();
    backend.PushCtrl('t');            // tag them all
    backend.PushCtrl('c');
    Command("", "", "D:\\");  // *.* to the root of D
    Keys("Y");                // replace all
    Keys("Y");                        // the read-only B.TXT
    Leave();
    RunCD();
    EXPECT_TRUE(Showed(24, "Automatically replace existing files?"));
    const size_t asked = ScreenWith(24, "File exists, replace?");
    ASSERT_NE(asked, SIZE_MAX);
    EXPECT_NE(RowAt(asked, 23).find("B       .TXT"), std::string::npos) << RowAt(asked, 23);
    EXPECT_EQ(d.Read("A.TXT"), "new A.TXT");
    EXPECT_EQ(d.Read("B.TXT"), "new B.TXT");
    EXPECT_EQ(d.Read("C.TXT"), "new C.TXT");
}

// Into a directory the prompt has just made there is nothing to replace:
// no replace-mode question.
TEST_F(CopyMove, ABatchIntoANewDirectoryAsksNoReplaceMode) {
    c.Write("A.TXT", "a");
    c.Write("B.TXT", "b");
    OpenFiles();
    backend.PushCtrl('t');
    backend.PushCtrl('c');
    Command("", "", "D:\\FRESH");
    Keys("Y");                        // make the path
    Leave();
    RunCD();
    EXPECT_TRUE(Showed(24, "Directory does not exist.  Make new path?"));
    EXPECT_FALSE(Showed(24, "Automatically replace existing files?"));
    EXPECT_EQ(d.Read("FRESH/A.TXT"), "a");
    EXPECT_EQ(d.Read("FRESH/B.TXT"), "b");
}

// A batch where one file fails (a pipe cannot be copied): the report, and
// Escape there stops the batch; files done stay done. Another key goes on.
class FailingBatch : public CopyMove {
protected:
    void Run(const char* keyAtReport) {
        c.Write("A.TXT", "a");
        ASSERT_EQ(::mkfifo(c.Host("B.TXT").c_str(), 0644), 0);
        c.Write("C.TXT", "c");
        OpenFiles();
        backend.PushCtrl('t');
        backend.PushCtrl('c');
        Command("", "", "D:\\");
        Keys("N");
        Keys(keyAtReport);
        Leave();
        RunCD();
        EXPECT_TRUE(Showed(24, "Error [05] Access Denied"));
        EXPECT_EQ(d.Read("A.TXT"), "a");
        EXPECT_FALSE(d.Exists("B.TXT"));
    }
};

TEST_F(FailingBatch, EscapeAtTheReportStopsIt) {
    Run("\x1b");
    EXPECT_FALSE(d.Exists("C.TXT"));
}

TEST_F(FailingBatch, AnotherKeyGoesOn) {
    Run(" ");
    EXPECT_EQ(d.Read("C.TXT"), "c");
}

// A replacing copy into a small file system that fills up: the report says
// so, the old target is intact (read-only as it was) and no temporary file
// is left.
TEST_F(CopyMove, AFullFileSystemLeavesTheOldTarget) {
    if (::mount("tmpfs", d.path().c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "no tmpfs mount here";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{d.path()};
    c.File("BIG.DAT", 1u << 20);
    d.Write("BIG.DAT", "old contents");
    ASSERT_EQ(::chmod(d.Host("BIG.DAT").c_str(), 0444), 0);  // read-only: replaced after Y only
    OpenFiles();
    Command("c", "", "D:\\");
    Keys("Y ");
    Leave();
    RunCD();
    EXPECT_TRUE(Showed(24, "Error [112] Disk Full"));
    EXPECT_EQ(d.Read("BIG.DAT"), "old contents");
    EXPECT_FALSE(HasTemporaryCopy(d.path()));
    struct stat st;
    ASSERT_EQ(::stat(d.Host("BIG.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u) << "the old target is read-only again";
}

// A user without write permission on the destination: the report, nothing
// changed, and kesh goes on (the run ends with q as usual).
TEST_F(CopyMove, APermissionErrorIsReportedToAnUnprivilegedUser) {
    c.Write("A.TXT", "a");
    ASSERT_EQ(::chmod(c.Host("A.TXT").c_str(), 0644), 0);
    OpenFiles();
    Command("c", "", "D:\\");
    Keys(" ");
    Leave();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int quit = RunCD();
        const bool reported = Showed(24, "Error [05] Access Denied");
        ::_exit(quit == 'q' && reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(d.Exists("A.TXT"));
    EXPECT_EQ(c.Read("A.TXT"), "a");
}

// A destination longer than the field: the field scrolls and marks the
// hidden start, and the copy goes to the whole path.
TEST_F(CopyMove, ALongDestinationArrivesWhole) {
    const std::string deep = "A_RATHER_LONG_DIRECTORY_NAME/ANOTHER_QUITE_LONG_DIRECTORY_NAME/THE_END";
    c.Dir(deep);
    c.Write("F.TXT", "f");
    std::string typed = "C:\\" + deep;
    for (char& ch : typed)
        if (ch == '/') ch = '\\';
    OpenFiles();
    Command("c", "", typed);
    Leave();
    RunCD();
    EXPECT_EQ(c.Read(deep + "/F.TXT"), "f");
    // While typing, the field's first column showed the mark of hidden text.
    bool marked = false;
    for (size_t i = 0; i <= LastRead(); ++i)
        if (RowAt(i, 23).find("\xE2\x97\x84" "ANOTHER") != std::string::npos ||
            RowAt(i, 23).substr(11, 3) == "\xE2\x97\x84")
            marked = true;
    EXPECT_TRUE(marked);
}

// F2: the picker over the tree; Down and Enter choose a directory, whose
// whole path fills the field. F2 then Escape keeps what the field held.
TEST_F(CopyMove, ThePickerChoosesTheDestination) {
    c.Dir("ALPHA");
    c.Dir("BETA");
    c.Write("F.TXT", "f");
    OpenFiles();
    Keys("c\r");
    Key(kF2);
    Key(kDown);
    Key(kDown);        // C:\ALPHA, C:\BETA
    Keys("\r\r");      // chosen, then Enter in the field
    Keys("c\r");
    Key(kF2);
    Keys("\x1b\r");    // Escape in the picker: the field keeps C:\BETA
    Keys("N");         // the copy exists: not replaced
    Leave();
    RunCD();
    EXPECT_EQ(c.Read("BETA/F.TXT"), "f");
    EXPECT_FALSE(c.Exists("ALPHA/F.TXT"));
    const size_t box = ScreenWith(2, "\xE2\x94\x8C\xE2\x94\x80");  // the frame's corner and line
    ASSERT_NE(box, SIZE_MAX);
    EXPECT_NE(RowAt(box + 2, 0).find("C:\\BETA"), std::string::npos) << RowAt(box + 2, 0);
    EXPECT_TRUE(Showed(24, "File exists, replace?"));
}

// The root logged alone: in the picker '+' logs one level below a
// directory, whose subdirectory can then be chosen.
TEST_F(CopyMove, PlusInThePickerLogsBelowADirectory) {
    c.Write("F.TXT", "f");
    c.Dir("SUB/DEEP");
    OpenFiles();
    Keys("c\r");
    Key(kF2);
    Key(kDown);        // C:\SUB, not logged
    Keys("+");         // its subdirectories read
    Key(kDown);        // C:\SUB\DEEP
    Keys("\r\r");
    Leave();
    RunDrives("C=" + c.path() + ";D=" + d.path(), 0);
    EXPECT_EQ(c.Read("SUB/DEEP/F.TXT"), "f");
    const DriveLog* drive = FindDrive('C');
    ASSERT_NE(drive, nullptr);
    const DirNode* sub = FindDirectory(*drive, "C:\\SUB");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->logged);
    EXPECT_TRUE(sub->filesRead);
}

// In a split screen the prompt offers the other pane's directory, and the
// picker covers the other pane: from column 42 when the left pane has the
// keyboard, from column 2 when the right one has it.
TEST_F(CopyMove, ASplitScreenOffersTheOtherPaneAndPicksOverIt) {
    c.Write("F.TXT", "f");
    c.Dir("THERE");
    Key(kF8);        // split: the left pane has the keyboard
    Char('\t');      // the right pane
    Key(kDown);      // C:\THERE
    Char('\t');      // back to the left
    Keys("\r");      // its files
    Keys("c\r");
    Key(kF2);        // the picker over the right pane
    Keys("\x1b\r");  // nothing chosen; the offered destination as it is
    Char('\t');      // the right pane's tree
    Keys("\r");      // its files (THERE)
    Keys("c\r");
    Key(kF2);        // the picker over the left pane
    Keys("\x1b\x1b\x1bq");
    RunCD();
    EXPECT_EQ(c.Read("THERE/F.TXT"), "f");
    std::vector<size_t> boxes;
    for (size_t i = 0; i <= LastRead(); ++i)
        if (RowAt(i, 24).find("select disk") != std::string::npos || RowAt(i, 24).find("og disk") != std::string::npos)
            boxes.push_back(i);
    ASSERT_EQ(boxes.size(), 2u);
    const std::string corner = "\xE2\x94\x8C", side = "\xE2\x94\x82";
    EXPECT_EQ(test::Cells(RowAt(boxes[0], 2), 42, 1), corner) << RowAt(boxes[0], 2);
    EXPECT_EQ(test::Cells(RowAt(boxes[0], 5), 78, 1), side) << RowAt(boxes[0], 5);
    EXPECT_EQ(test::Cells(RowAt(boxes[1], 2), 2, 1), corner) << RowAt(boxes[1], 2);
    EXPECT_EQ(test::Cells(RowAt(boxes[1], 5), 38, 1), side) << RowAt(boxes[1], 5);
}

}  // namespace
}  // namespace kesh
