// Fast directory reading: one open relative to the drive's root, getdents64
// into a large buffer, then one statx per entry relative to the open
// directory (none for a subdirectory the listing's type names as one, when
// the scan knows the mount points from the mount table), and for regular
// files one getxattrat (or lgetxattr on kernels without it) for the DOS
// attributes.
#include "platform/dirscan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/posix.h"

namespace kesh {

// The mount points below a drive's root, by their names relative to it
// ("A/B"), and the directories that hold one ("A"; "." for the root).
struct MountPointTable {
    std::unordered_set<std::string> points;
    std::unordered_set<std::string> holders;
};

namespace {

constexpr size_t kReadBuffer = 64u * 1024u;

enum class XattrSupport : uint8_t { Unknown, Yes, No };

// The DOS attribute bits of a regular file of the open directory. `support`
// remembers, for the directory being read, that its file system keeps no
// extended attributes, so that the question is not asked for every file.
uint32_t DosAttributes(int dirFd, const char* name, XattrSupport& support) {
    if (support == XattrSupport::No) return 0;
    int err;
    const uint32_t bits = ReadDosAttribAt(dirFd, name, err) & kXattrBits;
    if (err == ENOTSUP) support = XattrSupport::No;
    else if (err == 0) support = XattrSupport::Yes;
    return bits;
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

// The device of an open directory, asked for only when a kernel's statx does
// not tell the root of a mount.
struct DirectoryDevice {
    int fd = -1;
    bool known = false;
    dev_t device = 0;
};

// Whether a subdirectory statx described is a mount point; false with `err`
// set when the directory's own device could not be read.
bool IsMountRootIn(const struct statx& stx, DirectoryDevice& dir, int& err) {
    if (!(stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && !dir.known) {
        struct stat st;
        if (fstat(dir.fd, &st) != 0) {
            err = errno;
            return false;
        }
        dir.known = true;
        dir.device = st.st_dev;
    }
    return IsMountRoot(stx, dir.device);
}

bool IsListedMountPoint(const MountPointTable& mounts, const std::string& relative, const char* name, size_t length) {
    std::string path;
    if (relative != ".") {
        path.reserve(relative.size() + 1 + length);
        path = relative;
        path += '/';
    }
    path.append(name, length);
    return mounts.points.count(path) != 0;
}

// The host path of an open directory, as the mount table gives paths.
bool HostPathOf(int fd, std::string& path) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string buffer(4096, '\0');
    const ssize_t n = readlink(link, buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size() || buffer[0] != '/') return false;
    buffer.resize(static_cast<size_t>(n));
    path = std::move(buffer);
    return true;
}

}  // namespace

std::shared_ptr<const MountPointTable> ReadMountTable(const ScanLocation& start) {
    if (!start.root || start.root->fd < 0) return nullptr;
    // The start must be on the root's own mount: the scan's directories are
    // opened from the root crossing none.
    const int startFd = OpenBeneathOnRootMount(start.root->fd, start.relative, O_PATH | O_DIRECTORY);
    if (startFd < 0) return nullptr;
    UniqueFd startDir(startFd);
    std::string rootPath;
    if (!HostPathOf(start.root->fd, rootPath)) return nullptr;
    const std::string prefix = rootPath == "/" ? rootPath : rootPath + '/';
    auto table = std::make_shared<MountPointTable>();
    for (const MountEntry& mount : ParseMountInfo(ReadMountInfoText())) {
        const std::string& point = mount.mountPoint;
        if (point.size() <= prefix.size() || point.compare(0, prefix.size(), prefix) != 0) continue;
        std::string relative = point.substr(prefix.size());
        const size_t slash = relative.rfind('/');
        table->holders.insert(slash == std::string::npos ? std::string(".") : relative.substr(0, slash));
        table->points.insert(std::move(relative));
    }
    return table;
}

void DirectoryListing::Release() {
    std::vector<ListedDirectory>().swap(directories);
    std::vector<ListedFile>().swap(files);
    std::vector<char>().swap(names);
    std::vector<char>().swap(buffer);
}

int LocateDirectory(const std::string& programPath, ScanLocation& location) {
    DrivePlace place;
    if (int err = LocateExact(programPath, place)) return err;
    location.root = std::move(place.root);
    location.relative = std::move(place.relative);
    return kOk;
}

void ChildLocation(const ScanLocation& parent, std::string_view name, ScanLocation& child) {
    if (child.root != parent.root) child.root = parent.root;
    if (parent.relative == ".") {
        child.relative.clear();
    } else {
        child.relative = parent.relative;
        child.relative += '/';
    }
    for (char c : name) child.relative += c == '/' ? '\\' : c;
}

int ReadDirectoryListing(const ScanLocation& location, ListFiles files, DirectoryListing& listing) {
    listing.directories.clear();
    listing.files.clear();
    listing.names.clear();
    // One open relative to the drive's root that passes through no link: a
    // directory (or one above it) replaced by a link since it was listed
    // is not entered.
    if (!location.root || location.root->fd < 0) return kErrPathNotFound;
    const MountPointTable* mounts = listing.mounts.get();
    const int fd = mounts ? OpenBeneathOnRootMount(location.root->fd, location.relative, O_RDONLY | O_DIRECTORY)
                          : OpenBeneath(location.root->fd, location.relative, O_RDONLY | O_DIRECTORY);
    // A file system mounted here after the scan read the mount table: not
    // entered, like every mount point, and kept as a directory not read.
    if (mounts && fd == -EXDEV) return kErrAccessDenied;
    if (fd < 0) return DirectoryOpenError(-fd);
    UniqueFd dir(fd);
    DirectoryDevice device{dir.Get()};
    const bool holdsMounts = mounts && mounts->holders.count(location.relative) != 0;
    if (listing.buffer.size() < kReadBuffer) listing.buffer.resize(kReadBuffer);

    XattrSupport xattrs = XattrSupport::Unknown;
    for (;;) {
        const ssize_t n = syscall(SYS_getdents64, dir.Get(), listing.buffer.data(), listing.buffer.size());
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
            if (type == DT_DIR && mounts) {
                AddDirectory(listing, name, length,
                             holdsMounts && IsListedMountPoint(*mounts, location.relative, name, length));
                continue;
            }

            struct statx stx;
            const unsigned mask = type == DT_DIR ? unsigned{STATX_TYPE} : kStatxMask;
            if (statx(dir.Get(), name, kStatxFlags, mask, &stx) != 0) {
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
                    file.kind = type == DT_LNK ? ListedKind::Symlink : ListedKind::File;
                    listing.files.push_back(file);
                }
                continue;
            }
            const mode_t mode = stx.stx_mode;
            if (S_ISDIR(mode)) {
                int err = 0;
                const bool mountPoint = IsMountRootIn(stx, device, err);
                if (err != 0) return DirectoryOpenError(err);
                AddDirectory(listing, name, length, mountPoint);
                continue;
            }
            if (files == ListFiles::No) continue;
            ListedFile file;
            file.nameOffset = AppendName(listing, name, length);
            file.nameLength = static_cast<uint32_t>(length);
            file.size = stx.stx_size;
            file.lastWrite = LocalFileTime(stx.stx_mtime.tv_sec);
            file.kind = S_ISREG(mode) ? ListedKind::File : S_ISLNK(mode) ? ListedKind::Symlink : ListedKind::Special;
            uint32_t attributes = 0;
            if (IsReadOnlyMode(mode)) attributes |= kAttrReadOnly;
            if (S_ISREG(mode)) attributes |= DosAttributes(dir.Get(), name, xattrs);
            file.attributes = attributes;
            listing.files.push_back(file);
        }
    }
    return kOk;
}

}  // namespace kesh
