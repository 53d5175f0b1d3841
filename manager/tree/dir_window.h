// The directory window: the tree of the current drive on the left, the
// selection bar on the directory commands act on (Trees().currentDir), the
// small file window under the tree, the statistics panel on the right
// (statistics.h) and the command menu on the three bottom rows.
//
// Tree lines. Each pane has a table of lines, the display form of the
// current drive's tree: line 0 is the root, lines 1..dirCount the
// directories in tree order. A line is a small record: the node it shows and
// what the build saw of the tree around it (the vertical rails, the corner,
// the mark); its text is made from them only when the line is drawn
// (TreeLineText), so a drive of a million directories keeps no text. Lines
// are rebuilt after every change to the tree, every drive switch and every
// pane switch; never patched. Line numbers address directories everywhere in
// this window: the cursor, the parent search, the jump by letter. The tables
// grow as needed: there is no limit on the number of directories or on
// their depth.
//
// Line text, left to right: the mark (a blank when the directory's files
// were read - for the root, when it is logged - else the unlogged mark), then
// for the root "C:\"; for a directory of level L: for each level k from 1 to
// L-1, at most 12 of them, "│  " when its ancestor at level k has a following
// sibling, else three blanks; "..." when L > 13; "├──" when it has a following
// sibling, else "└──"; its name. Names are outside input: they are measured
// and cut in screen cells, and drawn through the screen layer, which shows
// every character that is not one plain cell as '?'.
//
// Cursor state. Each pane has a TreeCursor (topLine, cursorRow, indent,
// leftColumn, lastRow); the active pane's is the one the moves below work
// on. The directory-window loop owns the logic of saving and restoring them
// (per drive in savedTop/savedRow, per pane on a pane switch); the records
// live here, in DirWindowState, which ResetDirWindow() clears for tests.
//
// Screen layout, unsplit (rows for 25 lines; the others follow the layout of
// the screen layer: treeBottom is the "separator row", the small file window
// runs from treeBottom to lowerBottom):
//   row 0: "Path:" at column 2, the path at 8 ("%-50s"), todayText at 59,
//          the clock at 68;
//   row 1: top border with ┬ at column 58;
//   rows 2..treeBottom-2: scroll bar at column 0, tree window at 1..57;
//   row treeBottom-1: ├, 57 ─, ┤ at columns 0..58;
//   rows treeBottom..lowerBottom: scroll bar at column 0, small file window;
//   columns 58..79 from row 1 to the bottom border: the statistics panel;
//   row firstMenuRow-1: bottom border with ┴ at column 58; then the menu.
// Split: two 40-column panes, each with its tree (38 cells wide, from column
// 1 or 41), small file window and title on row 1; row 0 shows each pane's
// path; no panel, no date, no clock.
//
// Colours: frame, captions and the path in Lolite; tree text in the pane's
// tree text colour (Hilite unless the loop sets another); figures and the
// small file window in Hilite; the selection bar in Bar.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/keys.h"
#include "manager/files/file_list.h"
#include "manager/files/filespec.h"

