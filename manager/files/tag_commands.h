// The tag commands: the INVERT menu, and the directory window's tag and
// filespec commands, over the operations of tagging.h. The directory-window
// commands use the active pane (DirWindow().activePane).
#pragma once

#include "common/keys.h"
#include "manager/files/tagging.h"

namespace kesh {

// What the INVERT menu acts on.
enum class InvertScope : uint8_t {
    Directory,  // i in the directory window: the current directory
    View,       // Ctrl-I in the file window: the view list
    Drive,      // Ctrl+I in the directory window: every directory of the drive
};
struct InvertTarget {
    InvertScope scope = InvertScope::Directory;
    DirNode* dir = nullptr;          // for Directory
    const FileView* view = nullptr;  // for View
    DriveLog* drive = nullptr;       // for Drive
};

// The INVERT menu: "INVERT    Filespec  Tags" on the first menu
// row (F shown disabled, T in the current highlight) with the help-and-cancel
// key help; reads one key. T inverts the tags of the target for the pane;
// every other key, F included, changes nothing. The plain command menu of
// the current window is drawn again. Gives true when the tags were inverted.
bool InvertCommand(const InvertTarget& target, int pane);

// --- Directory-window commands (active pane, current drive and directory) ---

// t and u: tags / untags every matched file of the current directory, then
// redraws the panel and the small file window. Gives kKeyDown, for the loop
// to take as its next code (the cursor goes down one directory).
KeyCode TagDirectoryCommand(TagAction action);

// Ctrl+T and Ctrl+U: tags / untags every matched file of the current drive,
// then redraws the panel and the small file window. Gives 0.
KeyCode TagDriveCommand(TagAction action);

// i and Ctrl+I: the INVERT menu for the current directory (scope Directory)
// or the current drive (scope Drive); afterwards the panel and the small file
// window are redrawn. Gives 0.
KeyCode InvertDirectoryWindowCommand(InvertScope scope);

// f, after the "Filespec:" prompt stored a new filespec for the active
// pane: every logged drive is matched again (ApplyFilespecsEverywhere), and
// the panel (with the filespec's text), the split pane's title and the
// small file window are redrawn.
void FilespecChangedInDirectoryWindow();

}  // namespace kesh
