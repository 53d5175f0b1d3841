// The copy and move engine over real files: what a copy keeps, a file never
// copied or moved onto itself, a move that deletes its source only after a
// complete copy (also when a rename crosses a mount inside the drive), and
// failures that lose nothing.
#include "manager/operations/transfer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "manager/files/file_list.h"
#include "manager/tree/picker.h"
#include "manager/tree/tree.h"
#include "platform/errors.h"
#include "support/model_screen.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

// Names of the temporary copies the platform's copy writes beside a target.
bool HasTemporaryCopy(const std::string& hostDir) {
    // rfind with start position 0 can only match at the front, so this is a prefix test. The first
    // entry whose name begins with the copy prefix ends the scan, and an empty directory gives
    // false.
    for (const auto& e : std::filesystem::directory_iterator(hostDir))
        if (e.path().filename().string().rfind(".kesh-copy-", 0) == 0) return true;
    return false;
}

// Fixture with two temporary directories mapped as drives C and D, so paths such as "C:\\KEEP.TXT"
// reach host files the test writes through c and d.
class Transfer : public test::ModelScreenTest {
protected:
    void SetUp() override {
        ModelScreenTest::SetUp();
        FileLists().readDirectory = nullptr;  // the disk itself
        drives.Map('C', c.path());
        drives.Map('D', d.path());
    }
    // Reads C:\ and gives the entry of a file.
    FileEntry& Entry(const std::string& name) {
        // The drive record is made on the first lookup and reused by every later call in the same
        // test.
        if (drive == nullptr) drive = &MakeDrive('C');
        if (!read) {
            EXPECT_TRUE(ReadDirectoryFiles(*drive->root).ok());
            read = true;
        }
        // Entries marked removed are skipped, and names must match exactly.
        for (FileEntry& e : drive->root->files.entries())
            if (!IsRemoved(e) && EntryFileName(e) == name) return e;
        // A missing name records a failure but lets the test run on.
        ADD_FAILURE() << name << " not listed";
        return drive->root->files.entries().front();
    }
    test::TempDir c;
    test::TempDir d;
    test::DriveMapping drives;
    // Lazily set by Entry, together with read below.
    DriveLog* drive = nullptr;
    bool read = false;
};

