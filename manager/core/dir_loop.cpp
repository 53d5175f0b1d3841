#include "manager/core/dir_loop.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/screen.h"
#include "platform/text.h"
#include "manager/core/clock.h"
#include "manager/core/program.h"
#include "manager/core/session.h"
#include "manager/dialogs/menus.h"
#include "manager/dialogs/reports.h"
#include "manager/external/archive_create.h"
#include "manager/external/launch.h"
#include "manager/files/file_window.h"
#include "manager/files/filespec.h"
#include "manager/files/filespec_prompt.h"
#include "manager/files/sort_dialog.h"
#include "manager/files/sorting.h"
#include "manager/files/tag_commands.h"
#include "manager/files/tagging.h"
#include "manager/tree/dir_commands.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/log_commands.h"
#include "manager/tree/logging.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"

namespace kesh {

namespace {

constexpr KeyCode kRefresh = '!';
constexpr KeyCode kRelog = '$';
constexpr KeyCode kJump = '%';
constexpr KeyCode kSwitchPanes = '@';

void SetPending(KeyCode code) { Loop().pending = code; }

// The split state and the active pane, and with them whether the clock is
// drawn: a split screen has no field for it.
void SetPanes(ScreenSplit split, int activePane) {
    SetPaneLayout(split, activePane);
    ClockShared().hidden = split == ScreenSplit::Split;
}

// Keeps the active pane's cursor on an existing line of its tree.
void KeepCursorOnTheTree() {
    TreeCursor& c = ActiveCursor();
    const uint64_t lines = TreeLineCount();
    const uint64_t line = c.topLine + static_cast<uint64_t>(c.cursorRow);
    if (lines == 0) {
        c.topLine = 0;
        c.cursorRow = 0;
    } else if (line >= lines || c.topLine >= lines) {
        // The tree got shorter than the position: the cursor goes to the
        // last line as End puts it there, with the window full above it.
        const uint64_t last = lines - 1;
        const uint64_t rows = static_cast<uint64_t>(c.lastRow);
        c.topLine = last > rows ? last - rows : 0;
        c.cursorRow = static_cast<int>(last - c.topLine);
    }
}

// Puts the active pane's cursor on a line: the window moves first, the
// cursor keeping its row; only where the window cannot move that far does
// the row change.
void PlaceCursorOn(uint64_t line) {
    TreeCursor& c = ActiveCursor();
    const uint64_t row = static_cast<uint64_t>(c.cursorRow);
    c.topLine = line >= row ? line - row : 0;
    c.cursorRow = static_cast<int>(line - c.topLine);
}

// Rebuilds the active pane's tree lines and draws the tree window, keeping
// the cursor on an existing line; the refresh follows.
void RebuildAndDrawTree() {
    BuildTreeLines(TreeRebuild::LinesOnly);
    ShowDiskStatistics();
    KeepCursorOnTheTree();
    DrawTreeWindow(ActiveCursor().topLine);
    SetPending(kRefresh);
}

void DrawInactivePane();

// After a command that may change what the other pane shows (a log or a
// release, the line count): both panes drawn whole.
void RebuildAndDrawBothPanes() {
    RebuildAndDrawTree();
    DrawInactivePane();
}

void CursorToTop() {
    TreeCursor& c = ActiveCursor();
    c.topLine = 0;
    c.cursorRow = 0;
    c.indent = 0;
}

void SaveDrivePosition() {
    if (DriveLog* d = Trees().currentDrive) {
        d->savedTop = ActiveCursor().topLine;
        d->savedRow = static_cast<uint64_t>(ActiveCursor().cursorRow);
    }
}

void RestoreDrivePosition() {
    if (DriveLog* d = Trees().currentDrive) {
        ActiveCursor().topLine = d->savedTop;
        ActiveCursor().cursorRow = static_cast<int>(d->savedRow);
    }
}

// Previous or next drive of the ring ('<', ',', '>', '.').
void SwitchDrive(RingStep step) {
    DriveLog* d = NeighbourDrive(step);
    if (d == nullptr) return;
    SaveDrivePosition();
    if (SwitchToDrive(*d) == DriveQueryResult::DiskChanged) {
        SetPending(kRelog);
        return;
    }
    RestoreDrivePosition();
    RebuildAndDrawTree();
}

// '$': the current drive logged again, the cursor on line 0.
void RelogCurrentDrive() {
    if (Trees().currentDrive == nullptr) return;
    CursorToTop();
    LogDriveLetter(Trees().currentDrive->letter, Relog::Yes);
    RebuildAndDrawBothPanes();
}

void LogPrompt(Relog relog) {
    SaveDrivePosition();
    if (PromptLogDrive(relog) == 0) return;
    if (relog == Relog::Yes) CursorToTop();
    else RestoreDrivePosition();
    RebuildAndDrawBothPanes();
}

void LogOptions() {
    switch (LogOptionsMenu()) {
        case 'B': SetPending('*'); break;
        case 'D': SetPending('l'); break;
        case 'O': SetPending(kKeyEnter); break;
        case 'R': SetPending(kKeyAltF3); break;
        case 'T':
            if (Trees().currentDrive == nullptr) break;
            CursorToTop();
            LogDriveLetterOnce(Trees().currentDrive->letter, LogMethod::TreeOnly);
            RebuildAndDrawBothPanes();
            break;
        default: break;
    }
}

void ReleaseOptions() {
    switch (ReleaseMenu()) {
        case 'B': SetPending(Program().xtKeys ? KeyCode{kKeyDel} : KeyCode{'-'}); break;
        case 'D':
            if (Trees().currentDrive == nullptr) {
                // The last drive went: the empty window until one is logged.
                RebuildAndDrawBothPanes();
                RefreshCursor();
                SetPending('l');
                break;
            }
            RestoreDrivePosition();
            RebuildAndDrawBothPanes();
            break;
        default: break;
    }
}

// Enter, Ins and '+': a directory whose subdirectories or files were not
// read yet is logged one level. (Enter on a read directory opens the file
// window instead: OpenDirectoryView.)
void LogCurrentDirectory() {
    DirNode* dir = Trees().currentDir;
    if (dir == nullptr || (dir->logged && dir->filesRead)) return;
    if (dir->level == 0 && dir->child == nullptr) PrepareDriveLog();  // the whole drive again
    ScreenScanProgress progress;
    ReportListRead(*dir, LogDirectory(*dir, progress));
    RebuildAndDrawBothPanes();
}

void ReleaseCurrentBranch() {
    DirNode* dir = Trees().currentDir;
    DriveLog* drive = Trees().currentDrive;
    if (dir == nullptr || drive == nullptr) return;
    if (!dir->logged && dir != drive->root) return;
    ReleaseBranch(*dir);
    RebuildAndDrawBothPanes();
}

void RefreshCurrentDirectory() {
    DirNode* dir = Trees().currentDir;
    if (dir == nullptr) return;
    if (dir->level == 0 && !dir->logged) PrepareDriveLog();  // the whole drive again
    ScreenScanProgress progress;
    const Refresh refresh = RefreshDirectory(*dir, QueryDriveAsking, progress);
    if (refresh.dir != nullptr) ReportListRead(*refresh.dir, refresh.read);
    if (refresh.query == DriveQueryResult::DiskChanged) SetPending(kRelog);
    else if (refresh.query == DriveQueryResult::Read) RebuildAndDrawBothPanes();
}

// --- The file window ----------------------------------------------------------

// Puts the directory window's frame back where the active pane's file list
// was: the list area cleared, the separator line under the tree, the
// panel's title and caption (single screen) or the bottom border's middle
// and the tree title (split). A pane whose file window is suspended keeps
// its list on the screen.
void RestoreDirectoryFrame() {
    const ScreenLayout& l = Screen().layout;
    const uint8_t lolite = Screen().colors.lolite;
    const int separator = l.treeBottom - 1;
    const int edge = PaneLeftEdge();
    FillBox(2, edge + 1, l.lowerBottom, edge + TreeTextWidth(), Screen().colors.hilite);
    // The list's position indicator goes; the tree's is drawn with the tree.
    DrawScrollTrack(2, edge, separator);
    DrawScrollTrack(l.treeBottom, edge, l.lowerBottom + 1);
    auto line = [](int inner) {
        std::string text = Glyph(0xC3);
        for (int i = 0; i < inner; ++i) text += Glyph(0xC4);
        return text + Glyph(0xB4);
    };
    if (!IsSplit()) {
        DrawPanelTitle(PanelTitle::Disk);
        DrawCurrentCaption(CurrentCaption::Directory);
        PutText(separator, 0, line(kTreeTextWidth), lolite);
        return;
    }
    for (int pane = 0; pane < kPanes; ++pane)
        if (!Panes()[static_cast<size_t>(pane)].saved.suspended.held)
            PutText(separator, 40 * pane, line(kSplitTreeTextWidth), lolite);
    PutText(l.firstMenuRow - 1, 39, Glyphs("\xD9\xC0"), lolite);
    DrawTreePaneTitle(DirWindow().activePane);
}

KeyCode RunFileWindowUntilLeft() {
    SetMenuWindow(MenuWindow::File);
    KeyCode result = RunFileWindow(FileWindowEntry::First);
    while (result == kFileWindowReenter) result = RunFileWindow(FileWindowEntry::Again);
    return result;
}

// Whether the view shown was one directory's or several directories'.
enum class ViewKind : uint8_t { OneDirectory, Several };

// What follows the file window: on a pane switch the pane keeps its view;
// otherwise the view goes, the directory window's menu and frame come
// back, and for 0 and F8 the tree is shown again at the drive's saved
// position. The one-directory view hands its other results (q, Alt+Q, '$')
// to the loop; the several-directory views only q and Alt+Q.
void FinishFileWindow(KeyCode result, ViewKind kind) {
    const int pane = DirWindow().activePane;
    PaneState& state = Panes()[static_cast<size_t>(pane)].saved;
    SetMenuWindow(MenuWindow::Directory);
    if (result == kFileWindowSwitchPanes) {
        state.suspended = SuspendView(FileWindow().view);
        SetPending(kKeyTab);
        return;
    }
    FileView().swap(FileWindow().view);
    state.suspended = SuspendedView{};
    Panes()[static_cast<size_t>(pane)].files.mode = ViewMode::Directory;
    if (kind == ViewKind::Several && (result == 'q' || result == kKeyAltQ)) {
        SetPending(result);
        return;
    }
    DirNode* dir = Trees().currentDir;
    if (dir != nullptr && dir->changed) ReadFilesAsking(*dir);
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    RestoreDirectoryFrame();
    if (result == kFileWindowLeave || result == kKeyF8) {
        // A log from the file window may have changed the other pane's tree.
        RestoreDrivePosition();
        RebuildAndDrawBothPanes();
        if (result == kKeyF8) {
            RefreshCursor();
            SetPending(kKeyF8);
        }
        return;
    }
    SetPending(kind == ViewKind::OneDirectory ? result : 0);
}

// Enter: a directory not read yet is logged; a read one with files the
// pane's filespec lets through opens the file window on it (or on the
// view the pane kept while the other pane had the keyboard).
void OpenDirectoryView() {
    DirNode* dir = Trees().currentDir;
    if (dir == nullptr) return;
    const int pane = DirWindow().activePane;
    PaneState& state = Panes()[static_cast<size_t>(pane)].saved;
    FileWindowState& window = FileWindow();
    if (state.suspended.held) {
        SaveDrivePosition();
        if (!ResumeView(state.suspended, window.view)) {
            if (dir->changed) ReadFilesAsking(*dir);
            BuildDirectoryView(*dir, pane, window.view);
        }
        if (window.view.empty()) {
            FinishFileWindow(kFileWindowLeave, ViewKind::OneDirectory);
            return;
        }
    } else {
        if (!dir->logged || !dir->filesRead) {
            LogCurrentDirectory();
            return;
        }
        if (dir->matchCount[static_cast<size_t>(pane)] == 0) return;
        SaveDrivePosition();
        if (dir->changed) ReadFilesAsking(*dir);
        BuildDirectoryView(*dir, pane, window.view);
        if (window.view.empty()) {
            RebuildAndDrawTree();
            return;
        }
    }
    Panes()[static_cast<size_t>(pane)].files.mode = ViewMode::Directory;
    DrawFileWindowFrame();
    FinishFileWindow(RunFileWindowUntilLeft(), ViewKind::OneDirectory);
}

// b, s, g and Ctrl+B, Ctrl+S, Ctrl+G: the file window over a branch, the
// drive or every drive (tagged files only for the Ctrl forms), or over the
// view the pane kept while the other pane had the keyboard.
void OpenCollectedView(ViewMode mode) {
    DriveLog* drive = Trees().currentDrive;
    if (drive == nullptr) return;
    const int pane = DirWindow().activePane;
    PaneState& state = Panes()[static_cast<size_t>(pane)].saved;
    FileWindowState& window = FileWindow();
    FileWindowPane& record = Panes()[static_cast<size_t>(pane)].files;
    if (state.suspended.held) {
        SaveDrivePosition();
        if (!ResumeView(state.suspended, window.view) && Trees().currentDir != nullptr)
            BuildViewForMode(record.mode, *Trees().currentDir, pane, window.view);
        if (window.view.empty()) {
            FinishFileWindow(kFileWindowLeave, ViewKind::Several);
            return;
        }
    } else {
        if (drive->matchCount[static_cast<size_t>(pane)] == 0) return;
        if (IsTaggedView(mode) && drive->tagCount[static_cast<size_t>(pane)] == 0) return;
        SaveDrivePosition();
        record.mode = mode;
        BuildCollectedView(mode, pane, window.view);
        if (window.view.empty()) {
            // Nothing to show: the pane stays in the directory view.
            record.mode = ViewMode::Directory;
            return;
        }
    }
    // These views use the full height.
    record.smallWindow = false;
    DrawFileWindowFrame();
    FinishFileWindow(RunFileWindowUntilLeft(), ViewKind::Several);
}

void NewFilespecInDirectoryWindow() {
    if (PromptFilespec(DirWindow().activePane)) FilespecChangedInDirectoryWindow();
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
}

void NextFileFormat() {
    CycleFileColumns();
    const DirNode* dir = Trees().currentDir;
    if (dir != nullptr && dir->filesRead) DrawSmallFileWindow();
}

// Marks the directory of a pane that has not the keyboard with an arrow
// behind its name, at the cursor's row.
void DrawPaneArrow(PaneState& state, const TreeCursor& c) {
    state.arrowRow = state.arrowColumn = -1;
    if (state.dir == nullptr) return;
    state.arrowRow = c.cursorRow + 2;
    state.arrowColumn =
        std::min(c.leftColumn + c.indent + static_cast<int>(state.dir->width()), PaneLeftEdge() + 38);
    PutText(state.arrowRow, state.arrowColumn, Glyph(0x1B), TreeTextColor());
}

// Stores the active pane's place and marks its directory with an arrow.
void LeavePane() {
    const int pane = DirWindow().activePane;
    PaneState& state = Panes()[pane].saved;
    TreeCursor& c = ActiveCursor();
    state.drive = Trees().currentDrive;
    state.dir = Trees().currentDir;
    state.dirPath = state.dir != nullptr ? state.dir->path : std::string();
    state.dirCount = state.drive ? state.drive->dirCount : 0;
    // A pane whose file window is suspended keeps showing its list.
    if (state.suspended.held) return;
    HideSelectionBar();
    DrawPaneArrow(state, c);
}

bool InRing(const DriveLog* drive) {
    const TreeState& t = Trees();
    const DriveLog* d = t.firstDrive;
    for (uint32_t i = 0; i < t.driveCount && d != nullptr; ++i, d = d->next)
        if (d == drive) return true;
    return false;
}

// The line of the active pane's tree that shows a directory path, if any.
bool FindLineOf(const std::string& path, uint64_t& found) {
    if (path.empty()) return false;
    const uint64_t lines = TreeLineCount();
    for (uint64_t line = 0; line < lines; ++line) {
        const DirNode* node = NodeAtLine(line, ScrollBarUpdate::Leave);
        if (node != nullptr && node->path == path) {
            found = line;
            return true;
        }
    }
    return false;
}

// Draws the pane that has not the keyboard as it stands now, its tree
// rebuilt from the model, with the arrow on its directory (or on the line
// its cursor falls on when the directory is gone), its path on row 0; a
// drive it showed that is no longer logged gives way to the active pane's.
// A pane that holds a file list keeps it, unless the drive it lists was
// released: then the list gives way to the pane's tree.
void DrawInactivePane() {
    if (!IsSplit()) return;
    const int active = DirWindow().activePane;
    const int other = 1 - active;
    Pane& pane = Panes()[static_cast<size_t>(other)];
    PaneState& state = pane.saved;
    const bool listGone = state.suspended.held && !InRing(state.drive);
    if (state.suspended.held && !listGone) return;
    DriveLog* const drive = Trees().currentDrive;
    DirNode* const dir = Trees().currentDir;
    SetPanes(ScreenSplit::Split, other);
    if (listGone) {
        state.suspended = SuspendedView{};
        pane.files.mode = ViewMode::Directory;
        RestoreDirectoryFrame();
    }
    SetCurrentDrive(InRing(state.drive) ? state.drive : drive);
    BuildTreeLines(TreeRebuild::LinesOnly);
    uint64_t line = 0;
    if (FindLineOf(state.dirPath, line)) PlaceCursorOn(line);
    else KeepCursorOnTheTree();
    TreeCursor& c = ActiveCursor();
    DrawTreeWindow(c.topLine);
    const uint64_t cursorLine = c.topLine + static_cast<uint64_t>(c.cursorRow);
    DirNode* const shown = TreeLineCount() == 0 ? nullptr : NodeAtLine(cursorLine, ScrollBarUpdate::Move);
    // An empty tree has no position: the bar shows its track alone.
    if (shown == nullptr) DrawScrollTrack(2, PaneLeftEdge(), Screen().layout.treeBottom - 1);
    state.drive = Trees().currentDrive;
    state.dir = shown;
    state.dirPath = shown != nullptr ? shown->path : std::string();
    state.dirCount = state.drive ? state.drive->dirCount : 0;
    ShowPathField(state.dirPath);
    if (shown != nullptr) c.indent = static_cast<int>(std::min<uint64_t>(3ull * shown->level, kMaxBarIndent));
    DrawPaneArrow(state, c);
    SetPanes(ScreenSplit::Split, active);
    SetCurrentDrive(drive);
    Trees().currentDir = dir;
}

// Gives the keyboard to the other pane of a split screen ('@').
void SwitchPanes() {
    if (!IsSplit()) return;
    LeavePane();
    const int other = 1 - DirWindow().activePane;
    SetPanes(ScreenSplit::Split, other);
    PaneState& state = Panes()[other].saved;
    if (state.arrowRow >= 0) PutText(state.arrowRow, state.arrowColumn, " ", TreeTextColor());
    state.arrowRow = state.arrowColumn = -1;
    DriveLog* drive = InRing(state.drive) ? state.drive : Trees().currentDrive;
    if (drive != Trees().currentDrive) {
        SetCurrentDrive(drive);
        // The tree may have changed while the other pane had the keyboard.
    }
    BuildTreeLines(TreeRebuild::LinesOnly);
    ShowDiskStatistics();
    // The pane's directory is looked for by its path: the node it had may
    // have gone (and its memory been reused) while the other pane worked.
    DirNode* found = nullptr;
    uint64_t line = 0;
    if (FindLineOf(state.dirPath, line)) {
        PlaceCursorOn(line);
        found = NodeAtLine(line, ScrollBarUpdate::Leave);
    }
    SetMenuWindow(MenuWindow::Directory);
    if (state.suspended.held) {
        if (found != nullptr) {
            // The pane's file window opens again with its view (built anew
            // when the view no longer fits the lists).
            Trees().currentDir = found;
            const ViewMode mode = Panes()[static_cast<size_t>(other)].files.mode;
            SetPending(mode == ViewMode::Directory ? KeyCode{kKeyEnter} : KeyCode{'b'});
            return;
        }
        // Its directory went away meanwhile: the view goes too, and the pane
        // shows its tree again.
        state.suspended = SuspendedView{};
        Panes()[static_cast<size_t>(other)].files.mode = ViewMode::Directory;
        RestoreDirectoryFrame();
    }
    RebuildAndDrawTree();
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
}

void SplitOn() {
    const TreeCursor current = ActiveCursor();
    Panes()[1].tree.cursor = current;
    Panes()[0].tree.cursor = current;
    for (Pane& pane : Panes()) {
        PaneState& state = pane.saved;
        state.drive = Trees().currentDrive;
        state.dir = Trees().currentDir;
        state.dirPath = state.dir != nullptr ? state.dir->path : std::string();
        state.dirCount = state.drive ? state.drive->dirCount : 0;
        state.arrowRow = state.arrowColumn = -1;
        state.suspended = SuspendedView{};
    }
    for (Pane& pane : Panes()) pane.tree.textColor = ActiveTreePane().textColor;
    SetPanes(ScreenSplit::Split, 1);
    DrawFrame();
    BuildTreeLines(TreeRebuild::LinesOnly);
    ShowDiskStatistics();
    DrawTreeWindow(ActiveCursor().topLine);
    RefreshCursor();
    LeavePane();
    SetPanes(ScreenSplit::Split, 0);
    RebuildAndDrawTree();
}

void SplitOff() {
    if (DirWindow().activePane == 1) {
        // The single window goes on with the right pane's tree and
        // filespec.
        std::swap(Panes()[0], Panes()[1]);
        Filespecs().panes[0] = Filespecs().panes[1];
        // The entries' flags and the counters are kept per pane: the single
        // window (pane 0) takes over the right pane's matches and tags too.
        CopyPaneFlags(1, 0);
    }
    for (int pane = 0; pane < kPanes; ++pane) {
        Panes()[static_cast<size_t>(pane)].saved.suspended = SuspendedView{};
        Panes()[static_cast<size_t>(pane)].files.mode = ViewMode::Directory;
        ClearFileWindowCursor(pane);
    }
    SetPanes(ScreenSplit::Single, 0);
    DrawFrame();
    ShowDiskStatistics();
    RebuildAndDrawTree();
}

// Alt+F9: 25, 43, 50, 60 lines and round again.
void NextLineCount() {
    static constexpr int kCounts[] = {25, 43, 50, 60};
    int next = 25;
    for (size_t i = 0; i < 4; ++i)
        if (kCounts[i] == LineCount()) next = kCounts[(i + 1) % 4];
    SetVideoLines(next);
    Program().lineCount = next;
    SetCursorShape(0);
    for (Pane& pane : Panes()) {
        pane.tree.cursor.topLine = 0;
        pane.tree.cursor.cursorRow = 0;
        pane.tree.cursor.indent = 0;
    }
    SetPanes(DirWindow().split, DirWindow().activePane);
    DrawFrame();
    ShowDiskStatistics();
    RebuildAndDrawBothPanes();
}

// Maps a key as the loop does before dispatch: the /XT keys, and letters and
// digits becoming the jump by letter.
KeyCode MapKey(KeyCode key) {
    key = MapXtKey(key, Program().xtKeys);
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        Loop().jumpChar = static_cast<char32_t>(key);
        return kJump;
    }
    return key;
}

}  // namespace

