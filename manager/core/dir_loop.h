// The directory-window loop: reads a key, maps it, dispatches it, and
// repeats until q or Alt+Q. Commands hand follow-up work back through one
// pending code instead of calling each other:
//   '!' refresh the cursor line, '$' relog the current drive, '%' jump by
//   the last letter typed, '@' switch panes (split screen only).
// Typing those characters has the same effect.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/keys.h"
#include "manager/files/file_window.h"

namespace kesh {

struct DriveLog;
struct DirNode;

// What a pane keeps while the other pane has the keyboard (its tree cursor
// lives with its tree lines in the directory window's pane record, its file
// window's cursor, view mode and small-window flag in the file window's).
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

struct LoopState {
    KeyCode pending = 0;
    char32_t jumpChar = 0;
    std::array<PaneState, 2> panes{};
};
LoopState& Loop();
void ResetLoop();

// Runs the loop until the user quits; gives the quitting key (q or Alt+Q).
KeyCode RunDirectoryWindow();

// One pass of the loop for one key code (after the pending code was taken):
// maps and dispatches it. Gives true when the key quits. For tests and the
// loop itself.
bool DispatchDirectoryKey(KeyCode key);

// Redraws the whole directory window of the current drive: frame, panel,
// tree from the cursor's top line, and the refresh that follows.
void RedrawDirectoryWindow();

// Puts the saved position of every pane back to the start, and the file
// window's records with them (start-up).
void ResetPaneStates();

// The About box (F1 in the directory and file windows): a framed box in the
// middle of the screen until a key is pressed.
void ShowAboutBox();

}  // namespace kesh