TEST_F(Transfer, ACopyKeepsTimePermissionsAndAttributes) {
    c.Write("KEEP.TXT", "payload");
    ASSERT_EQ(::chmod(c.Host("KEEP.TXT").c_str(), 0640), 0);
    ASSERT_EQ(SetLastWriteTime("C:\\KEEP.TXT", FileTime{1996, 4, 1, 12, 30, 58}), kOk);
    // Attributes are checked further down only if this file system accepted them here.
    const bool xattrs = SetPathAttributes("C:\\KEEP.TXT", kAttrArchive | kAttrSystem) == kOk;

    const TransferResult r = TransferFile(TransferKind::Copy, Entry("KEEP.TXT"), "D:\\KEEP.TXT", TargetPolicy::Keep);
    ASSERT_EQ(r.outcome, TransferOutcome::Done);
    EXPECT_FALSE(r.removed);
    FileInfo from, to;
    ASSERT_EQ(QueryPathInfo("C:\\KEEP.TXT", from), kOk);
    ASSERT_EQ(QueryPathInfo("D:\\KEEP.TXT", to), kOk);
    EXPECT_EQ(d.Read("KEEP.TXT"), "payload");
    // Both times come from the disk, so the 1996 time set above must survive the copy.
    EXPECT_EQ(to.lastWrite, from.lastWrite);
    if (xattrs) {
        EXPECT_EQ(to.attributes, kAttrArchive | kAttrSystem);
    }
    struct stat st;
    ASSERT_EQ(::stat(d.Host("KEEP.TXT").c_str(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so 0640 must come through unchanged.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Transfer, ALinkIsCopiedAsItsFileAndMovedAsItself) {
    c.Write("REAL.TXT", "real bytes");
    ASSERT_EQ(::symlink("REAL.TXT", c.Host("LINK.TXT").c_str()), 0);
    ASSERT_EQ(TransferFile(TransferKind::Copy, Entry("LINK.TXT"), "D:\\COPY.TXT", TargetPolicy::Keep).outcome,
              TransferOutcome::Done);
    struct stat st;
    // lstat, not stat, so a link written at the target would show as a link and fail S_ISREG.
    ASSERT_EQ(::lstat(d.Host("COPY.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(d.Read("COPY.TXT"), "real bytes");

    c.Dir("SUB");
    // A move inside C renames the link itself: SUB gets a link, and REAL.TXT keeps its bytes.
    const TransferResult moved = TransferFile(TransferKind::Move, Entry("LINK.TXT"), "C:\\SUB\\LINK.TXT",
                                              TargetPolicy::Keep);
    ASSERT_EQ(moved.outcome, TransferOutcome::Done);
    EXPECT_TRUE(moved.removed);
    ASSERT_EQ(::lstat(c.Host("SUB/LINK.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(c.Read("REAL.TXT"), "real bytes");
}

// The same file under its own name, another name (a hard link), or through a
// link as the source: refused, whatever the policy, and nothing changes.
TEST_F(Transfer, AFileIsNeverCopiedOrMovedOntoItself) {
    c.Write("SELF.TXT", "keep me");
    // HARD.TXT shares SELF.TXT's inode, and SOFT.TXT resolves to it, so all three cases name one
    // file.
    ASSERT_EQ(::link(c.Host("SELF.TXT").c_str(), c.Host("HARD.TXT").c_str()), 0);
    ASSERT_EQ(::symlink("SELF.TXT", c.Host("SOFT.TXT").c_str()), 0);
    struct Case {
        const char* source;
        const char* target;
    };
    const Case cases[] = {{"SELF.TXT", "C:\\SELF.TXT"}, {"SELF.TXT", "C:\\HARD.TXT"}, {"SOFT.TXT", "C:\\SELF.TXT"}};
    // Three cases, two kinds and two policies give twelve calls, and every one must report
    // SameFile without removing anything.
    for (const Case& k : cases) {
        for (TransferKind kind : {TransferKind::Copy, TransferKind::Move}) {
            for (TargetPolicy policy : {TargetPolicy::Keep, TargetPolicy::Replace}) {
                SCOPED_TRACE(std::string(k.source) + " -> " + k.target);
                const TransferResult r = TransferFile(kind, Entry(k.source), k.target, policy);
                EXPECT_EQ(r.outcome, TransferOutcome::SameFile);
                EXPECT_FALSE(r.removed);
            }
        }
    }
    EXPECT_EQ(c.Read("SELF.TXT"), "keep me");
    EXPECT_EQ(c.Read("HARD.TXT"), "keep me");
    // A refused transfer must not even start a temporary copy in the directory.
    EXPECT_FALSE(HasTemporaryCopy(c.path()));
}

TEST_F(Transfer, AnExistingTargetIsKeptOrReplacedAsAsked) {
    c.Write("NEW.TXT", "new");
    d.Write("NEW.TXT", "old");
    // With the Keep policy an existing target gives TargetExists for both a copy and a move, and
    // neither file changes.
    TransferResult r = TransferFile(TransferKind::Copy, Entry("NEW.TXT"), "D:\\NEW.TXT", TargetPolicy::Keep);
    EXPECT_EQ(r.outcome, TransferOutcome::TargetExists);
    EXPECT_EQ(d.Read("NEW.TXT"), "old");
    r = TransferFile(TransferKind::Move, Entry("NEW.TXT"), "D:\\NEW.TXT", TargetPolicy::Keep);
    EXPECT_EQ(r.outcome, TransferOutcome::TargetExists);
    EXPECT_EQ(c.Read("NEW.TXT"), "new");

    // A read-only target is never replaced by the engine itself.
    ASSERT_EQ(SetPathAttributes("D:\\NEW.TXT", kAttrReadOnly), kOk);
    EXPECT_TRUE(TargetIsReadOnly("D:\\NEW.TXT"));
    r = TransferFile(TransferKind::Copy, Entry("NEW.TXT"), "D:\\NEW.TXT", TargetPolicy::Replace);
    // Even with Replace, a read-only target gives Failed with kErrAccessDenied and keeps its old
    // content.
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    EXPECT_EQ(r.error, kErrAccessDenied);
    EXPECT_EQ(d.Read("NEW.TXT"), "old");

    ASSERT_EQ(SetPathAttributes("D:\\NEW.TXT", 0), kOk);
    // Once the attribute is cleared, the same Replace move succeeds: the target holds "new" and
    // the source is gone.
    r = TransferFile(TransferKind::Move, Entry("NEW.TXT"), "D:\\NEW.TXT", TargetPolicy::Replace);
    EXPECT_EQ(r.outcome, TransferOutcome::Done);
    EXPECT_TRUE(r.removed);
    EXPECT_EQ(d.Read("NEW.TXT"), "new");
    EXPECT_FALSE(c.Exists("NEW.TXT"));
}

TEST_F(Transfer, AStoppedCopyLeavesTheOldTargetAndNoTemporaryFile) {
    c.File("BIG.DAT", 3u << 20);
    d.Write("BIG.DAT", "old");
    // The callback returns true while fewer than 1,048,576 of the 3,145,728 bytes are copied; the
    // first report at or past 1 MiB returns false and stops the copy.
    const CopyProgress stop = [](uint64_t copied, uint64_t) { return copied < (1u << 20); };
    const TransferResult r = TransferFile(TransferKind::Copy, Entry("BIG.DAT"), "D:\\BIG.DAT", TargetPolicy::Replace, stop);
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    EXPECT_EQ(r.error, kErrInterrupted);
    EXPECT_EQ(d.Read("BIG.DAT"), "old");
    // The old target stays intact and no temporary copy is left behind, so the copy must be
    // written beside the target and put in place only when complete.
    EXPECT_FALSE(HasTemporaryCopy(d.path()));
}

TEST_F(Transfer, AVanishedSourceOrDestinationIsAFailureThatLosesNothing) {
    c.Write("GONE.TXT", "x");
    c.Write("STAY.TXT", "stay");
    // Both entries are taken before the unlink, so GONE.TXT is still listed while its file no
    // longer exists.
    FileEntry& gone = Entry("GONE.TXT");
    FileEntry& stay = Entry("STAY.TXT");
    ASSERT_EQ(::unlink(c.Host("GONE.TXT").c_str()), 0);
    d.Dir("OUT");
    // OUT is made and then deleted, so the destination's parent is missing. That gives
    // kErrPathNotFound, which is distinct from the missing source's kErrFileNotFound.
    std::filesystem::remove(d.Host("OUT"));
    for (TransferKind kind : {TransferKind::Copy, TransferKind::Move}) {
        TransferResult r = TransferFile(kind, gone, "D:\\GONE.TXT", TargetPolicy::Keep);
        EXPECT_EQ(r.outcome, TransferOutcome::Failed);
        EXPECT_EQ(r.error, kErrFileNotFound);
        r = TransferFile(kind, stay, "D:\\OUT\\STAY.TXT", TargetPolicy::Keep);
        EXPECT_EQ(r.outcome, TransferOutcome::Failed);
        EXPECT_EQ(r.error, kErrPathNotFound);
        EXPECT_FALSE(r.removed);
    }
    EXPECT_EQ(c.Read("STAY.TXT"), "stay");
    // A failed move must not mark its source entry as removed.
    EXPECT_FALSE(IsRemoved(stay));
}

// A file system mounted inside the drive: the rename gives EXDEV, and the
// move copies and then deletes. When the copy fails (the small file system
// fills up), the source stays and nothing is left behind.
TEST_F(Transfer, AMoveAcrossAMountInsideTheDriveCopiesThenDeletes) {
    c.Dir("MNT");
    // Mounting needs privileges; without them the test is skipped rather than failed.
    if (::mount("tmpfs", c.Host("MNT").c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "no tmpfs mount here";
    // The guard's destructor runs on every exit, including a failed ASSERT. MNT_DETACH unmounts
    // even while the mount is still busy.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{c.Host("MNT")};
    c.Write("SMALL.TXT", "small file");
    // At 1 MiB this file cannot fit in the 256 KiB tmpfs, so its copy runs out of space.
    c.File("LARGE.DAT", 1u << 20);
    ASSERT_EQ(SetLastWriteTime("C:\\SMALL.TXT", FileTime{2001, 2, 3, 4, 5, 6}), kOk);

    TransferResult r = TransferFile(TransferKind::Move, Entry("SMALL.TXT"), "C:\\MNT\\SMALL.TXT", TargetPolicy::Keep);
    EXPECT_EQ(r.outcome, TransferOutcome::Done);
    EXPECT_TRUE(r.removed);
    EXPECT_FALSE(c.Exists("SMALL.TXT"));
    EXPECT_EQ(c.Read("MNT/SMALL.TXT"), "small file");
    FileInfo info;
    ASSERT_EQ(QueryPathInfo("C:\\MNT\\SMALL.TXT", info), kOk);
    // The copy-then-delete path keeps the last-write time just as the rename path would.
    EXPECT_EQ(info.lastWrite, (FileTime{2001, 2, 3, 4, 5, 6}));

    r = TransferFile(TransferKind::Move, Entry("LARGE.DAT"), "C:\\MNT\\LARGE.DAT", TargetPolicy::Keep);
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    EXPECT_EQ(r.error, kErrDiskFull);
    EXPECT_FALSE(r.removed);
    EXPECT_EQ(std::filesystem::file_size(c.Host("LARGE.DAT")), 1u << 20);
    EXPECT_FALSE(c.Exists("MNT/LARGE.DAT"));
    EXPECT_FALSE(HasTemporaryCopy(c.Host("MNT")));
}

TEST_F(Transfer, AMoveOfAReadOnlySystemOrHiddenFileIsRefused) {
    c.Write("LOCKED.TXT", "x");
    FileEntry& entry = Entry("LOCKED.TXT");
    // Each of the three bits is set on the entry in turn, and the move must be refused as
    // Protected every time, leaving C untouched and D empty.
    for (uint8_t bit : {kAttrReadOnly, kAttrSystem, kAttrHidden}) {
        SetEntryAttributes(entry, bit);
        EXPECT_EQ(TransferFile(TransferKind::Move, entry, "D:\\LOCKED.TXT", TargetPolicy::Keep).outcome,
                  TransferOutcome::Protected);
    }
    EXPECT_TRUE(c.Exists("LOCKED.TXT"));
    EXPECT_FALSE(d.Exists("LOCKED.TXT"));
}

// Short entries at the destination prompt, and entries without a drive.
TEST(DestinationEntry, ShortEntriesAreExpanded) {
    struct Case {
        const char* typed;
        const char* expanded;
    };
    const Case cases[] = {
        {"D", "D:\\"},        {"d:", "D:\\"},         {".", "C:\\WORK\\SUB"}, {"X1", "C:\\X1"},
        {"\\A", "C:\\A"},     {"NEW\\SUB", "C:\\NEW\\SUB"}, {"D:\\DOCS", "D:\\DOCS"}, {"X1   ", "C:\\X1"},
    };
    for (const Case& k : cases) EXPECT_EQ(ExpandDestination(k.typed, 'C', "C:\\WORK\\SUB"), k.expanded) << k.typed;
}

}  // namespace
}  // namespace kesh
