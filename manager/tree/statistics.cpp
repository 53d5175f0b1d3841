/*
 * Draws the statistics panel at the right of the single screen and the full statistics page opened
 * over it, taking figures from the current drive, the active pane's filespec and the drive's
 * totals. DrawStatisticsPanelFrame lays down the captions and paints the value cells, and
 * DrawPanelFigures later writes figures into those cells. DrawPanelFigures also stores the totals
 * in Statistics().lastTotals, which DrawStatisticsScreen reads, so the page repeats what the panel
 * last showed rather than counting again. Each panel-drawing call returns at once on a split
 * screen, but DrawPanelFigures stores its totals before that check. Every figure is clamped to
 * INT64_MAX before it is formatted.
 */
#include "manager/tree/statistics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "common/format.h"
#include "common/screen.h"
#include "platform/text.h"
#include "manager/files/filespec.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/tree.h"

namespace kesh {

namespace {

// The column of the panel's left bar; captions and cells start to its right, and the right bar
// falls at column 79.
constexpr int kPanelColumn = 58;
// Eleven cells, the width of the panel's value cells at column 67.
constexpr std::string_view kFigurePicture = "###,###,###";

// The captions of panel rows 2 to 20; rows 3 and 7 are separators (empty
// here).
constexpr std::array<std::string_view, 19> kCaptions = {
    "FILE",           // 2
    "",               // 3 separator
    "DISK",           // 4
    " Available",     // 5
    "  Bytes",        // 6
    "",               // 7 separator
    "DISK Statistics",  // 8
    " Total",         // 9
    "  Files",        // 10
    "  Bytes",        // 11
    " Matching",      // 12
    "  Files",        // 13
    "  Bytes",        // 14
    " Tagged",        // 15
    "  Files",        // 16
    "  Bytes",        // 17
    " Current Directory",  // 18
    "",               // 19
    "  Bytes",        // 20
};

// The value cells painted in the current highlight: row, column, width.
struct ValueCell {
    int row;
    int column;
    int width;
};
// Every cell ends at column 77: for example {2, 65, 13} covers 65..77 and {8, 59, 19} covers
// 59..77, one short of the panel's last inner column.
constexpr std::array<ValueCell, 12> kValueCells = {{
    {2, 65, 13}, {4, 65, 13}, {6, 67, 11}, {8, 59, 19}, {10, 67, 11}, {11, 67, 11}, {13, 67, 11},
    {14, 67, 11}, {16, 67, 11}, {17, 67, 11}, {19, 61, 17}, {20, 67, 11},
}};

// The banner above the bottom border of a tall screen (20 cells each).
constexpr std::array<std::string_view, 3> kBanner = {
    "   Keshfield v1.20  ",
    "       (32 bit)     ",
    "   for the terminal ",
};

// Cuts the text to at most `cells` cells and pads it with spaces to exactly that width, so the
// text covers whatever was there before; a negative width gives an empty string. For example
// Fit("AB", 4) gives "AB  ".
std::string Fit(std::string_view text, int cells) {
    std::string out = CutToCells(text, static_cast<size_t>(std::max(cells, 0)));
    const size_t width = CellWidth(out);
    if (width < static_cast<size_t>(cells)) out.append(static_cast<size_t>(cells) - width, ' ');
    return out;
}

// A caption fitted to 20 cells between two bars, 22 cells in all, so at kPanelColumn it spans
// columns 58..79.
std::string PanelRow(std::string_view caption) {
    const std::string bar = Glyph(0xB3);
    return bar + Fit(caption, 20) + bar;
}

// FormatNumber takes a signed value, so anything above INT64_MAX is shown as INT64_MAX instead of
// turning negative in the cast.
std::string Figure(uint64_t value, NumberKind kind, std::string_view picture = kFigurePicture) {
    return FormatNumber(static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX)), picture, kind);
}

// Byte figures of one group of the statistics screen (FormatByteGroup).
std::vector<std::string> FigureGroup(std::initializer_list<uint64_t> values) {
    // The same clamping as Figure; the group is formatted in one call so that all its byte figures
    // come out in one unit.
    std::vector<int64_t> clamped;
    for (uint64_t value : values) clamped.push_back(static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX)));
    return FormatByteGroup(clamped, kFigurePicture);
}

