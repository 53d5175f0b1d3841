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
//  - A name that does not exist as written resolves to the entry of its
//    directory that is equal without regard to case (the byte-wise smallest
//    one when several are); names that exist in no case stay as given, so new
//    files are created with the name the user typed.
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
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// True when a mount is a real file system a user keeps files on: one backed
// by a block device, a network file system or a user-space (fuse) one, and
// none of the kernel's pseudo file systems, memory file systems, overlays or
// packaged images.
bool IsRealFileSystem(const MountEntry& mount);

// Looks at a host path: true when it is a directory, with its canonical form
// (links resolved) in `canonical`.
using DirectoryProbe = std::function<bool(const std::string& path, std::string& canonical)>;

// Builds the drive map from the text of KESH_DRIVES (nullopt when it is not
// set) and a mountinfo text. Entries of KESH_DRIVES that are malformed, give
// a letter twice or name no directory are left out and described, one line
// each, in `messages` (control characters of what they quote shown as '?'). When KESH_DRIVES is unset, the mounts give the map;
// when it names no usable drive, the map is empty. Pure apart from `probe`.
DriveMap BuildDriveMap(const std::optional<std::string>& keshDrives, std::string_view mountInfo,
                       const DirectoryProbe& probe, std::vector<std::string>& messages);

// Reads KESH_DRIVES and /proc/self/mountinfo and makes the result the
// program's drive map. Returns the lines to show the user (usually none).
std::vector<std::string> LoadDrives();

// The program's drive map (empty until LoadDrives or SetDrives).
DriveMap Drives();
void SetDrives(const DriveMap& map);

// The root of a drive (letter in either case); empty when it is no drive.
std::string DriveRoot(char letter);
// The drive letters in use, upper case, in order ("CDE").
std::string AvailableDrives();
// The same as a bit set: bit 0 for A:, bit 2 for C:.
uint32_t AvailableDriveMask();

// The system's current drive: the drive whose root is the longest prefix of
// the working directory; when no drive holds it, the lowest drive letter;
// 0 when there are no drives.
char CurrentDrive();
// The working directory in program form; kErrPathNotFound when it lies
// outside every drive or cannot be read.
int QueryCurrentDirectory(std::string& programPath);
// Makes a directory (program form) the working directory.
int SetCurrentDirectory(const std::string& programPath);

// Name-level conversion between host and program names ('\' <-> '/').
std::string HostNameToProgram(std::string_view hostName);
std::string ProgramNameToHost(std::string_view programName);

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
int ParseProgramPath(std::string_view text, ProgramPath& path);
// The canonical text of a parsed path: "C:\" or "C:\DIR\SUB".
std::string FormatProgramPath(const ProgramPath& path);

// Whether the last name of a path is matched without regard to case too, or
// taken exactly as given (for the new name of a rename, which may differ
// from an existing one only in case).
enum class LastName { Resolve, AsGiven };

// Program path to host path, every existing name found without regard to
// case. Errors: kErrInvalidDrive, kErrPathNotFound (relative path without a
// current directory), kErrInvalidName (a name holding a NUL byte).
int ToHostPath(std::string_view programPath, std::string& hostPath,
               LastName last = LastName::Resolve);
// The same for a parsed path.
int ToHostPath(const ProgramPath& path, std::string& hostPath, LastName last = LastName::Resolve);

// Host path (absolute, inside a drive) to program path, using the drive with
// the longest root that holds it. The path is taken lexically; a path that
// lies in no drive as written is tried once more with its links resolved.
// kErrPathNotFound when it lies in no drive.
int FromHostPath(std::string_view hostPath, std::string& programPath);

}  // namespace kesh
