#include "manager/files/file_window.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "common/screen.h"
#include "platform/text.h"
#include "manager/core/program.h"
#include "manager/core/session.h"
#include "manager/dialogs/menus.h"
#include "manager/dialogs/reports.h"
#include "manager/external/archive_create.h"
#include "manager/external/archive_window.h"
#include "manager/external/launch.h"
#include "manager/files/filespec.h"
#include "manager/files/filespec_prompt.h"
#include "manager/files/sort_dialog.h"
#include "manager/files/sorting.h"
#include "manager/files/tag_commands.h"
#include "manager/files/tagging.h"
#include "manager/operations/change_commands.h"
#include "manager/operations/file_text_commands.h"
#include "manager/operations/copy_move.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/log_commands.h"
#include "manager/tree/logging.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"
#include "manager/viewer/viewer.h"

namespace kesh {

namespace {

// --- Small helpers --------------------------------------------------------------

int ActivePane() { return std::clamp(DirWindow().activePane, 0, kPanes - 1); }

FileView& View() { return FileWindow().view; }
uint64_t ViewLength() { return View().size(); }

uint8_t Highlight() { return Screen().colors.currentHighlight; }

// Text cut to `cells` cells and padded with blanks to exactly that many.
std::string Fit(std::string_view text, int cells) {
    std::string out = CutToCells(text, static_cast<size_t>(std::max(cells, 0)));
    const size_t width = CellWidth(out);
    if (width < static_cast<size_t>(cells)) out.append(static_cast<size_t>(cells) - width, ' ');
    return out;
}

uint64_t CursorIndexOf(const FileWindowPane& p) {
    return p.firstShown + static_cast<uint64_t>(p.cursorColumn) * static_cast<uint64_t>(p.layout.rows) +
           static_cast<uint64_t>(p.cursorRow);
}

// Screen position of a page slot (column, row within the column).
int SlotColumn(const FileListLayout& l, int column) { return l.left + column * l.columnStep; }
int SlotRow(const FileListLayout& l, int row) { return l.top + row; }
int BarCells(const FileListLayout& l, int column) {
    return std::max(0, std::min(l.barWidth, l.right - SlotColumn(l, column) + 1));
}

// Number of full columns the view fills and the rows of the last one.
void ComputeFill(FileWindowPane& p) {
    const uint64_t rows = static_cast<uint64_t>(p.layout.rows);
    const uint64_t n = ViewLength();
    p.fullColumns = n / rows + (n % rows != 0 ? 1 : 0);
    p.lastColumnRows = n % rows != 0 ? n % rows : (n != 0 ? rows : 0);
}

// The slot of a view position within the page that starts at `first`.
void PlaceInPage(FileWindowPane& p, uint64_t index) {
    const uint64_t slot = index - p.firstShown;
    const uint64_t rows = static_cast<uint64_t>(p.layout.rows);
    p.cursorColumn = static_cast<int>(slot / rows);
    p.cursorRow = static_cast<int>(slot % rows);
}

void PaintBar(const FileWindowPane& p) {
    const FileListLayout& l = p.layout;
    PaintCells(SlotRow(l, p.cursorRow), SlotColumn(l, p.cursorColumn), Screen().colors.bar,
               BarCells(l, p.cursorColumn));
}

void UnpaintBar(const FileWindowPane& p) {
    const FileListLayout& l = p.layout;
    PaintCells(SlotRow(l, p.cursorRow), SlotColumn(l, p.cursorColumn), Highlight(), BarCells(l, p.cursorColumn));
}

// Redraws the line of the cursor's slot (after its tag changed), bar included.
void RedrawCursorLine(const FileWindowPane& p) {
    const uint64_t index = CursorIndexOf(p);
    if (index >= ViewLength()) return;
    const FileListLayout& l = p.layout;
    const ScreenSplit split = DirWindow().split;
    PutText(SlotRow(l, p.cursorRow), SlotColumn(l, p.cursorColumn),
            EntryLineText(*View()[index], ActivePane(), l.format, split), Highlight());
    PaintBar(p);
}

// The position indicator beside the list.
void DrawPositionIndicator(const FileWindowPane& p) {
    const uint64_t n = ViewLength();
    if (n == 0) return;
    DrawScrollBar(p.cursorIndex, n - 1, p.layout.rows, p.layout.edge, p.layout.top);
}

// After every move: the stored cursor index, the current file, the indicator.
void AfterMove(FileWindowPane& p) {
    p.cursorIndex = CursorIndexOf(p);
    p.hasCursor = true;
    ShowCurrentFile(p.cursorIndex);
    DrawPositionIndicator(p);
}

void CursorToTop(FileWindowPane& p) {
    p.firstShown = 0;
    p.cursorRow = 0;
    p.cursorColumn = 0;
}

// The first character of an entry's listed name, in upper case (the display
// name begins with it, or with a blank for a name that begins with a dot).
char32_t InitialOf(const FileEntry& entry) { return UpperInitial(EntryListedName(entry)); }

std::string_view ViewWord(ViewMode mode) {
    switch (mode) {
        case ViewMode::Directory: return "directory";
        case ViewMode::Showall:
        case ViewMode::ShowallTagged: return "showall";
        case ViewMode::Global:
        case ViewMode::GlobalTagged: return "global";
        case ViewMode::Branch:
        case ViewMode::BranchTagged: return "branch";
        case ViewMode::Archive: return "archive";
    }
    return "";
}

// --- Keys -----------------------------------------------------------------------

// The archive window lets only these keys through to the dispatch.
bool ArchiveViewKey(KeyCode key) {
    switch (key) {
        case kKeyEnter: case kKeyEscape: case ' ': case 'd': case 'e': case 'f': case 'i':
        case 't': case 'u': case 'v': case kKeyAltS: case kKeyAltF:
        case CtrlKey('D'): case CtrlKey('E'): case CtrlKey('T'): case CtrlKey('U'):
        case kKeyUp: case kKeyDown: case kKeyHome: case kKeyEnd:
        case kKeyPgUp: case kKeyPgDn: case kKeyLeft: case kKeyRight: return true;
        default: return false;
    }
}

bool IsCursorKey(KeyCode key) {
    switch (key) {
        case kKeyHome: case kKeyUp: case kKeyPgUp: case kKeyLeft:
        case kKeyRight: case kKeyEnd: case kKeyDown: case kKeyPgDn: return true;
        default: return false;
    }
}

// --- Leaving --------------------------------------------------------------------

enum class KeepDirectory : uint8_t { Restore, AsIs };
// Whether the pane keeps its view after leaving (a pane switch).
enum class KeepView : uint8_t { No, Yes };

// What every way out but Alt-F, q, Alt-Q and the disk-changed code does.
void LeaveWindow(KeepDirectory keep, KeepView keepView = KeepView::No) {
    FileWindowState& w = FileWindow();
    if (keep == KeepDirectory::Restore && w.entryDir != nullptr) Trees().currentDir = w.entryDir;
    if (w.sortChanged) {
        w.sortChanged = false;
        const bool hadView = !w.view.empty();
        SortAllDrives();
        // The directories' order changed under the view: a view the pane
        // keeps is built again.
        if (keepView == KeepView::Yes && hadView && Trees().currentDir != nullptr)
            BuildViewForMode(ActiveFileWindowPane().mode, *Trees().currentDir, ActivePane(), w.view);
    }
    Screen().colors.currentHighlight = Screen().colors.hilite;
}

// --- Commands -------------------------------------------------------------------

// Draws the page from the top after the view was rebuilt or re-sorted.
void ShowFromTop(FileWindowPane& p) {
    ComputeFill(p);
    CursorToTop(p);
    DrawFileList();
    AfterMove(p);
}

// Jump by first letter, wrapping to the start of the view.
void JumpToLetter(FileWindowPane& p, char32_t wanted) {
    const FileView& view = View();
    const uint64_t n = view.size();
    const uint64_t from = CursorIndexOf(p);
    for (uint64_t i = from + 1; i < n; ++i) {
        if (InitialOf(*view[i]) == wanted) {
            GoToEntry(i);
            return;
        }
    }
    for (uint64_t i = 0; i < from && i < n; ++i) {
        if (InitialOf(*view[i]) == wanted) {
            CursorToTop(p);
            GoToEntry(i);
            return;
        }
    }
}

enum class TagKey : uint8_t { Tag, Untag, Toggle };

// t, u, Space and i on the file under the cursor; then the cursor moves down.
void TagCurrent(FileWindowPane& p, TagKey kind) {
    const uint64_t index = CursorIndexOf(p);
    if (index >= ViewLength()) return;
    FileEntry& entry = *View()[index];
    const int pane = ActivePane();
    bool changed = false;
    switch (kind) {
        case TagKey::Tag: changed = TagIfUntagged(entry, pane); break;
        case TagKey::Untag: changed = UntagIfTagged(entry, pane); break;
        case TagKey::Toggle:
            ToggleTag(entry, pane);
            changed = true;
            break;
    }
    if (changed) {
        RedrawCursorLine(p);
        ShowFileStatistics();
    }
    MoveCursor(kKeyDown);
}

// Ctrl-T, Ctrl-U over the whole view.
void TagView(FileWindowPane& p, TagAction action) {
    TagAll(View(), ActivePane(), action);
    DrawFileList();
    ShowFileStatistics();
    AfterMove(p);
}

// Ctrl-I: the INVERT menu over the view; the page is drawn from the top.
void InvertView(FileWindowPane& p) {
    InvertTarget target;
    target.scope = InvertScope::View;
    target.view = &View();
    if (InvertCommand(target, ActivePane())) {
        ShowFileStatistics();
        ShowFromTop(p);
    }
}

// Builds the view again for the pane's mode, redraws the panel and draws
// the page from the top. Gives false when the view came out empty (the
// window is to be left).
bool RebuildView(FileWindowPane& p) {
    View().clear();
    if (Trees().currentDir != nullptr) BuildViewForMode(p.mode, *Trees().currentDir, ActivePane(), View());
    ShowFileStatistics();
    if (View().empty()) return false;
    ShowFromTop(p);
    return true;
}

// f: a new filespec, the lists matched again and the view rebuilt.
// Gives false when the view came out empty (the window is to be left).
bool NewFilespec(FileWindowPane& p) {
    const int pane = ActivePane();
    const bool stored = PromptFilespec(pane);
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    if (!stored) return true;
    if (IsSplit()) DrawPaneTitle(pane);
    View().clear();
    // The archive window's members are matched alone: the drives keep
    // the filespec they were matched with, which comes back on leaving.
    if (p.mode == ViewMode::Archive && Trees().currentDir != nullptr)
        ApplyFilespecs(*Trees().currentDir);
    else
        ApplyFilespecsEverywhere();
    return RebuildView(p);
}

// Alt-S: the criteria, then the view sorted again and drawn from the top.
void SortCommand(FileWindowPane& p) {
    const bool changed = SortCriteriaDialog();
    if (changed) FileWindow().sortChanged = true;
    const SortForce force = changed ? SortForce::Always : SortForce::IfLarge;
    if (IsCollectedView(p.mode))
        SortCollectedView(View(), force);
    else
        SortView(View(), force);
    ShowFromTop(p);
}

// Alt-F3 in the directory view. Gives 0 to stay, '$' for a changed disk,
// or kFileWindowLeave when the view became empty.
KeyCode RereadDirectory(FileWindowPane& p) {
    DriveLog* drive = Trees().currentDrive;
    DirNode* dir = Trees().currentDir;
    if (drive == nullptr || dir == nullptr) return 0;
    const DriveQueryResult query = QueryDriveAsking(*drive);
    if (query == DriveQueryResult::DiskChanged) return '$';
    if (query == DriveQueryResult::Failed) return 0;
    View().clear();
    ReadFilesAsking(*dir);
    return RebuildView(p) ? 0 : kFileWindowLeave;
}

// < , > . : the previous or next logged drive; its root becomes current.
// Gives true when the drive changed (the window is to be left).
bool SwitchDrive(RingStep step) {
    DriveLog* drive = NeighbourDrive(step);
    if (drive == nullptr) return false;
    TreeState& t = Trees();
    View().clear();
    ClearFileWindowCursor(ActivePane());
    const DriveQueryResult query = SwitchToDrive(*drive);
    drive->savedTop = 0;
    drive->savedRow = 0;
    t.currentDir = drive->root;
    if (query == DriveQueryResult::DiskChanged) {
        LogDriveLetter(drive->letter, Relog::Yes);
        if (t.currentDrive != nullptr) t.currentDir = t.currentDrive->root;
    }
    return true;
}

// l and Ctrl-L. Gives true after a log (the window is to be left).
bool LogFromFileWindow(Relog relog) {
    if (PromptLogDrive(relog) == 0) {
        ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
        return false;
    }
    // The log may have replaced the trees the view points into.
    View().clear();
    ClearFileWindowCursor(ActivePane());
    DriveLog* drive = Trees().currentDrive;
    if (drive != nullptr) {
        if (relog == Relog::Yes) {
            drive->savedTop = 0;
            drive->savedRow = 0;
        }
        Trees().currentDir = drive->root;
    } else {
        Trees().currentDir = nullptr;
    }
    return true;
}

// The list area of the active pane: the separator line under the tree gives
// way to a full-height list.
void PrepareListArea(const FileWindowPane& p) {
    if (p.smallWindow) return;
    const ScreenLayout& s = Screen().layout;
    const int separator = s.treeBottom - 1;
    const int edge = p.layout.edge;
    const uint8_t lolite = Screen().colors.lolite;
    PutText(separator, edge, Glyph(Screen().scrollBar.track), lolite);
    PutText(separator, IsSplit() ? edge + 39 : 58, Glyph(0xB3), lolite);
    DrawScrollTrack(p.layout.top, edge, p.layout.top + p.layout.rows);
}

}  // namespace

// --- Layout and state -------------------------------------------------------------

bool IsTaggedView(ViewMode mode) {
    return mode == ViewMode::ShowallTagged || mode == ViewMode::GlobalTagged || mode == ViewMode::BranchTagged;
}

bool IsCollectedView(ViewMode mode) { return mode != ViewMode::Directory && mode != ViewMode::Archive; }

FileListLayout ComputeFileListLayout(int fileColumns, bool split, int pane, bool smallWindow) {
    FileListLayout l;
    const ScreenLayout& s = Screen().layout;
    l.format = std::clamp(fileColumns, 1, 3);
    l.columns = split ? std::max(1, l.format - 1) : l.format;
    l.columnStep = l.format == 3 ? 19 : l.format == 2 ? 29 : 47;
    l.barWidth = l.format == 3 ? 15 : l.format == 2 ? 28 : 50;
    l.edge = (split && pane == 1) ? 40 : 0;
    l.left = l.edge + 2;
    l.right = split ? l.edge + kSplitTreeTextWidth : kTreeTextWidth;
    l.top = smallWindow ? s.treeBottom : 2;
    l.rows = std::max(1, smallWindow ? s.smallWindowRows : s.lines - 6);
    return l;
}

void ResetFileWindow() {
    FileWindow() = FileWindowState{};
    for (Pane& pane : Panes()) {
        pane.files = FileWindowPane{};
        pane.files.smallWindow = Program().settings.smallFileWindow != 0;
    }
}

FileWindowPane& ActiveFileWindowPane() { return ActivePaneRecord().files; }

void CycleFileColumns() {
    int& columns = DirWindow().fileColumns;
    columns = columns <= 1 ? 3 : std::min(columns, 3) - 1;
}

void ClearFileWindowCursor(int pane) {
    FileWindowPane& p = Panes()[static_cast<size_t>(std::clamp(pane, 0, kPanes - 1))].files;
    p.hasCursor = false;
    p.cursorIndex = 0;
    p.firstShown = 0;
    p.cursorRow = 0;
    p.cursorColumn = 0;
}

// --- Views ------------------------------------------------------------------------

void BuildCollectedView(ViewMode mode, int pane, FileView& view) {
    view.clear();
    const TreeState& t = Trees();
    DriveLog* drive = t.currentDrive;
    if (drive == nullptr || drive->root == nullptr) return;
    const bool taggedOnly = IsTaggedView(mode);
    const bool branch = mode == ViewMode::Branch || mode == ViewMode::BranchTagged;
    const bool global = mode == ViewMode::Global || mode == ViewMode::GlobalTagged;
    if (branch && t.currentDir == nullptr) return;
    ViewScope scope;
    scope.kind = branch ? ViewScope::Kind::Branch : global ? ViewScope::Kind::AllDrives : ViewScope::Kind::Drive;
    if (branch) scope.branchPath = t.currentDir->path;
    scope.drive = drive->letter;
    scope.taggedOnly = taggedOnly;
    view.setScope(std::move(scope));

    // Room for what the counters say the walk will find.
    uint64_t room = 0;
    if (global) {
        const DriveLog* d = drive;
        for (uint32_t i = 0; i < t.driveCount && d != nullptr; ++i, d = d->next)
            room += taggedOnly ? d->tagCount[pane] : d->matchCount[pane];
    } else {
        room = taggedOnly ? drive->tagCount[pane] : drive->matchCount[pane];
    }
    view.reserve(static_cast<size_t>(room));

    const uint8_t wanted = taggedOnly ? (kMatched | kTagged) : kMatched;
    auto collect = [&](DirNode& dir) {
        if (!dir.logged || dir.files.empty()) return;
        for (FileEntry& entry : dir.files)
            if (!IsRemoved(entry) && (entry.flags[pane] & wanted) == wanted) view.push_back(&entry);
    };
    if (branch) {
        DirNode* start = t.currentDir;
        DirNode* dir = start;
        do {
            collect(*dir);
            dir = NextInTreeOrder(dir);
        } while (dir != nullptr && dir->level > start->level);
    } else {
        DriveLog* d = drive;
        for (uint32_t i = 0; i < t.driveCount && d != nullptr; ++i, d = d->next) {
            for (DirNode* dir = d->root; dir != nullptr; dir = NextInTreeOrder(dir)) collect(*dir);
            if (!global || d->next == drive) break;
        }
    }
    if (!view.empty()) SortCollectedView(view, SortForce::IfLarge);
}

void BuildViewForMode(ViewMode mode, DirNode& dir, int pane, FileView& view) {
    if (IsCollectedView(mode))
        BuildCollectedView(mode, pane, view);
    else
        BuildDirectoryView(dir, pane, view);
}

SuspendedView SuspendView(FileView& view) {
    SuspendedView s;
    s.view.swap(view);
    view.clear();
    s.held = true;
    return s;
}

bool ResumeView(SuspendedView& s, FileView& view) {
    view.clear();
    SuspendedView taken = std::move(s);
    s = SuspendedView{};
    if (!taken.held || taken.view.stale()) return false;
    // Entries whose files left their directories left the view already;
    // the pane's filespec may have changed meanwhile.
    const int pane = ActivePane();
    FileView kept;
    kept.setScope(taken.view.scope());
    kept.reserve(taken.view.size());
    for (FileEntry* entry : taken.view)
        if ((entry->flags[pane] & kMatched) != 0) kept.push_back(entry);
    view.swap(kept);
    return !view.empty();
}

// --- Drawing ----------------------------------------------------------------------

void DrawFileList() {
    FileWindowPane& p = ActiveFileWindowPane();
    const FileListLayout& l = p.layout;
    const uint8_t attr = Highlight();
    FillBox(l.top, l.edge + 1, l.top + l.rows - 1, l.right, attr);
    const FileView& view = View();
    const uint64_t n = view.size();
    const uint64_t perPage = l.perPage();
    const int pane = ActivePane();
    const ScreenSplit split = DirWindow().split;
    for (uint64_t slot = 0; slot < perPage; ++slot) {
        const uint64_t index = p.firstShown + slot;
        if (index >= n) break;
        const int column = static_cast<int>(slot / static_cast<uint64_t>(l.rows));
        const int row = static_cast<int>(slot % static_cast<uint64_t>(l.rows));
        const int x = SlotColumn(l, column);
        const std::string line = EntryLineText(*view[index], pane, l.format, split);
        PutText(SlotRow(l, row), x, CutToCells(line, static_cast<size_t>(l.right - x + 1)), attr);
    }
    if (n != 0) PaintBar(p);
}

bool MoveCursor(KeyCode key) {
    FileWindowPane& p = ActiveFileWindowPane();
    const uint64_t n = ViewLength();
    if (n == 0) return false;
    const int R = p.layout.rows;
    const int C = p.layout.columns;
    const uint64_t rows = static_cast<uint64_t>(R);
    const uint64_t page = p.layout.perPage();
    const uint64_t index = CursorIndexOf(p);
    uint64_t first = p.firstShown;
    int row = p.cursorRow;
    int column = p.cursorColumn;
    // Puts the cursor on a view position of the page that starts at `first`.
    auto slotOf = [&](uint64_t target) {
        const uint64_t slot = target - first;
        column = static_cast<int>(slot / rows);
        row = static_cast<int>(slot % rows);
    };
    auto clampToLast = [&] {
        if (first + static_cast<uint64_t>(column) * rows + static_cast<uint64_t>(row) >= n) slotOf(n - 1);
    };

    switch (key) {
        case kKeyHome:
            first = 0;
            row = column = 0;
            break;
        case kKeyUp:
            if (row > 0) --row;
            else if (column > 0) {
                --column;
                row = R - 1;
            } else if (first > 0) {
                --first;
            }
            break;
        case kKeyDown:
            if (index + 1 >= n) break;
            if (row < R - 1) ++row;
            else if (C == 1) ++first;
            else if (column < C - 1) {
                ++column;
                row = 0;
            } else if (n > page && first < n - page) {
                ++first;
            }
            break;
        case kKeyPgUp: {
            const uint64_t back = row != 0 ? static_cast<uint64_t>(R - 1 - row) : page - 1;
            first = first > back ? first - back : 0;
            row = column = 0;
            break;
        }
        case kKeyPgDn: {
            if (index + 1 >= n) break;
            first = n > page ? std::min(index, n - page) : 0;
            slotOf(std::min(first + page - 1, n - 1));
            break;
        }
        case kKeyLeft:
            if (C == 1) first = first > page ? first - page : 0;
            else if (column > 0) --column;
            else first = first > rows ? first - rows : 0;
            break;
        case kKeyRight:
            if (C == 1) {
                if (first + page < n) {
                    first += page;
                    clampToLast();
                }
            } else if (column < C - 1) {
                if (first + static_cast<uint64_t>(column + 1) * rows < n) {
                    ++column;
                    clampToLast();
                }
            } else if (first + page < n) {
                first += rows;
                clampToLast();
            }
            break;
        case kKeyEnd:
            if (first + page < n) {
                first = n - page;
                row = R - 1;
                column = C - 1;
            } else {
                slotOf(n - 1);
            }
            break;
        default: return false;
    }

    const bool scrolled = first != p.firstShown;
    const bool moved = row != p.cursorRow || column != p.cursorColumn;
    if (!scrolled && !moved) return false;
    if (scrolled) {
        p.firstShown = first;
        p.cursorRow = row;
        p.cursorColumn = column;
        DrawFileList();
    } else {
        UnpaintBar(p);
        p.cursorRow = row;
        p.cursorColumn = column;
        PaintBar(p);
    }
    AfterMove(p);
    return true;
}

void GoToEntry(uint64_t index) {
    FileWindowPane& p = ActiveFileWindowPane();
    const uint64_t n = ViewLength();
    if (n == 0) return;
    index = std::min(index, n - 1);
    const uint64_t page = p.layout.perPage();
    // Stepping down from the page's first slot: the cursor walks the page,
    // then every further step scrolls by one entry.
    if (index < p.firstShown) p.firstShown = 0;
    if (index >= p.firstShown + page) p.firstShown = index - page + 1;
    PlaceInPage(p, index);
    DrawFileList();
    AfterMove(p);
}

void ShowCurrentFile(uint64_t index) {
    const FileView& view = View();
    if (index >= view.size()) return;
    const FileEntry& entry = *view[index];
    if (!IsSplit()) {
        const std::string_view longName = EntryLongName(entry);
        if (!longName.empty())
            DrawCurrentNameCells(longName, entry.size, CurrentNameField::File);
        else
            DrawCurrentNameCells(EntryName(entry).view(), entry.size, CurrentNameField::File);
    }
    const FileWindowPane& p = ActiveFileWindowPane();
    const uint8_t lolite = Screen().colors.lolite;
    if (p.mode == ViewMode::Archive && !IsSplit()) PutText(0, 21, Fit(MemberDirectoryOf(entry), 25), lolite);
    if (!IsCollectedView(p.mode)) return;
    if (IsSplit())
        PutText(0, p.layout.edge + 2, Fit(OwnerOf(entry)->path, kSplitTreeTextWidth), lolite);
    else
        PutText(0, 8, Fit(OwnerOf(entry)->path, 50), lolite);
}

void ShowFileStatistics() {
    const int pane = ActivePane();
    PanelFigures f;
    f.filespecText = Filespecs().panes[static_cast<size_t>(pane)].text;
    const DriveLog* drive = Trees().currentDrive;
    if (drive != nullptr) {
        f.letter = drive->letter;
        f.label = drive->label;
        f.available = drive->available;
    }
    const DirNode* dir = Trees().currentDir;
    switch (ActiveFileWindowPane().mode) {
        case ViewMode::Directory:
        case ViewMode::Archive:
            if (dir != nullptr) {
                f.totals.totalFiles = dir->fileCount;
                f.totals.totalBytes = dir->fileBytes;
                f.totals.matchFiles = dir->matchCount[pane];
                f.totals.matchBytes = dir->matchBytes[pane];
                f.totals.tagFiles = dir->tagCount[pane];
                f.totals.tagBytes = dir->tagBytes[pane];
            }
            break;
        case ViewMode::Branch:
        case ViewMode::BranchTagged:
            if (dir != nullptr) f.totals = BranchTotals(*dir, pane);
            break;
        case ViewMode::Global:
        case ViewMode::GlobalTagged:
            if (drive != nullptr) f.totals = DriveTotals(*drive, pane, TotalsScope::AllDrives);
            break;
        case ViewMode::Showall:
        case ViewMode::ShowallTagged:
            if (drive != nullptr) f.totals = DriveTotals(*drive, pane, TotalsScope::Drive);
            break;
    }
    DrawPanelFigures(f);
}

bool AfterCurrentFileRemoved() {
    FileWindowPane& p = ActiveFileWindowPane();
    ShowFileStatistics();
    const uint64_t n = ViewLength();
    if (n == 0) return false;
    ComputeFill(p);
    const uint64_t index = CursorIndexOf(p);
    DrawFileList();
    if (index >= n) {
        if (!MoveCursor(kKeyUp)) GoToEntry(n - 1);
    } else {
        AfterMove(p);
    }
    return true;
}

bool AfterTaggedFilesChanged() {
    ShowFileStatistics();
    if (ViewLength() == 0) return false;
    ShowFromTop(ActiveFileWindowPane());
    return true;
}

void DrawPaneTitle(int pane) {
    pane = std::clamp(pane, 0, kPanes - 1);
    const ViewMode mode = Panes()[static_cast<size_t>(pane)].files.mode;
    std::string title = "<";
    if (IsTaggedView(mode)) title += Glyph(0x04);
    title += ViewWord(mode);
    title += ": ";
    title += Filespecs().panes[static_cast<size_t>(pane)].text;
    title += ">";
    std::string text = CutToCells(title, kSplitTreeTextWidth);
    const std::string line = Glyph(0xC4);
    for (size_t n = CellWidth(text); n < static_cast<size_t>(kSplitTreeTextWidth); ++n) text += line;
    PutText(1, 1 + 40 * pane, text, Screen().colors.lolite);
}

void DrawFileWindowFrame() {
    if (IsSplit()) return;
    const ViewMode mode = ActiveFileWindowPane().mode;
    switch (mode) {
        case ViewMode::Directory: DrawPanelTitle(PanelTitle::Directory); break;
        case ViewMode::Branch:
        case ViewMode::BranchTagged: DrawPanelTitle(PanelTitle::Branch); break;
        case ViewMode::Showall:
        case ViewMode::ShowallTagged: DrawPanelTitle(PanelTitle::Showall); break;
        case ViewMode::Global:
        case ViewMode::GlobalTagged: DrawPanelTitle(PanelTitle::Global); break;
        case ViewMode::Archive: DrawPanelTitle(PanelTitle::Archive); break;
    }
    if (IsTaggedView(mode)) PutText(8, 77, Glyph(0x04), Screen().colors.global);
    DrawCurrentCaption(CurrentCaption::File);
}

// --- The window -------------------------------------------------------------------

namespace {

// What a file-window command leaves the loop to do: go on reading keys, or
// leave the window with a result for RunFileWindow to give.
using CommandResult = std::optional<KeyCode>;
constexpr CommandResult kStay = std::nullopt;

// Where a file-window command applies; its key does nothing elsewhere.
enum class Applies : uint8_t {
    Always,
    Split,          // only when the screen is split
    DirectoryView,  // only in the view of one directory
    Files,          // not in the archive window (its members are no files on disk)
    Archive,        // only in the archive window
};

struct FileCommand {
    KeyCode key;
    Applies applies;
    CommandResult (*run)(FileWindowPane& p, KeyCode key);
};

// Back to the directory window, the cursor forgotten.
CommandResult Leave(FileWindowPane&) {
    ClearFileWindowCursor(ActivePane());
    LeaveWindow(KeepDirectory::Restore);
    return kFileWindowLeave;
}

CommandResult LeaveByKey(FileWindowPane& p, KeyCode) { return Leave(p); }

// Enter: with the small file window selectable, the directory and archive
// views go small, full height, and back to the tree.
CommandResult Enter(FileWindowPane& p, KeyCode) {
    const bool smallCycle = Program().settings.smallFileWindow != 0 &&
                            (p.mode == ViewMode::Directory || p.mode == ViewMode::Archive);
    if (smallCycle && p.smallWindow) {
        // From the small window to the full height, same cursor.
        p.smallWindow = false;
        return kFileWindowReenter;
    }
    if (smallCycle) p.smallWindow = true;
    return Leave(p);
}

CommandResult OtherPane(FileWindowPane&, KeyCode) {
    LeaveWindow(KeepDirectory::Restore, KeepView::Yes);
    return kFileWindowSwitchPanes;
}

CommandResult NeighbourDriveKey(FileWindowPane&, KeyCode key) {
    if (!SwitchDrive(key == '>' || key == '.' ? RingStep::Next : RingStep::Previous)) return kStay;
    LeaveWindow(KeepDirectory::AsIs);
    return kFileWindowLeave;
}

CommandResult StatisticsScreen(FileWindowPane&, KeyCode) {
    ShowStatisticsScreen();
    return kStay;
}

CommandResult About(FileWindowPane&, KeyCode) {
    ShowAboutBox();
    return kStay;
}

template <TagKey kHow>
CommandResult TagOne(FileWindowPane& p, KeyCode) {
    TagCurrent(p, kHow);
    return kStay;
}

template <TagAction kAction>
CommandResult TagAllOfView(FileWindowPane& p, KeyCode) {
    TagView(p, kAction);
    return kStay;
}

CommandResult Invert(FileWindowPane& p, KeyCode) {
    InvertView(p);
    return kStay;
}

CommandResult Filespec(FileWindowPane& p, KeyCode) { return NewFilespec(p) ? kStay : Leave(p); }

CommandResult Sort(FileWindowPane& p, KeyCode) {
    SortCommand(p);
    return kStay;
}

CommandResult NextFormat(FileWindowPane&, KeyCode) {
    CycleFileColumns();
    return kFileWindowReenter;
}

CommandResult LogKey(FileWindowPane&, KeyCode key) {
    if (!LogFromFileWindow(key == 'l' ? Relog::Yes : Relog::No)) return kStay;
    LeaveWindow(KeepDirectory::AsIs);
    return kFileWindowLeave;
}

CommandResult Reread(FileWindowPane& p, KeyCode) {
    const KeyCode result = RereadDirectory(p);
    if (result == '$') {
        Screen().colors.currentHighlight = Screen().colors.hilite;
        return result;
    }
    return View().empty() ? Leave(p) : kStay;
}

CommandResult SplitKey(FileWindowPane&, KeyCode) {
    LeaveWindow(KeepDirectory::Restore);
    return kKeyF8;
}

CommandResult Quit(FileWindowPane&, KeyCode key) { return key; }

// d: the file under the cursor deleted leaves the view.
CommandResult DeleteKey(FileWindowPane& p, KeyCode) {
    if (DeleteFile(CursorIndexOf(p)) && !AfterCurrentFileRemoved()) return Leave(p);
    return kStay;
}

// The tagged commands: the page from the top afterwards (the view built
// again when a file added to a directory it shows left it stale), or back
// to the tree when nothing is left to show.
CommandResult AfterTaggedCommand(FileWindowPane& p, bool ran) {
    if (!ran) return kStay;
    const bool shown = View().stale() ? RebuildView(p) : AfterTaggedFilesChanged();
    return shown ? kStay : Leave(p);
}

CommandResult DeleteTaggedKey(FileWindowPane& p, KeyCode) { return AfterTaggedCommand(p, DeleteTagged()); }

CommandResult RenameKey(FileWindowPane& p, KeyCode) {
    RenameFile(CursorIndexOf(p));
    return kStay;
}

CommandResult AttributesKey(FileWindowPane& p, KeyCode) {
    SetAttributes(CursorIndexOf(p));
    return kStay;
}

CommandResult AttributesTaggedKey(FileWindowPane& p, KeyCode) {
    return AfterTaggedCommand(p, SetAttributesTagged());
}

CommandResult StampKey(FileWindowPane& p, KeyCode) {
    StampFile(CursorIndexOf(p));
    return kStay;
}

CommandResult StampTaggedKey(FileWindowPane& p, KeyCode) { return AfterTaggedCommand(p, StampTagged()); }

// The commands on the current file: e edits it (extracts a member in the
// archive window), x and Alt-X open the execute screen in its directory, p
// prints it, v views a member.
template <void (*kCommand)(const FileEntry&)>
CommandResult OnCurrentFile(FileWindowPane& p, KeyCode) {
    const uint64_t index = CursorIndexOf(p);
    if (index < ViewLength()) kCommand(*View()[index]);
    return kStay;
}

// Ctrl-S and Ctrl-B over the tagged files of the view.
template <void (*kCommand)()>
CommandResult OverTaggedFiles(FileWindowPane&, KeyCode) {
    kCommand();
    return kStay;
}

// c and m. The window follows what the command changed: a file moved away
// leaves the view; a view made stale by the destination read again is
// built anew with the cursor where it was.
CommandResult CopyOrMoveKey(FileWindowPane& p, KeyCode key) {
    const uint64_t index = CursorIndexOf(p);
    const bool stays = key == 'c' ? (CopyFile(index), true) : (!MoveFile(index) || AfterCurrentFileRemoved());
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    if (!stays) return Leave(p);
    if (!View().stale()) {
        AfterMove(p);
        return kStay;
    }
    // The destination was read again: the view is built anew with the
    // cursor where it was.
    View().clear();
    if (Trees().currentDir != nullptr) BuildViewForMode(p.mode, *Trees().currentDir, ActivePane(), View());
    ShowFileStatistics();
    if (View().empty()) return Leave(p);
    ComputeFill(p);
    CursorToTop(p);
    GoToEntry(std::min(index, ViewLength() - 1));
    return kStay;
}

CommandResult CopyOrMoveTaggedKey(FileWindowPane& p, KeyCode key) {
    const bool ran = key == CtrlKey('C') ? CopyTagged() : MoveTagged();
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    return AfterTaggedCommand(p, ran);
}

// Ctrl-F5: the tagged files packed into an archive.
CommandResult ArchiveTaggedKey(FileWindowPane& p, KeyCode) {
    const bool ran = createArchive();
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    return AfterTaggedCommand(p, ran);
}

// v: the file under the cursor in the viewer, or the listing of an
// archive; Alt-F5: the archive window over it. After the archive window the
// directory is read again when files were extracted.
CommandResult OpenOrView(FileWindowPane& p, KeyCode key) {
    const uint64_t index = CursorIndexOf(p);
    if (index >= View().size()) return kStay;
    const bool window = key == kKeyAltF5;
    const bool opened = openArchive(*View()[index], window ? ArchiveOpen::Window : ArchiveOpen::ListingText);
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    if (window && opened && Archives().extracted && p.mode == ViewMode::Directory) return Reread(p, key);
    return kStay;
}

// The archive window's commands on its members.
CommandResult DeleteMemberKey(FileWindowPane& p, KeyCode key) {
    if (!ArchiveCanDelete()) return kStay;
    return key == 'd' ? DeleteKey(p, key) : DeleteTaggedKey(p, key);
}

CommandResult ExtractTaggedKey(FileWindowPane& p, KeyCode) { return AfterTaggedCommand(p, extractTagged()); }

// The file window's commands. Cursor keys and the jump by letter are
// handled before the table; the first entry of a key that applies runs.
constexpr FileCommand kFileCommands[] = {
    {'d', Applies::Archive, DeleteMemberKey},
    {CtrlKey('D'), Applies::Archive, DeleteMemberKey},
    {'e', Applies::Archive, OnCurrentFile<extractOne>},
    {CtrlKey('E'), Applies::Archive, ExtractTaggedKey},
    {'v', Applies::Archive, OnCurrentFile<ViewMember>},
    {kKeyAltF5, Applies::Files, OpenOrView},
    {kKeyEnter, Applies::Always, Enter},
    {kKeyEscape, Applies::Always, LeaveByKey},
    {kKeyTab, Applies::Split, OtherPane},
    {kKeyShiftTab, Applies::Split, OtherPane},
    {'<', Applies::Always, NeighbourDriveKey},
    {',', Applies::Always, NeighbourDriveKey},
    {'>', Applies::Always, NeighbourDriveKey},
    {'.', Applies::Always, NeighbourDriveKey},
    {'?', Applies::Always, StatisticsScreen},
    {kKeyF1, Applies::Always, About},
    {' ', Applies::Always, TagOne<TagKey::Toggle>},
    {'i', Applies::Always, TagOne<TagKey::Toggle>},
    {'t', Applies::Always, TagOne<TagKey::Tag>},
    {'u', Applies::Always, TagOne<TagKey::Untag>},
    {CtrlKey('T'), Applies::Always, TagAllOfView<TagAction::Tag>},
    {CtrlKey('U'), Applies::Always, TagAllOfView<TagAction::Untag>},
    {CtrlKey('I'), Applies::Always, Invert},
    {'f', Applies::Always, Filespec},
    {kKeyAltS, Applies::Always, Sort},
    {kKeyAltF, Applies::Always, NextFormat},
    {'c', Applies::Always, CopyOrMoveKey},
    {'m', Applies::Always, CopyOrMoveKey},
    {CtrlKey('C'), Applies::Always, CopyOrMoveTaggedKey},
    {CtrlKey('M'), Applies::Always, CopyOrMoveTaggedKey},
    {'l', Applies::Always, LogKey},
    {CtrlKey('L'), Applies::Always, LogKey},
    {kKeyAltF3, Applies::DirectoryView, Reread},
    {'d', Applies::Files, DeleteKey},
    {CtrlKey('D'), Applies::Files, DeleteTaggedKey},
    {'r', Applies::Files, RenameKey},
    {'a', Applies::Files, AttributesKey},
    {CtrlKey('A'), Applies::Files, AttributesTaggedKey},
    {'n', Applies::Files, StampKey},
    {CtrlKey('N'), Applies::Files, StampTaggedKey},
    {kKeyF8, Applies::Always, SplitKey},
    {'e', Applies::Always, OnCurrentFile<EditFile>},
    {'x', Applies::Always, OnCurrentFile<ExecuteOnFile>},
    {kKeyAltX, Applies::Always, OnCurrentFile<ExecuteOnFile>},
    {'p', Applies::Always, OnCurrentFile<PrintFile>},
    {CtrlKey('S'), Applies::Always, OverTaggedFiles<SearchTagged>},
    {CtrlKey('B'), Applies::Always, OverTaggedFiles<WriteBatchFile>},
    {'v', Applies::Files, OpenOrView},
    {kKeyCtrlF5, Applies::Files, ArchiveTaggedKey},
    {'q', Applies::Always, Quit},
    {kKeyAltQ, Applies::Always, Quit},
};

bool CommandApplies(Applies applies, const FileWindowPane& p) {
    switch (applies) {
        case Applies::Always: return true;
        case Applies::Split: return IsSplit();
        case Applies::DirectoryView: return p.mode == ViewMode::Directory;
        case Applies::Files: return p.mode != ViewMode::Archive;
        case Applies::Archive: return p.mode == ViewMode::Archive;
    }
    return false;
}

// Runs the command of a key; kStay for a key without one.
CommandResult RunFileCommand(FileWindowPane& p, KeyCode key) {
    for (const FileCommand& command : kFileCommands)
        if (command.key == key && CommandApplies(command.applies, p)) return command.run(p, key);
    return kStay;
}

}  // namespace

KeyCode RunFileWindow(FileWindowEntry entry) {
    FileWindowState& w = FileWindow();
    const int pane = ActivePane();
    FileWindowPane& p = ActiveFileWindowPane();
    if (entry == FileWindowEntry::First) {
        w.entryDir = Trees().currentDir;
        w.sortChanged = false;
    }
    if (w.view.empty()) {
        LeaveWindow(KeepDirectory::Restore);
        return kFileWindowLeave;
    }

    // Entering: layout, colours, menu, the page.
    const bool several = IsCollectedView(p.mode);
    ScreenColors& colors = Screen().colors;
    colors.currentHighlight = p.mode == ViewMode::Directory ? colors.hilite : colors.global;
    p.layout = ComputeFileListLayout(DirWindow().fileColumns, IsSplit(), pane, p.smallWindow);
    ComputeFill(p);
    MenuFacts& facts = Menus().facts;
    facts.multiDirectoryView = several;
    facts.smallFileWindow = p.smallWindow;
    SetMenuWindow(p.mode == ViewMode::Archive ? MenuWindow::Archive : MenuWindow::File);
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    if (IsSplit()) DrawPaneTitle(pane);
    PrepareListArea(p);
    ShowFileStatistics();
    if (p.hasCursor && p.cursorIndex < ViewLength()) {
        GoToEntry(p.cursorIndex);
    } else {
        CursorToTop(p);
        DrawFileList();
        AfterMove(p);
    }

    for (;;) {
        // An archive made in the background: its directory read again here.
        (void)ApplyFinishedArchiveRuns();
        // A list change this view could not follow (a file added to a
        // directory it shows, a directory read again) left it stale.
        if (View().stale() && !RebuildView(p)) return *Leave(p);
        KeyCode key = ReadCommandKey();
        if (key == 0) continue;
        if (p.mode == ViewMode::Archive && !ArchiveViewKey(key)) continue;
        key = MapXtKey(key, Program().xtKeys);
        if (key == 0) continue;
        if (IsCursorKey(key)) {
            MoveCursor(key);
            continue;
        }
        if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
            JumpToLetter(p, static_cast<char32_t>(key));
            continue;
        }
        if (const CommandResult result = RunFileCommand(p, key)) return *result;
    }
}

}  // namespace kesh
