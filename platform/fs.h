// File-system services in the program's own terms.
//
// Every service takes paths in program form ("C:\DIR\FILE.TXT", see
// platform/drives.h) and returns an error number of platform/errors.h, 0 for
// success. What each one promises:
//
//  - A service acts on exactly the names it is given: it never picks an
//    entry that differs in case (a name the user typed goes through
//    ResolveTypedPath first). A missing name gives kErrFileNotFound, a
//    missing directory on the way kErrPathNotFound.
//  - Every service reaches its place from the drive's open root and passes
//    through no symbolic link on the way (kErrPathNotFound where one is);
//    a link as the last name is acted on itself (described, deleted,
//    renamed), never followed, except by CopyFile, which copies the file a
//    link leads to when that lies inside the drive.
//  - ReadDirectory lists one directory (every entry but "." and ".."), never
//    following symbolic links: a link, to a directory or not, is listed as a
//    file-like entry with isSymlink set, so a scan never descends into it. A
//    directory on which another file system is mounted is listed with
//    isMountPoint set; a scan lists it but does not descend, so a drive's log
//    stays on the drive's own file system.
//  - Attributes: 0x01 read-only is the owner's write permission (setting it
//    clears every write bit, clearing it gives the owner write permission
//    back); 0x02 hidden, 0x04 system and 0x20 archive live in the extended
//    attribute user.DOSATTRIB as the text "0xNN" and are clear without it;
//    0x10 marks a directory. Where a file system keeps no extended
//    attributes, they read as clear and setting one fails.
//  - Like the program's home system, a read-only file is neither deleted nor
//    replaced by a copy (kErrAccessDenied); clear the attribute first.
//  - CopyFile writes a temporary file beside the target and puts it in place
//    only when it is complete, so a failed or cancelled copy never leaves a
//    damaged target or a temporary file behind. NoReplace never touches an
//    existing target (kErrAccessDenied, which the program's replace question
//    relies on). The copy keeps the last-write time, the permissions and the
//    hidden, system and archive attributes.
//  - MoveFile renames and never replaces: an existing target gives
//    kErrAccessDenied, another file system kErrNotSameDevice (the caller
//    then copies and deletes).
//  - Times are local wall-clock times with whole seconds.
//  - Sizes, counts and totals are 64-bit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kesh {

enum FileAttribute : uint32_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
};

// A local date and time, as the file lists show it.
struct FileTime {
    int year = 1980;  // four digits
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int hour = 0;     // 0..23
    int minute = 0;   // 0..59
    int second = 0;   // 0..59
    bool operator==(const FileTime&) const = default;
};

// One directory entry, or what QueryPathInfo says about a path.
struct FileInfo {
    std::string name;         // program form ('\' of a host name shown as '/')
    uint32_t attributes = 0;  // FileAttribute bits
    uint64_t size = 0;        // bytes; 0 for directories
    FileTime lastWrite;
    bool isDirectory = false;   // a real directory (never a link to one)
    bool isMountPoint = false;  // a directory where another file system is mounted
    bool isSymlink = false;     // a symbolic link, listed with its own data
    bool isSpecial = false;     // a device, pipe or socket
};

enum class EntryFilter {
    All,              // every entry
    DirectoriesOnly,  // directories only; other entries cost no system call
};

// Lists a directory into `entries` (replacing their contents), in the order
// the file system gives them. Subdirectories are given by name, mount-point
// mark and the directory attribute only (no time, no DOS attributes: the
// listing does not examine them further). Errors: kErrPathNotFound when the
// directory is missing, kErrAccessDenied when it cannot be read,
// kErrNotReady for a device fault. An entry that vanishes while being
// listed is left out.
[[nodiscard]] int ReadDirectory(const std::string& directory, std::vector<FileInfo>& entries,
                  EntryFilter filter = EntryFilter::All);

// The attribute bits of a user.DOSATTRIB value: a leading "0x" hex number,
// whatever follows it (0 when the value does not start that way).
[[nodiscard]] uint32_t ParseDosAttrib(std::string_view value);

// Attributes, size and last-write time of one path (a link is described
// itself, not what it points to). kErrFileNotFound when the name is missing,
// kErrPathNotFound when a directory on the way is.
[[nodiscard]] int QueryPathInfo(const std::string& path, FileInfo& info);

// Sets read-only, hidden, system and archive to the given bits (0x10 is
// ignored). A symbolic link has none of them and cannot be given any
// (kErrAccessDenied). Hidden, system or archive on a file system without
// extended attributes: kErrNotSupported.
[[nodiscard]] int SetPathAttributes(const std::string& path, uint32_t attributes);

