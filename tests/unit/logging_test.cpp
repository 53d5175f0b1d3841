#include "manager/tree/logging.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/text.h"
#include "manager/dialogs/menus.h"
#include "manager/files/file_list.h"
#include "manager/files/filespec.h"
#include "manager/tree/log_commands.h"
#include "manager/tree/tree.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "support/headless_screen.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

// A headless screen that keeps each row of interest as it was shown when a
// key was asked for, so that a dialog's states can be checked afterwards.
class RecordingBackend : public HeadlessBackend {
public:
    bool ReadEvent(InputEvent& event, int timeoutMs) override {
        if (timeoutMs < 0) {
            shown.push_back({RowText(22), RowText(23), RowText(24)});
            cursorColumns.push_back(CursorColumn());
        }
        return HeadlessBackend::ReadEvent(event, timeoutMs);
    }
    std::vector<std::array<std::string, 3>> shown;  // the three bottom rows
    std::vector<int> cursorColumns;
};

// A node's path and marks: L logged, F files read, then the file count.
std::string Describe(const DirNode& node) {
    return node.path + " " + (node.logged ? "L" : "-") + (node.filesRead ? "F" : "-") + std::to_string(node.fileCount);
}

// Every directory below the root in tree order (the threaded walk).
std::vector<std::string> TreeLines(const DriveLog& drive) {
    std::vector<std::string> lines;
    for (const DirNode* node = drive.root ? drive.root->child : nullptr; node; node = NextInTreeOrder(node))
        lines.push_back(Describe(*node));
    return lines;
}

// The same walk found from the structure alone (children, and siblings as
// the `next` of the same level), to check the threads against.
void StructureWalk(const DirNode* first, std::vector<const DirNode*>& out) {
    for (const DirNode* node = first; node && node->level == first->level; node = node->next) {
        out.push_back(node);
        if (node->child) StructureWalk(node->child, out);
    }
}

// The invariants of a drive's tree after a log or a release.
void ExpectTreeConsistent(const DriveLog& drive) {
    ASSERT_NE(drive.root, nullptr);
    std::vector<const DirNode*> structure;
    if (drive.root->child) StructureWalk(drive.root->child, structure);
    std::vector<const DirNode*> threaded;
    for (const DirNode* node = drive.root->child; node; node = NextInTreeOrder(node)) {
        threaded.push_back(node);
        ASSERT_LE(threaded.size(), structure.size() + 1) << "the threads run in a circle";
    }
    EXPECT_EQ(threaded, structure);
    EXPECT_EQ(drive.dirCount, structure.size());
    uint64_t files = drive.root->fileCount;
    uint64_t bytes = drive.root->fileBytes;
    for (const DirNode* node : structure) {
        files += node->fileCount;
        bytes += node->fileBytes;
        if (node->child) {
            EXPECT_EQ(node->child->level, node->level + 1) << node->path;
        }
        if (node->next && node->next->level == node->level) {
            EXPECT_LT(CompareNoCase(node->name(), node->next->name()), 0) << node->path;
        }
    }
    EXPECT_EQ(drive.totalFiles, files);
    EXPECT_EQ(drive.totalBytes, bytes);
}

class LoggingTest : public test::HeadlessScreenTest {
protected:
    void SetUp() override {
        HeadlessScreenTest::SetUp();
        ResetTrees();
        ResetFileLists();
        ResetFilespecs();
        ResetLogging();
        ResetMenus();
        Logging().reloadDrives = [] {};
        MakeDir("");
        drives.Map('T', top);
    }
    void TearDown() override {
        ResetTrees();
        ResetLogging();
        ResetFileLists();
        ResetFilespecs();
        ResetMenus();
        HeadlessScreenTest::TearDown();
    }

