// The directory commands as a user drives them: make, rename, delete,
// graft, prune and the volume label, on the headless screen over temporary
// drives, checked on the screen and on disk.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <grp.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/keys.h"
#include "platform/text.h"
#include "support/scenario.h"
#include "support/tree_text.h"

namespace kesh {
namespace {

using test::Scenario;
using test::TreeText;

constexpr uint8_t kDown = 0x50, kF2 = 0x3C;
constexpr int kKeyHelp = 24;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Drive C: A holds B and C (each with a file) and a file; D is empty.
class DirCommands : public Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        c.File("A/a.txt", 10);
        c.File("A/B/b.txt", 20);
        c.File("A/C/c.txt", 30);
        c.Dir("D");
        c.File("root.txt", 5);
    }
    // Logs drive C with the full-disk method: four keys, screen 4 shows it.
    void LogFullDisk() {
        Keys("l");
        Key(kF2);
        Key(kF2);
        Keys("C");
    }
    // A new run for the next case of a table: the drive built again and the
    // screens recorded so far forgotten.
    void Fresh() {
        TearDown();
        SetUp();
        backend = test::RecordingBackend();
    }
    void Down(int times) {
        for (int i = 0; i < times; ++i) Key(kDown);
    }
    // The tree rows (2..14) of a screen, without the empty ones.
    std::vector<std::string> Tree(size_t index) const {
        std::vector<std::string> rows;
        for (int row = 2; row <= 14; ++row) {
            std::string text = TreeText(RowAt(index, row));
            if (!text.empty()) rows.push_back(text);
        }
        return rows;
    }
    // The screen index of the first screen from `from` on whose key-help
    // row starts with `text`, or -1.
    long ScreenWithHelp(const std::string& text, size_t from = 0) const {
        for (size_t i = from; i <= LastRead(); ++i)
            if (StartsWith(RowAt(i, kKeyHelp), text)) return static_cast<long>(i);
        return -1;
    }
};

TEST_F(DirCommands, MakeOnAnUnloggedDirectoryIsRefused) {
    Down(1);  // A, not logged (screen 1)
    Keys("m");  // the error (screen 2)
    Keys("x");
    Keys("q");
    Run("C=" + c.path());
    EXPECT_TRUE(StartsWith(RowAt(2, kKeyHelp), "Error: Directory not logged"));
    EXPECT_NE(RowAt(2, kKeyHelp).find("ok"), std::string::npos);
    EXPECT_EQ(RowAt(3, kKeyHelp).find("Error"), std::string::npos);  // the menu is back
    EXPECT_FALSE(c.Exists("A/ "));
    EXPECT_EQ(Tree(3).size(), 3u);  // root, A, D and nothing new
}

TEST_F(DirCommands, MakeUnderTheRootAndUnderADirectoryTakesTheSortedPlace) {
    LogFullDisk();
    Keys("m");
    Keys("NEW\r");
    Down(1);  // A
    Keys("m");
    Keys("BB\r");
    Keys("q");
    Run("C=" + c.path());
    EXPECT_TRUE(c.Exists("NEW"));
    EXPECT_TRUE(c.Exists("A/BB"));
    EXPECT_NE(RowAt(5, 22).find("MAKE sub-directory under:"), std::string::npos);
    EXPECT_EQ(Tree(LastRead()), (std::vector<std::string>{" C:\\", " ├──A", " │  ├──B", " │  ├──BB", " │  └──C",
                                                           " ├──D", " └──NEW"}));
}