void ResetLoop() { Loop() = LoopState{}; }

void ResetPaneStates() {
    for (Pane& pane : Panes()) pane.saved = PaneState{};
    ResetFileWindow();
}

void RedrawDirectoryWindow() {
    DrawFrame();
    BuildTreeLines(TreeRebuild::LinesOnly);
    ShowDiskStatistics();
    DrawTreeWindow(ActiveCursor().topLine);
    RefreshCursor();
}

namespace {

// What a directory-window command needs before it can act: the keys of a
// command whose need is not met do nothing.
enum class Needs : uint8_t {
    Nothing,
    Drive,      // a current drive
    Directory,  // a current directory
};

struct DirCommand {
    KeyCode key;
    Needs needs;
    void (*run)();
};

// Keys that move the cursor hand the loop the refresh the move asks for.
template <KeyCode kKey>
void Move() {
    SetPending(MoveTreeCursor(kKey));
}

// Tab and Shift+Tab: the other pane when split, else the next or previous
// directory of the same level.
template <KeyCode kKey>
void TabMove() {
    SetPending(IsSplit() ? kSwitchPanes : MoveTreeCursor(kKey));
}

template <ViewMode kMode>
void OpenView() {
    OpenCollectedView(kMode);
}

void LogWholeBranch() {
    if (Trees().currentDir != nullptr && Trees().currentDir->level == 0) PrepareDriveLog();
    ScreenScanProgress progress;
    LogBranchFully(progress);
    RebuildAndDrawBothPanes();
}

// The panes' remembered directories below a directory that was renamed or
// moved follow it to its new path.
void CarryPanePaths(const std::string& oldPath, const std::string& newPath) {
    for (Pane& pane : Panes()) MovePathIntoBranch(pane.saved.dirPath, oldPath, newPath);
}

// After a directory was made, deleted or pruned: the drive's free space,
// then both panes drawn again.
void RedrawAfterTreeChange() {
    if (DriveLog* drive = Trees().currentDrive) (void)QueryDriveAsking(*drive);
    RebuildAndDrawBothPanes();
}

void MakeDirectoryKey() {
    DirNode* made = nullptr;
    if (MakeDirectoryCommand(made) == DirCommandResult::Changed) RedrawAfterTreeChange();
}

// The renamed directory takes its sorted place: the cursor goes with it.
void RenameDirectoryKey() {
    DirNode* dir = Trees().currentDir;
    const std::string oldPath = dir->path;
    if (RenameDirectoryCommand() != DirCommandResult::Changed) return;
    CarryPanePaths(oldPath, dir->path);
    BuildTreeLines(TreeRebuild::LinesOnly);
    uint64_t line = 0;
    if (FindLineOf(dir->path, line)) PlaceCursorOnLine(line);
    RebuildAndDrawBothPanes();
}

void DeleteDirectoryKey() {
    if (DeleteDirectoryCommand() != DirCommandResult::Changed) return;
    TreeCursor& c = ActiveCursor();
    if (c.cursorRow > 0) --c.cursorRow;
    else if (c.topLine > 0) --c.topLine;
    RedrawAfterTreeChange();
}

// The whole drive is logged again after a graft, the cursor on line 0.
void GraftBranchKey() {
    DirNode* dir = Trees().currentDir;
    const std::string oldPath = dir->path;
    std::string moved;
    if (GraftBranchCommand(moved) != DirCommandResult::Changed) return;
    CarryPanePaths(oldPath, moved);
    CursorToTop();
    (void)LogDriveLetter(Trees().currentDrive->letter, Relog::Yes);
    RebuildAndDrawBothPanes();
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
}

// The branch's files and directories go; then the delete question for its
// top follows.
void PruneBranchKey() {
    if (!ConfirmPruneBranch()) return;
    PruneBranchFiles();
    RedrawAfterTreeChange();
    SetPending('d');
}

void ChangeVolumeLabelKey() {
    if (ChangeVolumeLabelCommand() == DirCommandResult::Changed) ShowDiskStatistics();
}

void ToggleSplit() {
    if (IsSplit()) SplitOff();
    else SplitOn();
}

// The directory window's commands. Letters and digits not listed here are the
// jump by letter (MapKey); '!', '$', '%' and '@' are the loop's follow-up
// codes, which typing them gives too.
constexpr DirCommand kDirCommands[] = {
    {kKeyUp, Needs::Nothing, Move<kKeyUp>},
    {kKeyDown, Needs::Nothing, Move<kKeyDown>},
    {kKeyPgUp, Needs::Nothing, Move<kKeyPgUp>},
    {kKeyPgDn, Needs::Nothing, Move<kKeyPgDn>},
    {kKeyHome, Needs::Nothing, Move<kKeyHome>},
    {kKeyEnd, Needs::Nothing, Move<kKeyEnd>},
    {kKeyLeft, Needs::Nothing, Move<kKeyLeft>},
    {kKeyRight, Needs::Nothing, Move<kKeyRight>},
    {kKeyTab, Needs::Nothing, TabMove<kKeyTab>},
    {kKeyShiftTab, Needs::Nothing, TabMove<kKeyShiftTab>},
    {kJump, Needs::Nothing, [] { SetPending(JumpToLetter(Loop().jumpChar)); }},
    {kKeyEnter, Needs::Directory, OpenDirectoryView},
    {kKeyIns, Needs::Directory, LogCurrentDirectory},
    {'+', Needs::Directory, LogCurrentDirectory},
    {kKeyDel, Needs::Directory, ReleaseCurrentBranch},
    {'-', Needs::Directory, ReleaseCurrentBranch},
    {'*', Needs::Nothing, LogWholeBranch},
    {kKeyAltF3, Needs::Directory, RefreshCurrentDirectory},
    {'<', Needs::Drive, [] { SwitchDrive(RingStep::Previous); }},
    {',', Needs::Drive, [] { SwitchDrive(RingStep::Previous); }},
    {'>', Needs::Drive, [] { SwitchDrive(RingStep::Next); }},
    {'.', Needs::Drive, [] { SwitchDrive(RingStep::Next); }},
    {'l', Needs::Nothing, [] { LogPrompt(Relog::Yes); }},
    {CtrlKey('L'), Needs::Nothing, [] { LogPrompt(Relog::No); }},
    {kKeyAltL, Needs::Nothing, LogOptions},
    {kKeyAltR, Needs::Nothing, ReleaseOptions},
    {'?', Needs::Nothing, ShowStatisticsScreen},
    {kKeyF1, Needs::Nothing, ShowAboutBox},
    {'b', Needs::Drive, OpenView<ViewMode::Branch>},
    {'s', Needs::Drive, OpenView<ViewMode::Showall>},
    {'g', Needs::Drive, OpenView<ViewMode::Global>},
    {CtrlKey('B'), Needs::Drive, OpenView<ViewMode::BranchTagged>},
    {CtrlKey('S'), Needs::Drive, OpenView<ViewMode::ShowallTagged>},
    {CtrlKey('G'), Needs::Drive, OpenView<ViewMode::GlobalTagged>},
    {'f', Needs::Nothing, NewFilespecInDirectoryWindow},
    {kKeyAltF, Needs::Nothing, NextFileFormat},
    {'i', Needs::Nothing, [] { InvertDirectoryWindowCommand(InvertScope::Directory); }},
    {CtrlKey('I'), Needs::Nothing, [] { InvertDirectoryWindowCommand(InvertScope::Drive); }},
    {'t', Needs::Nothing, [] { SetPending(TagDirectoryCommand(TagAction::Tag)); }},
    {'u', Needs::Nothing, [] { SetPending(TagDirectoryCommand(TagAction::Untag)); }},
    {CtrlKey('T'), Needs::Nothing, [] { TagDriveCommand(TagAction::Tag); }},
    {CtrlKey('U'), Needs::Nothing, [] { TagDriveCommand(TagAction::Untag); }},
    {kKeyAltS, Needs::Nothing, SortCriteriaCommand},
    {'m', Needs::Directory, MakeDirectoryKey},
    {'r', Needs::Directory, RenameDirectoryKey},
    {'d', Needs::Directory, DeleteDirectoryKey},
    {kKeyAltG, Needs::Directory, GraftBranchKey},
    {kKeyAltP, Needs::Directory, PruneBranchKey},
    {'v', Needs::Drive, ChangeVolumeLabelKey},
    {kKeyF8, Needs::Nothing, ToggleSplit},
    {kKeyAltF9, Needs::Nothing, NextLineCount},
    {'e', Needs::Directory, EditFromDirectoryWindow},
    {kKeyAltE, Needs::Directory, EditFromDirectoryWindow},
    {'x', Needs::Directory, ExecuteFromDirectoryWindow},
    {kKeyAltX, Needs::Directory, ExecuteFromDirectoryWindow},
    {kKeyAltF10, Needs::Nothing, RunConfigurationProgram},
    {kRefresh, Needs::Nothing, RefreshCursor},
    {kRelog, Needs::Drive, RelogCurrentDrive},
    {kSwitchPanes, Needs::Nothing, SwitchPanes},
};

bool NeedMet(Needs needs) {
    switch (needs) {
        case Needs::Nothing: return true;
        case Needs::Drive: return Trees().currentDrive != nullptr;
        case Needs::Directory: return Trees().currentDir != nullptr;
    }
    return false;
}

}  // namespace

