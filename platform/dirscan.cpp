// Fast directory reading: getdents64 into a large buffer, then one statx per
// entry relative to the open directory, and for regular files one
// getxattrat (or lgetxattr on kernels without it) for the DOS attributes.
#include "platform/dirscan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/drives.h"
#include "platform/errors.h"

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif
// getxattrat arrived with Linux 6.13; its number is the same on every
// architecture that uses the common system call table.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif

namespace kesh {

namespace {

constexpr const char* kDosAttribName = "user.DOSATTRIB";
constexpr uint32_t kXattrBits = kAttrHidden | kAttrSystem | kAttrArchive;
constexpr size_t kReadBuffer = 64u * 1024u;
constexpr size_t kLargestXattr = 64u * 1024u;  // the largest value Linux keeps
constexpr int kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;

struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) close(fd);
    }
};

// The argument block of getxattrat.
struct XattrArgs {
    uint64_t value = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
};

// Cleared once the kernel says it has no getxattrat.
std::atomic<bool> haveGetxattrat{true};

enum class XattrSupport : uint8_t { Unknown, Yes, No };

// The DOS attribute bits of a regular file of the open directory. `support`
// remembers, for the directory being read, that its file system keeps no
// extended attributes, so that the question is not asked for every file.
uint32_t DosAttributes(int dirFd, const char* name, const std::string& dirHost, XattrSupport& support) {
    if (support == XattrSupport::No) return 0;
    char value[64];
    ssize_t n = -1;
    if (haveGetxattrat.load(std::memory_order_relaxed)) {
        XattrArgs args;
        args.value = reinterpret_cast<uintptr_t>(value);
        args.size = sizeof value;
        n = syscall(SYS_getxattrat, dirFd, name, AT_SYMLINK_NOFOLLOW, kDosAttribName, &args, sizeof args);
        // Older kernels lack the call (ENOSYS); a sandbox may refuse calls it
        // does not know with EPERM, which reading an attribute never gives
        // otherwise. Either way the per-path call answers from here on.
        if (n < 0 && (errno == ENOSYS || errno == EPERM)) haveGetxattrat.store(false, std::memory_order_relaxed);
    }
    if (!haveGetxattrat.load(std::memory_order_relaxed)) {
        std::string path = dirHost;
        if (path.back() != '/') path += '/';
        path += name;
        n = lgetxattr(path.c_str(), kDosAttribName, value, sizeof value);
    }
    if (n < 0 && errno == ERANGE) {
        // A longer record behind the number (a file server adds binary
        // data): read it whole, the number leads it.
        std::string path = dirHost;
        if (path.back() != '/') path += '/';
        path += name;
        std::vector<char> large(kLargestXattr);
        n = lgetxattr(path.c_str(), kDosAttribName, large.data(), large.size());
        if (n >= 0) {
            support = XattrSupport::Yes;
            return ParseDosAttrib(std::string_view(large.data(), static_cast<size_t>(n))) & kXattrBits;
        }
    }
    if (n < 0) {
        if (errno == ENOTSUP) support = XattrSupport::No;
        return 0;
    }
    support = XattrSupport::Yes;
    return ParseDosAttrib(std::string_view(value, static_cast<size_t>(n))) & kXattrBits;
}

// --- Local time -------------------------------------------------------------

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

FileTime FromTm(const struct tm& local) {
    FileTime out;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return out;
}

FileTime SlowLocalTime(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local;
    if (localtime_r(&t, &local) == nullptr) return FileTime{};
    return FromTm(local);
}

