// File-system services over Linux system calls. Each call's errno becomes
// the program's error number here and nowhere else.
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/drives.h"
#include "platform/errors.h"

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif
#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

namespace kesh {

namespace {

constexpr const char* kDosAttribName = "user.DOSATTRIB";
constexpr const char* kLabelName = "user.kesh.label";
constexpr uint32_t kXattrBits = kAttrHidden | kAttrSystem | kAttrArchive;
constexpr size_t kCopyChunk = 1u << 20;
constexpr size_t kDirectoryBuffer = 256u * 1024u;
constexpr size_t kLargestXattr = 64u * 1024u;  // the largest value Linux keeps

// Closes a descriptor when it goes out of scope.
struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) close(fd);
    }
};

std::string ParentOf(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return host.substr(0, slash);
}

std::string LastNameOf(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

bool IsDirectoryPath(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The error for a path the system did not find: 2 when its directory is
// there (only the last name is missing), 3 when a directory on the way is.
int MissingError(const std::string& host) {
    return IsDirectoryPath(ParentOf(host)) ? kErrFileNotFound : kErrPathNotFound;
}

// errno of an operation on `host` as the program's error number.
int PathError(int err, const std::string& host) {
    if (err == ENOENT) return MissingError(host);
    return ErrorFromErrno(err);
}

// The same for an operation whose path names a directory: a missing
// directory is always "path not found".
int DirectoryError(int err) {
    if (err == ENOENT) return kErrPathNotFound;
    return ErrorFromErrno(err);
}

FileTime ToFileTime(int64_t seconds) {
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


// The full user.DOSATTRIB value of a path (0 when there is none); `err`
// receives the errno when it could not be read for another reason than
// its absence.
uint32_t ReadDosAttrib(const std::string& host, int& err) {
    char buffer[256];
    ssize_t n = lgetxattr(host.c_str(), kDosAttribName, buffer, sizeof buffer);
    err = 0;
    if (n < 0 && errno == ERANGE) {
        // Other programs keep a longer record behind the number (a file
        // server adds binary data): read it whole, the number leads it.
        std::vector<char> large(kLargestXattr);
        n = lgetxattr(host.c_str(), kDosAttribName, large.data(), large.size());
        if (n >= 0) return ParseDosAttrib(std::string_view(large.data(), static_cast<size_t>(n)));
    }
    if (n < 0) {
        if (errno != ENODATA) err = errno;
        return 0;
    }
    return ParseDosAttrib(std::string_view(buffer, static_cast<size_t>(n)));
}

// Writes user.DOSATTRIB as exactly "0xNN".
int WriteDosAttrib(const std::string& host, uint32_t value) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value & 0xFF));
    if (lsetxattr(host.c_str(), kDosAttribName, text, static_cast<size_t>(n), 0) != 0) return errno;
    return 0;
}

bool IsReadOnlyMode(mode_t mode) { return !S_ISLNK(mode) && (mode & S_IWUSR) == 0; }

// Fills a FileInfo from statx results; `host` (when not empty) is used to
// read the extended attributes.
void FillInfo(const struct statx& stx, bool mountRoot, const std::string& host, FileInfo& info) {
    const mode_t mode = stx.stx_mode;
    info.isDirectory = S_ISDIR(mode);
    info.isSymlink = S_ISLNK(mode);
    info.isSpecial = !S_ISDIR(mode) && !S_ISREG(mode) && !S_ISLNK(mode);
    info.isMountPoint = info.isDirectory && mountRoot;
    info.size = info.isDirectory ? 0 : stx.stx_size;
    info.lastWrite = ToFileTime(stx.stx_mtime.tv_sec);
    uint32_t attributes = 0;
    if (IsReadOnlyMode(mode)) attributes |= kAttrReadOnly;
    if (info.isDirectory) attributes |= kAttrDirectory;
    if (!host.empty() && (S_ISREG(mode) || S_ISDIR(mode))) {
        int err;
        attributes |= ReadDosAttrib(host, err) & kXattrBits;
    }
    info.attributes = attributes;
}