bool DispatchDirectoryKey(KeyCode key) {
    key = MapKey(key);
    if (key == 'q' || key == kKeyAltQ) return true;
    for (const DirCommand& command : kDirCommands) {
        if (command.key != key) continue;
        if (NeedMet(command.needs)) command.run();
        break;
    }
    // Commands this window does not offer yet, and keys without a command,
    // do nothing.
    return false;
}

KeyCode RunDirectoryWindow() {
    for (;;) {
        // Asked to end (hang-up, terminate signal): every window on the way
        // here closed on Escape; quit as the quit key does.
        if (QuitRequested()) {
            (void)MayQuitWithArchiveRuns();  // stops them, without a question
            return 'q';
        }
        KeyCode key = Loop().pending;
        Loop().pending = 0;
        const bool handedOver = key != 0;
        if (key == 0 && ApplyFinishedArchiveRuns()) {
            // An archive made in the background: its directory was read
            // again, perhaps logged.
            RebuildAndDrawBothPanes();
            continue;
        }
        if (key == 0) key = ReadCommandKey();
        if (key == 0) continue;
        if (DispatchDirectoryKey(key)) {
            if (MayQuitWithArchiveRuns()) return key;
            // Staying after all: a quit the file window handed over left
            // that window on the screen.
            if (handedOver) {
                RestoreDrivePosition();
                RedrawDirectoryWindow();
            }
            ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
        }
    }
}

}  // namespace kesh
