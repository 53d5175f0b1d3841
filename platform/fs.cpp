// File-system services over Linux system calls. Each call's errno becomes
// the program's error number here and nowhere else.
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <linux/fs.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/dirscan.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/posix.h"

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

namespace kesh {

namespace {

constexpr const char* kLabelName = "user.kesh.label";
// Bytes per read and write where the kernel cannot copy, and per kernel
// copy when someone watches the progress (about 60 reports a second at
// 1 GB/s); without a watcher the kernel copies as much as it will at once.
constexpr size_t kCopyChunk = 1u << 20;
constexpr size_t kWatchedKernelChunk = 16u << 20;
constexpr size_t kKernelChunk = 0x7ffff000;  // the most one call moves
constexpr uint64_t kSmallCopy = 64u << 10;

bool ValidFileTime(const FileTime& t) {
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || t.second < 0 || t.second > 59)
        return false;
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    const int days = t.month == 2 && !leap ? 28 : kDays[t.month - 1];
    return t.day <= days;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}


// Fills a FileInfo from statx results; the DOS attributes of a regular
// file or a directory come from entry `name` of the open directory `dirFd`.
void FillInfo(const struct statx& stx, bool mountRoot, int dirFd, const char* name, FileInfo& info) {
    const mode_t mode = stx.stx_mode;
    info.isDirectory = S_ISDIR(mode);
    info.isSymlink = S_ISLNK(mode);
    info.isSpecial = !S_ISDIR(mode) && !S_ISREG(mode) && !S_ISLNK(mode);
    info.isMountPoint = info.isDirectory && mountRoot;
    info.size = info.isDirectory ? 0 : stx.stx_size;
    info.lastWrite = LocalFileTime(stx.stx_mtime.tv_sec);
    uint32_t attributes = 0;
    if (IsReadOnlyMode(mode)) attributes |= kAttrReadOnly;
    if (info.isDirectory) attributes |= kAttrDirectory;
    if (S_ISREG(mode) || S_ISDIR(mode)) {
        int err;
        attributes |= ReadDosAttribAt(dirFd, name, err) & kXattrBits;
    }
    info.attributes = attributes;
}

// The host path of a place, for comparing places (never for a call).
std::string HostOf(const DrivePlace& place) {
    std::string out = place.root->host;
    if (place.relative == ".") return out;
    if (out.back() != '/') out += '/';
    return out + place.relative;
}

// True when `prefix` is `path` or one of its parent directories.
bool IsPathPrefix(const std::string& prefix, const std::string& path) {
    if (prefix == "/") return true;
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

// A place's directory (opened) and last name, in one step.
struct OpenedPlace {
    DrivePlace place;
    UniqueFd parent;
    std::string name;
    bool IsRoot() const { return name == "."; }
};

int OpenPlace(const std::string& programPath, OpenedPlace& out) {
    if (int err = LocateExact(programPath, out.place)) return err;
    return OpenParent(out.place, out.parent, out.name);
}

// A new, uniquely named file of mode 0600 in an open directory.
int CreateTemporaryIn(int dirFd, std::string& tempName) {
    // One random draw per process; the names differ by a counter after it
    // (an existing name is skipped all the same).
    static const uint64_t base = [] {
        uint64_t random = 0;
        if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            random = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32);
        }
        return random;
    }();
    static std::atomic<uint64_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const uint64_t random = base + 0x9E3779B97F4A7C15ull * counter.fetch_add(1);
        char name[40];
        std::snprintf(name, sizeof name, ".kesh-copy-%012llx", static_cast<unsigned long long>(random & 0xFFFFFFFFFFFFull));
        const int fd = openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            tempName = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Copies all bytes from `in` to `out`, kernel-side where the file systems
// allow it. Returns 0, an errno value, or -1 when the progress callback
// stopped the copy.
int CopyBytes(int in, int out, dev_t device, uint64_t total, const CopyProgress& progress) {
    // A file system that shares extents (btrfs, XFS) clones the whole file.
    // One that cannot is remembered, so that many small copies from it do
    // not ask every time.
    static std::atomic<dev_t> cannotClone{0};
    if (device != cannotClone.load(std::memory_order_relaxed)) {
        if (ioctl(out, FICLONE, in) == 0) return (progress && !progress(total, total)) ? -1 : 0;
        if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EINVAL) cannotClone.store(device, std::memory_order_relaxed);
    }
    bool kernelCopy = true;
    const size_t kernelChunk = progress ? kWatchedKernelChunk : kKernelChunk;
    std::vector<char> buffer;
    uint64_t copied = 0;
    for (;;) {
        ssize_t n;
        if (kernelCopy) {
            n = copy_file_range(in, nullptr, out, nullptr, kernelChunk, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                          errno == EPERM)) {
                kernelCopy = false;
                continue;
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
        } else {
            if (buffer.empty()) buffer.resize(kCopyChunk);
            n = read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return errno;
                }
                done += w;
            }
        }
        if (n == 0) return 0;
        copied += static_cast<uint64_t>(n);
        if (progress && !progress(copied, total)) return -1;
        // The size the file had when it was opened is copied: no call to
        // find the end (a file that grows meanwhile is copied as it was).
        if (total > 0 && copied >= total) return 0;
    }
}