namespace kesh {

struct DirNode;

// Cells of tree text a line keeps, and the widths the tree window shows.
constexpr int kTreeTextWidth = 57;
constexpr int kSplitTreeTextWidth = 38;
// Levels of indentation drawn before a deep directory's line gives "...".
constexpr int kTreeIndentLevels = 12;
// The selection bar's indent is 3 x level, at most this.
constexpr int kMaxBarIndent = 39;

// The unlogged marks (code-page-437 bytes): '+' normally, the centred dot
// with /XT.
constexpr uint8_t kUnloggedMark = '+';
constexpr uint8_t kUnloggedMarkXt = 0xFA;

// One line of a pane's tree. The name and the level are read from the node
// when the text is made; the rest is what the build saw, so a line shows
// what it showed when it was built until the next build.
struct TreeLine {
    DirNode* node = nullptr;  // null: an empty line
    uint16_t rails = 0;       // bit k: a vertical rail at level k (1..kTreeIndentLevels)
    bool lastSibling = true;  // the line ends in a corner, not a tee
    bool unlogged = false;    // the line begins with the unlogged mark
};
static_assert(sizeof(TreeLine) <= 16, "a tree line is kept for every directory of every shown drive");

// The directory window's cursor for one pane.
struct TreeCursor {
    uint64_t topLine = 0;  // tree line shown on the window's first row
    int cursorRow = 0;     // row of the cursor within the window, from 0
    int indent = 0;        // bar column from leftColumn: 3 x level, at most 39
    int leftColumn = 1;    // window's left text column: 1, or 41 (right pane)
    int lastRow = 13;      // last cursor row: treeBottom - 4
};

// One pane of the directory window.
struct TreePane {
    std::vector<TreeLine> lines;
    TreeCursor cursor;
    uint8_t textColor = 0;  // tree text colour; 0 means Hilite
};

// Whether the screen shows one window or two panes side by side.
enum class ScreenSplit : uint8_t { Single, Split };

// Program-wide state of the directory window (one instance; tests reset it).
// The panes' tree lines and cursors are in their Pane records
// (core/session.h).
struct DirWindowState {
    ScreenSplit split = ScreenSplit::Single;
    int activePane = 0;
    // Working values of start-up that this window shows. Start-up sets them:
    // unloggedMark from /XT, todayText from TodayText(), fileColumns from the
    // settings (Alt+F cycles it 3, 2, 1).
    uint8_t unloggedMark = kUnloggedMark;
    std::string todayText;
    int fileColumns = 3;
};
DirWindowState& DirWindow();
// Fresh state: empty tables, cursors at the top, single screen, pane 0, the
// default marks; the cursors' lastRow follows the screen's current layout.
void ResetDirWindow();

// The active pane and its cursor.
TreePane& ActiveTreePane();
TreeCursor& ActiveCursor();
inline bool IsSplit() { return DirWindow().split == ScreenSplit::Split; }

// Sets the split state and the active pane, the active cursor's leftColumn (1, or 41 for the right pane of a split
// screen) and every cursor's lastRow (treeBottom - 4 of the current layout).
// The loop calls it for F8, for a pane switch and after a line-count change.
void SetPaneLayout(ScreenSplit split, int activePane);

// Cells of tree text the window shows: 57, or 38 when split.
int TreeTextWidth();
// The left edge of the active pane: 0, or 40 for the right pane when split.
int PaneLeftEdge();
// The active pane's tree text colour.
uint8_t TreeTextColor();

// --- Keys -------------------------------------------------------------------------

// The /XT key mode (the /XT option, given as `xtKeys`), in both windows: '+'
// acts as '>' and '-' as '<' (drive switches), and ',', '.', '<' and '>'
// themselves give 0 (ignored). Without it keys stay as they are.
KeyCode MapXtKey(KeyCode key, bool xtKeys);

// The first character of a name in upper case (0 for an empty name): what
// the jump by letter compares in both windows.
char32_t UpperInitial(std::string_view name);

// --- Reading a directory's files ----------------------------------------------

// Reads a directory's files (ReadDirectoryFiles) and reports how it went: a
// device fault shows the device error box naming the drive (Retry reads
// again, Cancel gives up), another failure ReportFileError with its number
// and text: a directory removed since it was logged as "Path Not Found", one
// the user may not read as "Access Denied". Gives true when the files were
// read.
bool ReadFilesAsking(DirNode& dir);
// The same for a read already made (by a log, say): `first` is its outcome.
bool ReportListRead(DirNode& dir, ListRead first);

// --- Tree lines -----------------------------------------------------------

// How BuildTreeLines treats the root first.
enum class TreeRebuild : uint8_t {
    LinesOnly,   // just rebuild (build modes 1 and 3)
    RereadRoot,  // make the root currentDir and read its files again (mode 2)
};
// The rebuild a directory command asks for with the log method in force
// (the full-disk method, 2, re-reads the root).
TreeRebuild TreeRebuildFor(int logMethod);

// Rebuilds the active pane's tree lines from the current drive's tree (an
// empty table when there is none) through ForEachTreeRow (tree.h). Unless
// split, shows the drive letter at row 0, column 8. Redrawing the
// statistics panel afterwards is the caller's part.
void BuildTreeLines(TreeRebuild mode);

// The text of a line of the active pane's table, made from its record and
// its node: UTF-8, at most kTreeTextWidth cells, not padded, with the mark in
// force (DirWindow().unloggedMark); empty past the table's end. The tree
// window and the picker draw lines cut from it.
std::string TreeLineText(uint64_t line);

// Lines of the active pane's table (dirCount + 1 after a build; 0 when no
// drive is shown).
uint64_t TreeLineCount();

enum class ScrollBarUpdate : uint8_t { Leave, Move };
// The node of a line of the active pane, or null for an empty line or one
// past the table. With Move, the tree's scroll-bar marker goes to the line's
// place among dirCount lines, in a bar of treeBottom - 3 rows.
DirNode* NodeAtLine(uint64_t line, ScrollBarUpdate update);

// --- Drawing ------------------------------------------------------------------

// Draws the whole frame of the current layout (single or split), the
// statistics panel frame when single, the pane titles when split, and the
// command menu. The tree, the small file window and the figures are drawn
// afterwards by their own calls.
void DrawFrame();

// Draws a split pane's title on row 1 ("<tree: *.*>" padded with ─ to 38
// cells, at column 1 or 41) for the directory view.
void DrawTreePaneTitle(int pane);

// Draws the active pane's tree window from line `top`: row r shows line
// top + r in the tree text colour; rows past the last line are blank.
void DrawTreeWindow(uint64_t top);

// Recolours `count` cells of screen row `row` from `column`, cut at the
// window's right edge (column + count at most 57; split: 38 left, 78 right).
void DrawBar(int row, int column, uint8_t attr, int count);

// The selection bar on the active cursor's line (Bar colour), and the same
// cells back in the tree text colour. Both do nothing without currentDir.
void ShowSelectionBar();
void HideSelectionBar();

// The refresh follow-up ('!'): currentDir becomes the node under the cursor
// (with the scroll-bar update), indent 3 x its level (at most 39), the bar is
// drawn and ShowCurrentDirectory runs. A cursor past the last line (a
// position saved before the tree shrank) is first put on the last line, as
// End puts it.
void RefreshCursor();

// Shows what belongs to currentDir outside the tree: the name and byte
// figure of the panel's "Current Directory" (single screen), the path line,
// and the small file window ("Dir Not Logged" when its files were not read).
// Without a current directory (no drive logged) those fields are blank, the
// byte figure 0.
void ShowCurrentDirectory();

// The active pane's path field on row 0: column 8, 50 cells on a single
// screen; the pane's column 2, 38 cells when split.
void ShowPathField(std::string_view path);

// Fills the small file window with currentDir's files matched for the
// active pane, in fileColumns columns (one fewer in a split pane when 2 or
// 3), or "Dir Empty" / "No Files Match"; single screen: its byte figure at
// row 20, column 67.
void DrawSmallFileWindow();

// One entry line of the file lists for a column format (fileColumns 1, 2 or
// 3): the display name, the tag mark for the pane, and by format the size
// ("####,###"), the attribute letters r a s h, the date and (single screen
// only) the time. The file window draws the same lines.
std::string EntryLineText(const FileEntry& entry, int pane, int fileColumns, ScreenSplit split);

// --- Cursor movement ---------------------------------------------------------

// Moves the active cursor for a movement key: Up, Down, PgUp, PgDn, Home,
// End, Tab and Shift+Tab (next / previous directory of the same level; the
// loop turns these into a pane switch when split), Left (parent) and Right
// (down within a first-level branch). When anything moved the bar was taken
// off the old line (the window redrawn when it scrolled) and the result is
// '!', the refresh the loop runs next; when nothing can move, 0 and nothing
// changed. Other keys give 0.
KeyCode MoveTreeCursor(KeyCode key);

// The jump by letter: forward from the line after the cursor to the first
// line whose name begins with `ch` (compared in upper case; the root's name
// begins with the drive letter), wrapping to line 0 when none follows. '!'
// when the cursor moved, else 0.
KeyCode JumpToLetter(char32_t ch);

// Puts the active cursor on a line: kept on screen when it is there; else a
// line above the window becomes the first row and one below the last row
// (the window is redrawn). The bar is not touched. For the loop and the
// directory commands (after a make, the new directory's line).
void PlaceCursorOnLine(uint64_t line);

}  // namespace kesh
