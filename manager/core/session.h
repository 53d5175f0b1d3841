// The file manager's session: every program-wide state of one run, in one
// record. Each module reaches its part through its own accessor (Trees(),
// Filespecs(), Sorting(), DirWindow(), Loop() ...), declared in its header
// and defined here, so that model modules need nothing of this header, and
// ResetSession() puts the whole run back to its start in one step.
//
// The panes: everything the windows keep for one pane of the screen (its
// tree lines and tree cursor, its file window's record, what it keeps while
// the other pane has the keyboard, its suspended view) is one Pane record,
// so that a pane is saved, swapped or cleared as a whole. What the model
// keeps per pane (the filespecs, the match and tag flags of the entries and
// the counters of directories and drives) stays with the model, indexed by
// pane number.
//
// Not here: the screen layer's state (common/screen.h), the clock thread
// (clock.h) and the busy and cancel flags shared with it (reports.h), which
// live as long as the screen and the thread do.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "manager/files/file_window.h"
#include "manager/tree/dir_window.h"

namespace kesh {

struct DriveLog;
struct DirNode;

// What a pane keeps while the other pane has the keyboard.
struct PaneState {
    DriveLog* drive = nullptr;
    DirNode* dir = nullptr;
    std::string dirPath;  // dir's path, to find it again after the tree changed
    uint64_t dirCount = 0;
    // The pane's file window left with Tab in a split screen: its view list,
    // shown again when the pane gets the keyboard back.
    SuspendedView suspended;
    // Where the arrow marking the pane's directory was drawn while the pane
    // was inactive (-1: none), so that it is erased without looking at a
    // directory the other pane may have released meanwhile.
    int arrowRow = -1;
    int arrowColumn = -1;
};

// One pane of the screen, as the windows keep it.
struct Pane {
    TreePane tree;         // tree lines, tree cursor, tree text colour
    FileWindowPane files;  // the file window's view mode, cursor and layout
    PaneState saved;       // kept while the other pane has the keyboard
};

// Both panes (index 0 left, 1 right; 0 alone when the screen is not split).
std::array<Pane, kPanes>& Panes();
// The pane that has the keyboard.
Pane& ActivePaneRecord();

// Every program-wide state of the file manager back to its start: no drive
// logged (every tree freed), both panes empty with their cursors on the
// current layout and the small-window flags from the settings, "*.*" in
// both panes, the built-in sort criteria, empty histories, the menus, the
// statistics, the log method, the loop and the start-up values. The screen
// layer and the clock thread are left as they are.
void ResetSession();

}  // namespace kesh
