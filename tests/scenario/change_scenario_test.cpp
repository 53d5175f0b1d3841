// Delete, rename, attributes and date stamp as a user drives them in the
// file window, over a temporary drive: what the bottom rows ask and report,
// what the list shows afterwards, and what is on the disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/screen.h"
#include "manager/core/program.h"
#include "manager/core/startup.h"
#include "manager/dialogs/history.h"
#include "manager/files/file_list.h"
#include "manager/files/file_window.h"
#include "manager/files/sorting.h"
#include "platform/text.h"
#include "support/scenario.h"

namespace kesh {
namespace {

using test::Cells;

constexpr uint8_t kDown = 0x50, kHome = 0x47;
constexpr uint8_t kPanelTagFiles = 16;  // the panel rows of the tagged figures
const std::string kTagMark = Glyph(0x04);

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

class ChangeFiles : public test::Scenario {
protected:
    // The program on drive C (day-first dates, three columns, sorted by
    // name); Enter opens the file window on the root.
    void RunC(int dateFormat = 0) { RunDrives("C=" + c.path(), {}, dateFormat); }
    void RunDrives(const std::string& drives, const std::vector<std::string>& args, int dateFormat = 0) {
        ::setenv("KESH_DRIVES", drives.c_str(), 1);
        ASSERT_LT(PrepareStart(args, messages), 0);
        ManagerSettings& s = Program().settings;
        s.sortMethod = 0;
        s.fileColumns = 3;
        s.logMethod = 2;
        s.dateFormat = dateFormat;
        InstallSorting(s.sortMethod, s.sortOrder);
        RunWithDisplay(backend);
    }
    void Line(const std::string& text) {
        Keys(text);
        Char('\r');
    }
    // The index of the next key pushed (the screen shown while it is awaited).
    size_t Next() const { return backend.PendingEvents(); }
    // A stamp typed over the field from its start.
    void NewStamp(const std::string& text) {
        Key(kHome);
        Line(text);
    }

    // A list slot of the first column (rows from 2), 12 cells.
    std::string Slot(size_t screen, int index) { return Trimmed(Cells(RowAt(screen, 2 + index), 2, 12)); }
    std::string Mark(size_t screen, int index) { return Cells(RowAt(screen, 2 + index), 14, 1); }
    std::string Figure(size_t screen, int row) {
        std::string out;
        for (char ch : Cells(RowAt(screen, row), 67, 11))
            if (ch != ' ') out += ch;
        return out;
    }
    std::string Row(size_t screen, int row) { return Trimmed(RowAt(screen, row)); }