// A horizontal line of inner + 2 cells: with inner 20 at column 58 it spans the panel exactly, and
// with 78 at column 0 it spans the whole screen.
std::string Line(uint8_t left, uint8_t fill, int inner, uint8_t right) {
    std::string out = Glyph(left);
    const std::string piece = Glyph(fill);
    for (int i = 0; i < inner; ++i) out += piece;
    return out + Glyph(right);
}

// The fixed texts of the statistics screen, by row, after the │ at column 0.
constexpr std::array<std::pair<int, std::string_view>, 11> kScreenRows = {{
    {3, "   DISK STATISTICS                         FILE STATISTICS"},
    {5, "   Disk drive                              File spec"},
    {7, "   Capacity                     bytes      Total files              0 files"},
    {8, "   Available space              bytes                               0 bytes"},
    {10, "   Used space                   bytes      Matching files           0 files"},
    {11, "                                                                    0 bytes"},
    {13, "   Cluster size                 bytes      Tagged files             0 files"},
    {14, "   Sector size                  bytes                               0 bytes"},
    {16, "   Total sectors                           Displayed files          0 files"},
    {17, "   Total clusters                                                   0 bytes"},
    {19, "   Sectors/cluster"},
}};

// Out-of-range values give an empty title. The texts are not padded to a common width.
std::string_view TitleText(PanelTitle title) {
    switch (title) {
        case PanelTitle::Disk: return "DISK Statistics    ";
        case PanelTitle::Directory: return "DIRECTORY Stats";
        case PanelTitle::Branch: return "BRANCH Statistics ";
        case PanelTitle::Showall: return "SHOWALL Statistics";
        case PanelTitle::Global: return "GLOBAL Statistics ";
        case PanelTitle::Archive: return "ARCHIVE Statistics ";
    }
    return "";
}

}  // namespace

// Clears the remembered totals, so the statistics page shows zeros until the panel draws figures
// again.
void ResetStatistics() { Statistics() = StatisticsState{}; }

void DrawStatisticsPanelFrame() {
    if (IsSplit()) return;
    const ScreenLayout& l = Screen().layout;
    const uint8_t lolite = Screen().colors.lolite;
    // The bottom border is the row just above the first menu row.
    const int border = l.firstMenuRow - 1;
    PutText(1, kPanelColumn, Glyph(0xC2), lolite);
    // Caption i belongs to row i + 2; rows 3 and 7 get a separator line instead of their empty
    // caption.
    for (size_t i = 0; i < kCaptions.size(); ++i) {
        const int row = 2 + static_cast<int>(i);
        if (row == 3 || row == 7)
            PutText(row, kPanelColumn, Line(0xC3, 0xC4, 20, 0xB4), lolite);
        else
            PutText(row, kPanelColumn, PanelRow(kCaptions[i]), lolite);
    }
    // Tall screens: blank panel rows down to the border, the banner last.
    for (int row = 21; row < border; ++row) {
        // The banner fills the three rows just above the border. With border 24, rows 21..23 get
        // indexes 0, 1 and 2. With border 22 only row 21 is drawn, with index 2 (the last banner
        // line). When border is 21 or less the loop does not run, and there is no banner.
        const int bannerIndex = row - (border - 3);
        const std::string_view text = bannerIndex >= 0 ? kBanner[static_cast<size_t>(bannerIndex)] : "";
        PutText(row, kPanelColumn, PanelRow(text), lolite);
    }
    const uint8_t highlight = Screen().colors.currentHighlight;
    for (const ValueCell& cell : kValueCells) PaintCells(cell.row, cell.column, highlight, cell.width);
    // A fresh frame always carries the directory window's title; other windows draw their own
    // title afterwards.
    DrawPanelTitle(PanelTitle::Disk);
}

void DrawPanelTitle(PanelTitle title) {
    if (IsSplit()) return;
    // Every title other than Disk and Directory is drawn in the Global colour.
    const bool global = title != PanelTitle::Disk && title != PanelTitle::Directory;
    const uint8_t attr = global ? Screen().colors.global : Screen().colors.currentHighlight;
    PutText(8, 59, TitleText(title), attr);
}

