// Nothing outside a drive is ever listed through it: a directory of a
// logged drive swapped for a symbolic link to a directory elsewhere (another
// user on a shared drive, or a race during a log) is refused, at any depth,
// whether the swap happens before a refresh or during a full log.
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "manager/files/file_list.h"
#include "manager/tree/log_commands.h"
#include "manager/tree/logging.h"
#include "manager/tree/tree.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "support/headless_screen.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

// A name that lives only outside the drive.
constexpr const char* kMarker = "OUTSIDE-MARKER";

void RemoveTree(const std::string& path) {
    nftw(
        path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

void MakeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0777), 0) << path; }

void MakeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0666);
    ASSERT_GE(fd, 0) << path;
    close(fd);
}

// Whether any directory or file the drive's tree holds carries the marker.
bool TreeMentionsMarker(const DriveLog& drive) {
    for (const DirNode* node = drive.root; node; node = NextInTreeOrder(node)) {
        if (node->path.find(kMarker) != std::string::npos) return true;
        for (const FileEntry& entry : node->files)
            if (EntryListedName(entry).find(kMarker) != std::string_view::npos) return true;
    }
    return false;
}

// T: is base/t; base/outside holds the same shape as T:\a\etc plus the
// marker, so that a scan led there would find its way around.
class DriveConfinementTest : public test::HeadlessScreenTest {
protected:
    void SetUp() override {
        HeadlessScreenTest::SetUp();
        ASSERT_EQ(chmod(base.c_str(), 0777), 0);  // the unprivileged racers work in it
        top = base + "/t";
        outside = base + "/outside";
        MakeDir(top);
        MakeDir(outside);
        MakeFile(outside + "/" + kMarker);
        MakeDir(outside + "/etc");
        MakeFile(outside + "/etc/" + kMarker);
        MakeDir(outside + "/etc/" + std::string(kMarker) + ".d");
        drives.Map('T', top);
        ResetTrees();
        ResetLogging();
        ResetFileLists();
    }
    void TearDown() override {
        ResetTrees();
        ResetLogging();
        ResetFileLists();
        HeadlessScreenTest::TearDown();
    }

    DriveLog& LogFullDisk() {
        Logging().logMethod = LogMethod::FullDisk;
        EXPECT_EQ(LogDriveLetter('T', Relog::Yes), 1);
        return *Trees().currentDrive;
    }

    test::TempDir scratch;
    test::DriveMapping drives;
    const std::string base = scratch.path();
    std::string top, outside;
};