// Whether the statx call says that the entry is the root of a mount; falls
// back to comparing its device with its directory's on older kernels.
bool IsMountRoot(const struct statx& stx, dev_t directoryDevice) {
    if (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return makedev(stx.stx_dev_major, stx.stx_dev_minor) != directoryDevice;
}

constexpr int kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;

// A unique temporary file beside `target`, created with mode 0600.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    std::string pattern = ParentOf(target);
    if (pattern.back() != '/') pattern += '/';
    pattern += ".kesh-copy-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd >= 0) tempPath.assign(buffer.data());
    return fd;
}

// Copies all bytes from `in` to `out`, kernel-side where the file systems
// allow it. Returns 0, an errno value, or -1 when the progress callback
// stopped the copy.
int CopyBytes(int in, int out, uint64_t total, const CopyProgress& progress) {
    bool kernelCopy = true;
    std::vector<char> buffer;
    uint64_t copied = 0;
    for (;;) {
        ssize_t n;
        if (kernelCopy) {
            n = copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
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

// Puts a finished temporary file in place of target without ever replacing
// an existing one.
int LinkIntoPlace(const std::string& temp, const std::string& target) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // The file system does not know the flag: a hard link cannot replace
    // either.
    if (link(temp.c_str(), target.c_str()) == 0) {
        unlink(temp.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // No hard links there: look, then rename (the moment between the two is
    // the only chance of a race).
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) return EEXIST;
    if (rename(temp.c_str(), target.c_str()) != 0) return errno;
    return 0;
}

std::string ReadMountInfo() {
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// True when `prefix` is `path` or one of its parent directories.
bool IsPathPrefix(const std::string& prefix, const std::string& path) {
    if (prefix == "/") return true;
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

// The mount that holds a host directory.
bool FindMount(const std::string& host, MountEntry& found) {
    std::vector<MountEntry> mounts = ParseMountInfo(ReadMountInfo());
    struct statx stx;
    if (statx(AT_FDCWD, host.c_str(), 0, STATX_MNT_ID, &stx) == 0 && (stx.stx_mask & STATX_MNT_ID)) {
        for (const MountEntry& m : mounts) {
            if (static_cast<uint64_t>(m.id) == stx.stx_mnt_id) {
                found = m;
                return true;
            }
        }
    }
    // Older kernels: the deepest mount point above the path.
    bool any = false;
    for (const MountEntry& m : mounts) {
        if (!IsPathPrefix(m.mountPoint, host)) continue;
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

int DriveRootFor(char drive, std::string& root) {
    root = DriveRoot(drive);
    return root.empty() ? kErrInvalidDrive : kOk;
}

}  // namespace

// ---------------------------------------------------------------------------

int ReadDirectory(const std::string& directory, std::vector<FileInfo>& entries, EntryFilter filter) {
    entries.clear();
    std::string host;
    if (int err = ToHostPath(directory, host)) return err;
    FdCloser dir{open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return DirectoryError(errno);
    struct stat dirStat;
    if (fstat(dir.fd, &dirStat) != 0) return DirectoryError(errno);

    // getdents64 with a large buffer and statx relative to the directory: the
    // fewest system calls per entry.
    thread_local std::vector<char> buffer(kDirectoryBuffer);
    std::string entryPath = host;
    if (entryPath.back() != '/') entryPath += '/';
    const size_t baseLength = entryPath.size();
    for (;;) {
        const ssize_t n = getdents64(dir.fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return DirectoryError(errno);
        }
        if (n == 0) break;
        for (ssize_t pos = 0; pos < n;) {
            const auto* record = reinterpret_cast<const dirent64*>(buffer.data() + pos);
            pos += record->d_reclen;
            const char* name = record->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            const unsigned char type = record->d_type;
            if (filter == EntryFilter::DirectoriesOnly && type != DT_DIR && type != DT_UNKNOWN) continue;

            FileInfo info;
            info.name = HostNameToProgram(name);
            struct statx stx;
            if (statx(dir.fd, name, kStatxFlags, kStatxMask, &stx) != 0) {
                const int err = errno;
                if (err == ENOENT) continue;  // gone since the listing
                if (ErrorFromErrno(err) == kErrNotReady) return kErrNotReady;
                // Listed but not searchable: what the listing says is all
                // there is to tell.
                info.isDirectory = type == DT_DIR;
                info.isSymlink = type == DT_LNK;
                info.attributes = info.isDirectory ? uint32_t{kAttrDirectory} : 0u;
                if (filter == EntryFilter::DirectoriesOnly && !info.isDirectory) continue;
                entries.push_back(std::move(info));
                continue;
            }
            if (filter == EntryFilter::DirectoriesOnly && !S_ISDIR(stx.stx_mode)) continue;
            entryPath.resize(baseLength);
            entryPath += name;
            FillInfo(stx, IsMountRoot(stx, dirStat.st_dev), entryPath, info);
            entries.push_back(std::move(info));
        }
    }
    return kOk;
}

int QueryPathInfo(const std::string& path, FileInfo& info) {
    std::string host;
    if (int err = ToHostPath(path, host)) return err;
    struct statx stx;
    if (statx(AT_FDCWD, host.c_str(), kStatxFlags, kStatxMask, &stx) != 0) return PathError(errno, host);
    bool mountRoot = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                     (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    if ((stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0) {
        struct stat parent;
        mountRoot = stat(ParentOf(host).c_str(), &parent) == 0 &&
                    parent.st_dev != makedev(stx.stx_dev_major, stx.stx_dev_minor);
    }
    info = FileInfo{};
    info.name = HostNameToProgram(LastNameOf(host));
    FillInfo(stx, mountRoot, host, info);
    return kOk;
}

int SetPathAttributes(const std::string& path, uint32_t attributes) {
    std::string host;
    if (int err = ToHostPath(path, host)) return err;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return PathError(errno, host);
    const uint32_t wanted = attributes & (kAttrReadOnly | kXattrBits);
    if (S_ISLNK(st.st_mode)) return wanted == 0 ? kOk : kErrAccessDenied;

    int readErr;
    const uint32_t stored = ReadDosAttrib(host, readErr);
    const bool xattrChange = (stored & kXattrBits) != (attributes & kXattrBits);
    if (xattrChange && readErr != 0 && readErr != ENOTSUP) return PathError(readErr, host);

    const mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
    const bool readOnly = (attributes & kAttrReadOnly) != 0;
    const mode_t finalMode = readOnly ? (st.st_mode & ~writeBits)
                                      : (IsReadOnlyMode(st.st_mode) ? (st.st_mode | S_IWUSR) : st.st_mode);
    mode_t currentMode = st.st_mode;
    auto setMode = [&](mode_t mode) -> int {
        if ((mode & 07777) == (currentMode & 07777)) return kOk;
        if (chmod(host.c_str(), mode & 07777) != 0) return PathError(errno, host);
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
        if (int err = WriteDosAttrib(host, value)) {
            setMode(st.st_mode);
            return PathError(err, host);
        }
    }
    return setMode(finalMode);
}

int SetLastWriteTime(const std::string& path, const FileTime& time) {
    if (!ValidFileTime(time)) return kErrInvalidParameter;
    std::string host;
    if (int err = ToHostPath(path, host)) return err;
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
    if (utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return PathError(errno, host);
    return kOk;
}

int CopyFile(const std::string& source, const std::string& target, CopyMode mode, const CopyProgress& progress) {
    std::string sourceHost, targetHost;
    if (int err = ToHostPath(source, sourceHost)) return err;
    if (int err = ToHostPath(target, targetHost)) return err;
    // Devices, pipes and sockets are not opened at all: opening one may
    // wait or act.
    struct stat before;
    if (stat(sourceHost.c_str(), &before) != 0) return PathError(errno, sourceHost);
    if (!S_ISREG(before.st_mode)) return kErrAccessDenied;

    FdCloser in{open(sourceHost.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (in.fd < 0) return PathError(errno, sourceHost);
    struct stat sourceStat;
    if (fstat(in.fd, &sourceStat) != 0) return ErrorFromErrno(errno);
    if (!S_ISREG(sourceStat.st_mode)) return kErrAccessDenied;
    fcntl(in.fd, F_SETFL, fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);

    struct stat targetStat;
    if (lstat(targetHost.c_str(), &targetStat) == 0) {
        if (mode == CopyMode::NoReplace) return kErrAccessDenied;
        if (S_ISDIR(targetStat.st_mode) || IsReadOnlyMode(targetStat.st_mode)) return kErrAccessDenied;
        if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
            return kErrAccessDenied;  // a file cannot replace itself
    } else if (errno != ENOENT) {
        return PathError(errno, targetHost);
    }

    std::string tempPath;
    FdCloser out{CreateTemporaryBeside(targetHost, tempPath)};
    if (out.fd < 0) return PathError(errno, targetHost);

    auto fail = [&](int err) {
        close(out.fd);
        out.fd = -1;
        unlink(tempPath.c_str());
        return err;
    };
    const int copyErr = CopyBytes(in.fd, out.fd, static_cast<uint64_t>(sourceStat.st_size), progress);
    if (copyErr < 0) return fail(kErrInterrupted);
    if (copyErr > 0) return fail(ErrorFromErrno(copyErr));
    if (int err = CopyDosAttrib(in.fd, out.fd)) return fail(ErrorFromErrno(err));
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = sourceStat.st_mtim;
    if (futimens(out.fd, times) != 0) return fail(ErrorFromErrno(errno));
    if (fchmod(out.fd, sourceStat.st_mode & 07777) != 0) return fail(ErrorFromErrno(errno));
    // Replacing throws the old contents away: make sure the new ones are on
    // the disk before they take its place.
    if (mode == CopyMode::Replace && fsync(out.fd) != 0) return fail(ErrorFromErrno(errno));
    const int closeResult = close(out.fd);
    out.fd = -1;
    if (closeResult != 0) {
        const int err = errno;
        unlink(tempPath.c_str());
        return ErrorFromErrno(err);
    }

    if (mode == CopyMode::NoReplace) {
        if (int err = LinkIntoPlace(tempPath, targetHost)) {
            unlink(tempPath.c_str());
            return ErrorFromErrno(err);
        }
    } else if (rename(tempPath.c_str(), targetHost.c_str()) != 0) {
        const int err = errno;
        unlink(tempPath.c_str());
        return ErrorFromErrno(err);
    }
    return kOk;
}

int MoveFile(const std::string& source, const std::string& target) {
    std::string sourceHost, targetHost;
    if (int err = ToHostPath(source, sourceHost)) return err;
    if (int err = ToHostPath(target, targetHost)) return err;
    if (targetHost == sourceHost) {
        // The target names the source itself; a rename to another case keeps
        // the name as typed.
        if (int err = ToHostPath(target, targetHost, LastName::AsGiven)) return err;
        if (targetHost == sourceHost) return kErrAccessDenied;
    }
    struct stat sourceStat;
    if (lstat(sourceHost.c_str(), &sourceStat) != 0) return PathError(errno, sourceHost);
    if (S_ISDIR(sourceStat.st_mode) && IsPathPrefix(sourceHost, targetHost))
        return kErrAccessDenied;  // a directory cannot move into itself

    if (renameat2(AT_FDCWD, sourceHost.c_str(), AT_FDCWD, targetHost.c_str(), RENAME_NOREPLACE) == 0) return kOk;
    int err = errno;
    if (err == EEXIST) {
        // A file system that ignores case finds the source under its new
        // case; renaming it onto itself is what the user asked for.
        struct stat targetStat;
        if (lstat(targetHost.c_str(), &targetStat) == 0 && targetStat.st_dev == sourceStat.st_dev &&
            targetStat.st_ino == sourceStat.st_ino) {
            if (rename(sourceHost.c_str(), targetHost.c_str()) == 0) return kOk;
            return PathError(errno, targetHost);
        }
        return kErrAccessDenied;
    }
    if (err == EINVAL || err == ENOSYS) {
        // The file system does not know the no-replace flag.
        if (!S_ISDIR(sourceStat.st_mode)) {
            if (link(sourceHost.c_str(), targetHost.c_str()) == 0) {
                if (unlink(sourceHost.c_str()) == 0) return kOk;
                err = errno;
                unlink(targetHost.c_str());
                return PathError(err, sourceHost);
            }
            err = errno;
            if (err == EEXIST) return kErrAccessDenied;
            if (err == EXDEV) return kErrNotSameDevice;
            if (err == ENOENT) return MissingError(targetHost);
        }
        // Directories, and files where hard links are unknown: look, then
        // rename. Only an entry created in between could be replaced, and
        // for a directory only an empty one.
        struct stat targetStat;
        if (lstat(targetHost.c_str(), &targetStat) == 0) return kErrAccessDenied;
        if (rename(sourceHost.c_str(), targetHost.c_str()) == 0) return kOk;
        err = errno;
    }
    if (err == ENOENT) return MissingError(targetHost);
    return ErrorFromErrno(err);
}

int DeleteFile(const std::string& path) {
    std::string host;
    if (int err = ToHostPath(path, host)) return err;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return PathError(errno, host);
    if (S_ISDIR(st.st_mode) || IsReadOnlyMode(st.st_mode)) return kErrAccessDenied;
    if (unlink(host.c_str()) != 0) return PathError(errno, host);
    return kOk;
}

int CreateDirectory(const std::string& path) {
    std::string host;
    if (int err = ToHostPath(path, host)) return err;
    if (mkdir(host.c_str(), 0777) != 0) return errno == ENOENT ? kErrPathNotFound : ErrorFromErrno(errno);
    return kOk;
}

int RemoveDirectory(const std::string& path) {
    ProgramPath parsed;
    if (int err = ParseProgramPath(path, parsed)) return err;
    if (parsed.names.empty()) return kErrAccessDenied;  // a drive's root stays
    std::string host;
    if (int err = ToHostPath(parsed, host)) return err;
    if (rmdir(host.c_str()) != 0) return DirectoryError(errno);
    return kOk;
}

int QueryVolumeInfo(char drive, VolumeInfo& info) {
    std::string root;
    if (int err = DriveRootFor(drive, root)) return err;
    struct statvfs vfs;
    if (statvfs(root.c_str(), &vfs) != 0) {
        const int err = ErrorFromErrno(errno);
        return err == kErrFileNotFound || err == kErrPathNotFound ? kErrNotReady : err;
    }
    struct stat rootStat;
    if (stat(root.c_str(), &rootStat) != 0) return kErrNotReady;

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
        const ssize_t n = getxattr(root.c_str(), kLabelName, buffer, sizeof buffer);
        if (n > 0) out.label.assign(buffer, static_cast<size_t>(n));
    }
    MountEntry mount;
    if (FindMount(root, mount)) out.fileSystem = mount.fsType;
    info = std::move(out);
    return kOk;
}

int SetVolumeLabel(char drive, const std::string& label) {
    std::string root;
    if (int err = DriveRootFor(drive, root)) return err;
    struct stat rootStat;
    if (stat(root.c_str(), &rootStat) != 0) return kErrNotReady;
    std::string own;
    if (FileSystemLabel(rootStat.st_dev, own)) return kErrAccessDenied;
    if (label.empty()) {
        if (removexattr(root.c_str(), kLabelName) != 0 && errno != ENODATA) return ErrorFromErrno(errno);
        return kOk;
    }
    if (setxattr(root.c_str(), kLabelName, label.data(), label.size(), 0) != 0) return ErrorFromErrno(errno);
    return kOk;
}

std::string FileSystemName(char drive) {
    const std::string root = DriveRoot(drive);
    if (root.empty()) return {};
    MountEntry mount;
    return FindMount(root, mount) ? mount.fsType : std::string();
}

int IsDriveReady(char drive) {
    std::string root;
    if (int err = DriveRootFor(drive, root)) return err;
    return IsDirectoryPath(root) ? kOk : kErrNotReady;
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

}  // namespace kesh
