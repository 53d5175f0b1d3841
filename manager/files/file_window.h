// The file window: the files of the current directory, of a branch, of a
// drive or of every logged drive, one view per pane, in one, two or three
// columns, with the cursor bar, the current file's details, the statistics
// of what the view covers, and the dispatch of every file-window key.
//
// The directory-window loop (manager/core/dir_loop.h) builds the view list
// into FileWindow().view (BuildDirectoryView for the directory view,
// BuildCollectedView for the others), sets the pane's view mode and calls
// RunFileWindow until it gives something other than 1. The view list holds
// pointers to entries, which the list changes of file_list.h keep right or
// mark stale: the window builds a stale view again before it uses it, and a
// view kept while the other pane of a split screen has the keyboard is
// given back only when it is not stale (SuspendView / ResumeView).
//
// Layout. `fileColumns` (DirWindow().fileColumns, cycled by Alt-F) gives
// the line format and the columns: 3 columns of name and tag mark (step 19,
// bar 15), 2 columns adding size and attributes (step 29, bar 28) or 1
// column adding the date and time (bar 50). A split pane is 40 cells wide
// and shows one column fewer (3 gives 2, 2 and 1 give 1); its one-column
// line has no time. Lines start 2 cells right of the pane's left edge. The
// list fills rows 2 to lines - 5, or, with the pane's small-window flag, the
// small file window's rows under the tree. Entries run top to bottom, then
// left to right; lines are drawn in the current highlight (Hilite in the
// directory view, Global in the others), the bar in Bar, cut at the pane's
// right edge. Names are outside input: they are drawn through the screen
// layer, which shows every character that is not one plain cell as '?'.
//
// Counters are 64-bit: views of millions of entries work, and a cursor move
// redraws at most one page.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/keys.h"
#include "manager/files/file_list.h"

namespace kesh {

struct DirNode;
struct DriveLog;

// What a pane's file window shows.
enum class ViewMode : uint8_t {
    Directory = 0,      // matching files of the current directory
    Showall = 1,        // matching files of every directory of the current drive
    Global = 2,         // matching files of every logged drive
    ShowallTagged = 3,  // the same, tagged files only
    GlobalTagged = 4,
    Branch = 5,         // matching files of the current directory's branch
    BranchTagged = 6,
    Archive = 7,        // the members of an archive (the archive window)
};

// Whether a mode collects tagged files only, and whether it shows files of
// several directories (everything but the directory and archive views).
bool IsTaggedView(ViewMode mode);
bool IsCollectedView(ViewMode mode);

// Where a pane's list goes on the screen, from fileColumns, the split state
// and the pane's small-window flag.
struct FileListLayout {
    int top = 2;           // first screen row of the list
    int rows = 19;         // rows per column
    int columns = 3;
    int columnStep = 19;   // cells from one column to the next
    int barWidth = 15;     // cells of the cursor bar (cut at the right edge)
    int format = 3;        // the line format: fileColumns
    int left = 2;          // first text column of the first list column
    int edge = 0;          // the pane's left edge (the position indicator's column)
    int right = 57;        // last cell of the list area
    uint64_t perPage() const { return static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns); }
};
FileListLayout ComputeFileListLayout(int fileColumns, bool split, int pane, bool smallWindow);

// One pane's file-window record; it lives from one visit to the next.
struct FileWindowPane {
    ViewMode mode = ViewMode::Directory;
    bool smallWindow = false;   // the list uses the small file window's rows
    bool hasCursor = false;     // cursorIndex holds a position to come back to
    uint64_t cursorIndex = 0;   // position of the cursor in the view list
    uint64_t firstShown = 0;    // view position in the page's first slot
    int cursorRow = 0;          // 0 .. rows - 1
    int cursorColumn = 0;       // list column of the cursor: 0 .. columns - 1
    FileListLayout layout;
    uint64_t fullColumns = 0;     // columns the view fills (the last one maybe partly)
    uint64_t lastColumnRows = 0;  // rows of the last of them
};

// The program's file-window state (one instance; tests reset it).
// (The panes' records are in their Pane records, core/session.h.)
struct FileWindowState {
    FileView view;               // the active pane's view list
    DirNode* entryDir = nullptr;  // the current directory when the window was entered
    bool sortChanged = false;     // Alt-S changed the criteria during this visit
};
FileWindowState& FileWindow();
// Empty views, cursors cleared, every small-window flag from the
// smallFileWindow setting.
void ResetFileWindow();