    void SetDosAttributes(const std::string& name, const char* value) {
        ASSERT_EQ(::setxattr(c.Host(name).c_str(), "user.DOSATTRIB", value, std::strlen(value), 0), 0);
    }
    void MakeReadOnly(const std::string& name) { ASSERT_EQ(::chmod(c.Host(name).c_str(), 0444), 0); }
    // "r", "a", "s", "h" letters of a file's attributes on disk.
    std::string DiskAttributes(const std::string& name) {
        struct stat st {};
        if (::lstat(c.Host(name).c_str(), &st) != 0) return "<missing>";
        char value[32] = {};
        const ssize_t n = ::getxattr(c.Host(name).c_str(), "user.DOSATTRIB", value, sizeof value - 1);
        const unsigned bits = n > 0 ? static_cast<unsigned>(std::strtoul(value, nullptr, 16)) : 0;
        std::string out;
        out += (st.st_mode & 0222) == 0 ? 'r' : '.';
        out += (bits & 0x20) ? 'a' : '.';
        out += (bits & 0x04) ? 's' : '.';
        out += (bits & 0x02) ? 'h' : '.';
        return out;
    }
    // A file's last-write time, local, "YYYY-MM-DD hh:mm:ss".
    std::string DiskStamp(const std::string& name) {
        struct stat st {};
        if (::lstat(c.Host(name).c_str(), &st) != 0) return "<missing>";
        struct tm t {};
        localtime_r(&st.st_mtime, &t);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
        return text;
    }
};

TEST_F(ChangeFiles, DeleteAsksAndRefusesAHiddenFile) {
    c.File("A.TXT", 10);
    c.File("B.TXT", 20);
    c.File("C.TXT", 40);
    SetDosAttributes("B.TXT", "0x02");
    Char('\r');    // 0: open
    Keys("d");     // 1: on A
    Keys("N");     // 2: answered N
    Key(kDown);    // 3
    Keys("d");     // 4: on b.txt (hidden)
    Keys("x");     // 5: the refusal taken
    Key(kDown);    // 6
    Keys("d");     // 7: on C
    Keys("Y");     // 8
    Keys("q");     // 9
    RunC();
    EXPECT_EQ(Row(2, 22), "DELETE file: A.TXT");
    EXPECT_EQ(Cells(RowAt(2, 24), 0, 17), "Delete this file?");
    EXPECT_EQ(Row(5, 24), "Error: File is read-only/system/hidden" + std::string(35, ' ') + Glyphs("\x11\xC4\xD9") + " ok");
    EXPECT_EQ(Row(5, 22), "DELETE file: B.TXT");  // the name on disk
    // C is gone from the disk, the list and the panel; the cursor moved up.
    EXPECT_EQ(Slot(9, 0), "A       .TXT");
    EXPECT_EQ(Slot(9, 1), "b       .txt");
    EXPECT_EQ(Slot(9, 2), "");
    EXPECT_TRUE(AttrAt(9, 3, 2) == 0x70);  // the bar on b.txt
    EXPECT_EQ(Figure(9, 13), "2");         // matching files of the directory
    EXPECT_TRUE(c.Exists("A.TXT"));
    EXPECT_TRUE(c.Exists("B.TXT"));
    EXPECT_FALSE(c.Exists("C.TXT"));
    EXPECT_NE(Row(9, 22).find("FILE"), std::string::npos);  // the menu is back
}

TEST_F(ChangeFiles, ConfirmEachDeleteStopsAtTheFirstN) {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) c.File(name, 10);
    Char('\r');
    Keys("ttt");             // 1-3: A, B and C tagged
    backend.PushCtrl('d');   // 4
    Keys("Y");               // 5: confirm each
    Keys("Y");               // 6: A
    Keys("N");               // 7: B, and the command ends
    Keys("q");               // 8
    RunC();
    EXPECT_EQ(Row(5, 22), "DELETE all tagged files");
    EXPECT_EQ(Cells(RowAt(5, 24), 0, 29), "Confirm delete for each file?");
    EXPECT_EQ(Row(6, 22), "DELETE file: A.TXT");
    EXPECT_EQ(Row(7, 22), "DELETE file: B.TXT");
    EXPECT_TRUE(AttrAt(7, 2, 2) == 0x70);  // the cursor on B (now first)
    EXPECT_FALSE(c.Exists("A.TXT"));
    for (const char* name : {"B.TXT", "C.TXT", "D.TXT"}) EXPECT_TRUE(c.Exists(name)) << name;
    EXPECT_EQ(Slot(8, 0), "B       .TXT");
    EXPECT_EQ(Mark(8, 0), kTagMark);
    EXPECT_EQ(Mark(8, 1), kTagMark);
    EXPECT_EQ(Figure(8, kPanelTagFiles), "2");
}

// Ctrl-D without confirmation over A, B (read-only), C (removed behind the
// program's back) and D: B is refused and skipped, C's failure reported,
// and the answer to that report decides D's fate.
class DeleteWithoutConfirmation : public ChangeFiles {
protected:
    void Run(uint32_t answerToReport) {
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) c.File(name, 10);
        MakeReadOnly("B.TXT");
        Char('\r');              // 0
        backend.PushCtrl('t');   // 1: all tagged
        backend.PushCtrl('d');   // 2
        Keys("N");               // 3: no confirmation
        backend.beforeKey[3] = [this] { ASSERT_EQ(std::remove(c.Host("C.TXT").c_str()), 0); };
        Keys("x");               // 4: B refused, skipped
        Char(answerToReport);    // 5: C's report
        Keys("q");               // 6
        RunC();
        EXPECT_EQ(Cells(RowAt(4, 24), 0, 38), "Error: File is read-only/system/hidden");
        EXPECT_EQ(Cells(RowAt(4, 24), 69, 10), "ESC cancel");
        EXPECT_TRUE(AttrAt(4, 2, 2) == 0x70);  // the cursor on B
        EXPECT_EQ(Cells(RowAt(5, 24), 0, 25), "Error [02] File Not Found");
        EXPECT_FALSE(c.Exists("A.TXT"));
        EXPECT_TRUE(c.Exists("B.TXT"));
    }
};