    std::string Host(const std::string& relative) const { return relative.empty() ? top : top + "/" + relative; }
    void MakeDir(const std::string& relative, mode_t mode = 0755) {
        ASSERT_EQ(mkdir(Host(relative).c_str(), mode), 0) << relative;
        chmod(Host(relative).c_str(), mode);
    }
    void MakeFile(const std::string& relative, size_t size) {
        const int fd = open(Host(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << relative;
        const std::string data(size, 'x');
        ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(size));
        close(fd);
    }
    // A second drive letter on a directory of its own.
    void MapDrive(char letter) {
        const std::string host = base + "/" + letter;
        ASSERT_EQ(mkdir(host.c_str(), 0755), 0);
        drives.Map(letter, host);
    }

    // T:\ with two files, Alpha (one file, and Deep with one file), an
    // empty beta, gamma with one file and a .config that is never shown.
    void MakeSmallTree() {
        MakeFile("a.txt", 3);
        MakeFile("B.TXT", 5);
        MakeDir("Alpha");
        MakeFile("Alpha/x.c", 7);
        MakeDir("Alpha/Deep");
        MakeFile("Alpha/Deep/y.h", 11);
        MakeDir("beta");
        MakeDir("gamma");
        MakeFile("gamma/g1", 1);
        MakeDir(".config");
        MakeDir(".config/sub");
        MakeFile(".config/secret", 100);
    }

    DriveLog& LogT(LogMethod method) {
        Logging().logMethod = method;
        EXPECT_EQ(LogDriveLetter('T', Relog::Yes), 1);
        return *Trees().currentDrive;
    }
    DirNode* Node(const DriveLog& drive, const std::string& path) { return FindDirectory(drive, path); }
    // Reading gamma fails with a device fault while `faults` is above zero,
    // each failure counting it down.
    static void FailGamma(std::atomic<int>& faults) {
        Logging().readFault = [&faults](const ScanLocation& where) {
            const bool gamma = where.relative == "gamma";
            if (gamma && faults.load() > 0) {
                faults.fetch_sub(1);
                return static_cast<int>(kErrNotReady);
            }
            return 0;
        };
    }

    test::TempDir scratch;
    test::DriveMapping drives;
    const std::string base = scratch.path();
    const std::string top = base + "/t";
};

// --- Methods and marks ----------------------------------------------------------

TEST_F(LoggingTest, EachMethodReadsWhatItShouldAndMarksTheRest) {
    MakeSmallTree();
    struct Case {
        LogMethod method;
        std::string root;
        std::vector<std::string> lines;
        uint64_t totalFiles;
    };
    const Case cases[] = {
        {LogMethod::RootOnly, "T:\\ LF2", {"T:\\Alpha --0", "T:\\beta --0", "T:\\gamma --0"}, 2},
        {LogMethod::TreeOnly,
         "T:\\ --0",
         {"T:\\Alpha L-0", "T:\\Alpha\\Deep L-0", "T:\\beta L-0", "T:\\gamma L-0"},
         0},
        {LogMethod::FullDisk,
         "T:\\ LF2",
         {"T:\\Alpha LF1", "T:\\Alpha\\Deep LF1", "T:\\beta LF0", "T:\\gamma LF1"},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(LogMethodName(c.method)));
        DriveLog& drive = LogT(c.method);
        EXPECT_EQ(Describe(*drive.root), c.root);
        EXPECT_EQ(drive.root->shown, drive.root->logged);
        EXPECT_EQ(TreeLines(drive), c.lines);
        EXPECT_EQ(drive.totalFiles, c.totalFiles);
        ExpectTreeConsistent(drive);
        // The panel's figures were zeroed (row 10 then counts the files of a
        // full-disk log) and the spinner cell is blank again.
        EXPECT_EQ(Row(13).substr(67, 11), "          0");
        EXPECT_EQ(Row(10).substr(67, 11), c.method == LogMethod::FullDisk ? "          5" : "          0");
        EXPECT_EQ(Row(22).substr(79), " ");
        EXPECT_EQ(Logging().logMethod, c.method);
    }
}

TEST_F(LoggingTest, OneLevelBranchAndRefreshOnTopOfARootOnlyLog) {
    MakeSmallTree();
    DriveLog& drive = LogT(LogMethod::RootOnly);

    // Enter on Alpha: its files and its next level.
    ASSERT_TRUE(LogDirectory(*Node(drive, "T:\\Alpha")).ok());
    Rethread(drive);
    EXPECT_EQ(TreeLines(drive),
              (std::vector<std::string>{"T:\\Alpha LF1", "T:\\Alpha\\Deep --0", "T:\\beta --0", "T:\\gamma --0"}));
    ExpectTreeConsistent(drive);

    // '*' on gamma, then on Alpha: whole branches, full disk.
    Trees().currentDir = Node(drive, "T:\\gamma");
    LogBranchFully();
    Trees().currentDir = Node(drive, "T:\\Alpha");
    LogBranchFully();
    EXPECT_EQ(TreeLines(drive),
              (std::vector<std::string>{"T:\\Alpha LF1", "T:\\Alpha\\Deep LF1", "T:\\beta --0", "T:\\gamma LF1"}));
    EXPECT_EQ(drive.totalFiles, 5u);
    EXPECT_EQ(Logging().logMethod, LogMethod::RootOnly);  // put back
    ExpectTreeConsistent(drive);

    // Refresh reads the files again but does not look for new directories
    // of a directory already logged.
    MakeFile("Alpha/new.c", 2);
    MakeDir("Alpha/Later");
    EXPECT_EQ(RefreshDirectory(*Node(drive, "T:\\Alpha"), QueryDriveAsking).query, DriveQueryResult::Read);
    EXPECT_EQ(Node(drive, "T:\\Alpha")->fileCount, 2u);
    EXPECT_EQ(Node(drive, "T:\\Alpha\\Later"), nullptr);
    ExpectTreeConsistent(drive);
    // ... and an unlogged one gets its next level first.
    MakeDir("beta/inner");
    EXPECT_EQ(RefreshDirectory(*Node(drive, "T:\\beta"), QueryDriveAsking).query, DriveQueryResult::Read);
    Rethread(drive);
    EXPECT_NE(Node(drive, "T:\\beta\\inner"), nullptr);
    ExpectTreeConsistent(drive);
}

TEST_F(LoggingTest, RefreshAfterTheDiskWasChangedAsksForARelog) {
    MakeSmallTree();
    uint32_t serial = 100;
    Logging().queryVolume = [&serial](char, VolumeInfo& info) {
        info.serial = serial;
        info.sectorsPerCluster = 8;
        info.totalClusters = 1000;
        info.freeClusters = 250;
        return 0;
    };
    DriveLog& drive = LogT(LogMethod::FullDisk);
    EXPECT_EQ(drive.capacity, 512u * 8 * 1000);
    EXPECT_EQ(drive.used, 512u * 8 * 750);
    EXPECT_EQ(RefreshDirectory(*Node(drive, "T:\\gamma"), QueryDriveAsking).query, DriveQueryResult::Read);
    serial = 101;
    EXPECT_EQ(RefreshDirectory(*Node(drive, "T:\\gamma"), QueryDriveAsking).query, DriveQueryResult::DiskChanged);
    EXPECT_EQ(QueryDriveAsking(drive), DriveQueryResult::Read);  // the new serial is now the drive's
}

TEST_F(LoggingTest, ManySubdirectoriesAllAppearSorted) {
    std::vector<std::string> expected;
    for (int i = 229; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "%c%03d", i % 2 ? 'D' : 'd', i);
        MakeDir(name);
        expected.push_back(std::string("T:\\") + name + " --0");
    }
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return CompareNoCase(a, b) < 0;
    });
    DriveLog& drive = LogT(LogMethod::RootOnly);
    EXPECT_EQ(drive.dirCount, 230u);
    EXPECT_EQ(TreeLines(drive), expected);
    ExpectTreeConsistent(drive);
}

