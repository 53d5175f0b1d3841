// The shared Linux pieces of platform/: descriptors, places beneath a
// drive's root, statx facts, extended attributes and local time.
#include "platform/posix.h"

#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/drives.h"
#include "platform/errors.h"

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif
// The *xattrat calls arrived with Linux 6.13; their numbers are the same on
// every architecture that uses the common system call table.
#ifndef SYS_setxattrat
#define SYS_setxattrat 463
#endif
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
#ifndef SYS_removexattrat
#define SYS_removexattrat 466
#endif

namespace kesh {

namespace {

constexpr int kMaxOpenRetries = 8;

// Cleared once the kernel says it has no openat2.
std::atomic<bool> haveOpenat2{true};
// Cleared once the kernel (or a sandbox) refuses the *xattrat calls.
std::atomic<bool> haveXattrAt{true};

// The argument block of getxattrat and setxattrat.
struct XattrArgs {
    uint64_t value = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
};

// Whether an *xattrat call failed only because the kernel lacks it: older
// kernels say ENOSYS; a sandbox may refuse calls it does not know with
// EPERM, which these calls never give otherwise for a directory entry.
bool XattrAtMissing(long result) {
    if (result >= 0 || (errno != ENOSYS && errno != EPERM)) return false;
    haveXattrAt.store(false, std::memory_order_relaxed);
    return true;
}

// The per-path form of an entry of an open directory: the directory's own
// link under /proc leads to that very directory, and the l* calls do not
// follow a link in the last name.
std::string ProcPathOf(int dirFd, const char* name) {
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "/proc/self/fd/%d/", dirFd);
    return prefix + std::string(name);
}

// The per-name fallback of OpenBeneath.
int OpenPerName(int rootFd, const std::string& relative, int flags) {
    if (relative == ".") {
        const int fd = openat(rootFd, ".", flags | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    }
    UniqueFd current;
    int at = rootFd;
    size_t pos = 0;
    for (;;) {
        const size_t slash = relative.find('/', pos);
        const std::string name = relative.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        const bool last = slash == std::string::npos;
        const int wanted = last ? flags | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const int fd = openat(at, name.c_str(), wanted);
        if (fd < 0) return -errno;
        if (last) return fd;
        current.Reset(fd);
        at = fd;
        pos = slash + 1;
    }
}

}  // namespace

int UniqueFd::Close() {
    if (fd_ < 0) return 0;
    const int result = close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
}

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

DriveHandle::~DriveHandle() {
    if (fd >= 0) close(fd);
}

namespace {

// openat2 beneath the root through no link, with `resolve` added: the
// descriptor or -errno (-ENOSYS on kernels without openat2).
int OpenAt2Beneath(int rootFd, const std::string& relative, int flags, uint64_t resolve) {
    if (!haveOpenat2.load(std::memory_order_relaxed)) return -ENOSYS;
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | resolve;
    for (int attempt = 0;; ++attempt) {
        const long fd = syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        // EAGAIN: a rename elsewhere on the file system raced the lookup.
        if (errno == EAGAIN && attempt < kMaxOpenRetries) continue;
        if (errno == ENOSYS) haveOpenat2.store(false, std::memory_order_relaxed);
        return -errno;
    }
}

}  // namespace

int OpenBeneath(int rootFd, const std::string& relative, int flags) {
    const int fd = OpenAt2Beneath(rootFd, relative, flags, 0);
    return fd == -ENOSYS ? OpenPerName(rootFd, relative, flags) : fd;
}

int OpenBeneathOnRootMount(int rootFd, const std::string& relative, int flags) {
    return OpenAt2Beneath(rootFd, relative, flags, RESOLVE_NO_XDEV);
}

int DirectoryOpenError(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case EXDEV:  // a lookup that would have left the drive
            return kErrPathNotFound;
        default: return ErrorFromErrno(err);
    }
}

