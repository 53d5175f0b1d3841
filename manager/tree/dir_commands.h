// The directory window's commands that change directories: make (m),
// rename (r), delete (d), graft (Alt+G), prune (Alt+P) and the volume label
// (v). Each asks on the three menu rows, acts through dir_changes.h, reports
// what went wrong and draws the command menu again; the directory-window
// loop redraws the tree after a success.
//
// Prompt layout: the three menu rows cleared in the menu colour, the
// caption on the first row with the object (name, path or label) in the
// highlight colour, the field on the second row, the hint and the key help
// on the third. Error lines: the message at column 0 of the key-help row,
// the Enter symbol at column 73 and "ok" at 77, a beep, any key.
#pragma once

#include <cstdint>
#include <string>

namespace kesh {

struct DirNode;

// What a directory command did, for the loop's redraw.
enum class DirCommandResult : uint8_t {
    Unchanged,  // cancelled, refused or failed: nothing changed in the tree
    Changed,    // done
};

// m: a new subdirectory of the current directory. `made` receives it.
DirCommandResult MakeDirectoryCommand(DirNode*& made);
// r: renames the current directory.
DirCommandResult RenameDirectoryCommand();
// d: deletes the current directory, which must be empty on disk.
DirCommandResult DeleteDirectoryCommand();
// Alt+G: moves the current directory's branch into another directory.
// `moved` receives the branch's new path.
DirCommandResult GraftBranchCommand(std::string& moved);
// v: the current drive's volume label.
DirCommandResult ChangeVolumeLabelCommand();

// Alt+P: the PRUNE word and the branch check. Gives true when the branch
// may be pruned; the loop then runs PruneBranchFiles.
bool ConfirmPruneBranch();
// Deletes, from the branch's last line up, every file of the branch and
// every directory below the current one, on the tree lines with the bar
// following; stops with the report at the first entry that cannot go. The
// current directory is the branch's top again afterwards (its files gone
// too, when none failed).
void PruneBranchFiles();

}  // namespace kesh
