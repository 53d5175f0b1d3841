// Fast directory reading: one open relative to the drive's root, getdents64
// into a large buffer, then one statx per entry relative to the open
// directory, and for regular files one getxattrat (or lgetxattr on kernels
// without it) for the DOS attributes.
#include "platform/dirscan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/posix.h"

namespace kesh {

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

}  // namespace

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

ScanLocation ChildLocation(const ScanLocation& parent, std::string_view name) {
    ScanLocation child;
    child.root = parent.root;
    child.relative.clear();
    if (parent.relative == ".") {
        child.relative.reserve(name.size());
    } else {
        child.relative.reserve(parent.relative.size() + 1 + name.size());
        child.relative = parent.relative;
        child.relative += '/';
    }
    for (char c : name) child.relative += c == '/' ? '\\' : c;
    return child;
}

int ReadDirectoryListing(const ScanLocation& location, ListFiles files, DirectoryListing& listing) {
    listing.directories.clear();
    listing.files.clear();
    listing.names.clear();
    // One open relative to the drive's root that passes through no link: a
    // directory (or one above it) replaced by a link since it was listed
    // is not entered.
    if (!location.root || location.root->fd < 0) return kErrPathNotFound;
    const int fd = OpenBeneath(location.root->fd, location.relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return DirectoryOpenError(-fd);
    UniqueFd dir(fd);
    struct stat dirStat;
    if (fstat(dir.Get(), &dirStat) != 0) return DirectoryOpenError(errno);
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
                AddDirectory(listing, name, length, IsMountRoot(stx, dirStat.st_dev));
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
