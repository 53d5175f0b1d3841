/*
 * Tests the file-list model: how directory listings become per-directory entry arrays, how names
 * are laid out in twelve cells, how dates are packed, and how the counters on directories and
 * drives stay in step through reading, tagging, filespecs and removal. The fixture swaps
 * FileLists().readDirectory for a lambda that serves `listings` by path and first hands out queued
 * `errors`, one per call, so each test scripts every read's outcome. Setup and teardown reset
 * trees, file lists and filespecs, so no state carries between tests. A test makes drives with
 * MakeDrive, adds directories with InsertChild, then reads them with ReadDirectoryFiles before
 * checking figures. Some tests use a real temporary directory with the platform's own listing, and
 * one measures memory.
 */
#include "manager/files/file_list.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/text.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/tree.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "support/headless_screen.h"
#include "support/temp_drive.h"
#include "support/model_screen.h"

namespace kesh {
namespace {

using test::ExpectFiguresConsistent;

// Checked at compile time, so any field added to FileEntry fails the build here; the full-disk
// test below multiplies this size by every array slot it counts.
static_assert(sizeof(FileEntry) == 24, "a file entry stays compact");

// Builds one listing record for the fake reader. The default stamp is a fixed time, so tests that
// are not about dates all see the same one.
FileInfo File(std::string name, uint64_t size, uint32_t attributes = 0, FileTime when = {1994, 6, 22, 13, 45, 30}) {
    FileInfo info;
    info.name = std::move(name);
    info.size = size;
    info.attributes = attributes;
    info.lastWrite = when;
    return info;
}

// Sets both the attribute bit and isDirectory; HiddenFilesAreListedInLowerCase shows that such a
// record never becomes a file entry.
FileInfo Directory(std::string name) {
    FileInfo info;
    info.name = std::move(name);
    info.attributes = kAttrDirectory;
    info.isDirectory = true;
    return info;
}

class FileListTest : public test::HeadlessScreenTest {
protected:
    void SetUp() override {
        HeadlessScreenTest::SetUp();
        ResetTrees();
        ResetFileLists();
        ResetFilespecs();
        // A queued error is returned without touching `entries`, and only an empty queue reaches
        // the listing. Queuing {kErrNotReady, kErrNotReady} therefore fails two reads in a row. A
        // path with no listing gets an empty vector, because map operator[] inserts one.
        FileLists().readDirectory = [this](const std::string& path, std::vector<FileInfo>& entries) {
            if (!errors.empty()) {
                const int err = errors.front();
                errors.pop_front();
                return err;
            }
            entries = listings[path];
            return 0;
        };
    }
    void TearDown() override {
        ResetTrees();
        ResetFileLists();
        ResetFilespecs();
        HeadlessScreenTest::TearDown();
    }

    // The root is marked logged because BranchTotals skips directories that are not logged (see a1
    // in BranchAndDriveTotals).
    DriveLog& MakeDrive(char letter) {
        DriveLog* drive = nullptr;
        EXPECT_EQ(AddDrive(letter, DriveRecord::Create, drive, nullptr), DriveQueryResult::Read);
        drive->root = NewRootNode(letter);
        drive->root->logged = true;
        return *drive;
    }

    // The listed names of a directory's entries in array order.
    static std::vector<std::string> Names(const DirNode& dir) {
        std::vector<std::string> names;
        // A removed entry stays in the array as "-" until a sort moves it to the end, as
        // SortingAndTheDirectoryView shows.
        for (const FileEntry& e : dir.files) names.emplace_back(IsRemoved(e) ? "-" : EntryListedName(e));
        return names;
    }