int OpenParent(const DrivePlace& place, UniqueFd& parent, std::string& name) {
    const int rootFd = place.root ? place.root->fd : -1;
    if (rootFd < 0) return kErrPathNotFound;
    const size_t slash = place.relative.find_last_of('/');
    std::string directory;
    if (place.relative == ".") {
        directory = ".";
        name = ".";
    } else if (slash == std::string::npos) {
        directory = ".";
        name = place.relative;
    } else {
        directory = place.relative.substr(0, slash);
        name = place.relative.substr(slash + 1);
    }
    const int fd = OpenBeneath(rootFd, directory, O_PATH | O_DIRECTORY);
    if (fd < 0) return DirectoryOpenError(-fd);
    parent.Reset(fd);
    return kOk;
}

bool IsMountRoot(const struct statx& stx, dev_t directoryDevice) {
    if (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return makedev(stx.stx_dev_major, stx.stx_dev_minor) != directoryDevice;
}

bool IsReadOnlyMode(mode_t mode) { return !S_ISLNK(mode) && (mode & S_IWUSR) == 0; }

// --- Local time -------------------------------------------------------------

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Year, month and day of a count of days since 1970-01-01 (proleptic
// Gregorian calendar).
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

FileTime SlowLocalTime(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local;
    FileTime out;
    if (localtime_r(&t, &local) == nullptr) return out;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return out;
}

// One UTC day's facts, kept when the day has one offset from UTC
// throughout: where in its local day the UTC day begins, and the local
// dates it falls on (the one it begins on and the next). All zero: not
// filled.
struct CachedDay {
    uint32_t key;         // the UTC day (days since 1970) plus 2^31
    int32_t startSecond;  // second of the local day at 00:00 UTC; kMixedDay when the offset changes
    int32_t year;
    uint8_t month, day;
    uint8_t nextMonth, nextDay;
};
constexpr int32_t kMixedDay = -1;
// Consecutive days for 45 years: a drive dated over decades rarely asks the
// C library again. The table is mapped apart from the heap, so that only the
// pages of days filled take memory (the heap would clear all of it).
constexpr size_t kCachedDays = 16384;
constexpr size_t kDayTableBytes = kCachedDays * sizeof(CachedDay);

struct DayTableUnmap {
    void operator()(CachedDay* days) const { munmap(days, kDayTableBytes); }
};

CachedDay* NewDayTable() {
    void* table = mmap(nullptr, kDayTableBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return table == MAP_FAILED ? nullptr : static_cast<CachedDay*>(table);
}

struct LocalTimeCache {
    std::unique_ptr<CachedDay[], DayTableUnmap> days;
    long zoneOffset = 0;
    int daylight = 0;
};

uint32_t DayKey(int64_t day) { return static_cast<uint32_t>(day) + 0x80000000u; }

void FillDay(CachedDay& entry, int64_t day) {
    entry.key = DayKey(day);
    entry.startSecond = kMixedDay;
    const time_t start = static_cast<time_t>(day * 86400);
    const time_t end = start + 86399;
    struct tm first, last;
    if (localtime_r(&start, &first) == nullptr || localtime_r(&end, &last) == nullptr ||
        first.tm_gmtoff != last.tm_gmtoff)
        return;
    const int64_t localStart = day * 86400 + first.tm_gmtoff;
    const int64_t localDay = FloorDiv(localStart, 86400);
    int year, month, dayOfMonth, nextYear, nextMonth, nextDayOfMonth;
    CivilFromDays(localDay, year, month, dayOfMonth);
    CivilFromDays(localDay + 1, nextYear, nextMonth, nextDayOfMonth);
    entry.startSecond = static_cast<int32_t>(localStart - localDay * 86400);
    entry.year = year;
    entry.month = static_cast<uint8_t>(month);
    entry.day = static_cast<uint8_t>(dayOfMonth);
    entry.nextMonth = static_cast<uint8_t>(nextMonth);
    entry.nextDay = static_cast<uint8_t>(nextDayOfMonth);
}

}  // namespace

// localtime_r is slow and serialises threads on a lock, and a drive holds
// hundreds of thousands of times, so the offset from UTC and the local dates
// of a UTC day are looked up once per day and kept (per thread) when the day
// has one offset throughout; days with a change of offset go the slow way.
// The kept days are dropped when the time zone changes: tzset with a TZ of
// another standard offset, or with summer time where there was none or the
// other way round. (The zone's names are no sign of a change: the C library
// sets them anew, to those of the time asked for, on every conversion, and
// clears them for a moment while it does.)
FileTime LocalFileTime(int64_t seconds) {
    thread_local LocalTimeCache cache;
    if (!cache.days || cache.zoneOffset != timezone || cache.daylight != daylight) {
        cache.days.reset(NewDayTable());
        if (!cache.days) return SlowLocalTime(seconds);
        cache.zoneOffset = timezone;
        cache.daylight = daylight;
    }
    const int64_t day = FloorDiv(seconds, 86400);
    if (day <= INT32_MIN || day > INT32_MAX) return SlowLocalTime(seconds);
    CachedDay& entry = cache.days[static_cast<uint32_t>(day) & (kCachedDays - 1)];
    if (entry.key != DayKey(day)) FillDay(entry, day);
    if (entry.startSecond == kMixedDay) return SlowLocalTime(seconds);
    int32_t second = entry.startSecond + static_cast<int32_t>(seconds - day * 86400);
    FileTime out;
    if (second < 86400) {
        out.year = entry.year;
        out.month = entry.month;
        out.day = entry.day;
    } else {
        second -= 86400;
        out.year = entry.nextMonth < entry.month ? entry.year + 1 : entry.year;
        out.month = entry.nextMonth;
        out.day = entry.nextDay;
    }
    out.hour = second / 3600;
    out.minute = second / 60 % 60;
    out.second = second % 60;
    return out;
}

// --- Extended attributes ----------------------------------------------------

ssize_t GetXattrAt(int dirFd, const char* name, const char* attribute, void* value, size_t size) {
    if (haveXattrAt.load(std::memory_order_relaxed)) {
        XattrArgs args;
        args.value = reinterpret_cast<uintptr_t>(value);
        args.size = static_cast<uint32_t>(size);
        const long n = syscall(SYS_getxattrat, dirFd, name, AT_SYMLINK_NOFOLLOW, attribute, &args, sizeof args);
        if (!XattrAtMissing(n)) return n;
    }
    return lgetxattr(ProcPathOf(dirFd, name).c_str(), attribute, value, size);
}

int SetXattrAt(int dirFd, const char* name, const char* attribute, const void* value, size_t size) {
    if (haveXattrAt.load(std::memory_order_relaxed)) {
        XattrArgs args;
        args.value = reinterpret_cast<uintptr_t>(value);
        args.size = static_cast<uint32_t>(size);
        const long n = syscall(SYS_setxattrat, dirFd, name, AT_SYMLINK_NOFOLLOW, attribute, &args, sizeof args);
        if (!XattrAtMissing(n)) return n == 0 ? 0 : errno;
    }
    return lsetxattr(ProcPathOf(dirFd, name).c_str(), attribute, value, size, 0) == 0 ? 0 : errno;
}

int RemoveXattrAt(int dirFd, const char* name, const char* attribute) {
    if (haveXattrAt.load(std::memory_order_relaxed)) {
        const long n = syscall(SYS_removexattrat, dirFd, name, AT_SYMLINK_NOFOLLOW, attribute);
        if (!XattrAtMissing(n)) return n == 0 ? 0 : errno;
    }
    return lremovexattr(ProcPathOf(dirFd, name).c_str(), attribute) == 0 ? 0 : errno;
}

uint32_t ReadDosAttribAt(int dirFd, const char* name, int& err) {
    err = 0;
    char value[64];
    ssize_t n = GetXattrAt(dirFd, name, kDosAttribName, value, sizeof value);
    if (n < 0 && errno == ERANGE) {
        // Other programs keep a longer record behind the number (a file
        // server adds binary data): read it whole, the number leads it.
        std::vector<char> large(kLargestXattr);
        n = GetXattrAt(dirFd, name, kDosAttribName, large.data(), large.size());
        if (n >= 0) return ParseDosAttrib(std::string_view(large.data(), static_cast<size_t>(n)));
    }
    if (n < 0) {
        if (errno != ENODATA) err = errno;
        return 0;
    }
    return ParseDosAttrib(std::string_view(value, static_cast<size_t>(n)));
}

int WriteDosAttribAt(int dirFd, const char* name, uint32_t value) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value & 0xFF));
    return SetXattrAt(dirFd, name, kDosAttribName, text, static_cast<size_t>(n));
}

std::string ReadMountInfoText() {
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace kesh