void DrawCurrentCaption(CurrentCaption caption) {
    if (IsSplit()) return;
    // "File" is padded to nine cells, the width of "Directory", so switching between the two
    // overwrites the whole word.
    PutText(18, 68, caption == CurrentCaption::File ? "File     " : "Directory", Screen().colors.lolite);
}

void DrawPanelFigures(const PanelFigures& f) {
    // The totals are stored before the split-screen check, so the statistics page is current even
    // when no panel is drawn.
    Statistics().lastTotals = f.totals;
    if (IsSplit()) return;
    const uint8_t attr = Screen().colors.currentHighlight;
    PutText(2, 65, Fit(f.filespecText, 14), attr);
    // Letter 0 means there is no drive: the drive cells are blanked to 13 and 11 cells, their
    // painted widths. The letter, ':' and an 11-cell label also make 13 cells.
    if (f.letter != 0) {
        PutText(4, 65, std::string(1, f.letter) + ":" + Fit(f.label, 11), attr);
        PutText(6, 67, Figure(f.available, NumberKind::Bytes), attr);
    } else {
        PutText(4, 65, std::string(13, ' '), attr);
        PutText(6, 67, std::string(11, ' '), attr);
    }
    const ViewTotals& t = f.totals;
    PutText(10, 67, Figure(t.totalFiles, NumberKind::Count), attr);
    PutText(11, 67, Figure(t.totalBytes, NumberKind::Bytes), attr);
    PutText(13, 67, Figure(t.matchFiles, NumberKind::Count), attr);
    PutText(14, 67, Figure(t.matchBytes, NumberKind::Bytes), attr);
    PutText(16, 67, Figure(t.tagFiles, NumberKind::Count), attr);
    PutText(17, 67, Figure(t.tagBytes, NumberKind::Bytes), attr);
}

// With no current drive, the letter stays 0 and the totals keep their zero defaults, so the drive
// cells come out blank.
PanelFigures DiskPanelFigures() {
    PanelFigures f;
    const int pane = DirWindow().activePane;
    // The pane index is clamped to a valid range before it indexes the filespec panes.
    f.filespecText = Filespecs().panes[static_cast<size_t>(std::clamp(pane, 0, kPanes - 1))].text;
    const DriveLog* drive = Trees().currentDrive;
    if (drive != nullptr) {
        f.letter = drive->letter;
        f.label = drive->label;
        f.available = drive->available;
        f.totals = DriveTotals(*drive, pane, TotalsScope::Drive);
    }
    return f;
}

void ShowDiskStatistics() { DrawPanelFigures(DiskPanelFigures()); }

void DrawCurrentNameCells(std::string_view name, uint64_t bytes, CurrentNameField field) {
    if (IsSplit()) return;
    const uint8_t hilite = Screen().colors.hilite;
    const size_t whole = field == CurrentNameField::File ? 17 : 16;
    // A name wider than the field's limit shows its first 16 cells and the marker; any other name
    // is padded to 17 cells. For example, a 17-cell name fills a file's field but is cut in a
    // directory's field, whose limit is 16.
    const std::string text = CellWidth(name) > whole ? Fit(name, 16) + Glyph(0x10) : Fit(name, 17);
    PutText(19, 61, text, hilite);
    PutText(20, 67, Figure(bytes, NumberKind::Bytes), hilite);
}