TEST_F(DeleteWithoutConfirmation, EscapeInAReportStopsTheBatch) {
    Run(0x1B);
    EXPECT_TRUE(c.Exists("D.TXT"));
    EXPECT_EQ(Slot(6, 0), "B       .TXT");
    EXPECT_EQ(Slot(6, 1), "C       .TXT");  // still listed: its delete failed
    EXPECT_EQ(Slot(6, 2), "D       .TXT");
    EXPECT_EQ(Figure(6, kPanelTagFiles), "3");
    EXPECT_EQ(Figure(6, 13), "3");
}

TEST_F(DeleteWithoutConfirmation, AnyOtherKeyInAReportGoesOn) {
    Run('x');
    EXPECT_FALSE(c.Exists("D.TXT"));
    EXPECT_EQ(Slot(6, 0), "B       .TXT");
    EXPECT_EQ(Slot(6, 1), "C       .TXT");
    EXPECT_EQ(Slot(6, 2), "");
    EXPECT_EQ(Figure(6, kPanelTagFiles), "2");
}

TEST_F(ChangeFiles, AttributeChangesApplyToWhatIsOnDisk) {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) {
        c.File(name, 10);
        SetDosAttributes(name, "0x20");
    }
    Char('\r');                // 0
    Keys("a");                 // 1: on A
    Line("+R-A");              // 2..6
    Key(kDown);                // 7
    Keys("a");                 // 8
    Line("-H");                // 9..11
    Key(kDown);                // 12
    Keys("a");                 // 13
    Line("+r");                // 14..16: folded to +R
    Key(kDown);                // 17
    Keys("a");                 // 18
    Line("R");                 // 19, 20: no sign
    Keys("q");                 // 21
    RunC(1);
    EXPECT_EQ(Row(2, 22), "ATTRIBUTES for file: A.TXT" + std::string(12, ' ') + "      10 .a.. " +
                              Cells(RowAt(2, 22), 52, 17));
    EXPECT_EQ(Cells(RowAt(2, 23), 19, 1), ":");
    EXPECT_EQ(Cells(RowAt(2, 24), 0, 34), "Enter attribute changes (+/- RASH)");
    EXPECT_EQ(Cells(RowAt(16, 23), 21, 2), "+R");
    EXPECT_EQ(DiskAttributes("A.TXT"), "r...");
    EXPECT_EQ(DiskAttributes("B.TXT"), ".a..");
    EXPECT_EQ(DiskAttributes("C.TXT"), "ra..");
    EXPECT_EQ(DiskAttributes("D.TXT"), ".a..");
}

TEST_F(ChangeFiles, TaggedAttributeChangesReachEveryTaggedFile) {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) c.File(name, 10);
    Char('\r');
    Keys("t");
    Key(kDown);
    Keys("t");                 // A and C tagged
    backend.PushCtrl('a');     // 4
    Line("+H+S");              // 5..9
    Keys("q");                 // 10
    RunC();
    EXPECT_EQ(Row(5, 22), "ATTRIBUTES for all tagged files");
    EXPECT_EQ(DiskAttributes("A.TXT"), "..sh");
    EXPECT_EQ(DiskAttributes("B.TXT"), "....");
    EXPECT_EQ(DiskAttributes("C.TXT"), "..sh");
    // Hidden files are listed in lower case; the tags stay.
    EXPECT_EQ(Slot(10, 0), "a       .txt");
    EXPECT_EQ(Slot(10, 2), "c       .txt");
    EXPECT_EQ(Mark(10, 2), kTagMark);
}

