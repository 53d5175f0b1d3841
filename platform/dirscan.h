// Reading directories fast, for the drive log.
//
// ReadDirectory (fs.h) gives one directory as FileInfo records; a whole-drive
// log reads tens of thousands of directories, so this module reads one
// directory into compact, reusable buffers instead, with as few system calls
// per entry as the system allows, and is safe to call from several threads
// at once (each caller with its own DirectoryListing).
//
// A directory is addressed by a ScanLocation, the platform's own form of its
// place; a scan finds the location of its first directory from a program
// path once (LocateDirectory) and that of every subdirectory from its
// parent's (ChildLocation), so no program path is resolved again per
// directory.
//
// What a listing holds, in the order the file system gives the entries
// ("." and ".." left out):
//  - every real subdirectory (a symbolic link to a directory is not one),
//    with isMountPoint set for a directory on which another file system is
//    mounted;
//  - with ListFiles::Yes, every other entry (files, symbolic links, devices,
//    pipes) with the same facts ReadDirectory gives: size, last-write time,
//    attributes (read-only from the permissions; hidden, system and archive
//    from the extended attribute, read for regular files only).
// Names are in program form ('\' of a host name as '/'). An entry that
// vanishes while it is being read is left out; one that is listed but cannot
// be examined (a directory the user may list but not search) is given with
// what the listing says about it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

namespace kesh {

struct DriveHandle;
struct MountPointTable;

// Where a directory is, in the platform's form: its drive's open root and
// the host names below it. Opaque to callers. A location keeps its drive's
// root open, and reading it passes through no symbolic link at any name, so
// a directory swapped for a link after it was listed is never entered.
struct ScanLocation {
    std::shared_ptr<const DriveHandle> root;
    std::string relative = ".";
};

// The location of a directory given by its program path ("C:\DIR"), names
// taken exactly as given.
[[nodiscard]] int LocateDirectory(const std::string& programPath, ScanLocation& location);
// Sets `child` to the location of a subdirectory given its (program-form)
// name, keeping the room its path already has.
void ChildLocation(const ScanLocation& parent, std::string_view name, ScanLocation& child);

// For a scan of the tree below `start`: the mount points below its drive's
// root, read once from the mount table. A listing that holds it (see
// DirectoryListing::mounts) knows a subdirectory the listing's type gives as
// one to be a mount point or not without examining it, and opens the
// directory it reads crossing no mount, so that one mounted after the table
// was read is never entered either (its reading fails with
// kErrAccessDenied). Null without openat2, or with a start on another mount
// than the root's: every subdirectory is examined then.
[[nodiscard]] std::shared_ptr<const MountPointTable> ReadMountTable(const ScanLocation& start);

struct ListedDirectory {
    uint32_t nameOffset = 0;  // into DirectoryListing::names
    uint32_t nameLength = 0;
    bool isMountPoint = false;
};

// What a listed entry other than a directory is.
enum class ListedKind : uint8_t { File, Symlink, Special };

struct ListedFile {
    uint32_t nameOffset = 0;  // into DirectoryListing::names
    uint32_t nameLength = 0;
    uint32_t attributes = 0;  // FileAttribute bits
    ListedKind kind = ListedKind::File;
    uint64_t size = 0;
    FileTime lastWrite;
};

// One directory's entries. The buffers keep their room from one read to the
// next; Release() gives it back.
struct DirectoryListing {
    std::vector<ListedDirectory> directories;
    std::vector<ListedFile> files;
    std::vector<char> names;  // every name, each followed by a zero byte
    std::vector<char> buffer;  // raw reading buffer
    // Set for the reads of one scan (ReadMountTable), kept by Release().
    std::shared_ptr<const MountPointTable> mounts;

    [[nodiscard]] std::string_view Name(uint32_t offset, uint32_t length) const { return {names.data() + offset, length}; }
    void Release();
};

enum class ListFiles : uint8_t { No, Yes };

// Reads a directory into `listing` (replacing what it held). Errors:
// kErrPathNotFound when the directory is gone, kErrAccessDenied when it may
// not be read, kErrNotReady (and the other device codes) for a device fault.
[[nodiscard]] int ReadDirectoryListing(const ScanLocation& location, ListFiles files, DirectoryListing& listing);

}  // namespace kesh