// --- Release ------------------------------------------------------------------

TEST_F(LoggingTest, ReleasingABranchTakesItsFilesAndNodesOff) {
    MakeSmallTree();
    DriveLog& drive = LogT(LogMethod::FullDisk);
    ReleaseBranch(*Node(drive, "T:\\Alpha"));
    EXPECT_EQ(TreeLines(drive), (std::vector<std::string>{"T:\\Alpha --0", "T:\\beta LF0", "T:\\gamma LF1"}));
    EXPECT_EQ(drive.totalFiles, 3u);
    ExpectTreeConsistent(drive);

    // The root: everything goes, and the root shows as not logged.
    ReleaseBranch(*drive.root);
    EXPECT_TRUE(TreeLines(drive).empty());
    EXPECT_EQ(Describe(*drive.root), "T:\\ --0");
    EXPECT_EQ(drive.totalFiles, 0u);
    ExpectTreeConsistent(drive);
}

TEST_F(LoggingTest, ReleasingDrivesMovesToTheNextLetterAndIgnoresUnloggedOnes) {
    MapDrive('U');
    MapDrive('V');
    MapDrive('W');
    ASSERT_EQ(LogDriveLetter('T', Relog::Yes), 1);
    ASSERT_EQ(LogDriveLetter('U', Relog::Yes), 1);
    EXPECT_EQ(Row(24).substr(69), "< > select ");
    ASSERT_EQ(LogDriveLetter('v', Relog::Yes), 1);
    ASSERT_EQ(Trees().driveCount, 3u);
    EXPECT_EQ(Menus().facts.loggedDrives, 3);

    // Back to U without a relog, then release it: V (the next letter) is current.
    ASSERT_EQ(LogDriveLetter('U', Relog::No), 1);
    EXPECT_EQ(Trees().currentDrive->letter, 'U');
    backend.PushText("du");
    EXPECT_EQ(ReleaseMenu(), 'D');
    EXPECT_EQ(Trees().driveCount, 2u);
    EXPECT_EQ(FindDrive('U'), nullptr);
    EXPECT_EQ(Trees().currentDrive->letter, 'V');

    // Releasing the highest letter while current wraps round to the lowest.
    backend.PushText("DV");
    EXPECT_EQ(ReleaseMenu(), 'D');
    EXPECT_EQ(Trees().currentDrive->letter, 'T');

    // W is a drive but not logged, X is no drive: nothing is released.
    backend.PushText("dwdx");
    EXPECT_EQ(ReleaseMenu(), 'D');
    EXPECT_EQ(ReleaseMenu(), 'D');
    EXPECT_EQ(Trees().driveCount, 1u);
    EXPECT_EQ(Menus().facts.loggedDrives, 1);

    backend.PushText("bf");
    EXPECT_EQ(ReleaseMenu(), 'B');
    EXPECT_EQ(ReleaseMenu(), 0);
    EXPECT_EQ(Trees().driveCount, 1u);
}

