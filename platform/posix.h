// The pieces the platform's Linux files share, each made once: the owned
// descriptor, a drive's open root and the way every call reaches a place on
// a drive from it, the entry facts of statx, the DOS attribute reader and
// the local time of a file stamp. Internal to platform/: nothing outside it
// includes this header.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs.h"

namespace kesh {

// The extended attribute that keeps the DOS attribute bits, the bits kept
// there, and the largest value Linux keeps in one.
constexpr const char* kDosAttribName = "user.DOSATTRIB";
constexpr uint32_t kXattrBits = kAttrHidden | kAttrSystem | kAttrArchive;
constexpr size_t kLargestXattr = 64u * 1024u;

// Owns a descriptor and closes it when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    [[nodiscard]] int Get() const { return fd_; }
    [[nodiscard]] bool Valid() const { return fd_ >= 0; }
    // Gives the descriptor up: the caller closes it.
    [[nodiscard]] int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; the errno of a failed close, else 0 (a close can report
    // the last write error of a file on a network file system).
    [[nodiscard]] int Close();
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// A drive's root, opened once (O_PATH) when the drive map is installed.
// Every call on the drive reaches its places from this handle, never from a
// host path string, so a link or a rename above or inside the drive cannot
// lead a call elsewhere. `fd` is -1 when the root could not be opened.
struct DriveHandle {
    int fd = -1;
    std::string host;  // the root's host path, for messages and outside programs
    ~DriveHandle();
};

// A place on a drive: its root handle (kept open as long as the place is
// held) and the host names below the root joined by '/' ("." for the root).
struct DrivePlace {
    std::shared_ptr<const DriveHandle> root;
    std::string relative = ".";
};

// The handle of a drive (letter in either case); null when it is no drive.
[[nodiscard]] std::shared_ptr<const DriveHandle> DriveHandleFor(char letter);

// The place a program path names, exactly as written (no search without
// regard to case). kErrInvalidDrive, kErrPathNotFound (relative path without
// a current directory, or a drive whose root is gone), kErrInvalidName (a
// name holding a NUL byte).
[[nodiscard]] int LocateExact(std::string_view programPath, DrivePlace& place);

// The place a link-free path leads to when every symbolic link in it, the
// last name included, is replaced by its target, as long as each target
// lies inside the drive (exact names; a target taken lexically). A link
// that leads out of the drive gives kErrPathNotFound.
[[nodiscard]] int FollowLinksInside(const DrivePlace& place, DrivePlace& followed);

// Opens `relative` below an open directory (a drive's root) without passing
// through any symbolic link or leaving the directory: openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, else one openat with O_NOFOLLOW per
// name. The last name is opened with `flags` (O_NOFOLLOW added: a link there
// is refused too). Returns the descriptor, or -errno (ELOOP for a link on
// the way, ENOTDIR for a file on the way).
[[nodiscard]] int OpenBeneath(int rootFd, const std::string& relative, int flags);
// OpenBeneath that also crosses no mount (bind mounts of the same file
// system included): EXDEV when the place is on another mount than the root,
// ENOSYS on kernels that cannot tell (no openat2).
[[nodiscard]] int OpenBeneathOnRootMount(int rootFd, const std::string& relative, int flags);

// Opens the directory that holds a place (O_PATH, reached as OpenBeneath
// does) and gives the place's last name, on which the caller acts with an
// *at call that does not follow a link there. For a drive's root: the root
// itself and ".". kErrPathNotFound when the directory is missing or is not
// one (a link or a file on the way).
[[nodiscard]] int OpenParent(const DrivePlace& place, UniqueFd& parent, std::string& name);

// Opens a regular file for reading by its exact program path (blocking
// reads); a link as the last name is followed to a file inside its drive.
// Directories, devices, pipes and sockets give kErrAccessDenied without
// being opened: opening one may wait or act. `st` describes the file opened.
[[nodiscard]] int OpenRegularFile(const std::string& programPath, UniqueFd& file, struct stat& st);

// The program error for a failed open of a directory: a missing one, a file
// or a link on the way, all give kErrPathNotFound.
[[nodiscard]] int DirectoryOpenError(int err);

// statx as every reader calls it: the entry itself (a link is not
// followed), without triggering an automount.
constexpr int kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;

// Whether statx describes the root of a mount; kernels without the
// mount-root flag are answered by comparing the device with the directory's.
[[nodiscard]] bool IsMountRoot(const struct statx& stx, dev_t directoryDevice);

// Read-only as the owner's write permission shows it (links have none).
[[nodiscard]] bool IsReadOnlyMode(mode_t mode);

// The local date and time of a file stamp (seconds since 1970).
[[nodiscard]] FileTime LocalFileTime(int64_t seconds);

// The user.DOSATTRIB bits of entry `name` of an open directory (0 when it
// has none), without following a link there; `err` receives the errno when
// the value could not be read for another reason than its absence.
[[nodiscard]] uint32_t ReadDosAttribAt(int dirFd, const char* name, int& err);
// Stores user.DOSATTRIB as exactly "0xNN". Returns 0 or the errno.
[[nodiscard]] int WriteDosAttribAt(int dirFd, const char* name, uint32_t value);
// An extended attribute of entry `name` of an open directory, not following
// a link there: the value's length, or -1 with errno set.
[[nodiscard]] ssize_t GetXattrAt(int dirFd, const char* name, const char* attribute, void* value, size_t size);
// Sets (size > 0 or empty allowed) or, with value null, removes one.
// Returns 0 or the errno.
[[nodiscard]] int SetXattrAt(int dirFd, const char* name, const char* attribute, const void* value, size_t size);
[[nodiscard]] int RemoveXattrAt(int dirFd, const char* name, const char* attribute);

// The text of /proc/self/mountinfo (empty when it cannot be read).
[[nodiscard]] std::string ReadMountInfoText();

}  // namespace kesh