TEST_F(DirCommands, RootDirectoryErrors) {
    struct Case {
        const char* keys;  // empty: Alt+G
        const char* message;
    };
    const Case cases[] = {
        {"r", "Error: Cannot rename the root directory"},
        {"d", "Error: Cannot delete root directory"},
        {"", "Error: Cannot graft the root directory"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        Fresh();
        LogFullDisk();
        if (*test.keys != 0) Keys(test.keys);
        else backend.PushAlt('g');
        Keys("x");
        Keys("q");
        Run("C=" + c.path());
        EXPECT_TRUE(StartsWith(RowAt(5, kKeyHelp), test.message)) << RowAt(5, kKeyHelp);
        EXPECT_EQ(test::Cells(RowAt(5, kKeyHelp), 77, 2), "ok");
        EXPECT_EQ(Tree(6).size(), 5u);
    }
}

TEST_F(DirCommands, DeleteAskFirstAndKeepsADirectoryThatHoldsFiles) {
    LogFullDisk();
    Down(4);   // D (screen 8)
    Keys("d");  // the question (screen 9)
    Keys("n");  // not deleted (screen 10)
    Down(0);
    Keys("d");  // asked again
    Keys("y");  // deleted: the cursor goes up to C (screen 12)
    Keys("d");  // on C, which holds c.txt (screen 13)
    Keys("y");  // the report (screen 14)
    Keys("x");
    Keys("q");
    Run("C=" + c.path());
    EXPECT_NE(RowAt(9, 22).find("DELETE sub-directory:"), std::string::npos);
    EXPECT_TRUE(StartsWith(RowAt(9, kKeyHelp), "Delete this directory?"));
    EXPECT_TRUE(c.Exists("A/C/c.txt"));
    EXPECT_FALSE(c.Exists("D"));
    EXPECT_EQ(Tree(12), (std::vector<std::string>{" C:\\", " └──A", "    ├──B", "    └──C"}));
    EXPECT_TRUE(StartsWith(RowAt(14, kKeyHelp), "Error [")) << RowAt(14, kKeyHelp);
    EXPECT_EQ(Tree(LastRead()), Tree(12));
}

TEST_F(DirCommands, NamesThatWouldNameAnotherPlaceAreRefused) {
    for (const char* name : {"x\\y", "x/y", "   ", "..", "."}) {
        SCOPED_TRACE(name);
        Fresh();
        c.Dir("D/x");
        LogFullDisk();
        Down(4);  // D
        Keys("m");
        Keys(std::string(name) + "\r");  // the report
        Keys("z");
        Keys("q");
        Run("C=" + c.path());
        EXPECT_NE(ScreenWithHelp("Error [123] Invalid Name"), -1);
        EXPECT_FALSE(c.Exists("D/x/y"));
        EXPECT_FALSE(c.Exists("x"));
    }
}

TEST_F(DirCommands, RenameCarriesTheNewPathToEveryDirectoryBelow) {
    LogFullDisk();
    Down(1);  // A
    Keys("r");
    Keys("Z\r");  // A becomes Z and sorts after D
    // The branch is pruned at once through its new paths.
    backend.PushAlt('p');
    Keys("prune\r");
    Keys("y");  // "Delete this directory?" for Z
    Keys("q");
    Run("C=" + c.path());
    EXPECT_FALSE(c.Exists("A"));
    EXPECT_FALSE(c.Exists("Z"));
    EXPECT_TRUE(c.Exists("D"));
    EXPECT_EQ(Tree(LastRead()), (std::vector<std::string>{" C:\\", " └──D"}));
}

TEST_F(DirCommands, PruneDeletesTheBranchThenAsksForItsTop) {
    LogFullDisk();
    Down(1);  // A
    backend.PushAlt('p');
    Keys("prune");  // typed in lower case, shown in upper case
    Keys("\r");      // B and C go; the question for A
    Keys("n");
    Keys("q");
    Run("C=" + c.path());
    EXPECT_NE(RowAt(6, 22).find("PRUNE:  Delete the highlighted branch of the tree"), std::string::npos);
    EXPECT_NE(RowAt(11, kKeyHelp).find("PRUNE"), std::string::npos);
    const long question = ScreenWithHelp("Delete this directory?");
    ASSERT_NE(question, -1);
    EXPECT_NE(RowAt(static_cast<size_t>(question), 22).find("A"), std::string::npos);
    EXPECT_FALSE(c.Exists("A/B"));
    EXPECT_FALSE(c.Exists("A/C"));
    EXPECT_FALSE(c.Exists("A/a.txt"));
    EXPECT_TRUE(c.Exists("A"));  // answered N
    EXPECT_EQ(Tree(LastRead()), (std::vector<std::string>{" C:\\", " ├──A", " └──D"}));
}

TEST_F(DirCommands, PruneNeedsTheWholeWordAndAnUnprotectedFullyLoggedBranch) {
    struct Case {
        const char* name;
        bool logFirst;
        bool hideAFile;
        const char* word;
        const char* shown;  // on the first or third menu row, "" when the menu is back
    };
    const Case cases[] = {
        {"not logged", false, false, "PRUNE", "Error:  The selected sub-directory branch is not fully logged."},
        {"a word short", true, false, "PRUN", ""},
        {"a hidden file", true, true, "PRUNE", "PRUNE:  The selected sub-directory branch contains 1 or more files that are"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Fresh();
        if (test.hideAFile) {
            ASSERT_EQ(setxattr(c.Host("A/C/c.txt").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
        }
        if (test.logFirst) LogFullDisk();
        Down(1);  // A
        backend.PushAlt('p');
        Keys(std::string(test.word) + "\r");
        Keys("z");  // takes the error line; a jump by letter when none is shown
        Keys("q");
        Run("C=" + c.path());
        const size_t shown = LastRead() - 1;
        const std::string text = RowAt(shown, 22) + RowAt(shown, kKeyHelp);
        if (*test.shown != 0) {
            EXPECT_NE(text.find(test.shown), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("PRUNE"), std::string::npos) << text;
        }
        EXPECT_TRUE(c.Exists("A/B/b.txt"));
        EXPECT_TRUE(c.Exists("A/C/c.txt"));
    }
}

// A branch of many directories in several shapes (wide, deep, mixed) goes
// whole, and the rest of the drive stays as it was.
TEST_F(DirCommands, PruneOfALargeBranchRemovesExactlyTheBranch) {
    for (int i = 0; i < 40; ++i) {
        const std::string wide = "A/W" + std::to_string(i);
        c.File(wide + "/f.txt", 1);
        for (int j = 0; j < 3; ++j) c.Dir(wide + "/S" + std::to_string(j));
    }
    std::string deep = "A/DEEP";
    for (int i = 0; i < 60; ++i) deep += "/L" + std::to_string(i);
    c.File(deep + "/bottom.txt", 1);
    c.File("D/E/keep.txt", 3);
    LogFullDisk();
    Down(1);  // A
    backend.PushAlt('p');
    Keys("PRUNE\r");
    Keys("y");  // and A itself
    Keys("q");
    Run("C=" + c.path());
    EXPECT_FALSE(c.Exists("A"));
    EXPECT_EQ(c.Read("D/E/keep.txt"), "xxx");
    EXPECT_EQ(Tree(LastRead()), (std::vector<std::string>{" C:\\", " └──D", "    └──E"}));
}

// A link in the branch to a directory outside it is removed as a link.
TEST_F(DirCommands, PruneNeverFollowsALinkOutOfTheBranch) {
    d.File("keep/precious.txt", 7);
    ASSERT_EQ(symlink(d.Host("keep").c_str(), c.Host("A/B/out").c_str()), 0);
    ASSERT_EQ(symlink(d.Host("keep/precious.txt").c_str(), c.Host("A/C/file-link").c_str()), 0);
    LogFullDisk();
    Down(1);
    backend.PushAlt('p');
    Keys("PRUNE\r");
    Keys("y");
    Keys("q");
    Run("C=" + c.path());
    EXPECT_FALSE(c.Exists("A"));
    EXPECT_EQ(d.Read("keep/precious.txt"), "xxxxxxx");
}

// Permission denied in the middle: the prune stops with the report; what
// went is gone from the tree, what stays is shown. Root deletes anything:
// the program runs as an ordinary user in a child.
TEST_F(DirCommands, PruneStopsAtTheFirstEntryItCannotRemove) {
    c.File("A/C/locked/l.txt", 3);
    ASSERT_EQ(chmod(c.Host("A/C/locked").c_str(), 0555), 0);
    ASSERT_EQ(chown(c.Host("").c_str(), 65534, 65534), 0);
    for (const char* dir : {"A", "A/B", "A/C", "D"}) ASSERT_EQ(chown(c.Host(dir).c_str(), 65534, 65534), 0);
    for (const char* file : {"A/a.txt", "A/B/b.txt", "A/C/c.txt"}) ASSERT_EQ(chown(c.Host(file).c_str(), 65534, 65534), 0);
    LogFullDisk();
    Down(1);
    backend.PushAlt('p');
    Keys("PRUNE\r");  // C\locked cannot lose l.txt: the report
    Keys("x");
    Keys("n");  // the question for A follows
    Keys("q");
    const int code = test::RunAsNobody([this] {
        Run("C=" + c.path());
        int code = 0;
        if (ScreenWithHelp("Error [05]") == -1) code |= 1;
        const std::vector<std::string> tree = Tree(LastRead());
        const std::vector<std::string> expected{" C:\\", " ├──A", " │  ├──B", " │  └──C", " │     └──locked", " └──D"};
        if (tree != expected) code |= 2;
        return code;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(c.Exists("A/C/locked/l.txt"));
    EXPECT_TRUE(c.Exists("A/C/c.txt"));  // the loop stopped before C's files
    EXPECT_TRUE(c.Exists("A/B/b.txt"));
}

TEST_F(DirCommands, GraftMovesTheBranchAndRefusesItsOwnBranch) {
    LogFullDisk();
    Down(2);  // B
    backend.PushAlt('g');
    Keys("C:\\D\r");  // moved; the drive is logged again, cursor on line 0
    Down(1);          // A
    backend.PushAlt('g');
    Keys("C:\\A\\C\r");  // into its own branch: refused
    Keys("x");
    Keys("q");
    Run("C=" + c.path());
    EXPECT_TRUE(c.Exists("D/B/b.txt"));
    EXPECT_FALSE(c.Exists("A/B"));
    EXPECT_TRUE(c.Exists("A/C/c.txt"));
    EXPECT_NE(ScreenWithHelp("Error [05]"), -1);
    EXPECT_EQ(Tree(LastRead()), (std::vector<std::string>{" C:\\", " ├──A", " │  └──C", " └──D", "    └──B"}));
}

TEST_F(DirCommands, GraftToADirectoryThatIsNotThereIsRefused) {
    LogFullDisk();
    Down(2);
    backend.PushAlt('g');
    Keys("C:\\NOWHERE\r");
    Keys("x");
    Keys("q");
    Run("C=" + c.path());
    EXPECT_NE(ScreenWithHelp("Error: Cannot graft to this directory"), -1);
    EXPECT_TRUE(c.Exists("A/B/b.txt"));
}

// A mount inside the drive is another file system: the graft is refused,
// nothing is copied.
TEST_F(DirCommands, GraftAcrossFileSystemsIsRefused) {
    c.Dir("D/mnt");
    if (mount("kesh-graft", c.Host("D/mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    LogFullDisk();
    Down(2);  // B
    backend.PushAlt('g');
    Keys("C:\\D\\mnt\r");
    Keys("x");
    Keys("q");
    Run("C=" + c.path());
    const bool moved = c.Exists("D/mnt/B");
    EXPECT_EQ(umount(c.Host("D/mnt").c_str()), 0);
    EXPECT_FALSE(moved);
    EXPECT_TRUE(c.Exists("A/B/b.txt"));
    EXPECT_NE(ScreenWithHelp("Error [17]"), -1);
}

TEST_F(DirCommands, VolumeLabelIsStoredInUpperCase) {
    LogFullDisk();
    Keys("v");
    Keys("work\r");
    Keys("q");
    Run("C=" + c.path());
    char label[32] = {};
    const ssize_t size = getxattr(c.path().c_str(), "user.kesh.label", label, sizeof label - 1);
    if (size < 0) GTEST_SKIP() << "no user attributes on this file system";
    EXPECT_EQ(std::string(label, static_cast<size_t>(size)), "WORK");
    EXPECT_NE(RowAt(5, 22).find("CHANGE DISK VOLUME NAME:"), std::string::npos);
}

}  // namespace
}  // namespace kesh