// Clears everything down to the key-help row, then draws the frame, the key help, the drive's
// figures on the left and the remembered totals on the right.
void DrawStatisticsScreen() {
    const ScreenLayout& l = Screen().layout;
    const uint8_t lolite = Screen().colors.lolite;
    const uint8_t hilite = Screen().colors.hilite;
    const std::string bar = Glyph(0xB3);
    const std::string enter = Glyphs("\x11\xC4\xD9");

    FillBox(0, 0, l.keyHelpRow, kScreenColumns - 1, lolite);
    SetCurrentAttribute(lolite);
    PutText(0, 59, DirWindow().todayText, lolite);
    PutText(1, 0, Line(0xDA, 0xC4, 78, 0xBF), lolite);
    for (int row = 2; row <= 20; ++row) {
        std::string_view text;
        // A row without an entry in kScreenRows gets only its two bars.
        for (const auto& [r, t] : kScreenRows)
            if (r == row) text = t;
        PutText(row, 0, bar + std::string(text), lolite);
        PutText(row, 79, bar, lolite);
    }
    PutText(21, 0, Line(0xC0, 0xC4, 78, 0xD9), lolite);

    // The caption is written first in Lolite; the key names are then written over their places in
    // Hilite.
    PutText(l.keyHelpRow, 67, "help  " + enter + " ok", lolite);
    PutText(l.keyHelpRow, 64, "F1", hilite);
    PutText(l.keyHelpRow, 73, enter, hilite);

    SetCurrentAttribute(hilite);
    // Highlights row 3 from column 4 over 55 cells, behind both headings.
    PaintCells(3, 4, hilite, 55);

    // The left-hand side: the drive.
    const DriveLog* drive = Trees().currentDrive;
    if (drive != nullptr) {
        PutText(5, 19, std::string(1, drive->letter) + ":" + Fit(drive->label, 12), hilite);
        PutText(5, 33, CutToCells(drive->fileSystem, 10), hilite);
    }
    const int pane = std::clamp(DirWindow().activePane, 0, kPanes - 1);
    PutText(5, 54, Fit(Filespecs().panes[static_cast<size_t>(pane)].text, 14), hilite);
    if (drive != nullptr) {
        // The disk's byte figures side by side, in one unit.
        const std::vector<std::string> space =
            FigureGroup({drive->capacity, drive->available, drive->used});
        PutText(7, 21, space[0], hilite);
        PutText(8, 21, space[1], hilite);
        PutText(10, 21, space[2], hilite);
        PutText(13, 25, Figure(drive->clusterSize, NumberKind::Bytes, "###,###"), hilite);
        PutText(14, 25, Figure(drive->sectorSize, NumberKind::Bytes, "###,###"), hilite);
        PutText(16, 25, Figure(drive->totalSectors, NumberKind::Count, "###,###"), hilite);
        PutText(17, 25, Figure(drive->totalClusters, NumberKind::Count, "###,###"), hilite);
        PutText(19, 31, std::to_string(drive->sectorsPerCluster), hilite);
    }

    // The right-hand side: the totals as the panel last showed them.
    const ViewTotals& t = Statistics().lastTotals;
    // The files' byte figures, in one unit.
    const std::vector<std::string> bytes = FigureGroup({t.totalBytes, t.matchBytes, t.tagBytes});
    PutText(7, 59, Figure(t.totalFiles, NumberKind::Count), hilite);
    PutText(8, 59, bytes[0], hilite);
    PutText(10, 59, Figure(t.matchFiles, NumberKind::Count), hilite);
    PutText(11, 59, bytes[1], hilite);
    PutText(13, 59, Figure(t.tagFiles, NumberKind::Count), hilite);
    PutText(14, 59, bytes[2], hilite);
    // The displayed-files rows repeat the matching figures.
    PutText(16, 59, Figure(t.matchFiles, NumberKind::Count), hilite);
    PutText(17, 59, bytes[1], hilite);

    // Both file counts must be nonzero, which also keeps the division away from zero. For example,
    // 3 files of 1,000 bytes in all give an average of 333.
    if (drive != nullptr && drive->totalFiles != 0 && t.totalFiles != 0) {
        // The caption line carries a placeholder figure, which the next line overwrites at column
        // 59.
        PutText(19, 44, "Average size             0 bytes", lolite);
        PutText(19, 59, Figure(t.totalBytes / t.totalFiles, NumberKind::Bytes), hilite);
    }
}

void ShowStatisticsScreen() {
    // The screen is saved before drawing and restored after the key, so the page leaves no trace;
    // the attribute is set afterwards because the page changed it.
    std::vector<Cell> saved = SaveScreen();
    DrawStatisticsScreen();
    ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
    RestoreScreen(std::move(saved));
    SetCurrentAttribute(Screen().colors.hilite);
}

}  // namespace kesh