TEST_F(DriveConfinementTest, ALoggedDirectorySwappedForALinkOutsideIsNeverListed) {
    // Swapped: the logged directory itself, or a directory above it.
    const struct {
        const char* what;
        const char* swapped;     // host path below T: that becomes a link
        const char* linkTarget;  // below base
    } cases[] = {
        {"the directory itself", "a/etc", "outside/etc"},
        {"a directory above it", "a", "outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(top + "/a");
        MakeDir(top + "/a");
        MakeDir(top + "/a/etc");
        MakeFile(top + "/a/etc/inside.txt");
        DriveLog* drive = &LogFullDisk();
        DirNode* etc = FindDirectory(*drive, "T:\\a\\etc");
        ASSERT_NE(etc, nullptr);
        ASSERT_TRUE(etc->filesRead);
        ASSERT_FALSE(TreeMentionsMarker(*drive));

        const std::string swapped = top + "/" + c.swapped;
        ASSERT_EQ(rename(swapped.c_str(), (swapped + ".gone").c_str()), 0);
        ASSERT_EQ(symlink((base + "/" + c.linkTarget).c_str(), swapped.c_str()), 0);

        std::vector<FileInfo> entries;
        EXPECT_EQ(ReadDirectory("T:\\a\\etc", entries), kErrPathNotFound);
        EXPECT_TRUE(entries.empty());
        FileInfo info;
        EXPECT_EQ(QueryPathInfo("T:\\a\\etc\\" + std::string(kMarker), info), kErrPathNotFound);

        // Refresh (files read again), a branch log below it, a whole relog.
        const Refresh refresh = RefreshDirectory(*etc, QueryDriveAsking);
        EXPECT_EQ(refresh.query, DriveQueryResult::Read);
        EXPECT_EQ(etc->fileCount, 0u);
        EXPECT_FALSE(TreeMentionsMarker(*drive));
        LogBelow(LogMethod::FullDisk, *etc);
        Rethread(*drive);
        EXPECT_EQ(etc->child, nullptr);
        EXPECT_FALSE(TreeMentionsMarker(*drive));
        drive = &LogFullDisk();
        EXPECT_FALSE(TreeMentionsMarker(*drive));

        ASSERT_EQ(unlink(swapped.c_str()), 0);
        RemoveTree(swapped + ".gone");
    }
}

// A link as the last name is the link itself, except as a copy's source,
// where it leads to its file only inside the drive.
TEST_F(DriveConfinementTest, ALinkAsTheLastNameIsTheLinkItselfOrACopySourceInsideTheDrive) {
    const std::string secret = outside + "/secret.txt";
    {
        const int fd = open(secret.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "outside", 7), 7);
        close(fd);
        const int in = open((top + "/inside.txt").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(in, 0);
        ASSERT_EQ(write(in, "inside", 6), 6);
        close(in);
    }
    ASSERT_EQ(symlink("inside.txt", (top + "/in-link").c_str()), 0);
    ASSERT_EQ(symlink(secret.c_str(), (top + "/out-link").c_str()), 0);

    EXPECT_EQ(CopyFile("T:\\in-link", "T:\\copy-in", CopyMode::NoReplace), kOk);
    EXPECT_EQ(CopyFile("T:\\out-link", "T:\\copy-out", CopyMode::NoReplace), kErrPathNotFound);
    struct stat st;
    EXPECT_EQ(stat((top + "/copy-in").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 6);
    EXPECT_NE(lstat((top + "/copy-out").c_str(), &st), 0);

    FileInfo info;
    ASSERT_EQ(QueryPathInfo("T:\\out-link", info), kOk);
    EXPECT_TRUE(info.isSymlink);
    EXPECT_EQ(SetPathAttributes("T:\\out-link", kAttrReadOnly), kErrAccessDenied);
    ASSERT_EQ(DeleteFile("T:\\out-link"), kOk);
    EXPECT_NE(lstat((top + "/out-link").c_str(), &st), 0);
    ASSERT_EQ(stat(secret.c_str(), &st), 0);  // the target is untouched
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Another process swaps a directory of the drive and a link to the outside
// directory back and forth as fast as it can while the drive is logged again
// and again, with two reading threads, by an unprivileged user. The marker
// never appears in a logged tree.
TEST_F(DriveConfinementTest, ALinkSwappedInDuringAFullLogLeadsNowhere) {
    // T:\x\sub00..sub39, each with a file and a subdirectory; outside holds
    // the same names, each with the marker in it.
    MakeDir(top + "/x");
    for (int i = 0; i < 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "sub%02d", i);
        MakeDir(top + "/x/" + name);
        MakeFile(top + "/x/" + name + "/file");
        MakeDir(top + "/x/" + name + "/deeper");
        MakeDir(outside + "/" + name);
        MakeFile(outside + "/" + name + "/" + kMarker);
        MakeDir(outside + "/" + name + "/deeper");
        MakeFile(outside + "/" + name + "/deeper/" + kMarker);
    }
    // Everything belongs to the unprivileged user.
    const uid_t kNobody = 65534;
    nftw(
        base.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return lchown(p, 65534, 65534); }, 16,
        FTW_PHYS);

    // The same unprivileged user as setpriv --reuid=65534 --regid=65534
    // --clear-groups gives.
    auto becomeNobody = [kNobody] {
        if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0)
            _exit(2);
    };
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        becomeNobody();
        const std::string dir = top + "/x", aside = top + "/x.aside";
        for (;;) {
            if (rename(dir.c_str(), aside.c_str()) != 0) _exit(3);
            if (symlink(outside.c_str(), dir.c_str()) != 0) _exit(4);
            if (unlink(dir.c_str()) != 0) _exit(5);
            if (rename(aside.c_str(), dir.c_str()) != 0) _exit(6);
        }
    }

    const pid_t logger = fork();
    ASSERT_GE(logger, 0);
    if (logger == 0) {
        becomeNobody();
        Logging().scanThreads = 2;
        Logging().logMethod = LogMethod::FullDisk;
        int code = 0;
        int sawInside = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        int logs = 0;
        while (std::chrono::steady_clock::now() < end || logs < 20) {
            if (LogDriveLetter('T', Relog::Yes) != 1) _exit(3);
            const DriveLog& drive = *Trees().currentDrive;
            if (TreeMentionsMarker(drive)) code |= 16;
            if (FindDirectory(drive, "T:\\x\\sub00")) ++sawInside;
            ++logs;
        }
        // The swap really raced the logs: some saw the directory, not all.
        if (sawInside == 0) code |= 32;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(logger, &status, 0), logger);
    kill(swapper, SIGKILL);
    int swapStatus = 0;
    ASSERT_EQ(waitpid(swapper, &swapStatus, 0), swapper);
    EXPECT_TRUE(WIFSIGNALED(swapStatus)) << "the swapper stopped early: " << WEXITSTATUS(swapStatus);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 16, 0) << "a logged tree listed the outside directory";
    EXPECT_EQ(WEXITSTATUS(status) & ~16, 0);
    // Whatever state the swapper left, put the directory back for removal.
    const std::string dir = top + "/x", aside = top + "/x.aside";
    struct stat st;
    if (lstat(aside.c_str(), &st) == 0) {
        unlink(dir.c_str());
        ASSERT_EQ(rename(aside.c_str(), dir.c_str()), 0);
    }
}

}  // namespace
}  // namespace kesh
