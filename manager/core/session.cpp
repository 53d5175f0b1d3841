/*
 * Gathers every program-wide state of one run into a single Session record, built on first use and
 * shared through per-module accessors that each return a reference to one member. After
 * construction the record is prepared, because the panes' filespecs must hold a compiled pattern.
 * ResetSession keeps a fixed order: background archive runs and the trees are released first, then
 * the record is replaced and prepared again, and last the window and format layers re-derive their
 * values from the screen and settings.
 */
#include "manager/core/session.h"

#include <algorithm>

#include "common/format.h"
#include "manager/core/dir_loop.h"
#include "manager/core/program.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/menus.h"
#include "manager/external/archive_runs.h"
#include "manager/external/archive_window.h"
#include "manager/files/file_list.h"
#include "manager/files/filespec.h"
#include "manager/files/sorting.h"
#include "manager/operations/file_text_commands.h"
#include "manager/tree/logging.h"
#include "manager/tree/picker.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"
#include "manager/viewer/viewer.h"

namespace kesh {

namespace {

struct Session {
    ProgramState program;
    TreeState trees;
    FileListServices fileLists;
    FilespecState filespecs;
    SortState sorting;
    LoggingState logging;
    StatisticsState statistics;
    HistoryState histories;
    MenuState menus;
    DirWindowState dirWindow;
    FileWindowState fileWindow;
    LoopState loop;
    PickerState picker;
    ViewerSession viewer;
    ArchiveSession archives;
    std::array<Pane, kPanes> panes{};
};

// What a fresh record does not hold by its members' defaults.
void PrepareSession(Session& s) {
    for (PaneFilespec& pane : s.filespecs.panes) pane = CompileFilespec("*.*");
}

Session& TheSession() {
    // The lambda runs only on the first call, so the record is prepared before any accessor hands
    // out a reference into it.
    static Session session = [] {
        Session s;
        PrepareSession(s);
        return s;
    }();
    return session;
}

}  // namespace

ProgramState& Program() { return TheSession().program; }
TreeState& Trees() { return TheSession().trees; }
FileListServices& FileLists() { return TheSession().fileLists; }
FilespecState& Filespecs() { return TheSession().filespecs; }
SortState& Sorting() { return TheSession().sorting; }
LoggingState& Logging() { return TheSession().logging; }
StatisticsState& Statistics() { return TheSession().statistics; }
HistoryState& Histories() { return TheSession().histories; }
MenuState& Menus() { return TheSession().menus; }
DirWindowState& DirWindow() { return TheSession().dirWindow; }
FileWindowState& FileWindow() { return TheSession().fileWindow; }
LoopState& Loop() { return TheSession().loop; }
PickerState& Picker() { return TheSession().picker; }
ViewerSession& Viewer() { return TheSession().viewer; }
ArchiveSession& Archives() { return TheSession().archives; }
std::array<Pane, kPanes>& Panes() { return TheSession().panes; }

void ResetProgram() { Program() = ProgramState{}; }

Pane& ActivePaneRecord() {
    // activePane is clamped to 0..kPanes-1, so a value of -1 selects pane 0 and one past the end
    // selects the last pane.
    return TheSession().panes[static_cast<size_t>(std::clamp(DirWindow().activePane, 0, kPanes - 1))];
}

void ResetSession() {
    // A background archive run would hand its refresh to the new session.
    ResetArchiveRuns();
    // The trees own their nodes and file lists through plain pointers.
    ResetTrees();
    Session& s = TheSession();
    // Assigning a fresh Session resets every member in place, so references the accessors returned
    // earlier still point at the same static object.
    s = Session{};
    PrepareSession(s);
    ResetDirWindow();   // the cursors fit the screen's current layout
    ResetFileWindow();  // the small-window flags follow the settings
    ResetWorkingFormat();
}

}  // namespace kesh