TEST_F(ChangeFiles, RenameByPatternToALongNameAndNeverOverAnotherFile) {
    c.File("README.TXT", 10);
    c.Write("SECOND.TXT", "second");
    c.Write("THIRD.TXT", "third");
    c.Write("TARGET.TXT", "target");
    ASSERT_EQ(::symlink("TARGET.TXT", c.Host("LINK.TXT").c_str()), 0);
    // LINK, README, SECOND, TARGET, THIRD.
    Char('\r');                      // 0
    Keys("r");                       // 1: LINK.TXT
    Line("LINK2.TXT");               // 2..11
    Key(kDown);                      // 12
    Keys("r");                       // 13: README.TXT
    Line("*.BAK");                   // 14..19
    Key(kDown);                      // 20
    Keys("r");                       // 21: SECOND.TXT
    Line("my long name.txt");        // 22..38
    Key(kDown);                      // 39
    Key(kDown);                      // 40
    Keys("r");                       // 41: THIRD.TXT
    Line("TARGET.TXT");              // 42..52
    Keys("x");                       // 53: the report taken
    Keys("q");                       // 54
    RunC();
    EXPECT_EQ(Row(2, 22), "RENAME file: LINK.TXT");
    EXPECT_EQ(Cells(RowAt(2, 23), 9, 3), "to:");
    EXPECT_EQ(Cells(RowAt(2, 24), 0, 24), "Enter file specification");
    // In place, not sorted again; the long name cut with its marker.
    EXPECT_EQ(Slot(54, 0), "LINK2   .TXT");
    EXPECT_EQ(Slot(54, 1), "README  .BAK");
    EXPECT_EQ(Slot(54, 2), "my long nam" + Glyph(0x10));
    EXPECT_EQ(Slot(54, 4), "THIRD   .TXT");
    EXPECT_EQ(Cells(RowAt(53, 24), 0, 24), "Error [05] Access Denied");
    EXPECT_EQ(c.Read("README.BAK"), std::string(10, 'x'));
    EXPECT_EQ(c.Read("my long name.txt"), "second");
    EXPECT_EQ(c.Read("THIRD.TXT"), "third");
    EXPECT_EQ(c.Read("TARGET.TXT"), "target");
    // The link itself took the new name; its target stayed.
    struct stat st {};
    ASSERT_EQ(::lstat(c.Host("LINK2.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(c.Exists("LINK.TXT"));
}

TEST_F(ChangeFiles, StampSetsTheTypedDateAndTimeAndRefusesNoDate) {
    c.File("A.TXT", 10);
    c.File("B.TXT", 10);
    c.File("C.TXT", 10);
    MakeReadOnly("B.TXT");
    const std::string before = DiskStamp("C.TXT");
    Char('\r');
    Keys("n");                         // 1: A
    NewStamp("31-12-99 23:59:58");
    Key(kDown);
    Keys("n");                         // B, read-only
    NewStamp("01-01-05 00:00:01");
    Key(kDown);
    Keys("n");                         // C
    NewStamp("30-02-05 10:00:00");
    const size_t refusal = Next();
    Keys("x");
    Key(kHome);                        // back on A
    Keys("n");
    const size_t again = Next();
    Char(0x1B);
    Keys("q");
    RunC();
    EXPECT_EQ(Cells(RowAt(2, 22), 0, 17), "STAMP file: A.TXT");
    EXPECT_EQ(Cells(RowAt(2, 23), 8, 3), "to:");
    EXPECT_EQ(Cells(RowAt(2, 24), 0, 19), "Enter date and time");
    // The field starts with the file's own stamp, as its information line shows it.
    EXPECT_EQ(Cells(RowAt(2, 23), 12, 17), Cells(RowAt(2, 22), 39, 17));
    EXPECT_EQ(DiskStamp("A.TXT"), "1999-12-31 23:59:58");
    EXPECT_EQ(DiskStamp("B.TXT"), "2005-01-01 00:00:00");
    EXPECT_EQ(DiskAttributes("B.TXT"), "r...");
    EXPECT_EQ(Cells(RowAt(refusal, 24), 0, 27), "Error: Invalid date or time");
    EXPECT_EQ(DiskStamp("C.TXT"), before);
    // The list keeps the new stamp: A's information line in a new prompt.
    EXPECT_EQ(Cells(RowAt(again, 22), 25, 31), "      10 .... 31-12-99 23:59:58");
}

TEST_F(ChangeFiles, TaggedStampStartsWithTodayAndStampsEveryTaggedFile) {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) c.File(name, 10);
    Char('\r');
    Keys("t");
    Key(kDown);
    Keys("t");                       // A and C tagged
    const size_t prompt = Next();
    backend.PushCtrl('n');
    NewStamp("15-06-10 12:30:00");
    Keys("q");
    RunC();
    EXPECT_EQ(Cells(RowAt(prompt + 1, 22), 0, 26), "STAMP all tagged files to:");
    EXPECT_EQ(Cells(RowAt(prompt + 1, 22), 31, 8), TodayText());
    EXPECT_EQ(DiskStamp("A.TXT"), "2010-06-15 12:30:00");
    EXPECT_NE(DiskStamp("B.TXT"), "2010-06-15 12:30:00");
    EXPECT_EQ(DiskStamp("C.TXT"), "2010-06-15 12:30:00");
}

TEST_F(ChangeFiles, ALinkIsDeletedItselfNeverItsTarget) {
    c.Write("TARGET.TXT", "target");
    ASSERT_EQ(::symlink("TARGET.TXT", c.Host("LINK.TXT").c_str()), 0);
    Char('\r');
    Keys("dY");      // LINK.TXT, first by name
    Keys("q");
    RunC();
    struct stat st {};
    EXPECT_NE(::lstat(c.Host("LINK.TXT").c_str(), &st), 0);
    EXPECT_EQ(c.Read("TARGET.TXT"), "target");
    EXPECT_EQ(Slot(3, 0), "TARGET  .TXT");
}

TEST_F(ChangeFiles, ATaggedDeleteInTheGlobalViewEmptiesEveryDrivesList) {
    c.File("docs/A.TXT", 10);
    c.File("B.TXT", 20);
    d.File("C.TXT", 40);
    d.File("KEEP.DOC", 80);
    Keys("f");
    Line("*.TXT");                  // the filespec: KEEP.DOC is not shown
    Keys("g");                      // the global view of both drives
    backend.PushCtrl('t');
    backend.PushCtrl('d');
    Keys("N");
    const size_t tree = Next();     // the view is empty: back to the tree
    Keys("q");
    RunDrives("C=" + c.path() + ";D=" + d.path(), {"C", "D"});
    EXPECT_FALSE(c.Exists("docs/A.TXT"));
    EXPECT_FALSE(c.Exists("B.TXT"));
    EXPECT_FALSE(d.Exists("C.TXT"));
    EXPECT_TRUE(d.Exists("KEEP.DOC"));
    EXPECT_EQ(Cells(RowAt(tree, 22), 0, 3), "DIR");
    EXPECT_EQ(Figure(tree, 10), "0");   // the current drive's files
    EXPECT_EQ(Figure(tree, 16), "0");   // none tagged
}

TEST_F(ChangeFiles, ABatchSendsNoFramePerFile) {
    for (int i = 0; i < 10; ++i) c.File("small/S" + std::to_string(i) + ".TXT", 1);
    for (int i = 0; i < 400; ++i) c.File("big/B" + std::to_string(i) + ".TXT", 1);
    // The tree: C:\, big, small.
    auto deleteAll = [this] {
        Char('\r');
        backend.PushCtrl('t');
        backend.PushCtrl('d');
        const size_t answer = Next();
        Keys("N");
        return answer;  // the walk runs after this key, until the next read
    };
    Key(kDown);
    const size_t big = deleteAll();      // the view empties: back to the tree
    Key(kDown);
    const size_t small = deleteAll();
    Keys("q");
    RunC();
    ASSERT_FALSE(c.Exists("big/B0.TXT"));
    ASSERT_FALSE(c.Exists("small/S0.TXT"));
    const auto framesDuring = [this](size_t key) { return backend.presentsAt.at(key + 1) - backend.presentsAt.at(key); };
    // One frame before the next key is read, and maybe one of the clock's.
    EXPECT_LE(framesDuring(big), 2);
    EXPECT_LE(framesDuring(big), framesDuring(small) + 1);
}

// The program run by a user who may not change the files (the test runs as
// root, which permission bits do not stop): every refusal of the file
// system is reported and changes nothing.
TEST_F(ChangeFiles, PermissionErrorsAreReportedAndChangeNothing) {
    c.Write("A.TXT", "a");
    c.Write("B.TXT", "b");
    const std::string stampBefore = DiskStamp("B.TXT");
    Char('\r');
    std::vector<size_t> reports;
    Keys("d");
    Keys("Y");
    reports.push_back(Next());
    Keys("x");
    Key(kDown);
    Keys("r");
    Line("NEW.TXT");
    reports.push_back(Next());
    Keys("x");
    Keys("a");
    Line("+R");
    reports.push_back(Next());
    Keys("x");
    Keys("n");
    NewStamp("01-01-05 00:00:00");
    reports.push_back(Next());
    Keys("x");
    const size_t last = Next();
    Keys("q");
    EXPECT_EXIT(
        {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
            RunC();
            int failures = 0;
            for (size_t at : reports)
                if (Cells(RowAt(at, 24), 0, 24) != "Error [05] Access Denied") ++failures;
            if (Slot(last, 0) != "A       .TXT" || Slot(last, 1) != "B       .TXT") ++failures;
            std::_Exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(c.Read("A.TXT"), "a");
    EXPECT_EQ(c.Read("B.TXT"), "b");
    EXPECT_FALSE(c.Exists("NEW.TXT"));
    EXPECT_EQ(DiskAttributes("B.TXT"), "....");
    EXPECT_EQ(DiskStamp("B.TXT"), stampBefore);
}

}  // namespace
}  // namespace kesh