// The active pane's record.
FileWindowPane& ActiveFileWindowPane();

// Alt-F: fileColumns (DirWindow().fileColumns) 3, 2, 1, 3 and so on.
void CycleFileColumns();

// Clears a pane's saved cursor (Enter or Escape out of the window, a drive
// change, a new log, the split screen switched off).
void ClearFileWindowCursor(int pane);

// --- Views ------------------------------------------------------------------

// Builds the view list of modes 1 to 6 for the pane into `view`: the matching
// (for the tagged modes: matching and tagged) live entries of every logged
// directory with files of the current directory's branch (5, 6), of the
// current drive (1, 3), or of every drive from the current one round the
// ring (2, 4), in tree order, each directory's entries in array order; then,
// unless it is empty, sorted (SortCollectedView: as a whole, or grouped by
// directory with the Path option).
void BuildCollectedView(ViewMode mode, int pane, FileView& view);

// Builds the pane's view for its mode: the directory view of `dir`, or
// BuildCollectedView.
void BuildViewForMode(ViewMode mode, DirNode& dir, int pane, FileView& view);

// A view kept while the other pane has the keyboard. It stays registered
// as every view does, so list changes made meanwhile reach it: removed
// entries leave it, and a change it cannot follow marks it stale.
struct SuspendedView {
    FileView view;
    bool held = false;
};
// Takes the view (leaving `view` empty).
SuspendedView SuspendView(FileView& view);
// Gives the view back into `view` unless it went stale, leaving out entries
// the pane's filespec no longer matches; otherwise leaves `view` empty and
// gives false: the caller builds the view again. Either way the suspended
// view is released.
bool ResumeView(SuspendedView& suspended, FileView& view);

// --- The window ---------------------------------------------------------------

// Result codes of RunFileWindow besides the keys it hands back.
constexpr KeyCode kFileWindowLeave = 0;
constexpr KeyCode kFileWindowReenter = 1;
constexpr KeyCode kFileWindowSwitchPanes = 9;

// How RunFileWindow is entered: from the loop, or again at once after a
// layout change (result 1).
enum class FileWindowEntry : uint8_t { First, Again };

// Runs the active pane's file window over FileWindow().view until it is
// left. On the first entry the
// cursor starts at the top unless the pane's record holds a saved cursor
// index. Gives 0 (back to the directory window), 1 (call again at once),
// 9 (switch panes: the caller keeps the view) or a key for the loop: q,
// Alt-Q, F8, or '$' when Alt-F3 found another disk in the drive.
//
// Leaving in any way but Alt-F, q, Alt-Q and the disk-changed code puts the
// loop's current directory back (unless the window changed the drive or
// logged), sorts every logged directory again when the sort criteria were
// changed, and sets the current highlight back to Hilite.
KeyCode RunFileWindow(FileWindowEntry entry);

// The drawing and cursor primitives (active pane, FileWindow().view).
// DrawFileList draws the page from the first shown index and the bar.
void DrawFileList();
// A cursor key: Home, Up, PgUp, Left, Right, End, Down, PgDn. Gives true
// when the cursor or the page moved.
bool MoveCursor(KeyCode key);
// Puts the cursor on a view position, as repeated Downs from the first slot
// of the page would, and redraws the page.
void GoToEntry(uint64_t index);
// The current file's name and size in the panel (single screen) and, in the
// views of several directories, its directory's path on row 0.
void ShowCurrentFile(uint64_t index);
// The statistics panel for the view: the directory's figures in the
// directory and archive views, BranchTotals in the branch views, DriveTotals
// in the others (all drives for the global views).
void ShowFileStatistics();
// A split pane's title on row 1: "<" mark, view word, ": ", file
// filespec, ">", padded with horizontal lines to 38 cells.
void DrawPaneTitle(int pane);

// For the file commands, after their work on the view:
// - a command that took the file under the cursor out of the view
//   (RemoveEntry): the panel is redrawn; gives false when the view is now
//   empty (the window is to be left); else the cursor moves up one entry
//   when it is past the end, or the page is redrawn in place;
// - a command over the tagged files: the panel is redrawn and the page drawn
//   from the top; gives false when the view is now empty.
bool AfterCurrentFileRemoved();
bool AfterTaggedFilesChanged();

// The frame around the list when the window opens on the active pane: the
// separator line under the tree gives way to the full-height list (its ends
// become the scroll track and a plain vertical line), the panel's title and
// its "File" caption (single screen) or the pane title (split).
void DrawFileWindowFrame();

}  // namespace kesh