// Copies the DOS attribute bits of one open file to another. A target file
// system without extended attributes loses them; that is not an error.
int CopyDosAttrib(int in, int out) {
    std::vector<char> buffer(256);
    ssize_t n = fgetxattr(in, kDosAttribName, buffer.data(), buffer.size());
    if (n < 0 && errno == ERANGE) {
        buffer.resize(kLargestXattr);
        n = fgetxattr(in, kDosAttribName, buffer.data(), buffer.size());
    }
    if (n < 0) return 0;
    if (fsetxattr(out, kDosAttribName, buffer.data(), static_cast<size_t>(n), 0) != 0 && errno != ENOTSUP)
        return errno;
    return 0;
}

// Puts a finished temporary file of an open directory in place of `target`
// there, without ever replacing an existing one. Returns 0 or the errno.
int LinkIntoPlace(int dirFd, const std::string& temp, const std::string& target) {
    if (renameat2(dirFd, temp.c_str(), dirFd, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // The file system does not know the flag: a hard link cannot replace
    // either.
    if (linkat(dirFd, temp.c_str(), dirFd, target.c_str(), 0) == 0) {
        // The temporary name goes; should that fail, the copy is in place
        // all the same and only a stray name is left.
        (void)unlinkat(dirFd, temp.c_str(), 0);
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // No hard links there: look, then rename (the moment between the two is
    // the only chance of a race).
    struct stat st;
    if (fstatat(dirFd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (renameat(dirFd, temp.c_str(), dirFd, target.c_str()) != 0) return errno;
    return 0;
}

// Whether a file opened with O_TMPFILE can be given a name: through its
// /proc/self/fd entry, which needs /proc.
bool UnnamedFilesLinkable() {
    static const bool linkable = access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

// Gives an unnamed file its name in an open directory, never replacing an
// existing one. Returns 0 or the errno.
int LinkUnnamedIntoPlace(int fd, int dirFd, const std::string& target) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, path, dirFd, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

// The mount that holds a drive's root.
bool FindMount(const DriveHandle& drive, MountEntry& found) {
    std::vector<MountEntry> mounts = ParseMountInfo(ReadMountInfoText());
    struct statx stx;
    if (statx(drive.fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &stx) == 0 && (stx.stx_mask & STATX_MNT_ID)) {
        for (const MountEntry& m : mounts) {
            if (static_cast<uint64_t>(m.id) == stx.stx_mnt_id) {
                found = m;
                return true;
            }
        }
    }
    // Older kernels: the deepest mount point above the root.
    bool any = false;
    for (const MountEntry& m : mounts) {
        if (!IsPathPrefix(m.mountPoint, drive.host)) continue;
        if (!any || m.mountPoint.size() >= found.mountPoint.size()) {
            found = m;
            any = true;
        }
    }
    return any;
}

// Undoes the "\x20" escapes of the names under /dev/disk/by-label.
std::string DecodeLabelName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && HexDigit(name[i + 2]) >= 0 &&
            HexDigit(name[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(name[i + 2]) * 16 + HexDigit(name[i + 3]));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// The label the file system holding `device` carries, as the system's
// device names show it; false when it has none.
bool FileSystemLabel(dev_t device, std::string& label) {
    DIR* dir = opendir("/dev/disk/by-label");
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string link = std::string("/dev/disk/by-label/") + entry->d_name;
        struct stat st;
        if (stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device) {
            label = DecodeLabelName(entry->d_name);
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

uint32_t Fold32(uint64_t value) { return static_cast<uint32_t>(value ^ (value >> 32)); }

// The open root of a drive and its facts: kErrInvalidDrive for a letter that
// is no drive, kErrNotReady when the root cannot be reached or was removed.
int ReadyRoot(char drive, std::shared_ptr<const DriveHandle>& handle, struct stat& rootStat) {
    handle = DriveHandleFor(drive);
    if (!handle) return kErrInvalidDrive;
    if (handle->fd < 0 || fstat(handle->fd, &rootStat) != 0 || !S_ISDIR(rootStat.st_mode) || rootStat.st_nlink == 0)
        return kErrNotReady;
    return kOk;
}

}  // namespace

// ---------------------------------------------------------------------------

int ReadDirectory(const std::string& directory, std::vector<FileInfo>& entries, EntryFilter filter) {
    entries.clear();
    ScanLocation location;
    if (int err = LocateDirectory(directory, location)) return err;
    thread_local DirectoryListing listing;
    const ListFiles files = filter == EntryFilter::All ? ListFiles::Yes : ListFiles::No;
    if (int err = ReadDirectoryListing(location, files, listing)) return err;
    entries.reserve(listing.directories.size() + listing.files.size());
    for (const ListedDirectory& dir : listing.directories) {
        FileInfo info;
        info.name = listing.Name(dir.nameOffset, dir.nameLength);
        info.isDirectory = true;
        info.isMountPoint = dir.isMountPoint;
        info.attributes = kAttrDirectory;
        entries.push_back(std::move(info));
    }
    for (const ListedFile& file : listing.files) {
        FileInfo info;
        info.name = listing.Name(file.nameOffset, file.nameLength);
        info.attributes = file.attributes;
        info.size = file.size;
        info.lastWrite = file.lastWrite;
        info.isSymlink = file.kind == ListedKind::Symlink;
        info.isSpecial = file.kind == ListedKind::Special;
        entries.push_back(std::move(info));
    }
    return kOk;
}

int QueryPathInfo(const std::string& path, FileInfo& info) {
    OpenedPlace at;
    if (int err = OpenPlace(path, at)) return err;
    struct statx stx;
    if (statx(at.parent.Get(), at.name.c_str(), kStatxFlags, kStatxMask, &stx) != 0) return ErrorFromErrno(errno);
    struct stat parent;
    if (fstat(at.parent.Get(), &parent) != 0) return ErrorFromErrno(errno);
    info = FileInfo{};
    const std::string host = HostOf(at.place);
    info.name = HostNameToProgram(at.IsRoot() ? host.substr(host.find_last_of('/') + 1) : at.name);
    FillInfo(stx, IsMountRoot(stx, parent.st_dev), at.parent.Get(), at.name.c_str(), info);
    return kOk;
}

int SetPathAttributes(const std::string& path, uint32_t attributes) {
    OpenedPlace at;
    if (int err = OpenPlace(path, at)) return err;
    const int dir = at.parent.Get();
    const char* name = at.name.c_str();
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return ErrorFromErrno(errno);
    const uint32_t wanted = attributes & (kAttrReadOnly | kXattrBits);
    if (S_ISLNK(st.st_mode)) return wanted == 0 ? kOk : kErrAccessDenied;

    int readErr;
    const uint32_t stored = ReadDosAttribAt(dir, name, readErr);
    const bool xattrChange = (stored & kXattrBits) != (attributes & kXattrBits);
    if (xattrChange && readErr != 0 && readErr != ENOTSUP) return ErrorFromErrno(readErr);

    const mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
    const bool readOnly = (attributes & kAttrReadOnly) != 0;
    const mode_t finalMode = readOnly ? (st.st_mode & ~writeBits)
                                      : (IsReadOnlyMode(st.st_mode) ? (st.st_mode | S_IWUSR) : st.st_mode);
    mode_t currentMode = st.st_mode;
    // AT_SYMLINK_NOFOLLOW: an entry swapped for a link meanwhile is refused,
    // never the link's target changed.
    auto setMode = [&](mode_t mode) -> int {
        if ((mode & 07777) == (currentMode & 07777)) return kOk;
        if (fchmodat(dir, name, mode & 07777, AT_SYMLINK_NOFOLLOW) != 0) return ErrorFromErrno(errno);
        currentMode = mode;
        return kOk;
    };
    if (xattrChange) {
        // Extended attributes need write permission: a read-only file is
        // made writable for the moment.
        if (IsReadOnlyMode(currentMode)) {
            if (int err = setMode(currentMode | S_IWUSR)) return err;
        }
        const uint32_t value = (stored & ~(kXattrBits | kAttrReadOnly)) | (attributes & kXattrBits);
        if (int err = WriteDosAttribAt(dir, name, value)) {
            // The attribute error is the one to report; putting the mode
            // back is all that can still be done.
            (void)setMode(st.st_mode);
            return ErrorFromErrno(err);
        }
    }
    return setMode(finalMode);
}

int SetLastWriteTime(const std::string& path, const FileTime& time) {
    if (!ValidFileTime(time)) return kErrInvalidParameter;
    OpenedPlace at;
    if (int err = OpenPlace(path, at)) return err;
    struct tm local {};
    local.tm_year = time.year - 1900;
    local.tm_mon = time.month - 1;
    local.tm_mday = time.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    local.tm_isdst = -1;
    const time_t when = mktime(&local);
    if (when == static_cast<time_t>(-1) && !(time.year == 1969 || time.year == 1970))
        return kErrInvalidParameter;
    // mktime moves a clock time that the change to summer time skips to
    // another hour; such a time does not exist and is refused instead.
    if (local.tm_year != time.year - 1900 || local.tm_mon != time.month - 1 || local.tm_mday != time.day ||
        local.tm_hour != time.hour || local.tm_min != time.minute || local.tm_sec != time.second)
        return kErrInvalidParameter;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    if (utimensat(at.parent.Get(), at.name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return ErrorFromErrno(errno);
    return kOk;
}

int OpenRegularFile(const std::string& programPath, UniqueFd& file, struct stat& st) {
    OpenedPlace from;
    if (int err = OpenPlace(programPath, from)) return err;
    if (from.IsRoot()) return kErrAccessDenied;
    // Devices, pipes and sockets are not opened at all: opening one may
    // wait or act. A link is followed only to a file inside its drive.
    if (fstatat(from.parent.Get(), from.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ErrorFromErrno(errno);
    if (S_ISLNK(st.st_mode)) {
        DrivePlace followed;
        if (int err = FollowLinksInside(from.place, followed)) return err;
        from = OpenedPlace{};
        from.place = std::move(followed);
        if (int err = OpenParent(from.place, from.parent, from.name)) return err;
        if (fstatat(from.parent.Get(), from.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return ErrorFromErrno(errno);
    }
    if (!S_ISREG(st.st_mode)) return kErrAccessDenied;

    UniqueFd in(openat(from.parent.Get(), from.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (!in.Valid()) return ErrorFromErrno(errno);
    // Swapped for something else between the look and the open.
    if (fstat(in.Get(), &st) != 0) return ErrorFromErrno(errno);
    if (!S_ISREG(st.st_mode)) return kErrAccessDenied;
    if (fcntl(in.Get(), F_SETFL, fcntl(in.Get(), F_GETFL) & ~O_NONBLOCK) != 0) return ErrorFromErrno(errno);
    file = std::move(in);
    return kOk;
}

int CopyFile(const std::string& source, const std::string& target, CopyMode mode, const CopyProgress& progress) {
    UniqueFd in;
    struct stat sourceStat;
    if (int err = OpenRegularFile(source, in, sourceStat)) return err;
    OpenedPlace to;
    if (int err = OpenPlace(target, to)) return err;
    if (to.IsRoot()) return kErrAccessDenied;

    const int dir = to.parent.Get();
    // An existing target is found before any byte is copied, except for a
    // small file that does not replace: its final rename refuses a target
    // as well, and a look first would cost more than the copy it spares.
    const bool lookFirst = mode == CopyMode::Replace || static_cast<uint64_t>(sourceStat.st_size) > kSmallCopy;
    struct stat targetStat;
    if (lookFirst) {
        if (fstatat(dir, to.name.c_str(), &targetStat, AT_SYMLINK_NOFOLLOW) == 0) {
            if (mode == CopyMode::NoReplace) return kErrAccessDenied;
            if (S_ISDIR(targetStat.st_mode) || IsReadOnlyMode(targetStat.st_mode)) return kErrAccessDenied;
            if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
                return kErrAccessDenied;  // a file cannot replace itself
        } else if (errno != ENOENT) {
            return ErrorFromErrno(errno);
        }
    }

    // A copy that does not replace is written to a file without a name,
    // which gets the target's name when it is complete (and leaves nothing
    // behind whatever happens before); one that replaces, or a file system
    // without unnamed files, uses a named temporary file.
    std::string tempName;
    UniqueFd out;
    if (mode == CopyMode::NoReplace && UnnamedFilesLinkable())
        out.Reset(openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!out.Valid()) out.Reset(CreateTemporaryIn(dir, tempName));
    if (!out.Valid()) return ErrorFromErrno(errno);
    // On any failure the temporary file goes; there is nothing to report
    // about its removal beyond the failure itself.
    auto fail = [&](int err) {
        out.Reset();
        if (!tempName.empty()) (void)unlinkat(dir, tempName.c_str(), 0);
        return err;
    };
    // Read ahead in larger steps, as a whole-file copy wants.
    if (static_cast<uint64_t>(sourceStat.st_size) > kSmallCopy)
        (void)posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const int copyErr =
        CopyBytes(in.Get(), out.Get(), sourceStat.st_dev, static_cast<uint64_t>(sourceStat.st_size), progress);
    if (copyErr < 0) return fail(kErrInterrupted);
    if (copyErr > 0) return fail(ErrorFromErrno(copyErr));
    if (int err = CopyDosAttrib(in.Get(), out.Get())) return fail(ErrorFromErrno(err));
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = sourceStat.st_mtim;
    if (futimens(out.Get(), times) != 0) return fail(ErrorFromErrno(errno));
    if (fchmod(out.Get(), sourceStat.st_mode & 07777) != 0) return fail(ErrorFromErrno(errno));
    // Replacing throws the old contents away: make sure the new ones are on
    // the disk before they take its place.
    if (mode == CopyMode::Replace && fsync(out.Get()) != 0) return fail(ErrorFromErrno(errno));
    if (tempName.empty()) {
        // The unnamed file takes the name, which must not exist (EEXIST),
        // and is closed; a close that reports an error takes the name away.
        if (int err = LinkUnnamedIntoPlace(out.Get(), dir, to.name)) return fail(ErrorFromErrno(err));
        if (int err = out.Close()) {
            (void)unlinkat(dir, to.name.c_str(), 0);
            return ErrorFromErrno(err);
        }
        return kOk;
    }
    if (int err = out.Close()) return fail(ErrorFromErrno(err));

    if (mode == CopyMode::NoReplace) {
        if (int err = LinkIntoPlace(dir, tempName, to.name)) return fail(ErrorFromErrno(err));
    } else if (renameat(dir, tempName.c_str(), dir, to.name.c_str()) != 0) {
        return fail(ErrorFromErrno(errno));
    }
    return kOk;
}

bool IsSameFile(const std::string& source, const std::string& target) {
    OpenedPlace from, to;
    if (OpenPlace(source, from) != kOk || OpenPlace(target, to) != kOk) return false;
    struct stat sourceStat, targetStat;
    if (fstatat(from.parent.Get(), from.name.c_str(), &sourceStat, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (fstatat(to.parent.Get(), to.name.c_str(), &targetStat, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (sourceStat.st_dev == targetStat.st_dev && sourceStat.st_ino == targetStat.st_ino) return true;
    if (!S_ISLNK(sourceStat.st_mode)) return false;
    DrivePlace followed;
    OpenedPlace linked;
    if (FollowLinksInside(from.place, followed) != kOk) return false;
    linked.place = std::move(followed);
    if (OpenParent(linked.place, linked.parent, linked.name) != kOk) return false;
    if (fstatat(linked.parent.Get(), linked.name.c_str(), &sourceStat, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return sourceStat.st_dev == targetStat.st_dev && sourceStat.st_ino == targetStat.st_ino;
}

int MoveFile(const std::string& source, const std::string& target) {
    OpenedPlace from, to;
    if (int err = OpenPlace(source, from)) return err;
    if (int err = OpenPlace(target, to)) return err;
    const std::string sourceHost = HostOf(from.place);
    const std::string targetHost = HostOf(to.place);
    if (from.IsRoot() || to.IsRoot() || sourceHost == targetHost) return kErrAccessDenied;
    const int sd = from.parent.Get();
    const int td = to.parent.Get();
    const char* sname = from.name.c_str();
    const char* tname = to.name.c_str();
    struct stat sourceStat;
    if (fstatat(sd, sname, &sourceStat, AT_SYMLINK_NOFOLLOW) != 0) return ErrorFromErrno(errno);
    if (S_ISDIR(sourceStat.st_mode) && IsPathPrefix(sourceHost, targetHost))
        return kErrAccessDenied;  // a directory cannot move into itself

    if (renameat2(sd, sname, td, tname, RENAME_NOREPLACE) == 0) return kOk;
    int err = errno;
    if (err == EEXIST) {
        // A file system that ignores case finds the source under its new
        // case; renaming it onto itself is what the user asked for.
        struct stat targetStat;
        if (fstatat(td, tname, &targetStat, AT_SYMLINK_NOFOLLOW) == 0 && targetStat.st_dev == sourceStat.st_dev &&
            targetStat.st_ino == sourceStat.st_ino) {
            if (renameat(sd, sname, td, tname) == 0) return kOk;
            return ErrorFromErrno(errno);
        }
        return kErrAccessDenied;
    }
    if (err == EINVAL || err == ENOSYS) {
        // The file system does not know the no-replace flag.
        if (!S_ISDIR(sourceStat.st_mode)) {
            if (linkat(sd, sname, td, tname, 0) == 0) {
                if (unlinkat(sd, sname, 0) == 0) return kOk;
                err = errno;
                // The move failed: the new name goes again, the source stays.
                (void)unlinkat(td, tname, 0);
                return ErrorFromErrno(err);
            }
            err = errno;
            if (err == EEXIST) return kErrAccessDenied;
        }
        if (err == EINVAL || err == ENOSYS || err == EPERM || err == ENOTSUP) {
            // Directories, and files where hard links are unknown: look,
            // then rename. Only an entry created in between could be
            // replaced, and for a directory only an empty one.
            struct stat targetStat;
            if (fstatat(td, tname, &targetStat, AT_SYMLINK_NOFOLLOW) == 0) return kErrAccessDenied;
            if (renameat(sd, sname, td, tname) == 0) return kOk;
            err = errno;
        }
    }
    return ErrorFromErrno(err);
}

int DeleteFile(const std::string& path) {
    OpenedPlace at;
    if (int err = OpenPlace(path, at)) return err;
    if (at.IsRoot()) return kErrAccessDenied;
    struct stat st;
    if (fstatat(at.parent.Get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ErrorFromErrno(errno);
    if (S_ISDIR(st.st_mode) || IsReadOnlyMode(st.st_mode)) return kErrAccessDenied;
    if (unlinkat(at.parent.Get(), at.name.c_str(), 0) != 0) return ErrorFromErrno(errno);
    return kOk;
}

int CreateDirectory(const std::string& path) {
    OpenedPlace at;
    if (int err = OpenPlace(path, at)) return err;
    if (at.IsRoot()) return kErrAccessDenied;
    if (mkdirat(at.parent.Get(), at.name.c_str(), 0777) != 0) return DirectoryOpenError(errno);
    return kOk;
}

int RemoveDirectory(const std::string& path) {
    OpenedPlace at;
    if (int err = OpenPlace(path, at)) return err;
    if (at.IsRoot()) return kErrAccessDenied;  // a drive's root stays
    if (unlinkat(at.parent.Get(), at.name.c_str(), AT_REMOVEDIR) != 0) return DirectoryOpenError(errno);
    return kOk;
}

int QueryVolumeInfo(char drive, VolumeInfo& info) {
    std::shared_ptr<const DriveHandle> root;
    struct stat rootStat;
    if (int err = ReadyRoot(drive, root, rootStat)) return err;
    struct statvfs vfs;
    if (fstatvfs(root->fd, &vfs) != 0) {
        const int err = ErrorFromErrno(errno);
        return err == kErrFileNotFound || err == kErrPathNotFound ? kErrNotReady : err;
    }

    VolumeInfo out;
    const uint64_t fragment = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    if (fragment >= 512 && fragment % 512 == 0) {
        out.bytesPerSector = 512;
        out.sectorsPerCluster = fragment / 512;
    } else {
        out.bytesPerSector = static_cast<uint32_t>(fragment);
        out.sectorsPerCluster = 1;
    }
    out.totalClusters = vfs.f_blocks;
    out.freeClusters = vfs.f_bavail;
    out.serial = Fold32(vfs.f_fsid);
    if (out.serial == 0) out.serial = Fold32(static_cast<uint64_t>(rootStat.st_dev));

    if (!FileSystemLabel(rootStat.st_dev, out.label)) {
        char buffer[256];
        const ssize_t n = GetXattrAt(root->fd, ".", kLabelName, buffer, sizeof buffer);
        if (n > 0) out.label.assign(buffer, static_cast<size_t>(n));
    }
    MountEntry mount;
    if (FindMount(*root, mount)) out.fileSystem = mount.fsType;
    info = std::move(out);
    return kOk;
}

int SetVolumeLabel(char drive, const std::string& label) {
    std::shared_ptr<const DriveHandle> root;
    struct stat rootStat;
    if (int err = ReadyRoot(drive, root, rootStat)) return err;
    std::string own;
    if (FileSystemLabel(rootStat.st_dev, own)) return kErrAccessDenied;
    if (label.empty()) {
        const int err = RemoveXattrAt(root->fd, ".", kLabelName);
        return err == 0 || err == ENODATA ? kOk : ErrorFromErrno(err);
    }
    return ErrorFromErrno(SetXattrAt(root->fd, ".", kLabelName, label.data(), label.size()));
}

std::string FileSystemName(char drive) {
    std::shared_ptr<const DriveHandle> root = DriveHandleFor(drive);
    MountEntry mount;
    return root && root->fd >= 0 && FindMount(*root, mount) ? mount.fsType : std::string();
}

int IsDriveReady(char drive) {
    std::shared_ptr<const DriveHandle> root;
    struct stat rootStat;
    return ReadyRoot(drive, root, rootStat);
}

uint32_t ParseDosAttrib(std::string_view value) {
    if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
    uint32_t bits = 0;
    for (size_t i = 2; i < value.size() && i < 10; ++i) {
        const int digit = HexDigit(value[i]);
        if (digit < 0) break;
        bits = bits * 16 + static_cast<uint32_t>(digit);
    }
    return bits;
}

int WriteWholeFile(const std::string& path, std::string_view bytes) {
    OpenedPlace to;
    if (int err = OpenPlace(path, to)) return err;
    if (to.IsRoot()) return kErrAccessDenied;
    const int dir = to.parent.Get();
    mode_t mode = 0644;
    struct stat existing;
    if (fstatat(dir, to.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(existing.st_mode) || IsReadOnlyMode(existing.st_mode)) return kErrAccessDenied;
        mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return ErrorFromErrno(errno);
    }
    std::string tempName;
    UniqueFd out(CreateTemporaryIn(dir, tempName));
    if (!out.Valid()) return ErrorFromErrno(errno);
    int err = 0;
    for (size_t done = 0; err == 0 && done < bytes.size();) {
        const ssize_t wrote = write(out.Get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) err = ErrorFromErrno(wrote < 0 ? errno : ENOSPC);
        else done += static_cast<size_t>(wrote);
    }
    if (err == 0 && fchmod(out.Get(), mode) != 0) err = ErrorFromErrno(errno);
    if (err == 0 && fsync(out.Get()) != 0) err = ErrorFromErrno(errno);
    if (err == 0) {
        if (const int closeErr = out.Close()) err = ErrorFromErrno(closeErr);
    }
    if (err == 0 && renameat(dir, tempName.c_str(), dir, to.name.c_str()) != 0) err = ErrorFromErrno(errno);
    if (err != 0) unlinkat(dir, tempName.c_str(), 0);
    return err;
}

bool IsExecutableFile(const std::string& path) {
    OpenedPlace place;
    if (OpenPlace(path, place) != 0 || place.IsRoot()) return false;
    struct stat st;
    if (fstatat(place.parent.Get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

FileReader::~FileReader() {
    if (fd_ >= 0) close(fd_);
}

int FileReader::Open(const std::string& path) {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    UniqueFd file;
    struct stat st;
    if (int err = OpenRegularFile(path, file, st)) return err;
    const int fd = file.Release();
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    fd_ = fd;
    return 0;
}

int64_t FileReader::Read(char* buffer, size_t size) {
    if (fd_ < 0) return -1;
    for (;;) {
        const ssize_t got = read(fd_, buffer, size);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

int64_t FileReader::ReadAt(int64_t offset, char* buffer, size_t size) {
    if (fd_ < 0) return -1;
    if (offset < 0) {
        struct stat st;
        if (fstat(fd_, &st) != 0 || offset < -static_cast<int64_t>(st.st_size)) return -1;
        offset += st.st_size;
    }
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd_, buffer + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
}

}  // namespace kesh
