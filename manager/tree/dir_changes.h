// Changes of directories on disk and in the tree: make, rename, delete,
// graft, the branch check and file deletion of a prune, the volume label.
//
// Model code: each call acts through the platform's file-system services,
// keeps the drive's tree and figures right and gives an error number (0 on
// success); the directory window asks, reports and redraws (dir_commands.h).
//
// Names the user types for a directory are checked before anything is done
// on disk: a name with a backslash or slash (it would name another place),
// a control character, only blanks, "." or "..", or longer than the host
// allows, is refused with kErrInvalidName and nothing changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesh {

struct DirNode;
struct DriveLog;

// Whether a typed directory name may be given to the file system (see above).
bool IsUsableDirectoryName(std::string_view name);

// Creates `name` below `parent` and puts it into the tree in its sorted
// place. `made` receives the new node.
[[nodiscard]] int MakeSubdirectory(DriveLog& drive, DirNode& parent, std::string_view name, DirNode*& made);

// Renames a directory (not a root) to `name` in the same parent. On success
// the directory and every directory below it carry their new paths at once,
// and the directory takes its sorted place among its siblings.
[[nodiscard]] int RenameSubdirectory(DriveLog& drive, DirNode& dir, std::string_view name);

// Removes an empty directory on disk and takes it out of the tree. A root,
// a directory with subdirectories in the tree, or one that still holds
// entries on disk is refused by the file system's rules.
[[nodiscard]] int RemoveSubdirectory(DriveLog& drive, DirNode& dir);
// The same for a caller that knows the node above (RemoveLeaf's `above`)
// and repairs the threads itself with one Rethread after many removals:
// the prune walks a branch of any size from the bottom up.
[[nodiscard]] int RemoveSubdirectoryBelow(DriveLog& drive, DirNode& dir, DirNode& above);

// Moves a directory with its branch into `destination` (an existing
// directory of the same drive, program path). Refused: a root, a
// destination inside the branch itself, a destination on another file
// system (kErrNotSameDevice: nothing is copied). The caller logs the drive
// again afterwards.
// `moved` receives the branch's new path.
[[nodiscard]] int GraftSubdirectory(const DirNode& dir, const std::string& destination, std::string& moved);

// Why a branch may not be pruned.
enum class PruneCheck : uint8_t {
    Ok,
    NotFullyLogged,  // a directory of the branch has not been logged
    ProtectedFiles,  // a file of the branch is read-only, system or hidden
};
// Checks the branch that starts at `top` (top included).
PruneCheck CheckPruneBranch(const DirNode& top);

// Deletes every live file of a directory's list by its exact name; a link is
// deleted as a link. Stops at the first file that cannot be deleted and
// gives its error (the files deleted so far leave the list). When all went,
// the list is released: the directory has no list and no file figures.
[[nodiscard]] int DeleteDirectoryFiles(DirNode& dir);

// Sets the drive's volume label to `label` (the drive's record follows).
[[nodiscard]] int ChangeDriveLabel(DriveLog& drive, const std::string& label);

}  // namespace kesh
