// Drive letters and the program's path form.
//
// The program names every file the way its home system does: a drive letter,
// a colon and backslash-separated names ("C:\DIR\SUB\FILE.TXT"). Here a drive
// is a letter mapped to a host directory, the drive's root, and this module
// alone translates between that form and host paths:
//
//  - The map comes from KESH_DRIVES ("C=/;D=/home/ann;E=/mnt/usb"), or,
//    without it, from the mount table: C: is "/" and every further real file
//    system takes the next free letter from D: on, in mount-path order.
//  - Every file-system service acts on exactly the names it is given. Only
//    what the user types goes through ResolveTypedPath first: there a name
//    that does not exist as written resolves to the entry of its directory
//    that is equal without regard to case (the byte-wise smallest one when
//    several are); names that exist in no case stay as typed, so new files
//    are created with the name the user typed.
//  - Each drive keeps its root open; every call on a drive reaches its
//    places from that handle and passes through no symbolic link.
//  - "." and ".." are resolved lexically and never lead above a drive's root.
//  - Host names cannot hold '/', program names cannot hold '\', so a host
//    '\' appears as '/' in program form and a program '/' becomes a host '\'.
//    Every other byte, control characters and invalid UTF-8 included, passes
//    unchanged both ways.
//
// The map is program-wide state kept here alone: LoadDrives() reads it from
// the system, SetDrives() installs one (tests), Drives() gives a copy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesh {

constexpr int kDriveLetters = 26;

// Which host directory each drive letter stands for: roots[0] is A:, roots[2]
// C:. An empty root means the letter is not a drive. Roots are canonical
// absolute host paths without a trailing '/' (except "/" itself).
struct DriveMap {
    std::array<std::string, kDriveLetters> roots;
};

// One line of /proc/self/mountinfo.
struct MountEntry {
    int id = 0;
    int parentId = 0;
    unsigned devMajor = 0;
    unsigned devMinor = 0;
    std::string root;        // directory of the mounted file system shown here
    std::string mountPoint;  // where it is shown
    std::string fsType;
    std::string source;
};

// The mounts of a mountinfo text, in the order listed; octal escapes such as
// "\040" in paths are decoded. Lines that do not parse are left out.
[[nodiscard]] std::vector<MountEntry> ParseMountInfo(std::string_view text);

// True when a mount is a real file system a user keeps files on: one backed
// by a block device, a network file system or a user-space (fuse) one, and
// none of the kernel's pseudo file systems, memory file systems, overlays or
// packaged images.
[[nodiscard]] bool IsRealFileSystem(const MountEntry& mount);

// Looks at a host path: true when it is a directory, with its canonical form
// (links resolved) in `canonical`.
using DirectoryProbe = std::function<bool(const std::string& path, std::string& canonical)>;

// Builds the drive map from the text of KESH_DRIVES (nullopt when it is not
// set) and a mountinfo text. Entries of KESH_DRIVES that are malformed, give
// a letter twice or name no directory are left out and described, one line
// each, in `messages` (what they quote as PrintableText shows it). When
// KESH_DRIVES is unset, the mounts give the map;
// when it names no usable drive, the map is empty. Pure apart from `probe`.
[[nodiscard]] DriveMap BuildDriveMap(const std::optional<std::string>& keshDrives, std::string_view mountInfo,
                       const DirectoryProbe& probe, std::vector<std::string>& messages);

// Reads KESH_DRIVES and /proc/self/mountinfo and makes the result the
// program's drive map. Returns the lines to show the user (usually none).
[[nodiscard]] std::vector<std::string> LoadDrives();

// The program's drive map (empty until LoadDrives or SetDrives).
[[nodiscard]] DriveMap Drives();
// Installs a map and opens the root of each of its drives.
void SetDrives(const DriveMap& map);

// The root of a drive (letter in either case); empty when it is no drive.
[[nodiscard]] std::string DriveRoot(char letter);
// The drive letters in use, upper case, in order ("CDE").
[[nodiscard]] std::string AvailableDrives();
// The same as a bit set: bit 0 for A:, bit 2 for C:.
[[nodiscard]] uint32_t AvailableDriveMask();

// The system's current drive: the drive whose root is the longest prefix of
// the working directory; when no drive holds it, the lowest drive letter;
// 0 when there are no drives.
[[nodiscard]] char CurrentDrive();
// The working directory in program form; kErrPathNotFound when it lies
// outside every drive or cannot be read.
[[nodiscard]] int QueryCurrentDirectory(std::string& programPath);
// Makes a directory (program form, exact names) the working directory.
[[nodiscard]] int SetCurrentDirectory(const std::string& programPath);

// Name-level conversion between host and program names ('\' <-> '/').
[[nodiscard]] std::string HostNameToProgram(std::string_view hostName);
[[nodiscard]] std::string ProgramNameToHost(std::string_view programName);

// A program path taken apart lexically: the upper-case drive letter and the
// names below its root, "." and ".." already applied. "C:" and "C:\" are the
// root; a path without a drive refers to the current drive ("\DIR") or to
// the current directory ("DIR\SUB"). "C:NAME" means "C:\NAME".
struct ProgramPath {
    char drive = 0;
    std::vector<std::string> names;
};
// kErrInvalidDrive for a letter that is no drive, kErrPathNotFound for a
// relative path when there is no current directory.
[[nodiscard]] int ParseProgramPath(std::string_view text, ProgramPath& path);
// The canonical text of a parsed path: "C:\" or "C:\DIR\SUB".
[[nodiscard]] std::string FormatProgramPath(const ProgramPath& path);

// What the last name of a typed path stands for.
enum class LastName {
    Entry,      // an entry, matched without regard to case; a link there is
                // the link itself (to describe or delete it)
    Directory,  // a directory, matched without regard to case; a link there
                // is followed when its target lies inside the drive
    AsGiven,    // a new name, taken exactly as typed (the new name of a
                // rename, which may differ from an existing one only in case)
};

// What the user typed (a prompt, the command line, a destination) to the
// program path of what exists on disk: every name that exists as written is
// taken, else the entry of its directory equal to it without regard to case
// (the byte-wise smallest one when several are). A symbolic link on the way
// is passed through only when its target lies inside the same drive, and
// the result names the place the link leads to (the result holds no link
// but, with LastName::Entry, a last name that is one); a link leading out of
// the drive gives kErrPathNotFound. The first name that matches nothing,
// and every name after it, stays as typed, so new files get the typed name.
// Errors: kErrInvalidDrive, kErrPathNotFound (relative path without a
// current directory), kErrInvalidName (a name holding a NUL byte).
[[nodiscard]] int ResolveTypedPath(std::string_view typed, std::string& programPath,
                                   LastName last = LastName::Entry);

// Program path to host path, for outside programs: the drive's root and
// exactly the names given (taken lexically; nothing is looked up). Errors as
// for ResolveTypedPath.
[[nodiscard]] int ToHostPath(std::string_view programPath, std::string& hostPath);

// Host path (absolute, inside a drive) to program path, using the drive with
// the longest root that holds it. The path is taken lexically; a path that
// lies in no drive as written is tried once more with its links resolved.
// kErrPathNotFound when it lies in no drive.
[[nodiscard]] int FromHostPath(std::string_view hostPath, std::string& programPath);

}  // namespace kesh
