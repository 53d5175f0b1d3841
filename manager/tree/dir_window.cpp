/*
 * Draws and drives the directory window's tree panes. BuildTreeLines flattens the current drive's
 * tree into the active pane's table of TreeLine records, and DrawTreeWindow and TreeLineText turn
 * those records into text rows. The cursor keys move a TreeCursor, made of topLine plus cursorRow,
 * over that table. The state lives in the active pane's record reached through ActiveTreePane and
 * in Trees().currentDir, so the table must be rebuilt after the tree changes before a line number
 * means anything. The file also fills the small file window under the tree with the current
 * directory's matched entries or a state text, and reports failed reads of a directory's files,
 * reading again after a device fault for as long as the user chooses to.
 */
#include "manager/tree/dir_window.h"

#include <algorithm>
#include <cstdio>

#include "common/format.h"
#include "common/screen.h"
#include "platform/text.h"
#include "manager/core/clock.h"
#include "manager/core/session.h"
#include "manager/dialogs/menus.h"
#include "manager/dialogs/reports.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"

namespace kesh {

namespace {

// The pieces of the tree lines and the frame, as UTF-8 text.
struct TreeGlyphs {
    std::string vertical = Glyphs("\xB3  ");
    std::string tee = Glyphs("\xC3\xC4\xC4");
    std::string corner = Glyphs("\xC0\xC4\xC4");
    std::string bar = Glyph(0xB3);
    std::string horizontal = Glyph(0xC4);
};
// Built once, on first use, as a function-local static; AppendTreeLineText counts its vertical,
// tee and corner pieces as three cells each without measuring them.
const TreeGlyphs& G() {
    static const TreeGlyphs glyphs;
    return glyphs;
}

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// Text cut to `cells` cells and padded with blanks to exactly that many.
std::string Fit(std::string_view text, int cells) {
    // A negative `cells` counts as zero and gives an empty string; the padding counts cells, not
    // bytes, so a multibyte text still ends at the same column.
    std::string out = CutToCells(text, static_cast<size_t>(std::max(cells, 0)));
    const size_t width = CellWidth(out);
    if (width < static_cast<size_t>(cells)) out.append(static_cast<size_t>(cells) - width, ' ');
    return out;
}

// A frame line: left piece, `inner` fill pieces, right piece.
std::string FrameLine(uint8_t left, uint8_t fill, int inner, uint8_t right) {
    // The line is `inner` + 2 pieces long: an inner count of 78 gives 80.
    return Glyph(left) + Repeat(Glyph(fill), inner) + Glyph(right);
}

// Window rows are drawn from screen row 2, so cursor rows 0..lastRow cover screen rows 2 to
// treeBottom - 2, above the separator at treeBottom - 1.
int LastRowForLayout() { return Screen().layout.treeBottom - 4; }

uint8_t Lolite() { return Screen().colors.lolite; }
uint8_t Hilite() { return Screen().colors.hilite; }

// The level Tab and Shift+Tab compare: the root counts as level 1.
uint32_t TabLevel(const DirNode& node) { return std::max<uint32_t>(node.level, 1); }

// The line under the active cursor.
uint64_t CursorLine() {
    const TreeCursor& c = ActiveCursor();
    return c.topLine + static_cast<uint64_t>(c.cursorRow);
}

// The last line number of the active table (0 when it is empty).
uint64_t LastLine() {
    const uint64_t count = TreeLineCount();
    return count == 0 ? 0 : count - 1;
}

// Where the cursor goes for a line: kept on screen when it is shown from
// `top`, else a line above becomes the first row and one below the last.
struct CursorPlace {
    uint64_t top;
    int row;
};
CursorPlace PlaceFor(uint64_t line, uint64_t top, int lastRow) {
    if (line >= top && line - top <= static_cast<uint64_t>(lastRow))
        return {top, static_cast<int>(line - top)};
    if (line < top) return {line, 0};
    return {line - static_cast<uint64_t>(lastRow), lastRow};
}

// Moves the active cursor to a place: takes the bar off the old line and
// redraws the window when it scrolled. '!' when anything moved, else 0.
KeyCode Relocate(CursorPlace place) {
    TreeCursor& c = ActiveCursor();
    // Gives 0 without drawing when nothing changes, so a key that had no effect can be told apart.
    if (place.top == c.topLine && place.row == c.cursorRow) return 0;
    // The bar is painted off at the old row before cursorRow changes; drawing the new bar is left
    // to the caller.
    HideSelectionBar();
    const bool scrolled = place.top != c.topLine;
    c.topLine = place.top;
    c.cursorRow = place.row;
    // Only a scroll needs the rows redrawn; a move inside the window changes just the bar's row.
    if (scrolled) DrawTreeWindow(c.topLine);
    return '!';
}

KeyCode MoveUp() {
    const TreeCursor& c = ActiveCursor();
    if (CursorLine() == 0) return 0;
    if (c.cursorRow > 0) return Relocate({c.topLine, c.cursorRow - 1});
    return Relocate({c.topLine - 1, 0});
}

KeyCode MoveDown() {
    const TreeCursor& c = ActiveCursor();
    // Below the last row the cursor moves down within the window; on the last row the window
    // scrolls one line instead.
    if (CursorLine() >= LastLine()) return 0;
    if (c.cursorRow < c.lastRow) return Relocate({c.topLine, c.cursorRow + 1});
    return Relocate({c.topLine + 1, c.cursorRow});
}

KeyCode PageUp() {
    const TreeCursor& c = ActiveCursor();
    if (CursorLine() == 0) return 0;
    if (c.cursorRow > 0) return Relocate({c.topLine, 0});
    const uint64_t step = static_cast<uint64_t>(c.lastRow);
    return Relocate({c.topLine > step ? c.topLine - step : 0, 0});
}

KeyCode PageDown() {
    const TreeCursor& c = ActiveCursor();
    const uint64_t last = LastLine();
    if (CursorLine() >= last) return 0;
    const uint64_t lastRow = static_cast<uint64_t>(c.lastRow);
    if (c.cursorRow == c.lastRow)
        return Relocate({std::min(c.topLine + lastRow, last - lastRow), c.lastRow});
    // Otherwise the cursor goes to the last row, or to the table's last line when that is nearer.
    return Relocate({c.topLine, static_cast<int>(std::min(lastRow, last - c.topLine))});
}

KeyCode MoveHome() {
    if (CursorLine() == 0) return 0;
    // The root is at level 0, so the bar's indent goes back to 0.
    const KeyCode result = Relocate({0, 0});
    ActiveCursor().indent = 0;
    return result;
}

KeyCode MoveEnd() {
    const TreeCursor& c = ActiveCursor();
    const uint64_t last = LastLine();
    if (CursorLine() >= last) return 0;
    const uint64_t lastRow = static_cast<uint64_t>(c.lastRow);
    if (last > lastRow) return Relocate({last - lastRow, c.lastRow});
    return Relocate({0, static_cast<int>(last)});
}

KeyCode NextSameLevel() {
    const uint64_t from = CursorLine();
    const DirNode* current = NodeAtLine(from, ScrollBarUpdate::Leave);
    if (current == nullptr) return 0;
    // The downward search takes the first line of equal TabLevel, which may lie under another
    // parent; because the root counts as 1, Tab from the root stops at the first first-level
    // directory.
    const uint32_t level = TabLevel(*current);
    const uint64_t count = TreeLineCount();
    for (uint64_t line = from + 1; line < count; ++line) {
        const DirNode* node = NodeAtLine(line, ScrollBarUpdate::Leave);
        if (node != nullptr && TabLevel(*node) == level)
            return Relocate(PlaceFor(line, ActiveCursor().topLine, ActiveCursor().lastRow));
    }
    return 0;
}

KeyCode PreviousSameLevel() {
    const uint64_t from = CursorLine();
    const DirNode* current = NodeAtLine(from, ScrollBarUpdate::Leave);
    if (current == nullptr) return 0;
    const uint32_t level = TabLevel(*current);
    // The search stops at the root without moving.
    for (uint64_t line = from; line-- > 1;) {
        const DirNode* node = NodeAtLine(line, ScrollBarUpdate::Leave);
        if (node != nullptr && TabLevel(*node) == level)
            return Relocate(PlaceFor(line, ActiveCursor().topLine, ActiveCursor().lastRow));
    }
    return 0;
}

KeyCode MoveToParent() {
    const uint64_t from = CursorLine();
    const DirNode* current = NodeAtLine(from, ScrollBarUpdate::Leave);
    if (current == nullptr || from == 0) return 0;
    // In tree order the nearest line above with a smaller level is the parent.
    for (uint64_t line = from; line-- > 0;) {
        const DirNode* node = NodeAtLine(line, ScrollBarUpdate::Leave);
        if (node == nullptr || node->level >= current->level) continue;
        if (line == 0) return 0;  // a first-level directory: its parent is the root
        return Relocate(PlaceFor(line, ActiveCursor().topLine, ActiveCursor().lastRow));
    }
    return 0;
}

// From the root this moves down one line; elsewhere it moves down only when the next line's level
// is above 1, so Right never steps onto a first-level directory except from the root.
KeyCode MoveRight() {
    const uint64_t from = CursorLine();
    if (from == 0) return MoveDown();
    const DirNode* next = NodeAtLine(from + 1, ScrollBarUpdate::Leave);
    if (next != nullptr && next->level > 1) return MoveDown();
    return 0;
}

// The small file window's rows and columns for the active pane.
struct SmallWindowArea {
    int top;
    int bottom;
    int left;   // first text column
    int right;  // last text column
    int edge;   // the pane's left edge (scroll bar column)
};
// The small window takes the rows from treeBottom to lowerBottom, and its text starts just right
// of the pane's scroll column.
SmallWindowArea SmallArea() {
    const ScreenLayout& l = Screen().layout;
    const int edge = PaneLeftEdge();
    return {l.treeBottom, l.lowerBottom, edge + 1, edge + TreeTextWidth(), edge};
}

// Whether the small file window's first row already shows a text that
// begins with `prefix` at the pane's column 2.
bool SmallWindowShows(std::string_view prefix) {
    const SmallWindowArea a = SmallArea();
    // The check reads the screen back, so a state already shown is not drawn again; the callers'
    // prefixes "Dir E" and "Dir N" are enough to tell the two states apart.
    return ReadText(a.top, a.edge + 2, static_cast<int>(prefix.size())) == prefix;
}

// The small window cleared with a state text ("Dir Empty", "Dir Not Logged")
// and the zero byte figure; nothing when it already shows it.
void ShowSmallWindowState(std::string_view text, std::string_view shownPrefix) {
    if (SmallWindowShows(shownPrefix)) return;
    const SmallWindowArea a = SmallArea();
    // The byte figure is written only on the unsplit screen.
    if (!IsSplit()) PutText(20, 67, FormatNumber(0, "###,###,###", NumberKind::Bytes), Hilite());
    DrawScrollTrack(a.top, a.edge, a.bottom + 1);
    FillBox(a.top, a.left, a.bottom, a.right, Hilite());
    PutText(a.top, a.edge + 2, text, Hilite());
}

}  // namespace

void ResetDirWindow() {
    // Clears the shared window state and every pane's tree record, then sets each cursor's last
    // row from the present layout.
    DirWindow() = DirWindowState{};
    for (Pane& pane : Panes()) {
        pane.tree = TreePane{};
        pane.tree.cursor.lastRow = LastRowForLayout();
    }
}

TreePane& ActiveTreePane() { return ActivePaneRecord().tree; }

TreeCursor& ActiveCursor() { return ActiveTreePane().cursor; }

void SetPaneLayout(ScreenSplit split, int activePane) {
    DirWindowState& s = DirWindow();
    s.split = split;
    // The active pane is clamped to 0..kPanes-1, so an out-of-range number still picks an existing
    // pane.
    s.activePane = std::clamp(activePane, 0, kPanes - 1);
    for (Pane& pane : Panes()) pane.tree.cursor.lastRow = LastRowForLayout();
    // Only the active cursor's left column is set: 41 for the right half of a split screen, 1
    // otherwise.
    ActiveCursor().leftColumn = (split == ScreenSplit::Split && s.activePane == 1) ? 41 : 1;
}

int TreeTextWidth() { return IsSplit() ? kSplitTreeTextWidth : kTreeTextWidth; }

int PaneLeftEdge() { return (IsSplit() && DirWindow().activePane == 1) ? 40 : 0; }

uint8_t TreeTextColor() {
    // A pane colour of 0 means none is set, and the highlight colour is used instead.
    const uint8_t color = ActiveTreePane().textColor;
    return color != 0 ? color : Hilite();
}

// --- Keys -------------------------------------------------------------------------

KeyCode MapXtKey(KeyCode key, bool xtKeys) {
    // With xtKeys on, '+' and '-' become '>' and '<', and ',', '.', '<' and '>' typed directly
    // give 0.
    if (!xtKeys) return key;
    if (key == '+') return '>';
    if (key == '-') return '<';
    if (key == ',' || key == '.' || key == '<' || key == '>') return 0;
    return key;
}

char32_t UpperInitial(std::string_view name) {
    // An empty name gives 0; otherwise only the first UTF-8 character is decoded and uppercased,
    // which is what JumpToLetter compares.
    if (name.empty()) return 0;
    size_t pos = 0;
    return UpperChar(DecodeUtf8(name, pos));
}

// --- Reading a directory's files ----------------------------------------------

bool ReportListRead(DirNode& dir, ListRead read) {
    // A directory with an empty path is reported with '?' as its drive.
    const char drive = dir.path.empty() ? '?' : dir.path[0];
    for (;;) {
        switch (read.status) {
            case ListReadStatus::Read: return true;
            case ListReadStatus::Gone:
            case ListReadStatus::NotReadable:
            case ListReadStatus::Failed: ReportFileError(read.error, drive); return false;
            // A device fault is the only status that reads again: when ReportDeviceError gives 1,
            // the files are read once more and the loop checks the new status; any other answer
            // gives false.
            case ListReadStatus::DeviceFault:
                if (ReportDeviceError(drive, read.error) != 1) return false;
                read = ReadDirectoryFiles(dir);
                break;
        }
    }
}

bool ReadFilesAsking(DirNode& dir) { return ReportListRead(dir, ReadDirectoryFiles(dir)); }

// --- Tree lines -----------------------------------------------------------

TreeRebuild TreeRebuildFor(int logMethod) {
    // Log method 2 makes BuildTreeLines reread the root's files first; every other method only
    // rebuilds the lines.
    return logMethod == 2 ? TreeRebuild::RereadRoot : TreeRebuild::LinesOnly;
}

namespace {

// Bits 1..levels: the rails a line of level levels + 1 can show.
constexpr uint16_t RailLevels(uint32_t levels) { return static_cast<uint16_t>(((2u << levels) - 1u) & ~1u); }
// Rails use bits 1..kTreeIndentLevels of a 16-bit field, so at most 15 drawn levels fit.
static_assert(kTreeIndentLevels < 16, "TreeLine::rails holds a bit for each drawn level");

// Levels of rails drawn on a line of `level`.
uint32_t DrawnLevels(uint32_t level) {
    // A level-1 line draws no rails, only its tee or corner; deeper lines draw one rail column per
    // level above, capped at kTreeIndentLevels, so level 4 draws 3.
    return level == 0 ? 0 : std::min<uint32_t>(level - 1, kTreeIndentLevels);
}

// Appends a line's text cut to `cells` cells, with `markGlyph` as the
// unlogged mark; gives the cells appended. Every piece before the name is
// one cell a character, so only the name is measured.
size_t AppendTreeLineText(std::string& out, const TreeLine& line, std::string_view markGlyph, size_t cells) {
    if (line.node == nullptr) return 0;
    size_t left = cells;
    auto put = [&out, &left](std::string_view piece, size_t pieceCells) {
        // A piece that does not fit is cut to what is left, and every later piece then adds
        // nothing.
        if (pieceCells <= left) {
            out += piece;
            left -= pieceCells;
        } else {
            out += CutToCells(piece, left);
            left = 0;
        }
    };
    const DirNode& node = *line.node;
    // The first cell is the unlogged mark or a blank.
    put(line.unlogged ? markGlyph : " ", 1);
    if (node.level > 0) {
        const uint32_t drawn = DrawnLevels(node.level);
        for (uint32_t k = 1; k <= drawn; ++k) {
            const bool rail = (line.rails >> k) & 1u;
            put(rail ? std::string_view(G().vertical) : std::string_view("   "), 3);
        }
        // Lines deeper than kTreeIndentLevels + 1 get three dots in place of the extra rails, so
        // every deeper line starts its name at the same column.
        if (node.level > kTreeIndentLevels + 1) put("...", 3);
        put(line.lastSibling ? G().corner : G().tee, 3);
    }
    const std::string name = CutToCells(node.name(), left);
    out += name;
    // The count is the fixed pieces' cells plus the name's measured width, which DrawTreeWindow
    // uses for its padding.
    return cells - left + CellWidth(name);
}

}  // namespace

std::string TreeLineText(uint64_t line) {
    const std::vector<TreeLine>& lines = ActiveTreePane().lines;
    std::string text;
    if (line < lines.size())
        AppendTreeLineText(text, lines[static_cast<size_t>(line)], Glyph(DirWindow().unloggedMark), kTreeTextWidth);
    return text;
}

void BuildTreeLines(TreeRebuild mode) {
    TreePane& pane = ActiveTreePane();
    pane.lines.clear();
    DriveLog* drive = Trees().currentDrive;
    if (drive == nullptr || drive->root == nullptr) return;
    DirNode* root = drive->root;
    // RereadRoot makes the root current and reads its files, asking on failure, before the table
    // is built.
    if (mode == TreeRebuild::RereadRoot) {
        Trees().currentDir = root;
        ReadFilesAsking(*root);
    }
    if (!IsSplit()) PutText(0, 8, std::string(1, drive->letter), Lolite());
    // One record a directory and nothing beside it: the table is what the
    // tree window adds to the largest memory the program needs, so it is
    // sized to the drive exactly, also after a larger drive was shown.
    const size_t count = static_cast<size_t>(drive->dirCount) + 1;
    // Swapping with an empty vector is what gives up the old block; reserve then asks for exactly
    // one record per directory.
    if (pane.lines.capacity() != count) {
        std::vector<TreeLine>().swap(pane.lines);
        pane.lines.reserve(count);
    }
    // Bit k: the last row seen at level k has a following sibling, so a rail
    // runs on at that level. Only the drawn levels are kept.
    uint16_t openLevels = 0;
    // Rows come in tree order, so each row's rails come from the siblings seen above it.
    ForEachTreeRow(*root, [&](const TreeRow& row) {
        const DirNode& node = *row.node;
        // The root's unlogged mark follows its logged flag, while every other directory's follows
        // its filesRead flag.
        const bool read = node.level == 0 ? node.logged : node.filesRead;
        // Only bits 1 to level - 1 (capped) are copied. For example, a level-3 line whose level-1
        // ancestor has later siblings and whose level-2 parent is a last sibling gets bit 1 only.
        const uint16_t rails = openLevels & RailLevels(DrawnLevels(row.level));
        pane.lines.push_back({row.node, rails, row.lastSibling, !read});
        // Level 0 and levels beyond the drawn ones set no bit; a row's own bit opens when it has a
        // later sibling and closes on the last one.
        if (row.level >= 1 && row.level <= kTreeIndentLevels) {
            const uint16_t bit = static_cast<uint16_t>(1u << row.level);
            if (row.lastSibling)
                openLevels &= static_cast<uint16_t>(~bit);
            else
                openLevels |= bit;
        }
    });
    // When dirCount + 1 did not match the rows, the table is asked to drop the capacity it does
    // not use.
    if (pane.lines.size() != pane.lines.capacity()) pane.lines.shrink_to_fit();  // a stale dirCount
}

uint64_t TreeLineCount() { return ActiveTreePane().lines.size(); }

DirNode* NodeAtLine(uint64_t line, ScrollBarUpdate update) {
    const std::vector<TreeLine>& lines = ActiveTreePane().lines;
    // Move redraws the pane's scroll bar for this line against the last line number; Leave only
    // looks, which is what the searches use for every line they test.
    if (update == ScrollBarUpdate::Move && !lines.empty()) {
        DrawScrollBar(line, lines.size() - 1, Screen().layout.treeBottom - 3, PaneLeftEdge(), 2);
    }
    // A line past the table's end gives null.
    return line < lines.size() ? lines[static_cast<size_t>(line)].node : nullptr;
}

// --- Drawing ------------------------------------------------------------------

void DrawFrame() {
    const ScreenLayout& l = Screen().layout;
    const uint8_t lolite = Lolite();
    // The bottom border sits on the row above the first menu row, and the tree/small-window
    // separator on the row above treeBottom.
    const int border = l.firstMenuRow - 1;
    const int separator = l.treeBottom - 1;
    FillBox(0, 0, border, kScreenColumns - 1, lolite);
    // Unsplit: the path caption, date and clock on row 0 and one tree pane beside the statistics
    // panel; split: two equal halves, each with its own scroll tracks and title.
    if (!IsSplit()) {
        PutText(0, 2, "Path:", lolite);
        PutText(0, 59, DirWindow().todayText, lolite);
        PutText(0, 68, ClockTimeText(), lolite);
        std::string top = FrameLine(0xDA, 0xC4, 78, 0xBF);
        PutText(1, 0, top, lolite);
        PutText(1, 58, Glyph(0xC2), lolite);
        DrawScrollTrack(2, 0, separator);
        DrawScrollTrack(l.treeBottom, 0, l.lowerBottom + 1);
        DrawStatisticsPanelFrame();
        PutText(separator, 0, FrameLine(0xC3, 0xC4, 57, 0xB4), lolite);
        PutText(border, 0, FrameLine(0xC0, 0xC4, 78, 0xD9), lolite);
        PutText(border, 58, Glyph(0xC1), lolite);
    } else {
        PutText(1, 0, FrameLine(0xDA, 0xC4, 78, 0xBF), lolite);
        PutText(1, 39, Glyphs("\xBF\xDA"), lolite);
        for (int row = 2; row <= l.lowerBottom; ++row) {
            PutText(row, 39, G().bar, lolite);
            PutText(row, 79, G().bar, lolite);
        }
        DrawScrollTrack(2, 0, l.lowerBottom + 1);
        DrawScrollTrack(2, 40, l.lowerBottom + 1);
        const std::string half = FrameLine(0xC3, 0xC4, 38, 0xB4);
        PutText(separator, 0, half, lolite);
        PutText(separator, 40, half, lolite);
        PutText(border, 0, FrameLine(0xC0, 0xC4, 78, 0xD9), lolite);
        PutText(border, 39, Glyphs("\xD9\xC0"), lolite);
        DrawTreePaneTitle(0);
        DrawTreePaneTitle(1);
    }
    // Every frame redraw ends with the command menu.
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
}

void DrawTreePaneTitle(int pane) {
    pane = std::clamp(pane, 0, kPanes - 1);
    // The pane's filespec text is cut to the half-pane width, and the rest is filled with the
    // horizontal piece.
    const std::string title = "<tree: " + Filespecs().panes[static_cast<size_t>(pane)].text + ">";
    std::string text = CutToCells(title, kSplitTreeTextWidth);
    const int width = static_cast<int>(CellWidth(text));
    text += Repeat(G().horizontal, kSplitTreeTextWidth - width);
    // Pane 0's title starts at column 1 and pane 1's at column 41.
    PutText(1, 1 + 40 * pane, text, Lolite());
}

void DrawTreeWindow(uint64_t top) {
    const TreePane& pane = ActiveTreePane();
    const int width = TreeTextWidth();
    const uint8_t attr = TreeTextColor();
    const int column = pane.cursor.leftColumn;
    const std::string mark = Glyph(DirWindow().unloggedMark);
    std::string text;
    // Every row from 0 to lastRow is written, rows past the table as blanks, so a shorter tree
    // leaves no old text behind.
    for (int row = 0; row <= pane.cursor.lastRow; ++row) {
        const uint64_t line = top + static_cast<uint64_t>(row);
        text.clear();
        size_t cells = 0;
        if (line < pane.lines.size())
            cells = AppendTreeLineText(text, pane.lines[static_cast<size_t>(line)], mark, static_cast<size_t>(width));
        // Padding with width - cells blanks keeps each row exactly as wide as the pane.
        text.append(static_cast<size_t>(width) - cells, ' ');
        PutText(row + 2, column, text, attr);
    }
}

void DrawBar(int row, int column, uint8_t attr, int count) {
    // The bar is clipped at the text edge of its pane, which is column 78 for the right split
    // pane.
    int limit = kTreeTextWidth;
    if (IsSplit()) limit = DirWindow().activePane == 1 ? 78 : kSplitTreeTextWidth;
    count = std::min(count, limit - column);
    if (count > 0) PaintCells(row, column, attr, count);
}

void ShowSelectionBar() {
    const DirNode* dir = Trees().currentDir;
    if (dir == nullptr) return;
    const TreeCursor& c = ActiveCursor();
    // The bar starts at the cursor's indent and is as wide as the directory's width().
    DrawBar(c.cursorRow + 2, c.leftColumn + c.indent, Screen().colors.bar, static_cast<int>(dir->width()));
}

void HideSelectionBar() {
    if (Trees().currentDir == nullptr) return;
    // The whole row of the window is tree text, so painting all of it takes
    // the bar off wherever it was drawn.
    const TreeCursor& c = ActiveCursor();
    DrawBar(c.cursorRow + 2, c.leftColumn, TreeTextColor(), TreeTextWidth());
}

void RefreshCursor() {
    TreeCursor& c = ActiveCursor();
    // A position saved before the tree shrank is brought back onto the table.
    const uint64_t count = TreeLineCount();
    if (count > 0 && CursorLine() >= count) {
        const uint64_t last = count - 1;
        const uint64_t lastRow = static_cast<uint64_t>(c.lastRow);
        // For example, with lastRow 15 a table of 10 lines gives top 0 and row 9, and a table of
        // 40 lines gives top 24 and row 15.
        c.topLine = last > lastRow ? last - lastRow : 0;
        c.cursorRow = static_cast<int>(last - c.topLine);
        DrawTreeWindow(c.topLine);
    }
    // The node under the cursor becomes current; when it is null (an empty table) only the
    // directory field is redrawn.
    DirNode* node = NodeAtLine(CursorLine(), ScrollBarUpdate::Move);
    Trees().currentDir = node;
    if (node == nullptr) {
        ShowCurrentDirectory();
        return;
    }
    // The indent is three cells per level, capped at kMaxBarIndent, so a deep directory's bar
    // still starts inside the pane.
    c.indent = static_cast<int>(std::min<uint64_t>(3ull * node->level, kMaxBarIndent));
    ShowSelectionBar();
    ShowCurrentDirectory();
}

void ShowPathField(std::string_view path) {
    // Unsplit: 50 cells from column 8; split: the half-pane width from the active pane's column 2.
    if (!IsSplit()) PutText(0, 8, Fit(path, 50), Lolite());
    else PutText(0, PaneLeftEdge() + 2, Fit(path, kSplitTreeTextWidth), Lolite());
}

void ShowCurrentDirectory() {
    const DirNode* dir = Trees().currentDir;
    if (dir == nullptr) {
        // With a drive logged but no current directory, the display is left as it was.
        if (Trees().currentDrive != nullptr) return;
        // No drive logged: nothing current to show, no place in a tree.
        DrawCurrentNameCells("", 0, CurrentNameField::Directory);
        ShowPathField("");
        DrawScrollTrack(2, PaneLeftEdge(), Screen().layout.treeBottom - 1);
        const SmallWindowArea a = SmallArea();
        DrawScrollTrack(a.top, a.edge, a.bottom + 1);
        FillBox(a.top, a.left, a.bottom, a.right, Hilite());
        return;
    }
    DrawCurrentNameCells(dir->name(), dir->fileBytes, CurrentNameField::Directory);
    ShowPathField(dir->path);
    // A directory whose files were read shows them; any other shows the "Dir Not Logged" state.
    if (dir->filesRead) {
        DrawSmallFileWindow();
        return;
    }
    ShowSmallWindowState("Dir Not Logged", "Dir N");
}

std::string EntryLineText(const FileEntry& entry, int pane, int fileColumns, ScreenSplit split) {
    std::string line(EntryName(entry).view());
    // The tag flag is read for the given pane, clamped into range.
    const bool tagged = (entry.flags[static_cast<size_t>(std::clamp(pane, 0, kPanes - 1))] & kTagged) != 0;
    line += tagged ? Glyph(0x04) : std::string(" ");
    // Formats 1 and 2 add the size and the r, a, s, h attribute letters, only format 1 adds the
    // date (and the time on an unsplit screen), and format 3 gives the name and tag alone.
    if (fileColumns <= 2) {
        line += FormatNumber(static_cast<int64_t>(entry.size), "####,###", NumberKind::Bytes);
        line += ' ';
        line += (entry.attributes & 0x01) ? 'r' : '.';
        line += (entry.attributes & 0x20) ? 'a' : '.';
        line += (entry.attributes & 0x04) ? 's' : '.';
        line += (entry.attributes & 0x02) ? 'h' : '.';
    }
    if (fileColumns <= 1) {
        line += ' ';
        line += DateText(DateDay(entry.date), DateMonth(entry.date), DateYear(entry.date));
        if (split == ScreenSplit::Single) {
            char time[16];
            std::snprintf(time, sizeof time, " %2d:%02d:%02d", TimeHour(entry.time) % 100,
                          TimeMinute(entry.time) % 100, TimeSecond(entry.time) % 100);
            line += time;
        }
    }
    return line;
}

void DrawSmallFileWindow() {
    const DirNode* dir = Trees().currentDir;
    if (dir == nullptr) return;
    if (dir->fileCount == 0) {
        ShowSmallWindowState("Dir Empty", "Dir E");
        return;
    }
    const SmallWindowArea a = SmallArea();
    const int pane = DirWindow().activePane;
    // The format is clamped to 1..3, and a split screen shows one column fewer for formats 2 and 3
    // while keeping the 29- or 19-cell step; format 1 has a single column, so its step is never
    // used.
    const int format = std::clamp(DirWindow().fileColumns, 1, 3);
    int columns = format;
    if (IsSplit() && columns > 1) --columns;
    const int step = format == 3 ? 19 : format == 2 ? 29 : 0;
    const int rows = a.bottom - a.top + 1;
    const ScreenSplit split = DirWindow().split;

    DrawScrollTrack(a.top + 1, a.edge, a.bottom + 1);
    PutText(a.top, a.edge, Glyph(Screen().scrollBar.markerTop), Lolite());
    FillBox(a.top, a.left, a.bottom, a.right, Hilite());
    int drawn = 0;
    const int capacity = rows * columns;
    for (const FileEntry& entry : dir->files) {
        if (drawn >= capacity) break;
        // Removed entries and entries not matched in this pane take no slot.
        if (IsRemoved(entry) || (entry.flags[static_cast<size_t>(pane)] & kMatched) == 0) continue;
        // Entries fill a column top to bottom before the next one: with 5 rows, the sixth entry
        // goes to row 0 of the second column.
        const int row = a.top + drawn % rows;
        const int column = a.edge + 2 + (drawn / rows) * step;
        PutText(row, column, EntryLineText(entry, pane, format, split), Hilite());
        ++drawn;
    }
    // The directory has entries but none matched, so the window is cleared again and says so.
    if (drawn == 0) {
        FillBox(a.top, a.left, a.bottom, a.right, Hilite());
        PutText(a.top, a.edge + 2, "No Files Match", Hilite());
    }
    if (!IsSplit())
        PutText(20, 67, FormatNumber(static_cast<int64_t>(dir->fileBytes), "###,###,###", NumberKind::Bytes),
                Hilite());
}

// --- Cursor movement ---------------------------------------------------------

KeyCode MoveTreeCursor(KeyCode key) {
    // A key with no movement of its own gives 0, as does a move that changed nothing; '!' means
    // the cursor moved.
    switch (key) {
        case kKeyUp: return MoveUp();
        case kKeyDown: return MoveDown();
        case kKeyPgUp: return PageUp();
        case kKeyPgDn: return PageDown();
        case kKeyHome: return MoveHome();
        case kKeyEnd: return MoveEnd();
        case kKeyTab: return NextSameLevel();
        case kKeyShiftTab: return PreviousSameLevel();
        case kKeyLeft: return MoveToParent();
        case kKeyRight: return MoveRight();
        default: return 0;
    }
}

KeyCode JumpToLetter(char32_t ch) {
    const uint64_t count = TreeLineCount();
    if (count == 0) return 0;
    // The match ignores case and looks only at the name's first character.
    const char32_t wanted = UpperChar(ch);
    const uint64_t from = CursorLine();
    auto matches = [&](uint64_t line) {
        const DirNode* node = NodeAtLine(line, ScrollBarUpdate::Leave);
        return node != nullptr && UpperInitial(node->name()) == wanted;
    };
    const TreeCursor& c = ActiveCursor();
    for (uint64_t line = from + 1; line < count; ++line)
        if (matches(line)) return Relocate(PlaceFor(line, c.topLine, c.lastRow));
    // Not found below: start again at line 0, with the window back at the top.
    for (uint64_t line = 0; line <= from && line < count; ++line)
        if (matches(line)) return Relocate(PlaceFor(line, 0, c.lastRow));
    return 0;
}

void PlaceCursorOnLine(uint64_t line) {
    TreeCursor& c = ActiveCursor();
    const uint64_t count = TreeLineCount();
    if (count == 0) return;
    // A line past the end goes to the last line; unlike Relocate, this neither hides the bar nor
    // reports whether anything moved.
    const CursorPlace place = PlaceFor(std::min(line, count - 1), c.topLine, c.lastRow);
    const bool scrolled = place.top != c.topLine;
    c.topLine = place.top;
    c.cursorRow = place.row;
    if (scrolled) DrawTreeWindow(c.topLine);
}

}  // namespace kesh
