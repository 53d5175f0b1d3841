// The statistics panel at the right of the single-screen windows, and the
// statistics screen opened with '?'.
//
// The panel occupies columns 58 to 79 from row 1 down to the bottom border:
// a frame of captions in Lolite drawn with the screen frame, whose value
// cells are painted in the current highlight so that the figures written
// into them later stand out. Rows (columns 59..78 between two │):
//    2 "FILE"     value at 65: the active pane's filespec ("%-14s")
//    3 separator
//    4 "DISK"     value at 65: drive letter and label ("%c:%-11s")
//    5 " Available"
//    6 "  Bytes"  value at 67: available bytes
//    7 separator
//    8 the title ("DISK Statistics    " in the directory window)
//    9 " Total"   10 "  Files", 11 "  Bytes"
//   12 " Matching" 13 "  Files", 14 "  Bytes"
//   15 " Tagged"  16 "  Files", 17 "  Bytes"
//   18 " Current Directory" (or "File" while the file window runs)
//   19 value at 61: the current directory's (or file's) name
//   20 "  Bytes"  value at 67: its bytes
// Figures use the picture "###,###,###": counts as counts (a row of '*' when
// too large), byte figures scaled to K/M/G/T when too wide. The split screen
// has no panel: the drawing calls here then do nothing.
//
// Taller screens continue the panel with blank rows down to the bottom
// border, and three banner rows just above it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "manager/files/file_list.h"

namespace kesh {

// The six totals the panel and the statistics screen show, as last filled.
struct StatisticsState {
    ViewTotals lastTotals;
};
StatisticsState& Statistics();
void ResetStatistics();

// Draws the panel's frame (captions, separators, the banner on tall
// screens), paints its value cells in the current highlight and writes the
// directory window's title. Part of DrawFrame on a single screen.
void DrawStatisticsPanelFrame();

// The panel's titles, written at row 8, column 59.
enum class PanelTitle : uint8_t {
    Disk,       // "DISK Statistics    ", current highlight (directory window)
    Directory,  // "DIRECTORY Stats", current highlight (file window, one directory)
    Branch,     // "BRANCH Statistics ", Global
    Showall,    // "SHOWALL Statistics", Global
    Global,     // "GLOBAL Statistics ", Global
    Archive,    // "ARCHIVE Statistics ", Global
};
void DrawPanelTitle(PanelTitle title);

// The caption word of row 18, column 68: "Directory" in the directory
// window, "File     " while the file window runs (Lolite).
enum class CurrentCaption : uint8_t { Directory, File };
void DrawCurrentCaption(CurrentCaption caption);

// What the panel's value cells show.
struct PanelFigures {
    std::string filespecText;  // the active pane's filespec text
    char letter = 0;           // 0: no drive, the drive cells are blanked
    std::string label;
    uint64_t available = 0;
    ViewTotals totals;
};

// Writes the value cells of rows 2, 4, 6, 10, 11, 13, 14, 16 and 17 in the
// current highlight and remembers the totals for the statistics screen
// (also on a split screen, where nothing is drawn).
void DrawPanelFigures(const PanelFigures& figures);

// The directory window's figures: the current drive's letter, label and
// available bytes, and its totals for the active pane (DriveTotals).
PanelFigures DiskPanelFigures();

// The directory window's statistics panel redraw: DrawPanelFigures of
// DiskPanelFigures().
void ShowDiskStatistics();

// Writes the panel's "Current Directory" cells: the name at row 19, column
// 61 ("%-17s") and the byte figure at row 20, column 67, in Hilite. A name
// longer than its field shows its first 16 cells and the ► marker; the
// field is 16 cells for a directory's name, 17 for a file's (a file name of
// 17 cells fills it). Nothing on a split screen.
enum class CurrentNameField : uint8_t { Directory, File };
void DrawCurrentNameCells(std::string_view name, uint64_t bytes, CurrentNameField field);

// The statistics screen: saves the screen, draws the page, waits for one
// key, restores the screen. The current text attribute ends as Hilite.
void ShowStatisticsScreen();
// The page alone (what ShowStatisticsScreen shows while it waits).
void DrawStatisticsScreen();

}  // namespace kesh