    // Keyed by the full path that ReadDirectoryFiles asks for, for example "C:\\SRC\\LIB".
    std::map<std::string, std::vector<FileInfo>> listings;
    // Consumed front first, one per read, ahead of any listing.
    std::deque<int> errors;
};

TEST_F(FileListTest, DisplayNamesAndTheEightDotThreeRule) {
    // The glyph that fills the twelfth cell when a name is too long for the column: a 20-character
    // name shows its first 11 characters followed by this marker.
    const std::string marker = Glyph(0x10);
    struct Case {
        std::string name;
        std::string display;
        bool isShort;
    } cases[] = {
        {"ABCDEFGH.TXT", "ABCDEFGH.TXT", true},
        {"ABCDEFGHI.TX", "ABCDEFGHI.TX", false},  // nine characters before the dot
        {"A.B.C", "A.B.C       ", false},
        {"READ ME", "READ ME     ", false},
        {"README", "README  .   ", true},
        {"main.c", "main    .c  ", true},
        {"abcdefghijklmnopqrst", "abcdefghijk" + marker, false},
        {".AB", "        .AB ", true},
        {".PROFILE", ".PROFILE    ", false},
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL", false},
        {"ABC.", "ABC.        ", false},     // would come back without its dot
        {"AB .TXT", "AB .TXT     ", false},  // would lose its blank
        {"A.TX ", "A.TX        ", false},
        {" A.TXT", " A      .TXT", true},
        {"\xC3\xA4rger.txt", "\xC3\xA4rger   .txt", true},
        {"\xE5\x90\x8D\xE5\x89\x8D.txt", "\xE5\x90\x8D\xE5\x89\x8D      .txt", true},
        {"\xFF\xFE.C", "\xFF\xFE      .C  ", true},
        {"a\x1B[2J.c", "a\x1B[2J   .c  ", true},
        {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
         "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4" + marker, false},
    };
    DriveLog& c = MakeDrive('C');
    for (const Case& k : cases) {
        EXPECT_EQ(IsShortName(k.name), k.isShort) << k.name;
        EXPECT_EQ(MakeDisplayName(k.name).view(), k.display) << k.name;
        // Width is counted in screen cells, not bytes, so multi-byte names are padded to the same
        // twelve cells as plain ones.
        EXPECT_EQ(CellWidth(MakeDisplayName(k.name)), 12u) << k.name;
        listings["C:\\"].push_back(File(k.name, 1));
    }
    // No compare function is installed, so the array keeps listing order and entry i is case i.
    ASSERT_TRUE(ReadDirectoryFiles(*c.root).ok());
    ASSERT_EQ(c.root->files.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FileEntry& e = c.root->files[i];
        EXPECT_EQ(e.index, i);
        EXPECT_EQ(EntryName(e).view(), cases[i].display);
        // Every name reaches the file system unchanged; only long ones are
        // kept as long names.
        EXPECT_EQ(EntryFileName(e), cases[i].name);
        // Only names that fail the short-name rule keep a separate long name; a short name is
        // rebuilt from its display form.
        EXPECT_EQ(EntryLongName(e), cases[i].isShort ? "" : cases[i].name);
        EXPECT_EQ(EntryFullPath(e), "C:\\" + cases[i].name);
    }
}

TEST_F(FileListTest, HiddenFilesAreListedInLowerCase) {
    DriveLog& c = MakeDrive('C');
    // No filespec question here: the test checks how the hidden attribute changes the shown name
    // while the disk name is kept.
    DirNode* dir = InsertChild(c, *c.root, "C:\\Dir");
    listings["C:\\Dir"] = {Directory("SubDir"), File("Secret.Txt", 1, kAttrHidden), File("My Hidden File.TXT", 2, kAttrHidden | kAttrSystem),
                           File("low.c", 3, kAttrHidden), File("Shown.C", 4, kAttrReadOnly | kAttrArchive)};
    ASSERT_TRUE(ReadDirectoryFiles(*dir).ok());
    auto& f = dir->files;
    ASSERT_EQ(f.size(), 4u);  // the directory is not a file
    EXPECT_EQ(f[0].index, 0u);
    EXPECT_EQ(EntryName(f[0]).view(), "secret  .txt");
    EXPECT_EQ(EntryLongName(f[0]), "");
    EXPECT_EQ(EntryListedName(f[0]), "secret.txt");
    EXPECT_EQ(EntryFileName(f[0]), "Secret.Txt");  // the name on disk
    EXPECT_EQ(EntryFullPath(f[0]), "C:\\Dir\\Secret.Txt");
    EXPECT_EQ(EntryName(f[1]).view(), "my hidden f" + Glyph(0x10));
    EXPECT_EQ(EntryLongName(f[1]), "my hidden file.txt");
    EXPECT_EQ(EntryFileName(f[1]), "My Hidden File.TXT");
    EXPECT_EQ(f[1].attributes, kAttrHidden | kAttrSystem);
    EXPECT_EQ(EntryName(f[2]).view(), "low     .c  ");
    // For "low.c" lowering the case changes nothing, so no exact disk name is stored. "Secret.Txt"
    // does need one, since its shown form "secret.txt" differs from the name on disk.
    EXPECT_EQ(f[2].state & kEntryExactName, 0);  // nothing to keep twice
    EXPECT_EQ(EntryName(f[3]).view(), "Shown   .C  ");
    EXPECT_EQ(f[3].attributes, kAttrReadOnly | kAttrArchive);

    // A rename, and the hidden attribute taken away: the names follow.
    RenameEntry(f[1], "Renamed.DOC");
    // The entry is still hidden, so the new name is shown in lower case while EntryFileName keeps
    // the case it was given.
    EXPECT_EQ(EntryName(f[1]).view(), "renamed .doc");
    EXPECT_EQ(EntryFileName(f[1]), "Renamed.DOC");
    // With the attribute cleared, renaming to the same disk name recomputes the display from it,
    // which brings the original case back.
    dir->files[0].attributes = 0;
    RenameEntry(dir->files[0], EntryFileName(dir->files[0]));
    EXPECT_EQ(EntryName(f[0]).view(), "Secret  .Txt");
    EXPECT_EQ(EntryFileName(f[0]), "Secret.Txt");
    // Renames add names to the directory's name store; the untouched entries must still resolve
    // after it grows.
    EXPECT_EQ(EntryFileName(f[3]), "Shown.C");  // the others untouched by the arena growing
}

TEST_F(FileListTest, DatesKeepTwoDigitYears) {
    struct Case {
        FileTime when;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 80, 1, 1, 0, 0, 0},
        {{1999, 12, 31, 23, 59, 59}, 99, 12, 31, 23, 59, 58},
        {{2000, 2, 29, 12, 30, 31}, 0, 2, 29, 12, 30, 30},
        {{2017, 7, 4, 1, 2, 4}, 17, 7, 4, 1, 2, 4},
        {{2107, 5, 6, 7, 8, 10}, 7, 5, 6, 7, 8, 10},
        {{1970, 1, 1, 0, 0, 0}, 70, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const uint16_t date = PackFileDate(c.when);
        const uint16_t time = PackFileTime(c.when);
        // For every case DateYear gives the year modulo 100, for example 1970 → 70, 2000 → 0 and
        // 2107 → 7.
        EXPECT_EQ(DateYear(date), c.year) << c.when.year;
        EXPECT_EQ(DateMonth(date), c.month);
        EXPECT_EQ(DateDay(date), c.day);
        EXPECT_EQ(TimeHour(time), c.hour);
        EXPECT_EQ(TimeMinute(time), c.minute);
        // Seconds come back rounded down to an even number: 59 → 58, 31 → 30, while 4 and 10 stay
        // as they are.
        EXPECT_EQ(TimeSecond(time), c.second);
    }
    // Compared as packed numbers, 2017 comes before 1999.
    EXPECT_LT(PackFileDate({2017, 1, 1}), PackFileDate({1999, 1, 1}));
}

TEST_F(FileListTest, ReadsFilesOfARealDirectory) {
    test::TempDir dir;
    test::DriveMapping drives;
    drives.Map('T', dir.path());
    dir.Write("a.txt", "hello");
    dir.Write("Long File Name.text", "abc");
    dir.Write("sub/deep.c", "1234567");
    dir.Write("locked/inside.c", "12");
    // Owner-only access: the parent, which the comment below assumes is root, can read it, but the
    // child running under another id cannot.
    dir.Dir("locked", 0700);
    dir.Dir("empty");

    // With no hook installed, the directories are listed from disk through the T: mapping.
    FileLists().readDirectory = nullptr;  // the platform's own listing
    DriveLog& t = MakeDrive('T');
    DirNode* empty = InsertChild(t, *t.root, "T:\\empty");
    DirNode* locked = InsertChild(t, *t.root, "T:\\locked");
    DirNode* sub = InsertChild(t, *t.root, "T:\\sub");
    // InsertChild leaves nodes looking read; clearing both flags makes them start unread, as after
    // a fresh log.
    for (DirNode* d : {empty, locked, sub}) d->logged = d->filesRead = false;

    ASSERT_TRUE(ReadDirectoryFiles(*t.root).ok());
    std::vector<std::string> names = Names(*t.root);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Long File Name.text", "a.txt"}));  // no directories
    EXPECT_EQ(t.root->fileCount, 2u);
    // 5 bytes of "a.txt" plus 3 of the long-named file; subdirectories add neither count nor
    // bytes.
    EXPECT_EQ(t.root->fileBytes, 8u);
    ASSERT_TRUE(ReadDirectoryFiles(*sub).ok());
    EXPECT_EQ(EntryFullPath(sub->files[0]), "T:\\sub\\deep.c");
    EXPECT_EQ(sub->files[0].size, 7u);

    // An empty directory: no array, yet read.
    ASSERT_TRUE(ReadDirectoryFiles(*empty).ok());
    EXPECT_TRUE(empty->files.empty());
    EXPECT_EQ(empty->fileCount, 0u);
    EXPECT_TRUE(empty->logged && empty->filesRead);

    // A directory this user may not read is no device fault: no box, but
    // the file-error report ("Access Denied", one beep, one key), no files,
    // and it stays shown as not read. Run as an ordinary user (root reads
    // anything), in a child process.
    const int beepsBefore = backend.Beeps();
    // The key is queued before the fork so the child inherits it; the error report consumes it,
    // and the child checks that nothing is left.
    backend.PushText("x");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Dropping ids cannot be undone within a process, so the unprivileged read runs in a child
    // that ends with _exit. Each failed check sets its own bit in the exit code, and exit code 100
    // means the id change itself failed.
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(100);
        int code = 0;
        if (ReadFilesAsking(*locked)) code |= 1;
        if (!locked->files.empty() || locked->fileCount != 0) code |= 2;
        if (locked->filesRead) code |= 4;
        if (backend.Beeps() != beepsBefore + 1 || backend.PendingEvents() != 0) code |= 8;
        // Two root files plus deep.c in sub; the refused directory must add none.
        if (t.totalFiles != 3) code |= 16;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The same directory as root has its file: the refusal was the user's.
    ASSERT_TRUE(ReadDirectoryFiles(*locked).ok());
    EXPECT_EQ(locked->fileCount, 1u);
    // The earlier three plus inside.c.
    EXPECT_EQ(t.totalFiles, 4u);
    ExpectFiguresConsistent(t);
}

// The read itself shows and asks nothing: it gives its outcome, and the
// directory window (ReadFilesAsking, below) reports it.
TEST_F(FileListTest, ReadingGivesItsOutcomeAndShowsNothing) {
    DriveLog& d = MakeDrive('D');
    listings["D:\\"] = {File("A.C", 10)};
    const struct {
        int error;
        ListReadStatus status;
    } cases[] = {
        {kErrNotReady, ListReadStatus::DeviceFault},
        {kErrTooManyOpenFiles, ListReadStatus::Failed},
        {kErrAccessDenied, ListReadStatus::NotReadable},
        {kErrPathNotFound, ListReadStatus::Gone},
    };
    // Each error goes through one read: it maps to its status, is carried in read.error only when
    // the read failed, and leaves the array empty.
    for (const auto& c : cases) {
        errors = {c.error};
        const ListRead read = ReadDirectoryFiles(*d.root);
        EXPECT_EQ(read.status, c.status) << c.error;
        EXPECT_EQ(read.error, read.ok() ? 0 : c.error);
        EXPECT_TRUE(d.root->files.empty()) << c.error;
    }
    EXPECT_EQ(backend.Beeps(), 0);
    // Row 24 is still blank and no beep sounded, so the failed reads drew nothing.
    EXPECT_EQ(Row(24), std::string(80, ' '));
    ASSERT_TRUE(ReadDirectoryFiles(*d.root).ok());
    EXPECT_EQ(d.root->fileCount, 1u);
}

TEST_F(FileListTest, DeviceFaultsAndOtherErrors) {
    DriveLog& d = MakeDrive('D');
    listings["D:\\"] = {File("A.C", 10), File("B.C", 20)};

    // Retry reads again.
    errors = {kErrNotReady};
    // The first read hits the queued fault and the "r" key retries; the retry finds the queue
    // empty and lists both files.
    backend.PushText("r");
    ASSERT_TRUE(ReadFilesAsking(*d.root));
    EXPECT_EQ(backend.Beeps(), 1);
    EXPECT_EQ(d.root->fileCount, 2u);
    // Tagged so that the cancel below can be seen to drop the tag figures together with the list.
    TagFileEntry(d.root->files[0], 1);

    // Cancel: the old list is gone with its figures, the marks stay.
    d.root->changed = true;
    // Two faults with keys "r" then "c": the retry fails again, and the cancel ends the read with
    // an empty list.
    errors = {kErrNotReady, kErrNotReady};
    backend.PushText("rc");
    EXPECT_FALSE(ReadFilesAsking(*d.root));
    // Both keys were consumed, one by each fault box.
    EXPECT_EQ(backend.PendingEvents(), 0u);
    EXPECT_TRUE(d.root->files.empty());
    EXPECT_TRUE(d.root->changed);
    EXPECT_TRUE(d.root->filesRead);
    EXPECT_EQ(d.totalFiles, 0u);
    EXPECT_EQ(d.tagCount[1], 0u);
    ExpectFiguresConsistent(d);

    // A directory removed since it was logged is no empty one: reported with
    // its number and text, it keeps no list and its marks.
    int beeps = backend.Beeps();
    d.root->changed = true;
    // A vanished directory takes one key and one beep, and ReadFilesAsking returns false.
    errors = {kErrPathNotFound};
    backend.PushText("x");
    EXPECT_FALSE(ReadFilesAsking(*d.root));
    EXPECT_EQ(backend.PendingEvents(), 0u);
    EXPECT_TRUE(d.root->changed);
    EXPECT_TRUE(d.root->filesRead);
    EXPECT_EQ(backend.Beeps(), beeps + 1);
    ++beeps;

    // Another failure is reported on the key-help row and gives up.
    errors = {kErrTooManyOpenFiles};
    backend.PushText("x");
    EXPECT_FALSE(ReadFilesAsking(*d.root));
    EXPECT_EQ(backend.PendingEvents(), 0u);
    EXPECT_EQ(backend.Beeps(), beeps + 1);
    ExpectFiguresConsistent(d);
}

TEST_F(FileListTest, CountersFollowApplyTagAndRemove) {
    SetFilespec(0, "*.C");
    SetFilespec(1, "*.*,-*.BAK");
    DriveLog& c = MakeDrive('C');
    DirNode* src = InsertChild(c, *c.root, "C:\\SRC");
    DirNode* lib = InsertChild(c, *src, "C:\\SRC\\LIB");
    listings["C:\\"] = {File("ROOT.C", 1)};
    listings["C:\\SRC"] = {File("A.C", 10), File("B.BAK", 20), File("C.H", 30), File("D.C", 40)};
    listings["C:\\SRC\\LIB"] = {File("E.C", 100), File("F.BAK", 200)};
    for (DirNode* d : {c.root, src, lib}) ASSERT_TRUE(ReadDirectoryFiles(*d).ok());
    // Pane 0 ("*.C") matches A.C and D.C, 10 + 40 = 50 bytes; pane 1 (every name except *.BAK)
    // matches A.C, C.H and D.C, 10 + 30 + 40 = 80 bytes.
    EXPECT_EQ(src->matchCount, (PaneFigures{2, 3}));
    EXPECT_EQ(src->matchBytes, (PaneFigures{50, 80}));
    // Across the drive, pane 0 adds ROOT.C and E.C (4) and pane 1 adds them too (5); the totals
    // are 1 + 4 + 2 = 7 files and 1 + 100 + 300 = 401 bytes.
    EXPECT_EQ(c.matchCount, (PaneFigures{4, 5}));
    EXPECT_EQ(c.totalFiles, 7u);
    EXPECT_EQ(c.totalBytes, 401u);
    ExpectFiguresConsistent(c);

    // Tags count per pane, in the directory and the drive.
    TagFileEntry(src->files[0], 1);
    // B.BAK is tagged in pane 1 although that pane's filespec leaves it out, so tags are counted
    // whether or not the entry matches.
    TagFileEntry(src->files[1], 1);
    TagFileEntry(lib->files[0], 0);
    EXPECT_EQ(src->tagCount, (PaneFigures{0, 2}));
    // Pane 0 holds E.C (100 bytes); pane 1 holds A.C and B.BAK, 10 + 20 = 30 bytes.
    EXPECT_EQ(c.tagBytes, (PaneFigures{100, 30}));
    ExpectFiguresConsistent(c);
    UntagFileEntry(src->files[1], 1);
    ExpectFiguresConsistent(c);

    // A second drive; a new filespec applied everywhere.
    DriveLog& d = MakeDrive('D');
    listings["D:\\"] = {File("X.C", 1000), File("Y.H", 2000)};
    ASSERT_TRUE(ReadDirectoryFiles(*d.root).ok());
    SetFilespec(0, "*.H");
    ApplyFilespecsEverywhere();
    // With pane 0 now "*.H", C holds only C.H and D only Y.H (2000 bytes); pane 1 on D still
    // matches both of its files.
    EXPECT_EQ(c.matchCount[0], 1u);
    EXPECT_EQ(d.matchCount[0], 1u);
    EXPECT_EQ(d.matchBytes[0], 2000u);
    EXPECT_EQ(d.matchCount[1], 2u);
    ExpectFiguresConsistent(c);
    ExpectFiguresConsistent(d);

    // Re-reading counts nothing twice, and starts untagged.
    ASSERT_TRUE(ReadDirectoryFiles(*src).ok());
    ASSERT_TRUE(ReadDirectoryFiles(*src).ok());
    // The second read replaces the first one's figures instead of adding to them, so the drive
    // still counts 7 files.
    EXPECT_EQ(c.totalFiles, 7u);
    EXPECT_EQ(src->tagCount, (PaneFigures{0, 0}));
    ExpectFiguresConsistent(c);

    // Removing entries through a view: every figure that counted them falls.
    SetFilespec(1, "*.*");
    ApplyFilespecsToDrive(c);
    TagFileEntry(src->files[3], 1);
    TagFileEntry(src->files[3], 0);
    FileView view;
    BuildDirectoryView(*src, 1, view);
    ASSERT_EQ(view.size(), 4u);
    // Pane 1 now matches all four, in array order, so view[3] is D.C (40 bytes), tagged in both
    // panes just above.
    FileEntry* gone = view[3];
    RemoveEntry(view, 3);
    EXPECT_EQ(view.size(), 3u);
    EXPECT_TRUE(IsRemoved(*gone));
    EXPECT_EQ(gone->flags[0] | gone->flags[1], 0);
    EXPECT_TRUE(src->changed);
    EXPECT_EQ(src->fileCount, 3u);
    // 401 minus D.C's 40 bytes; its tags also leave both panes' figures.
    EXPECT_EQ(c.totalBytes, 361u);
    EXPECT_EQ(c.tagCount, (PaneFigures{1, 0}));  // E.C in LIB is still tagged
    ExpectFiguresConsistent(c);
    RemoveEntry(view, 0);
    EXPECT_EQ(view.size(), 2u);
    // Removing view[0] (A.C) closes the gap, so B.BAK moves to the front.
    EXPECT_EQ(EntryListedName(*view[0]), "B.BAK");
    ExpectFiguresConsistent(c);
    // Removed entries are skipped by matching and by every view.
    ApplyFilespecs(*src);
    BuildDirectoryView(*src, 1, view);
    EXPECT_EQ(view.size(), 2u);
    ExpectFiguresConsistent(c);
}

TEST_F(FileListTest, BranchAndDriveTotals) {
    SetFilespec(0, "*.C");
    DriveLog& c = MakeDrive('C');
    DirNode* a = InsertChild(c, *c.root, "C:\\A");
    DirNode* a1 = InsertChild(c, *a, "C:\\A\\A1");
    DirNode* b = InsertChild(c, *c.root, "C:\\B");
    listings["C:\\"] = {File("R.C", 1)};
    listings["C:\\A"] = {File("X.C", 10), File("Y.H", 20)};
    listings["C:\\A\\A1"] = {File("Z.C", 100)};
    listings["C:\\B"] = {File("W.C", 1000)};
    for (DirNode* d : {c.root, a, a1, b}) ASSERT_TRUE(ReadDirectoryFiles(*d).ok());
    TagFileEntry(a1->files[0], 0);

    // Fields in order: files, bytes, matching files, matching bytes, tagged files, tagged bytes.
    // Branch A holds X.C, Y.H and Z.C, 130 bytes; X.C and Z.C match "*.C" (110 bytes); Z.C is
    // tagged.
    EXPECT_EQ(BranchTotals(*a, 0), (ViewTotals{3, 130, 2, 110, 1, 100}));
    EXPECT_EQ(BranchTotals(*a1, 0), (ViewTotals{1, 100, 1, 100, 1, 100}));
    EXPECT_EQ(BranchTotals(*c.root, 0), (ViewTotals{5, 1131, 4, 1111, 1, 100}));
    // Pane 1 has no filespec after the reset, and every file matches there.
    EXPECT_EQ(BranchTotals(*c.root, 1), (ViewTotals{5, 1131, 5, 1131, 0, 0}));
    // A directory whose subdirectories were released does not count.
    a1->logged = false;
    // With a1 not logged, its Z.C and its tag drop out, leaving X.C and Y.H.
    EXPECT_EQ(BranchTotals(*a, 0), (ViewTotals{2, 30, 1, 10, 0, 0}));
    a1->logged = true;

    EXPECT_EQ(DriveTotals(c, 0, TotalsScope::Drive), (ViewTotals{5, 1131, 4, 1111, 1, 100}));
    DriveLog& e = MakeDrive('E');
    listings["E:\\"] = {File("Q.C", 5)};
    ASSERT_TRUE(ReadDirectoryFiles(*e.root).ok());
    // The AllDrives scope adds E's Q.C (5 bytes) to C's figures; the Drive scope counts one drive
    // only.
    EXPECT_EQ(DriveTotals(c, 0, TotalsScope::AllDrives), (ViewTotals{6, 1136, 5, 1116, 1, 100}));
    EXPECT_EQ(DriveTotals(e, 0, TotalsScope::Drive), (ViewTotals{1, 5, 1, 5, 0, 0}));
}

TEST_F(FileListTest, SortingAndTheDirectoryView) {
    DriveLog& c = MakeDrive('C');
    listings["C:\\"] = {File("Z.C", 1), File("a.C", 2), File("M.H", 3), File("b.C", 4)};
    ASSERT_TRUE(ReadDirectoryFiles(*c.root).ok());
    EXPECT_EQ(Names(*c.root), (std::vector<std::string>{"Z.C", "a.C", "M.H", "b.C"}));  // no order installed

    // With this compare installed, the next read sorts the array by shown name, ignoring case.
    FileLists().compare = [](const FileEntry& x, const FileEntry& y) {
        return CompareNoCase(EntryName(x), EntryName(y));
    };
    ASSERT_TRUE(ReadDirectoryFiles(*c.root).ok());
    EXPECT_EQ(Names(*c.root), (std::vector<std::string>{"a.C", "b.C", "M.H", "Z.C"}));
    // a.C was second in the listing, so its index keeps the read order after the sort.
    EXPECT_EQ(c.root->files[0].index, 1u);  // read order stays known

    SetFilespec(0, "*.C");
    ApplyFilespecs(*c.root);
    FileView view;
    BuildDirectoryView(*c.root, 0, view);
    ASSERT_EQ(view.size(), 3u);
    EXPECT_EQ(EntryListedName(*view[2]), "Z.C");
    RemoveEntry(view, 0);
    // The removed entry sorts to the end, while fileCount counts only the three that remain.
    SortDirectoryFiles(*c.root);
    EXPECT_EQ(Names(*c.root), (std::vector<std::string>{"b.C", "M.H", "Z.C", "-"}));
    EXPECT_EQ(c.root->fileCount, 3u);
    // RemoveFromView drops an entry from the view only; an index at or past the end leaves the
    // view unchanged.
    RemoveFromView(view, 0);
    RemoveFromView(view, 5);  // past the end: nothing
    EXPECT_EQ(view.size(), 1u);
}

// From any position the recorded steps lead back to the first entry, never
// past it: one step for the last four bits, one for each further set bit up
// to bit 19, two for each 2^20 above.
TEST(EntryPlaceTest, EveryPositionStepsBackToTheFirst) {
    for (size_t p : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{100}, size_t{65535}, size_t{65536},
                     (size_t{1} << 19) + 16, size_t{1} << 20, (size_t{3} << 20) + (size_t{1} << 19) + 255,
                     size_t{0x7FFFFFFF}, size_t{0xFFFFFFFF}}) {
        size_t at = p;
        size_t steps = 0;
        for (uint8_t code; (code = PlaceCode(at)) != 0; ++steps) {
            // Each code stays within the range the entry's place bits can hold, and each step is
            // never larger than the remaining distance, so `at` cannot wrap below zero.
            ASSERT_LE(code, kEntryPlaceBits >> 3) << p;
            ASSERT_LE(PlaceStep(code), at) << p;
            at -= PlaceStep(code);
        }
        // For p = 17 this gives 1 (low bits 1) + 1 (bit 4) = 2 steps; for 0xFFFFFFFF it gives 1 +
        // 16 + 2 × 4095 = 8207.
        const size_t expected = (p % 16 != 0) + std::popcount((p >> 4) & 0xFFFF) + 2 * (p >> 20);
        EXPECT_EQ(steps, expected) << p;
    }
}

// Entries name no directory: each finds its own from its array, whatever its
// position, after the read's sort has moved it and after added files have
// moved the whole array.
TEST_F(FileListTest, EveryEntryFindsItsDirectory) {
    DriveLog& c = MakeDrive('C');
    FileLists().compare = [](const FileEntry& x, const FileEntry& y) { return CompareNoCase(EntryName(x), EntryName(y)); };
    std::vector<DirNode*> dirs{c.root};
    // 65537 entries reach past 2^16 positions, so the steps for high bits are used as well as the
    // small ones.
    for (size_t count : {1u, 2u, 63u, 65537u}) {
        DirNode* dir = InsertChild(c, *c.root, "C:\\D" + std::to_string(count));
        std::vector<FileInfo>& listing = listings[dir->path];
        // Names are pushed in descending order so that the sorting read moves every entry away
        // from its read position.
        for (size_t i = count; i-- > 0;) listing.push_back(File("F" + std::to_string(i) + ".D", i));
        dirs.push_back(dir);
    }
    listings["C:\\"] = {File("ONLY.TXT", 1)};
    const auto expectOwners = [&dirs](const char* when) {
        for (DirNode* dir : dirs)
            for (const FileEntry& e : dir->files.entries()) ASSERT_EQ(OwnerOf(e), dir) << when << " " << dir->path;
    };
    for (DirNode* dir : dirs) ASSERT_TRUE(ReadDirectoryFiles(*dir).ok());
    expectOwners("read");
    EXPECT_EQ(EntryListedName(dirs[4]->files[0]), "F0.D");
    for (DirNode* dir : dirs)
        for (int i = 0; i < 3; ++i) AddEntry(*dir, "NEW" + std::to_string(i) + ".TXT", 1, 0, FileTime{1995, 1, 1, 0, 0, 0});
    expectOwners("added");
    EXPECT_EQ(EntryFileName(dirs[4]->files.entries().back()), "NEW2.TXT");
    // D1 holds a single read file, and the three added ones sort after it.
    EXPECT_EQ(EntryFullPath(dirs[1]->files[0]), "C:\\D1\\F0.D");
}

// A realistic full-disk log: 200,000 files in 26,050 directories three
// levels deep (about 7.7 files a directory, paths of about 56 characters,
// names of about 20 characters of which 60% are long), as on a typical
// system disk.
TEST_F(FileListTest, FullDiskLogStaysUnderOneHundredBytesAFile) {
    constexpr uint64_t kFiles = 200000;
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // mallinfo2 reports heap bytes in use; it is skipped under AddressSanitizer, whose own
    // allocator would make the number meaningless.
    const size_t heapBefore = mallinfo2().uordblks;
#endif
    uint64_t made = 0;
    FileLists().readDirectory = [&made](const std::string& path, std::vector<FileInfo>& entries) {
        entries.clear();
        // Only paths with three separators, the third-level directories, get files. Up to 8 each
        // fills 25,000 such directories with exactly 200,000 files.
        if (std::count(path.begin(), path.end(), '\\') < 3) return 0;
        char name[64];
        for (int k = 0; k < 8 && made < kFiles; ++k, ++made) {
            // Two names in every five are 8.3 names and three are long, which gives the 60% long
            // names.
            if (made % 5 < 2) {
                std::snprintf(name, sizeof name, "F%06u.TXT", static_cast<unsigned>(made));
            } else {
                std::snprintf(name, sizeof name, "longer-file-name-%06u.ext", static_cast<unsigned>(made));
            }
            entries.push_back(File(name, made));
        }
        return 0;
    };
    DriveLog& c = MakeDrive('C');
    char name[64];
    std::vector<DirNode*> level1, level2;
    for (int i = 0; i < 50; ++i) {
        std::snprintf(name, sizeof name, "C:\\application-data-%02d", i);
        level1.push_back(InsertChild(c, *c.root, name));
    }
    for (DirNode* parent : level1) {
        for (int i = 0; i < 20; ++i) {
            std::snprintf(name, sizeof name, "\\component-library-%02d", i);
            level2.push_back(InsertChild(c, *parent, parent->path + name));
        }
    }
    for (DirNode* parent : level2) {
        for (int i = 0; i < 25; ++i) {
            std::snprintf(name, sizeof name, "\\resources-%02d", i);
            InsertChild(c, *parent, parent->path + name);
        }
    }
    // Called once after all inserts and before the walks in tree order below.
    Rethread(c);
    for (DirNode* d = c.root; d; d = NextInTreeOrder(d)) ASSERT_TRUE(ReadDirectoryFiles(*d).ok());
    ASSERT_EQ(c.totalFiles, kFiles);
    // 50 + 1,000 + 25,000 directories below the root.
    ASSERT_EQ(c.dirCount, 26050u);

    // What the tree holds, counted as heap blocks of 16 bytes with an 8-byte
    // header each.
    auto block = [](size_t bytes) -> size_t { return bytes == 0 ? 0 : (bytes + 8 + 15) / 16 * 16; };
    size_t bytes = 0;
    for (const DirNode* d = c.root; d; d = NextInTreeOrder(d)) {
        bytes += block(sizeof(DirNode));
        // Capacities of up to 15 characters fit inside the std::string object, as in libstdc++, so
        // only longer paths take a heap block.
        if (d->path.capacity() > 15) bytes += block(d->path.capacity() + 1);
        // The array, with the directory's pointer in front of it.
        if (const size_t room = d->files.entries().capacity()) bytes += block(sizeof(void*) + room * sizeof(FileEntry));
        // A separate array of one uint32_t per entry, counted only when the directory has one.
        if (d->files.HasOrderArray()) bytes += block(d->files.size() * sizeof(uint32_t));
        bytes += block(d->names.capacity());
    }
    const double perFile = static_cast<double>(bytes) / kFiles;
    std::printf("sizeof(FileEntry) %zu, sizeof(DirNode) %zu, %.1f bytes a logged file\n", sizeof(FileEntry),
                sizeof(DirNode), perFile);
    EXPECT_LT(perFile, 100.0);
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // And what the heap says.
    const double measured = static_cast<double>(mallinfo2().uordblks - heapBefore) / kFiles;
    std::printf("heap in use: %.1f bytes a logged file\n", measured);
    EXPECT_LT(measured, 100.0);
#endif
}

}  // namespace
}  // namespace kesh