// Sets the last-write time only (the last-access time stays as it is).
// kErrInvalidParameter for a date or time that does not exist.
[[nodiscard]] int SetLastWriteTime(const std::string& path, const FileTime& time);

enum class CopyMode {
    NoReplace,  // fail with kErrAccessDenied when the target exists
    Replace,    // replace an existing target (not a read-only one)
};

// Told how far a copy has come; returning false stops the copy, which then
// fails with kErrInterrupted and leaves everything as it was.
using CopyProgress = std::function<bool(uint64_t copied, uint64_t total)>;

// Copies one file. A link as the source is followed to the file it leads
// to, as long as that lies inside the source's drive (kErrPathNotFound
// otherwise). The source must be a regular file (kErrAccessDenied
// otherwise).
[[nodiscard]] int CopyFile(const std::string& source, const std::string& target, CopyMode mode,
             const CopyProgress& progress = {});

// Whether a copy or move from `source` to `target` would act on one file
// only: both names lead to the same file (the same name, another name of
// the same file, or a link as the source that leads to the target, followed
// as CopyFile follows it). False when either is missing.
[[nodiscard]] bool IsSameFile(const std::string& source, const std::string& target);

// Renames a file or directory; never replaces an existing target. A target
// that differs from the source only in case renames the entry to that case.
[[nodiscard]] int MoveFile(const std::string& source, const std::string& target);

// Deletes a file (not a directory: kErrAccessDenied; not a read-only file:
// kErrAccessDenied).
[[nodiscard]] int DeleteFile(const std::string& path);

// Creates a directory (an existing name: kErrAccessDenied).
[[nodiscard]] int CreateDirectory(const std::string& path);

// Removes an empty directory (not empty, or a drive's root:
// kErrAccessDenied; a mount point: kErrSharingViolation).
[[nodiscard]] int RemoveDirectory(const std::string& path);

// Allocation figures and identity of a drive's volume.
struct VolumeInfo {
    uint32_t bytesPerSector = 512;
    uint64_t sectorsPerCluster = 0;
    uint64_t totalClusters = 0;
    uint64_t freeClusters = 0;  // clusters an ordinary user may still fill
    uint32_t serial = 0;        // changes when another medium is mounted there
    std::string label;          // may be empty
    std::string fileSystem;     // type from the mount table ("ext4")
};

// kErrInvalidDrive for a letter that is no drive; kErrNotReady when the
// drive's root cannot be reached.
[[nodiscard]] int QueryVolumeInfo(char drive, VolumeInfo& info);

// Stores the label given with the volume command (an empty text removes it).
// A file system with a label of its own keeps it: kErrAccessDenied.
[[nodiscard]] int SetVolumeLabel(char drive, const std::string& label);

// The file-system type of a drive ("ext4"); empty when unknown.
[[nodiscard]] std::string FileSystemName(char drive);

// 0 when the drive's root is reachable, kErrInvalidDrive for a letter that
// is no drive, kErrNotReady otherwise.
[[nodiscard]] int IsDriveReady(char drive);

// Writes a whole file: the bytes go to a new, uniquely named file beside
// it, which is flushed and renamed over the path, so the path holds either
// its old contents or the new ones, never a part. A file that exists keeps
// its permissions (a read-only one is not replaced: kErrAccessDenied), a new
// one gets rw-r--r--. A directory or a link at the path is not replaced
// (kErrAccessDenied).
[[nodiscard]] int WriteWholeFile(const std::string& path, std::string_view bytes);

// Whether the entry is a regular file that may be run (an execute
// permission bit is set); a link is not followed.
[[nodiscard]] bool IsExecutableFile(const std::string& path);

// A regular file opened for reading, for a search over its bytes. A link as
// the last name is followed to a file inside its drive; directories,
// devices, pipes and sockets are refused (kErrAccessDenied) without being
// opened, so that no read waits forever.
class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    [[nodiscard]] int Open(const std::string& path);
    // Reads up to `size` bytes: the count read, 0 at the end of the file,
    // -1 on a read error.
    [[nodiscard]] int64_t Read(char* buffer, size_t size);
    // Reads up to `size` bytes at a position, without moving the sequential
    // read: `offset` 0 or more counts from the start of the file, a negative
    // one from its end (-4 reads the last four bytes). Gives the count read
    // (fewer at the end of the file), or -1 when the position lies before
    // the start of the file or the read fails.
    [[nodiscard]] int64_t ReadAt(int64_t offset, char* buffer, size_t size);

private:
    int fd_ = -1;
};

}  // namespace kesh
