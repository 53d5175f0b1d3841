// File-system services: listing, attributes, stamps, copy, move, delete,
// directories, volume figures, and the error numbers they give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/dirscan.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/posix.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

// A temporary directory mapped as drive T:.
class FsTest : public testing::Test {
protected:
    // Each test gets a fresh temporary directory, mapped as drive T: before the test body runs, so
    // every "T:\\..." path in the tests lands inside it.
    void SetUp() override { drives_.Map('T', dir_.path()); }

    std::string HostOf(const std::string& name) const { return dir_.Host(name); }
    // A path as the user would type it, resolved the way the program does
    // before it calls a service (names found without regard to case).
    static std::string Typed(const std::string& text, LastName last = LastName::Entry) {
        std::string program;
        const int err = ResolveTypedPath(text, program, last);
        // A failed resolution comes back as the text "error N" rather than an empty string, so a
        // failed comparison shows the error number.
        return err ? "error " + std::to_string(err) : program;
    }
    void Write(const std::string& name, const std::string& bytes) { dir_.Write(name, bytes); }
    std::string Read(const std::string& name) const { return dir_.Read(name); }
    void MakeDir(const std::string& name) { ASSERT_EQ(mkdir(HostOf(name).c_str(), 0755), 0) << name; }
    // The names in a host directory, sorted.
    std::vector<std::string> List(const std::string& name = "") const {
        std::vector<std::string> names;
        std::vector<FileInfo> entries;
        // Any error from ReadDirectory gives an empty list instead of failing, so a missing or
        // unreadable directory compares as having no names.
        if (ReadDirectory("T:\\" + name, entries) == 0)
            for (const FileInfo& e : entries) names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Whether the file system under the test directory keeps user xattrs.
    bool XattrsWork() {
        Write("probe", "");
        // Flags 0 create the attribute or replace it; a zero result means the file system accepted
        // a user attribute.
        const bool ok = setxattr(HostOf("probe").c_str(), "user.kesh.probe", "1", 1, 0) == 0;
        unlink(HostOf("probe").c_str());
        return ok;
    }

    test::TempDir dir_;
    test::DriveMapping drives_;
    // A reference to the path that dir_ holds; it must be declared after dir_, because members are
    // built in declaration order.
    const std::string& root_ = dir_.path();
};

TEST_F(FsTest, ReadDirectoryDescribesEntries) {
    Write("Data.bin", std::string(1234, 'x'));
    MakeDir("Sub");
    ASSERT_EQ(symlink("Sub", HostOf("LinkToSub").c_str()), 0);
    ASSERT_EQ(mkfifo(HostOf("pipe").c_str(), 0644), 0);
    const FileTime stamp{2017, 6, 5, 14, 3, 58};
    // Typed finds "Data.bin" from the lower-case "data.bin", so the stamp is set on the existing
    // file.
    ASSERT_EQ(SetLastWriteTime(Typed("T:\\data.bin"), stamp), 0);

    std::vector<FileInfo> entries;
    ASSERT_EQ(ReadDirectory("T:\\", entries), 0);
    // Four entries for the four names made above, so the listing has no "." or ".." entries.
    ASSERT_EQ(entries.size(), 4u);
    auto find = [&](const std::string& name) {
        return *std::find_if(entries.begin(), entries.end(), [&](const FileInfo& e) { return e.name == name; });
    };
    const FileInfo data = find("Data.bin");
    EXPECT_EQ(data.size, 1234u);
    EXPECT_EQ(data.lastWrite, stamp);
    // A new file with no stored attribute value reads as 0.
    EXPECT_EQ(data.attributes, 0u);
    EXPECT_FALSE(data.isDirectory);
    const FileInfo sub = find("Sub");
    EXPECT_TRUE(sub.isDirectory);
    EXPECT_EQ(sub.attributes, uint32_t{kAttrDirectory});
    EXPECT_FALSE(sub.isMountPoint);
    // The link points at a directory, yet it is listed as a symlink and not as a directory.
    const FileInfo link = find("LinkToSub");  // never a directory to descend
    EXPECT_TRUE(link.isSymlink);
    EXPECT_FALSE(link.isDirectory);
    EXPECT_TRUE(find("pipe").isSpecial);

    // The filter keeps Sub only; the link to Sub and the pipe are left out.
    ASSERT_EQ(ReadDirectory("T:\\", entries, EntryFilter::DirectoriesOnly), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Sub");

    EXPECT_EQ(ReadDirectory("T:\\Missing", entries), kErrPathNotFound);
    // A path through a regular file gives the same path-not-found number as a missing directory.
    EXPECT_EQ(ReadDirectory("T:\\Data.bin", entries), kErrPathNotFound);
}

TEST_F(FsTest, MountPointsAreMarked) {
    // /proc is a file system of its own wherever /proc exists.
    struct stat rootStat, procStat;
    // A different st_dev for /proc than for / shows that a separate file system is mounted there;
    // without one there is nothing to mark, so the test is skipped.
    if (stat("/", &rootStat) != 0 || stat("/proc", &procStat) != 0 || rootStat.st_dev == procStat.st_dev)
        GTEST_SKIP() << "/proc is not a separate mount here";
    drives_.Map('R', "/");
    std::vector<FileInfo> entries;
    ASSERT_EQ(ReadDirectory("R:\\", entries, EntryFilter::DirectoriesOnly), 0);
    auto proc = std::find_if(entries.begin(), entries.end(), [](const FileInfo& e) { return e.name == "proc"; });
    ASSERT_NE(proc, entries.end());
    EXPECT_TRUE(proc->isMountPoint);
    FileInfo info;
    ASSERT_EQ(QueryPathInfo("R:\\proc", info), 0);
    EXPECT_TRUE(info.isMountPoint);
    // The drive root itself must still query as a directory.
    ASSERT_EQ(QueryPathInfo("T:\\", info), 0);
    EXPECT_TRUE(info.isDirectory);
}

TEST_F(FsTest, AttributesRoundTrip) {
    if (!XattrsWork()) GTEST_SKIP() << "the file system under /tmp keeps no user extended attributes";
    Write("file.txt", "abc");
    // 0x00 after 0x26 checks that every bit can be cleared again; the last case leaves a known
    // value on the file.
    const uint32_t cases[] = {0x01, 0x02, 0x04, 0x20, 0x27, 0x26, 0x00, 0x21};
    for (uint32_t attributes : cases) {
        ASSERT_EQ(SetPathAttributes(Typed("T:\\FILE.TXT"), attributes), 0) << attributes;
        FileInfo info;
        ASSERT_EQ(QueryPathInfo("T:\\file.txt", info), 0);
        EXPECT_EQ(info.attributes, attributes);
        struct stat st;
        ASSERT_EQ(stat(HostOf("file.txt").c_str(), &st), 0);
        // With read-only set, every write bit (0222) is cleared; without it, the owner's write bit
        // must be back.
        if (attributes & kAttrReadOnly) {
            EXPECT_EQ(st.st_mode & 0222, 0u) << attributes;
        } else {
            EXPECT_NE(st.st_mode & S_IWUSR, 0u) << attributes;
        }
    }
    // Stored exactly as "0xNN".
    ASSERT_EQ(SetPathAttributes("T:\\file.txt", kAttrHidden | kAttrArchive), 0);
    char value[32] = {};
    // The buffer is zeroed and one byte is kept back, so the 4 returned bytes form a terminated
    // string for EXPECT_STREQ.
    ASSERT_EQ(getxattr(HostOf("file.txt").c_str(), "user.DOSATTRIB", value, sizeof value - 1), 4);
    EXPECT_STREQ(value, "0x22");
    // Read: a leading hex number, whatever follows; read-only comes from
    // the permissions only.
    ASSERT_EQ(setxattr(HostOf("file.txt").c_str(), "user.DOSATTRIB", "0x07\0binary", 11, 0), 0);
    FileInfo info;
    ASSERT_EQ(QueryPathInfo("T:\\file.txt", info), 0);
    EXPECT_EQ(info.attributes, uint32_t{kAttrHidden | kAttrSystem});
    // A directory keeps its directory bit beside the others.
    MakeDir("dir");
    ASSERT_EQ(SetPathAttributes("T:\\dir", kAttrHidden), 0);
    ASSERT_EQ(QueryPathInfo("T:\\dir", info), 0);
    // The stored value gives only Hidden; the directory bit is added from the kind of entry.
    EXPECT_EQ(info.attributes, uint32_t{kAttrHidden | kAttrDirectory});
}

TEST_F(FsTest, LastWriteStampLeavesAccessTime) {
    Write("f", "x");
    // Access and modification times both start at 1000000000 seconds, so any change to the access
    // time would show.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, HostOf("f").c_str(), times, 0), 0);
    const FileTime stamp{1999, 12, 31, 23, 59, 58};
    ASSERT_EQ(SetLastWriteTime(Typed("T:\\F"), stamp), 0);
    struct stat st;
    ASSERT_EQ(stat(HostOf("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    struct tm local;
    ASSERT_NE(localtime_r(&st.st_mtim.tv_sec, &local), nullptr);
    EXPECT_EQ(local.tm_year + 1900, 1999);
    EXPECT_EQ(local.tm_mon + 1, 12);
    EXPECT_EQ(local.tm_mday, 31);
    // The time of day is compared as one sum, 86398 seconds for 23:59:58.
    EXPECT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 23 * 3600 + 59 * 60 + 58);
    // 2001 is not a leap year, so February 29 is refused, as is month 13.
    EXPECT_EQ(SetLastWriteTime("T:\\f", FileTime{2001, 2, 29, 0, 0, 0}), kErrInvalidParameter);
    EXPECT_EQ(SetLastWriteTime("T:\\f", FileTime{2001, 13, 1, 0, 0, 0}), kErrInvalidParameter);
    EXPECT_EQ(SetLastWriteTime("T:\\nothing", stamp), kErrFileNotFound);
}

// A clock time that the change to summer time skips does not exist: the
// stamp is refused rather than moved to another hour. Times of the other
// days, and the hour that the change back to winter time repeats, are set
// as given.
// The local times of file stamps (kept per UTC day) are exactly what the C
// library gives, in zones with summer time of an hour (north and south),
// with a change of half an hour, before 1970 and centuries ahead, and when
// the zone changes between reads.
TEST(LocalFileTimes, AreThoseOfTheCLibraryInEveryZone) {
    // Edge values: the second before the epoch, the epoch, both sides of the end of day 0, the
    // last second of the day two days before the epoch, and the start of the sampled range.
    std::vector<int64_t> times = {-1, 0, 86399, 86400, -86401, -2208988800};
    // A step of 22033 seconds does not divide a day (86400), so about 716 thousand samples drift
    // through every time of day across five centuries.
    for (int64_t t = -2208988800; t < 13574563200; t += 22033) times.push_back(t);  // 1900 to 2400
    for (const int64_t from : {int64_t{-63158400}, int64_t{1704067200}})              // 1968 and 2024
        for (int64_t t = from; t < from + 366 * 86400; t += 599) times.push_back(t);
    const char* oldZone = std::getenv("TZ");
    const std::string savedZone = oldZone ? oldZone : "";
    std::vector<std::string> mismatches;
    // A thread of its own: it starts without kept days.
    std::thread reader([&] {
        // UTC comes again at the end, so days kept under the earlier zones must not answer once
        // the zone has changed back.
        for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "UTC"}) {
            // TZ is a process-wide setting; tzset makes the C library read it again before the
            // comparisons.
            setenv("TZ", zone, 1);
            tzset();
            for (const int64_t t : times) {
                const time_t stamp = static_cast<time_t>(t);
                struct tm local;
                if (localtime_r(&stamp, &local) == nullptr) {
                    mismatches.push_back(std::string(zone) + " no local time at " + std::to_string(t));
                    continue;
                }
                const FileTime expected{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                        local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
                // Only the first ten mismatches are recorded, which keeps a failure message short.
                if (LocalFileTime(t) != expected && mismatches.size() < 10)
                    mismatches.push_back(std::string(zone) + " at " + std::to_string(t));
            }
        }
    });
    reader.join();
    // Restored only after join, so the reader thread never sees the test's own zone being changed
    // under it.
    if (oldZone) setenv("TZ", savedZone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    EXPECT_EQ(mismatches, std::vector<std::string>{});
}

TEST_F(FsTest, LastWriteStampInTheSkippedSummerTimeHourIsRefused) {
    const char* oldZone = std::getenv("TZ");
    const std::string savedZone = oldZone ? oldZone : "";
    // A POSIX zone string: one hour east of UTC, summer time from the last Sunday of March to the
    // last Sunday of October, ending at 03:00. On 2024-03-31 clocks jump from 02:00 to 03:00, so
    // 02:30 never occurs.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    Write("f", "x");
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, HostOf("f").c_str(), times, 0), 0);
    // Refused without changing anything; the stamp is checked below to be still 1000000000.
    const int skipped = SetLastWriteTime("T:\\f", FileTime{2024, 3, 31, 2, 30, 0});
    struct stat st;
    ASSERT_EQ(stat(HostOf("f").c_str(), &st), 0);
    const time_t untouched = st.st_mtim.tv_sec;

    std::vector<std::pair<FileTime, struct tm>> results;
    // A summer day; 02:30 on 2024-10-27, which occurs twice as clocks go back; and 03:00 on
    // 2024-03-31, the first valid time after the skipped hour.
    for (const FileTime& t : {FileTime{2024, 7, 1, 12, 0, 0}, FileTime{2024, 10, 27, 2, 30, 0},
                              FileTime{2024, 3, 31, 3, 0, 0}}) {
        EXPECT_EQ(SetLastWriteTime("T:\\f", t), 0);
        ASSERT_EQ(stat(HostOf("f").c_str(), &st), 0);
        struct tm local{};
        // Each result is turned into local time while the test zone is still in force, because
        // localtime_r depends on TZ.
        localtime_r(&st.st_mtim.tv_sec, &local);
        results.push_back({t, local});
    }
    if (oldZone) setenv("TZ", savedZone.c_str(), 1);
    else unsetenv("TZ");
    tzset();

    EXPECT_EQ(skipped, kErrInvalidParameter);
    EXPECT_EQ(untouched, 1000000000);
    for (const auto& [t, local] : results) {
        EXPECT_EQ(local.tm_mday, t.day);
        EXPECT_EQ(local.tm_hour, t.hour) << t.month << "-" << t.day;
        EXPECT_EQ(local.tm_min, t.minute);
    }
}

TEST_F(FsTest, CopyKeepsTimeAndAttributes) {
    // 3 MiB plus 17 bytes (3145745), a size that is not a multiple of any power of two above 1.
    const std::string bytes(3 * 1024 * 1024 + 17, 'q');
    Write("src.dat", bytes);
    ASSERT_EQ(chmod(HostOf("src.dat").c_str(), 0640), 0);
    const FileTime stamp{2005, 1, 1, 0, 0, 2};
    ASSERT_EQ(SetLastWriteTime("T:\\src.dat", stamp), 0);
    // Without user xattrs the attributes stay unset, and the check below then compares the plain
    // values of source and copy.
    const bool xattrs = XattrsWork();
    if (xattrs) {
        ASSERT_EQ(SetPathAttributes("T:\\src.dat", kAttrArchive | kAttrSystem), 0);
    }
    MakeDir("Out");

    ASSERT_EQ(CopyFile(Typed("T:\\SRC.DAT"), Typed("T:\\out\\Copy.dat"), CopyMode::NoReplace), 0);
    EXPECT_EQ(Read("Out/Copy.dat"), bytes);
    FileInfo source, copy;
    ASSERT_EQ(QueryPathInfo("T:\\src.dat", source), 0);
    ASSERT_EQ(QueryPathInfo("T:\\Out\\Copy.dat", copy), 0);
    EXPECT_EQ(copy.lastWrite, stamp);
    EXPECT_EQ(copy.attributes, source.attributes);
    struct stat st;
    ASSERT_EQ(stat(HostOf("Out/Copy.dat").c_str(), &st), 0);
    // The mode bits 0640 are carried over along with the contents and the stamp.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only the copy is in Out, so no temporary file is left behind.
    EXPECT_EQ(List("Out"), std::vector<std::string>{"Copy.dat"});
}

TEST_F(FsTest, CopyNeverDamagesAnExistingTarget) {
    Write("new.txt", std::string(3 * 1024 * 1024, 'n'));
    Write("Target.TXT", "old contents");
    // NoReplace, also when the target is named in another case.
    for (const char* target : {"T:\\Target.TXT", "T:\\target.txt"}) {
        // Typed maps "target.txt" onto the existing "Target.TXT", so NoReplace sees the existing
        // file whatever the case.
        EXPECT_EQ(CopyFile("T:\\new.txt", Typed(target), CopyMode::NoReplace), kErrAccessDenied) << target;
        EXPECT_EQ(Read("Target.TXT"), "old contents");
    }
    // A replacing copy stopped half-way.
    uint64_t seen = 0;
    // The callback keeps the copy going while it returns true. With a total of 3145728 bytes it
    // returns false once 1572864 bytes are copied, and the copy stops with kErrInterrupted.
    auto stopHalfWay = [&](uint64_t copied, uint64_t total) {
        seen = copied;
        return copied < total / 2;
    };
    EXPECT_EQ(CopyFile("T:\\new.txt", Typed("T:\\target.txt"), CopyMode::Replace, stopHalfWay), kErrInterrupted);
    // A non-zero value proves that the callback ran and that bytes had been copied before the
    // stop.
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(Read("Target.TXT"), "old contents");
    // Sorted by byte value, so the upper-case "Target.TXT" comes before "new.txt".
    EXPECT_EQ(List(), (std::vector<std::string>{"Target.TXT", "new.txt"}));  // no temporary file
    // A read-only target is not replaced.
    ASSERT_EQ(chmod(HostOf("Target.TXT").c_str(), 0444), 0);
    EXPECT_EQ(CopyFile("T:\\new.txt", Typed("T:\\target.txt"), CopyMode::Replace), kErrAccessDenied);
    EXPECT_EQ(Read("Target.TXT"), "old contents");
    // Replacing works, under the existing name.
    ASSERT_EQ(chmod(HostOf("Target.TXT").c_str(), 0644), 0);
    EXPECT_EQ(CopyFile("T:\\new.txt", Typed("T:\\target.txt"), CopyMode::Replace), 0);
    EXPECT_EQ(Read("Target.TXT"), std::string(3 * 1024 * 1024, 'n'));
    EXPECT_EQ(List(), (std::vector<std::string>{"Target.TXT", "new.txt"}));
    // Not onto itself, not from a directory or a pipe.
    EXPECT_EQ(CopyFile("T:\\new.txt", Typed("T:\\NEW.TXT"), CopyMode::Replace), kErrAccessDenied);
    MakeDir("dir");
    EXPECT_EQ(CopyFile("T:\\dir", "T:\\x", CopyMode::NoReplace), kErrAccessDenied);
    ASSERT_EQ(mkfifo(HostOf("pipe").c_str(), 0644), 0);
    EXPECT_EQ(CopyFile("T:\\pipe", "T:\\x", CopyMode::NoReplace), kErrAccessDenied);
    EXPECT_EQ(CopyFile("T:\\new.txt", "T:\\nodir\\x", CopyMode::NoReplace), kErrPathNotFound);
}

TEST_F(FsTest, MoveNeverReplaces) {
    Write("a.txt", "A");
    Write("b.txt", "B");
    MakeDir("Dir");
    // The target exists under another case, so the move is refused and both files keep their
    // contents.
    EXPECT_EQ(MoveFile("T:\\a.txt", Typed("T:\\B.TXT")), kErrAccessDenied);
    EXPECT_EQ(Read("a.txt"), "A");
    EXPECT_EQ(Read("b.txt"), "B");
    EXPECT_EQ(MoveFile("T:\\a.txt", Typed("T:\\dir\\moved.txt")), 0);
    EXPECT_EQ(Read("Dir/moved.txt"), "A");
    EXPECT_EQ(Read("a.txt"), "<missing>");
    // A change of case only renames: the typed new name finds the source
    // itself, so it is taken as typed.
    ASSERT_EQ(Typed("T:\\B.TXT"), "T:\\b.txt");
    // AsGiven keeps "B.TXT" as typed instead of resolving it to "b.txt", so the move renames the
    // file in place.
    EXPECT_EQ(MoveFile("T:\\b.txt", Typed("T:\\B.TXT", LastName::AsGiven)), 0);
    EXPECT_EQ(List(), (std::vector<std::string>{"B.TXT", "Dir"}));
    EXPECT_EQ(MoveFile("T:\\B.TXT", "T:\\B.TXT"), kErrAccessDenied);
    // A directory cannot go into itself; a missing source or target
    // directory has its numbers.
    EXPECT_EQ(MoveFile("T:\\Dir", "T:\\Dir\\Inner"), kErrAccessDenied);
    EXPECT_EQ(MoveFile("T:\\none", "T:\\x"), kErrFileNotFound);
    EXPECT_EQ(MoveFile("T:\\B.TXT", "T:\\nodir\\x"), kErrPathNotFound);
    EXPECT_EQ(Read("B.TXT"), "B");
}

TEST_F(FsTest, ErrorNumbersOfServices) {
    Write("file", "x");
    MakeDir("Full");
    Write("Full/inner", "x");
    Write("ro", "x");
    ASSERT_EQ(chmod(HostOf("ro").c_str(), 0444), 0);
    std::vector<FileInfo> entries;
    FileInfo info;
    // Each service is called while this array is being initialized; braced initializers run in
    // order, so the calls happen in the listed order.
    const struct {
        const char* what;
        int result;
        int expected;
    } cases[] = {
        {"delete missing file", DeleteFile("T:\\nothing"), kErrFileNotFound},
        {"delete in missing dir", DeleteFile("T:\\nodir\\f"), kErrPathNotFound},
        {"delete read-only", DeleteFile(Typed("T:\\RO")), kErrAccessDenied},
        {"delete directory", DeleteFile("T:\\Full"), kErrAccessDenied},
        {"query missing", QueryPathInfo("T:\\nothing", info), kErrFileNotFound},
        {"query through a file", QueryPathInfo("T:\\file\\x", info), kErrPathNotFound},
        {"make existing (typed in another case)", CreateDirectory(Typed("T:\\FULL")), kErrAccessDenied},
        {"make under missing", CreateDirectory("T:\\a\\b"), kErrPathNotFound},
        {"remove non-empty", RemoveDirectory(Typed("T:\\full")), kErrAccessDenied},
        {"remove missing", RemoveDirectory("T:\\gone"), kErrPathNotFound},
        {"remove root", RemoveDirectory("T:\\"), kErrAccessDenied},
        {"unknown drive", DeleteFile("Q:\\x"), kErrInvalidDrive},
        {"name too long", CreateDirectory("T:\\" + std::string(300, 'n')), kErrBadFilename},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    // The refused delete of the read-only file left it and its contents in place.
    EXPECT_EQ(Read("ro"), "x");
    EXPECT_EQ(CreateDirectory("T:\\NewDir"), 0);
    EXPECT_EQ(RemoveDirectory(Typed("T:\\newdir")), 0);
    EXPECT_EQ(DeleteFile(Typed("T:\\FILE")), 0);
    EXPECT_EQ(Read("file"), "<missing>");
}

// Runs `body` as the unprivileged user "nobody" in a child process and
// gives its exit status (the body's result), or -1 when that is not
// possible here.
template <typename Body>
int AsNobody(Body body) {
    // Only root can switch to another user, so any other caller gets -1 and the test is skipped.
    if (geteuid() != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // The group is changed before the user, because once the user id is no longer root the
        // group can no longer be changed.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(200);
        // _exit ends the child without atexit handlers or static destructors, so the copy of the
        // test framework in the child does not run its shutdown.
        _exit(body());
    }
    int status = 0;
    // A child killed by a signal, or a failed wait, gives -2, which fails the test instead of
    // skipping it.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -2;
    // 200 is the child's code for a failed switch of user, so it counts as a skip.
    return WEXITSTATUS(status) == 200 ? -1 : WEXITSTATUS(status);
}

TEST_F(FsTest, PermissionErrorsAsUnprivilegedUser) {
    Write("secret", "s");
    ASSERT_EQ(chmod(HostOf("secret").c_str(), 0600), 0);
    MakeDir("Locked");
    ASSERT_EQ(chmod(HostOf("Locked").c_str(), 0700), 0);
    MakeDir("Open");
    ASSERT_EQ(chmod(HostOf("Open").c_str(), 0777), 0);
    Write("public", "p");
    // Each check sets one bit when it does not give what it should.
    const int failures = AsNobody([] {
        int bits = 0;
        std::vector<FileInfo> entries;
        // Bit 1 is the one check expected to succeed: a copy into the directory open to all users.
        if (CopyFile("T:\\public", "T:\\Open\\copy", CopyMode::NoReplace) != 0) bits |= 1;  // allowed
        if (CopyFile("T:\\public", "T:\\mine", CopyMode::NoReplace) != kErrAccessDenied) bits |= 2;
        if (CopyFile("T:\\secret", "T:\\Open\\x", CopyMode::NoReplace) != kErrAccessDenied) bits |= 4;
        if (ReadDirectory("T:\\Locked", entries) != kErrAccessDenied) bits |= 8;
        if (DeleteFile("T:\\public") != kErrAccessDenied) bits |= 16;
        if (SetLastWriteTime("T:\\public", FileTime{2000, 1, 1, 0, 0, 0}) != kErrAccessDenied) bits |= 32;
        if (MoveFile("T:\\public", "T:\\moved") != kErrAccessDenied) bits |= 64;
        return bits;
    });
    if (failures == -1) GTEST_SKIP() << "needs root to switch to the user nobody";
    EXPECT_EQ(failures, 0);
    // The refused delete, stamp and move left the file unchanged.
    EXPECT_EQ(Read("public"), "p");
    EXPECT_EQ(Read("Open/copy"), "p");
    // The child created nothing beside the four entries set up above.
    EXPECT_EQ(List(), (std::vector<std::string>{"Locked", "Open", "public", "secret"}));
    EXPECT_EQ(List("Open"), std::vector<std::string>{"copy"});
}

TEST_F(FsTest, VolumeFigures) {
    VolumeInfo info;
    // A lower-case drive letter is accepted as well.
    ASSERT_EQ(QueryVolumeInfo('t', info), 0);
    struct statvfs vfs;
    ASSERT_EQ(statvfs(root_.c_str(), &vfs), 0);
    // The bytes per cluster equal the fragment size that statvfs reports.
    EXPECT_EQ(info.bytesPerSector * info.sectorsPerCluster, vfs.f_frsize);
    EXPECT_EQ(info.totalClusters, vfs.f_blocks);
    EXPECT_GT(info.totalClusters, 0u);
    EXPECT_LE(info.freeClusters, info.totalClusters);
    EXPECT_NE(info.serial, 0u);
    EXPECT_FALSE(info.fileSystem.empty());
    EXPECT_EQ(FileSystemName('T'), info.fileSystem);
    EXPECT_EQ(IsDriveReady('T'), 0);
    EXPECT_EQ(IsDriveReady('Q'), kErrInvalidDrive);
    EXPECT_EQ(QueryVolumeInfo('Q', info), kErrInvalidDrive);

    if (!XattrsWork()) return;
    // An existing label belongs to the file system, so the label round trip is not tried.
    if (!info.label.empty()) return;  // the file system has a label of its own
    ASSERT_EQ(SetVolumeLabel('T', "WORK"), 0);
    ASSERT_EQ(QueryVolumeInfo('T', info), 0);
    EXPECT_EQ(info.label, "WORK");
    // An empty label clears the one set just before.
    ASSERT_EQ(SetVolumeLabel('T', ""), 0);
    ASSERT_EQ(QueryVolumeInfo('T', info), 0);
    EXPECT_EQ(info.label, "");
}

// Other programs keep more than the bare "0xNN" in user.DOSATTRIB (a file
// server adds a binary record after the text); the leading number counts.
TEST_F(FsTest, LongDosAttributeValuesGiveTheSameBitsInBothListings) {
    struct Case {
        const char* name;
        size_t padding;  // bytes after the "0x22" text
    };
    // Each padding is the number of 0x01 bytes stored after the NUL that ends "0x22".
    const std::vector<Case> cases = {{"short", 0}, {"record", 60}, {"long", 200}, {"longer", 1000}};
    for (const Case& c : cases) {
        const std::string host = root_ + "/" + c.name;
        const int fd = open(host.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
        std::string value = "0x22";
        value.push_back('\0');
        value.append(c.padding, '\x01');
        // The test is skipped at the first value the file system refuses to store.
        if (setxattr(host.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) != 0) {
            GTEST_SKIP() << "no user extended attributes here";
        }
    }

    std::vector<FileInfo> entries;
    ASSERT_EQ(ReadDirectory("T:\\", entries), 0);
    ScanLocation where;
    ASSERT_EQ(LocateDirectory("T:\\", where), 0);
    DirectoryListing listing;
    // The second listing path must give the same bits as ReadDirectory.
    ASSERT_EQ(ReadDirectoryListing(where, ListFiles::Yes, listing), 0);
    ASSERT_EQ(entries.size(), cases.size());
    ASSERT_EQ(listing.files.size(), cases.size());

    for (const FileInfo& e : entries) EXPECT_EQ(e.attributes, uint32_t{kAttrHidden | kAttrArchive}) << e.name;
    for (const ListedFile& f : listing.files) {
        // Names in the listing are kept as an offset and a length, and are read back through the
        // listing.
        EXPECT_EQ(f.attributes, uint32_t{kAttrHidden | kAttrArchive}) << listing.Name(f.nameOffset, f.nameLength);
    }

    // A copy keeps them, and they can be changed.
    ASSERT_EQ(CopyFile("T:\\longer", "T:\\copy", CopyMode::NoReplace), 0);
    FileInfo info;
    ASSERT_EQ(QueryPathInfo("T:\\copy", info), 0);
    EXPECT_EQ(info.attributes, uint32_t{kAttrHidden | kAttrArchive});
    // Setting System replaces the stored value as a whole, so Hidden and Archive are gone
    // afterwards.
    ASSERT_EQ(SetPathAttributes("T:\\longer", kAttrSystem), 0);
    ASSERT_EQ(QueryPathInfo("T:\\longer", info), 0);
    EXPECT_EQ(info.attributes, uint32_t{kAttrSystem});
}

}  // namespace
}  // namespace kesh