// --- Prompts ------------------------------------------------------------------

TEST_F(LoggingTest, LogPromptCyclesTheMethodWithF2AndKeepsIt) {
    MakeSmallTree();
    MapDrive('U');
    RecordingBackend recorder;
    ResetScreen(&recorder);
    recorder.PushScan(0x3C);  // F2
    recorder.PushScan(0x3C);
    recorder.PushText("t");
    EXPECT_EQ(PromptLogDrive(Relog::Yes), 1);
    ASSERT_EQ(recorder.shown.size(), 3u);
    EXPECT_EQ(recorder.shown[0][0].substr(0, 33), "LOG DISK DRIVE (Logged drives: ) ");
    const char* names[] = {"root only", "tree only", "full disk"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(recorder.shown[i][1].substr(58), std::string("F2 Method (") + names[i] + ") ");
    EXPECT_EQ(recorder.shown[0][2].substr(0, 5), " T U ");
    EXPECT_EQ(recorder.shown[0][2].substr(60), "F1 help  ESC cancel ");
    EXPECT_EQ(recorder.cursorColumns[0], 32);

    // The log used the method chosen, which stays in force.
    EXPECT_EQ(Logging().logMethod, LogMethod::FullDisk);
    EXPECT_EQ(Describe(*Node(*Trees().currentDrive, "T:\\Alpha\\Deep")), "T:\\Alpha\\Deep LF1");
    recorder.shown.clear();
    recorder.PushText("u");
    EXPECT_EQ(PromptLogDrive(Relog::Yes), 1);
    EXPECT_EQ(recorder.shown[0][0].substr(0, 33), "LOG DISK DRIVE (Logged drives: T)");
    EXPECT_EQ(recorder.shown[0][1].substr(69, 9), "full disk");

    // A key that is no letter cancels; a letter that is no drive beeps.
    recorder.PushScan(0x3B);  // F1
    EXPECT_EQ(PromptLogDrive(Relog::Yes), 0);
    recorder.PushText("q");
    const int beeps = recorder.Beeps();
    EXPECT_EQ(PromptLogDrive(Relog::Yes), 0);
    EXPECT_EQ(recorder.Beeps(), beeps + 1);
    EXPECT_EQ(Trees().driveCount, 2u);
    ResetScreen(&backend);
}

TEST_F(LoggingTest, LogOptionsWaitForOneOfItsKeys) {
    backend.PushText("xz1t");
    EXPECT_EQ(LogOptionsMenu(), 'T');
    backend.PushChar(0x1B);
    EXPECT_EQ(LogOptionsMenu(), kKeyEscape);
    // The tree-only option relogs once and keeps the method.
    MakeSmallTree();
    Logging().logMethod = LogMethod::FullDisk;
    ASSERT_EQ(LogDriveLetterOnce('T', LogMethod::TreeOnly), 1);
    EXPECT_EQ(Describe(*Node(*Trees().currentDrive, "T:\\Alpha")), "T:\\Alpha L-0");
    EXPECT_EQ(Logging().logMethod, LogMethod::FullDisk);
}

// --- What a scan leaves alone -----------------------------------------------------

TEST_F(LoggingTest, UnreadableDirectoryStaysUnloggedWithoutABox) {
    MakeSmallTree();
    MakeDir("locked", 0700);
    MakeFile("locked/inside", 4);
    MakeDir("locked/below");
    MakeDir("listonly", 0744);  // may be listed, not entered
    MakeDir("listonly/sub");
    MakeFile("listonly/f", 9);
    // Root reads anything: run the log as an ordinary user, in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(100);
        Logging().logMethod = LogMethod::FullDisk;
        if (LogDriveLetter('T', Relog::Yes) != 1) _exit(101);
        const DriveLog& drive = *Trees().currentDrive;
        int code = 0;
        const DirNode* locked = FindDirectory(drive, "T:\\locked");
        if (!locked || locked->logged || locked->filesRead || locked->child) code |= 1;
        if (backend.Beeps() != 0) code |= 2;
        if (drive.dirCount != 7) code |= 4;  // locked\below is not seen
        if (drive.totalFiles != 6) code |= 8;  // the list-only directory's file is named, not examined
        const DirNode* sub = FindDirectory(drive, "T:\\listonly\\sub");
        if (!sub || sub->logged) code |= 16;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LoggingTest, VanishedDirectoryIsLeftOut) {
    MakeSmallTree();
    // beta goes away after the root was listed, before beta itself is read.
    Logging().readFault = [this](const ScanLocation& where) {
        if (where.relative == "beta") rmdir(Host("beta").c_str());
        return 0;
    };
    DriveLog& drive = LogT(LogMethod::TreeOnly);
    EXPECT_EQ(TreeLines(drive), (std::vector<std::string>{"T:\\Alpha L-0", "T:\\Alpha\\Deep L-0", "T:\\gamma L-0"}));
    EXPECT_EQ(backend.Beeps(), 0);
    ExpectTreeConsistent(drive);
}

TEST_F(LoggingTest, VanishedDirectoriesAtSeveralLevelsAreLeftOut) {
    MakeSmallTree();
    // Alpha\Deep and gamma go away after their parents listed them.
    Logging().readFault = [this](const ScanLocation& where) {
        if (where.relative == "Alpha/Deep") {
            unlink(Host("Alpha/Deep/y.h").c_str());
            rmdir(Host("Alpha/Deep").c_str());
        }
        if (where.relative == "gamma") {
            unlink(Host("gamma/g1").c_str());
            rmdir(Host("gamma").c_str());
        }
        return 0;
    };
    DriveLog& drive = LogT(LogMethod::FullDisk);
    EXPECT_EQ(TreeLines(drive), (std::vector<std::string>{"T:\\Alpha LF1", "T:\\beta LF0"}));
    EXPECT_EQ(drive.dirCount, 2u);
    ExpectTreeConsistent(drive);
}

TEST_F(LoggingTest, SymbolicLinksAreNeverFollowed) {
    MakeSmallTree();
    ASSERT_EQ(symlink(".", Host("loop").c_str()), 0);
    ASSERT_EQ(symlink("..", Host("Alpha/up").c_str()), 0);
    ASSERT_EQ(symlink(top.c_str(), Host("gamma/back").c_str()), 0);
    DriveLog& drive = LogT(LogMethod::FullDisk);
    EXPECT_EQ(TreeLines(drive),
              (std::vector<std::string>{"T:\\Alpha LF2", "T:\\Alpha\\Deep LF1", "T:\\beta LF0", "T:\\gamma LF2"}));
    // The links are listed among the files.
    EXPECT_EQ(drive.root->fileCount, 3u);
    ExpectTreeConsistent(drive);
}

// Mount points are listed and never entered: a file system of its own, a
// bind mount of the same file system, one deeper down with a blank in its
// name (escaped in the mount table), and one mounted while the scan runs,
// after the mount table was read.
TEST_F(LoggingTest, MountPointsAreListedButNotEntered) {
    MakeSmallTree();
    const std::vector<std::string> points = {"mnt", "bound", "Alpha/Deep/at home", "gamma/late"};
    for (const std::string& point : points) MakeDir(point);
    MakeDir("bound/under");
    // Mount in a private mount namespace of a child process, and log the
    // drive in that child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", Host("mnt").c_str(), "tmpfs", 0, nullptr) != 0 ||
            mount(Host("Alpha").c_str(), Host("bound").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount("none", Host("Alpha/Deep/at home").c_str(), "tmpfs", 0, nullptr) != 0)
            _exit(77);
        for (const char* inner : {"mnt/inner", "Alpha/Deep/at home/inner"})
            if (mkdir(Host(inner).c_str(), 0755) != 0) _exit(78);
        // The drive's root handle was opened in the old mount namespace,
        // which does not have the new mounts: open it again in this one.
        SetDrives(Drives());
        Logging().readFault = [this](const ScanLocation& where) {
            if (where.relative == "gamma" && mount("none", Host("gamma/late").c_str(), "tmpfs", 0, nullptr) == 0)
                mkdir(Host("gamma/late/inner").c_str(), 0755);
            return 0;
        };
        Logging().logMethod = LogMethod::FullDisk;
        if (LogDriveLetter('T', Relog::Yes) != 1) _exit(79);
        const DriveLog& drive = *Trees().currentDrive;
        int code = 0;
        for (const std::string& point : points) {
            std::string path = "T:\\" + point;
            std::replace(path.begin(), path.end(), '/', '\\');
            const DirNode* node = FindDirectory(drive, path);
            if (!node || node->logged || node->filesRead || node->child) code |= 1;
            if (FindDirectory(drive, path + "\\inner")) code |= 2;
        }
        if (FindDirectory(drive, "T:\\bound\\under") || FindDirectory(drive, "T:\\bound\\Deep")) code |= 4;
        if (drive.dirCount != 8) code |= 8;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace to mount a file system in";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The model draws nothing and asks nothing: a scan reports its progress
// and puts its one question (retry after a device fault?) to the progress
// its caller passes; the screen stays as it was.
TEST_F(LoggingTest, AScanReportsThroughItsProgressAndDrawsNothing) {
    MakeSmallTree();
    LogT(LogMethod::RootOnly);
    std::vector<std::string> before;
    for (int row = 0; row < 25; ++row) before.push_back(Row(row));

    struct Recorder : ScanProgress {
        std::vector<uint64_t> found, counted;
        std::vector<int> faults;
        int ended = 0;
        void DirectoriesFound(uint64_t dirCount) override { found.push_back(dirCount); }
        void FilesCounted(uint64_t totalFiles) override { counted.push_back(totalFiles); }
        bool RetryAfterDeviceFault(char driveLetter, int error) override {
            EXPECT_EQ(driveLetter, 'T');
            faults.push_back(error);
            return true;
        }
        void ScanEnded() override { ++ended; }
    } progress;
    std::atomic<int> faults{1};
    FailGamma(faults);
    Logging().logMethod = LogMethod::FullDisk;
    LogDrive(progress);
    DriveLog& drive = *Trees().currentDrive;

    EXPECT_EQ(progress.found, (std::vector<uint64_t>{3}));  // every third of the four directories
    ASSERT_FALSE(progress.counted.empty());
    EXPECT_TRUE(std::is_sorted(progress.counted.begin(), progress.counted.end()));
    EXPECT_EQ(progress.counted.back(), 5u);
    EXPECT_EQ(progress.faults, (std::vector<int>{static_cast<int>(kErrNotReady)}));
    EXPECT_GE(progress.ended, 1);
    EXPECT_EQ(Describe(*Node(drive, "T:\\gamma")), "T:\\gamma LF1");  // read again after the retry
    for (int row = 0; row < 25; ++row) EXPECT_EQ(Row(row), before[static_cast<size_t>(row)]) << "row " << row;
    EXPECT_EQ(backend.Beeps(), 0);
}

TEST_F(LoggingTest, DeviceFaultRetryReadsAgainAndCancelKeepsWhatWasFound) {
    MakeSmallTree();
    std::atomic<int> faults{1};
    FailGamma(faults);
    backend.PushText("r");
    DriveLog& drive = LogT(LogMethod::FullDisk);
    EXPECT_EQ(backend.Beeps(), 1);  // the box came once
    EXPECT_EQ(Describe(*Node(drive, "T:\\gamma")), "T:\\gamma LF1");
    ExpectTreeConsistent(drive);

    faults = 1000;
    backend.PushChar(0x1B);
    LogT(LogMethod::FullDisk);
    DriveLog& again = *Trees().currentDrive;
    EXPECT_EQ(backend.Beeps(), 2);
    ASSERT_NE(Node(again, "T:\\gamma"), nullptr);
    EXPECT_EQ(Describe(*Node(again, "T:\\gamma")), "T:\\gamma --0");
    ExpectTreeConsistent(again);
}

// --- The parallel scan ------------------------------------------------------------

class LoggingThreads : public LoggingTest {
protected:
    // A few hundred directories and a few thousand files with awkward names,
    // hidden and read-only files, links and a spread of dates.
    void MakeRandomTree() {
        std::mt19937 random(20240601);
        const std::string letters = "abcXYZ019_-. ~";
        auto name = [&](size_t lo, size_t hi) {
            std::string out;
            const size_t n = lo + random() % (hi - lo + 1);
            for (size_t i = 0; i < n; ++i) out += letters[random() % letters.size()];
            if (out.front() == '.' || out.front() == ' ') out.front() = 'k';
            return out;
        };
        std::vector<std::string> dirs{""};
        for (int i = 0; i < 300; ++i) {
            const std::string& parent = dirs[random() % dirs.size()];
            std::string path = (parent.empty() ? "" : parent + "/") + "d" + std::to_string(i) + name(0, 10);
            MakeDir(path);
            dirs.push_back(path);
        }
        for (int i = 0; i < 3000; ++i) {
            const std::string& dir = dirs[random() % dirs.size()];
            const std::string path = (dir.empty() ? "" : dir + "/") + "f" + std::to_string(i) + name(0, 16);
            MakeFile(path, random() % 300);
            const std::string host = Host(path);
            if (i % 7 == 0) setxattr(host.c_str(), "user.DOSATTRIB", "0x22", 4, 0);
            if (i % 11 == 0) chmod(host.c_str(), 0444);
            struct timespec times[2];
            times[0].tv_sec = times[1].tv_sec = 300000000 + static_cast<time_t>(random() % 1500000000);
            times[0].tv_nsec = times[1].tv_nsec = 0;
            utimensat(AT_FDCWD, host.c_str(), times, 0);
        }
        for (int i = 0; i < 20; ++i) {
            const std::string& dir = dirs[random() % dirs.size()];
            symlink("..", Host((dir.empty() ? "" : dir + "/") + "link" + std::to_string(i)).c_str());
        }
    }

    // Everything a log leaves in the model, file by file.
    static std::vector<std::string> Dump(const DriveLog& drive) {
        std::vector<std::string> out;
        char line[128];
        std::snprintf(line, sizeof line, "dirs %llu files %llu bytes %llu match %llu %llu",
                      static_cast<unsigned long long>(drive.dirCount),
                      static_cast<unsigned long long>(drive.totalFiles),
                      static_cast<unsigned long long>(drive.totalBytes),
                      static_cast<unsigned long long>(drive.matchCount[0]),
                      static_cast<unsigned long long>(drive.matchBytes[1]));
        out.push_back(line);
        for (const DirNode* node = drive.root; node; node = NextInTreeOrder(node)) DumpDirectory(*node, out);
        return out;
    }
    static void DumpDirectory(const DirNode& node, std::vector<std::string>& out) {
        out.push_back(Describe(node) + " " + std::to_string(node.fileBytes) + " w" + std::to_string(node.width()));
        for (const FileEntry& e : node.files) {
            char line[64];
            std::snprintf(line, sizeof line, " %llu %u %04x %04x %02x %02x %d%d", static_cast<unsigned long long>(e.size),
                          e.index, e.date, e.time, e.attributes, e.state, e.flags[0], e.flags[1]);
            out.push_back(std::string(EntryName(e).view()) + "|" + std::string(EntryFileName(e)) + line);
        }
    }
};

TEST_F(LoggingThreads, ParallelScanBuildsExactlyTheTreeOfASingleThreadRead) {
    // A zone with summer time, so that file times near its changes count.
    const char* oldZone = std::getenv("TZ");
    const std::string savedZone = oldZone ? oldZone : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    MakeRandomTree();
    for (LogMethod method : {LogMethod::FullDisk, LogMethod::TreeOnly}) {
        SCOPED_TRACE(std::string(LogMethodName(method)));
        Logging().scanThreads = 0;
        const std::vector<std::string> single = Dump(LogT(method));
        ASSERT_GT(single.size(), 300u);
        for (int round = 0; round < 3; ++round) {
            Logging().scanThreads = 2;
            EXPECT_EQ(Dump(LogT(method)), single);
            ExpectTreeConsistent(*Trees().currentDrive);
        }
    }
    // Each directory's list is what the ordinary directory read gives.
    Logging().scanThreads = 2;
    DriveLog& drive = LogT(LogMethod::FullDisk);
    EXPECT_GT(drive.totalFiles, 2900u);
    for (DirNode* node = drive.root; node; node = NextInTreeOrder(node)) {
        std::vector<std::string> fast, plain;
        DumpDirectory(*node, fast);
        ASSERT_TRUE(ReadDirectoryFiles(*node).ok());
        DumpDirectory(*node, plain);
        ASSERT_EQ(fast, plain) << node->path;
    }
    if (oldZone) {
        setenv("TZ", savedZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
}  // namespace kesh