// Local time of a moment. localtime_r is slow and serialises threads on a
// lock, and a drive holds hundreds of thousands of times, so the offset from
// UTC is looked up once per UTC day and kept (per thread) when the day has
// one offset throughout; days with a change of offset go the slow way.
FileTime LocalFileTime(int64_t seconds) {
    struct DayOffset {
        int64_t day = INT64_MIN;
        int32_t offset = 0;
        bool uniform = false;
    };
    using DayCache = std::array<DayOffset, 2048>;
    thread_local std::unique_ptr<DayCache> cache;
    if (!cache) cache = std::make_unique<DayCache>();
    const int64_t day = FloorDiv(seconds, 86400);
    DayOffset& entry = (*cache)[static_cast<size_t>(day) & (cache->size() - 1)];
    if (entry.day != day) {
        struct tm first, last;
        const time_t start = static_cast<time_t>(day * 86400);
        const time_t end = start + 86399;
        entry.day = day;
        entry.uniform = localtime_r(&start, &first) != nullptr && localtime_r(&end, &last) != nullptr &&
                        first.tm_gmtoff == last.tm_gmtoff;
        entry.offset = entry.uniform ? static_cast<int32_t>(first.tm_gmtoff) : 0;
    }
    if (!entry.uniform) return SlowLocalTime(seconds);
    const int64_t local = seconds + entry.offset;
    const int64_t localDay = FloorDiv(local, 86400);
    const int64_t rest = local - localDay * 86400;
    FileTime out;
    CivilFromDays(localDay, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

// --- Entries ----------------------------------------------------------------

uint32_t AppendName(DirectoryListing& listing, const char* name, size_t length) {
    const auto offset = static_cast<uint32_t>(listing.names.size());
    const size_t start = listing.names.size();
    listing.names.insert(listing.names.end(), name, name + length);
    for (size_t i = start; i < listing.names.size(); ++i)
        if (listing.names[i] == '\\') listing.names[i] = '/';
    listing.names.push_back('\0');
    return offset;
}

void AddDirectory(DirectoryListing& listing, const char* name, size_t length, bool mountPoint) {
    ListedDirectory dir;
    dir.nameOffset = AppendName(listing, name, length);
    dir.nameLength = static_cast<uint32_t>(length);
    dir.isMountPoint = mountPoint;
    listing.directories.push_back(dir);
}

bool IsMountRoot(const struct statx& stx, dev_t directoryDevice) {
    if (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return makedev(stx.stx_dev_major, stx.stx_dev_minor) != directoryDevice;
}

int DirectoryOpenError(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP: return kErrPathNotFound;
        default: return ErrorFromErrno(err);
    }
}

}  // namespace

void DirectoryListing::Release() {
    std::vector<ListedDirectory>().swap(directories);
    std::vector<ListedFile>().swap(files);
    std::vector<char>().swap(names);
    std::vector<char>().swap(buffer);
}

int LocateDirectory(const std::string& programPath, ScanLocation& location) {
    return ToHostPath(programPath, location.where);
}

ScanLocation ChildLocation(const ScanLocation& parent, std::string_view name) {
    ScanLocation child;
    child.where.reserve(parent.where.size() + 1 + name.size());
    child.where = parent.where;
    if (child.where.empty() || child.where.back() != '/') child.where += '/';
    for (char c : name) child.where += c == '/' ? '\\' : c;
    return child;
}

int ReadDirectoryListing(const ScanLocation& location, ListFiles files, DirectoryListing& listing) {
    listing.directories.clear();
    listing.files.clear();
    listing.names.clear();
    // O_NOFOLLOW: a directory replaced by a link since it was listed is not
    // entered.
    FdCloser dir{open(location.where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)};
    if (dir.fd < 0) return DirectoryOpenError(errno);
    struct stat dirStat;
    if (fstat(dir.fd, &dirStat) != 0) return DirectoryOpenError(errno);
    if (listing.buffer.size() < kReadBuffer) listing.buffer.resize(kReadBuffer);

    XattrSupport xattrs = XattrSupport::Unknown;
    for (;;) {
        const ssize_t n = syscall(SYS_getdents64, dir.fd, listing.buffer.data(), listing.buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return DirectoryOpenError(errno);
        }
        if (n == 0) break;
        for (ssize_t pos = 0; pos < n;) {
            const auto* record = reinterpret_cast<const struct dirent64*>(listing.buffer.data() + pos);
            pos += record->d_reclen;
            const char* name = record->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            const unsigned char type = record->d_type;
            if (files == ListFiles::No && type != DT_DIR && type != DT_UNKNOWN) continue;
            const size_t length = std::strlen(name);

            struct statx stx;
            const unsigned mask = type == DT_DIR ? unsigned{STATX_TYPE} : kStatxMask;
            if (statx(dir.fd, name, kStatxFlags, mask, &stx) != 0) {
                const int err = errno;
                if (err == ENOENT) continue;  // gone since the listing
                if (ErrorFromErrno(err) == kErrNotReady) return kErrNotReady;
                // Listed but not searchable: the listing's type is all there is.
                if (type == DT_DIR) {
                    AddDirectory(listing, name, length, false);
                } else if (files == ListFiles::Yes) {
                    ListedFile file;
                    file.nameOffset = AppendName(listing, name, length);
                    file.nameLength = static_cast<uint32_t>(length);
                    listing.files.push_back(file);
                }
                continue;
            }
            const mode_t mode = stx.stx_mode;
            if (S_ISDIR(mode)) {
                AddDirectory(listing, name, length, IsMountRoot(stx, dirStat.st_dev));
                continue;
            }
            if (files == ListFiles::No) continue;
            ListedFile file;
            file.nameOffset = AppendName(listing, name, length);
            file.nameLength = static_cast<uint32_t>(length);
            file.size = stx.stx_size;
            file.lastWrite = LocalFileTime(stx.stx_mtime.tv_sec);
            uint32_t attributes = 0;
            if (!S_ISLNK(mode) && (mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
            if (S_ISREG(mode)) attributes |= DosAttributes(dir.fd, name, location.where, xattrs);
            file.attributes = attributes;
            listing.files.push_back(file);
        }
    }
    return kOk;
}

}  // namespace kesh
