#include "manager/external/archive_window.h"

#include <cstdio>
#include <deque>
#include <optional>
#include <utility>

#include "common/keys.h"
#include "common/screen.h"
#include "manager/core/program.h"
#include "manager/core/session.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/menus.h"
#include "manager/dialogs/reports.h"
#include "manager/external/archive_members.h"
#include "manager/external/launch.h"
#include "manager/files/file_list.h"
#include "manager/files/file_window.h"
#include "manager/files/filespec.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/picker.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"
#include "manager/viewer/viewer.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/mapped_file.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kesh {

namespace {

constexpr std::string_view kCannotDeleteText = "Error: This archiver cannot delete members";
constexpr std::string_view kOutsideText = "Error: Member path leads outside the destination";
constexpr std::string_view kSkippedText = "Error: Members with paths leading outside were not extracted";
constexpr std::string_view kListingName = "listing.txt";

int ActivePane() { return DirWindow().activePane; }

// The busy sign for one command; a command over several members keeps it
// on from the first to the last, so that an Escape seen by the clock
// meanwhile (the cancel request) is not cleared between two of them.
class BusySign {
public:
    BusySign() : on_(!Busy().busy.load()) {
        if (on_) SetBusy(true);
    }
    ~BusySign() {
        if (on_) SetBusy(false);
    }
    BusySign(const BusySign&) = delete;
    BusySign& operator=(const BusySign&) = delete;

private:
    bool on_;
};

// An archiver run with the busy sign in a host directory: nothing shown,
// output to the file the command line names.
int RunArchiverInHost(const std::string& command, const std::string& hostDirectory) {
    const BusySign busy;
    return RunQuietly(command, hostDirectory);
}

// The same in a directory of a drive; a directory without a host path is
// reported and nothing runs (the archiver would write elsewhere).
std::optional<int> RunArchiver(const std::string& command, const std::string& directory) {
    std::string host;
    if (const int error = ToHostPath(directory, host)) {
        ReportFileError(error, directory.empty() ? '\0' : directory[0]);
        return std::nullopt;
    }
    return RunArchiverInHost(command, host);
}

void ReportArchiverFailure(int result) {
    char text[64];
    std::snprintf(text, sizeof text, "Error: The archiver failed, result [%d]", result);
    ReportCommandError(text);
}

// The box of a list command that failed, until a key is pressed.
void ShowCannotAccess(int result) {
    const ScreenColors& colors = Screen().colors;
    Beep();
    FillBox(8, 17, 13, 62, colors.bar);
    FillBox(9, 20, 12, 59, colors.hilite);
    std::string top = Glyph(0xDB), bottom = Glyph(0xDB), side = Glyph(0xDB);
    for (int i = 0; i < 40; ++i) {
        top += Glyph(0xDF);
        bottom += Glyph(0xDC);
    }
    top += Glyph(0xDB);
    bottom += Glyph(0xDB);
    const std::string middle = side + std::string(40, ' ') + side;
    PutText(9, 19, top, colors.hilite);
    PutText(10, 19, middle, colors.hilite);
    PutText(11, 19, middle, colors.hilite);
    PutText(12, 19, bottom, colors.hilite);
    PutText(10, 26, "Archive Cannot be Accessed", colors.hilite);
    PutText(11, 28, "Return Code:", colors.hilite);
    char code[24];
    std::snprintf(code, sizeof code, "[%d]", result);
    PutText(11, 42, code, colors.hilite);
    (void)ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
}

// A file shown with the configured viewer program, else the internal
// viewer; `directory` is where the program runs.
void ShowHostFile(const std::string& hostPath, const std::string& shownName, const std::string& directory) {
    const std::string& program = Program().settings.viewerProgram;
    if (!program.empty())
        (void)RunProgramInHost(true, true, true, true, program + ' ' + ShellQuote(hostPath), directory);
    else
        ViewHostFile(hostPath, shownName);
}

// --- The window ------------------------------------------------------------------

// The title line: the archive's path (its end, when it is long), before
// the current member's directory (ShowCurrentFile); in a split screen the
// pane's part of the line.
void DrawArchiveTitle(const std::string& archivePath) {
    const uint8_t lolite = Screen().colors.lolite, global = Screen().colors.global;
    if (IsSplit()) {
        const int edge = 40 * ActivePane();
        FillBox(0, edge + 1, 0, edge + 39, lolite);
        PutText(0, edge + 2, TailToCells(archivePath, 37), global);
        return;
    }
    FillBox(0, 0, 0, 57, lolite);
    PutText(0, 2, TailToCells(archivePath, 18), global);
}

// Everything the archive window replaces while it is open.
struct ReplacedState {
    DirNode* currentDir = nullptr;
    FileView view;
    DirNode* entryDir = nullptr;
    bool sortChanged = false;
    FileWindowPane pane;
    int fileColumns = 3;
    MenuWindow menuWindow = MenuWindow::File;
    MenuFacts menuFacts;
    uint8_t highlight = 0;
};

ReplacedState TakeOver(DirNode& root) {
    ReplacedState saved;
    FileWindowState& w = FileWindow();
    saved.currentDir = Trees().currentDir;
    saved.view.swap(w.view);
    saved.entryDir = w.entryDir;
    saved.sortChanged = w.sortChanged;
    saved.pane = ActiveFileWindowPane();
    saved.fileColumns = DirWindow().fileColumns;
    saved.menuWindow = Menus().window;
    saved.menuFacts = Menus().facts;
    saved.highlight = Screen().colors.currentHighlight;

    Trees().currentDir = &root;
    FileWindowPane& p = ActiveFileWindowPane();
    p = FileWindowPane{};
    p.mode = ViewMode::Archive;
    p.smallWindow = false;
    DirWindow().fileColumns = 1;
    w.sortChanged = false;
    BuildDirectoryView(root, ActivePane(), w.view);
    return saved;
}

void GiveBack(ReplacedState& saved) {
    FileWindowState& w = FileWindow();
    w.view.clear();
    w.view.swap(saved.view);
    w.entryDir = saved.entryDir;
    w.sortChanged = w.sortChanged || saved.sortChanged;
    Trees().currentDir = saved.currentDir;
    ActiveFileWindowPane() = saved.pane;
    DirWindow().fileColumns = saved.fileColumns;
    Menus().facts = saved.menuFacts;
    SetMenuWindow(saved.menuWindow);
    Screen().colors.currentHighlight = saved.highlight;
}

void RunArchiveWindow(const std::vector<ArchiveMember>& members) {
    ArchiveSession& a = Archives();
    DirNode root;
    FillArchiveRoot(root, members, a.memberNames);
    ReplacedState saved = TakeOver(root);
    a.windowOpen = true;
    if (!FileWindow().view.empty()) {
        DrawFileWindowFrame();
        DrawArchiveTitle(a.archivePath);
        KeyCode result = RunFileWindow(FileWindowEntry::First);
        while (result == kFileWindowReenter) result = RunFileWindow(FileWindowEntry::Again);
    }
    a.windowOpen = false;
    // The root goes with this frame: no view may keep its entries.
    FileWindow().view.clear();
    DropViewsOf(root);
    GiveBack(saved);
    a.memberNames.clear();
}

// Runs the list command into a private listing file and shows what it
// wrote: the window, or the text.
void ListArchive(ArchiveOpen how) {
    ArchiveSession& a = Archives();
    PrivateDirectory work(Program().tempDirectory);
    if (work.error() != 0) {
        ReportFileError(work.error(), '\0');
        return;
    }
    const GuardedFile listing(work.Inside(kListingName));
    const std::string command = ListCommandLine(a.definition.listCommand, a.archiveHost, listing.path());
    const std::optional<int> result = RunArchiver(command, a.archiveDirectory);
    if (!result) return;
    if (*result != 0) {
        ShowCannotAccess(*result);
        return;
    }
    if (how == ArchiveOpen::ListingText) {
        ShowHostFile(listing.path(), std::string(kListingName), work.path());
        return;
    }
    MappedFile text;
    if (text.OpenHost(listing.path()) != 0) return;
    const Listing read = ReadListing(text.Bytes(), LayoutOf(a.definition));
    text.Close();
    if (read.status != ListingStatus::kRead) return;
    RunArchiveWindow(read.members);
}

// --- Extracting ----------------------------------------------------------------

// The destination prompt under a caption; "" when cancelled. The path comes
// without its closing backslash, except for a drive's root.
std::string AskExtractDestination(std::string_view caption) {
    const ScreenColors& colors = Screen().colors;
    FillBox(FirstMenuRow(), 0, KeyHelpRow(), kScreenColumns - 1, colors.lolite);
    PutText(FirstMenuRow(), 0, caption, colors.lolite);
    PutText(SecondMenuRow(), 7, "to:", colors.lolite);
    PutText(KeyHelpRow(), 0, "Enter destination path       F2 point", colors.lolite);
    PutText(KeyHelpRow(), 29, "F2", colors.currentHighlight);
    ShowHistoryKeyHelp();
    const Destination destination = PromptDestination(DestinationForm::Ordinary);
    if (destination.result == DestinationResult::Cancelled || destination.path.empty()) return "";
    std::string path = destination.path;
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

void RestoreMenu() { ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always); }

// Extracts one member into the destination; gives the archiver's result
// (nothing when it could not run).
std::optional<int> ExtractInto(std::string_view member, const std::string& destination) {
    const ArchiveSession& a = Archives();
    return RunArchiver(MemberCommandLine(a.definition.extractCommand, a.archiveHost, member), destination);
}

// "Existing files WILL be replaced.  Continue?": true for Y.
bool ConfirmReplace() {
    const ScreenColors& colors = Screen().colors;
    FillBox(KeyHelpRow(), 0, KeyHelpRow(), kScreenColumns - 1, colors.lolite);
    PutText(KeyHelpRow(), 0, "Existing files WILL be replaced.  Continue?", colors.lolite);
    ShowYesNoKeyHelp();
    SetCursor(KeyHelpRow(), 44);
    return ReadKey(KeyCursor::Shown, KeyCase::Upper) == 'Y';
}

// The member name of an entry that may be extracted; a name that would
// land outside the destination is refused with a report.
std::optional<std::string> ExtractableMember(const FileEntry& entry) {
    std::string member(MemberNameOf(entry, Archives().memberNames));
    if (IsSafeMemberName(member)) return member;
    ReportCommandError(kOutsideText);
    RestoreMenu();
    return std::nullopt;
}

bool EveryMemberTagged(const DirNode& root, int pane) {
    return root.fileCount != 0 && root.tagCount[static_cast<size_t>(pane)] == root.fileCount;
}

bool AnyUnsafeMember() {
    for (const std::string& name : Archives().memberNames)
        if (!IsSafeMemberName(name)) return true;
    return false;
}

}  // namespace

bool openArchive(const FileEntry& file, ArchiveOpen how) {
    const DirNode* owner = OwnerOf(file);
    if (owner == nullptr) return false;
    const std::string path = EntryFullPath(file);
    const ArchiverDef* def = identifyArchive(path, Program().archivers);
    std::string host;
    if (def == nullptr || ToHostPath(path, host) != 0) {
        ViewEntry(file);
        return false;
    }
    ArchiveSession& a = Archives();
    a.archivePath = path;
    a.archiveHost = host;
    a.archiveDirectory = owner->path;
    a.definition = *def;
    a.extracted = false;

    // The archive is shown with every member; the pane's filespec comes back.
    const int pane = ActivePane();
    const PaneFilespec filespec = Filespecs().panes[static_cast<size_t>(pane)];
    Filespecs().panes[static_cast<size_t>(pane)] = CompileFilespec("*.*");
    std::vector<Cell> screen = SaveScreen();
    ListArchive(how);
    Filespecs().panes[static_cast<size_t>(pane)] = filespec;
    RestoreScreen(std::move(screen));
    return true;
}

std::string MemberDirectoryOf(const FileEntry& entry) {
    return MemberDirectoryPath(MemberNameOf(entry, Archives().memberNames));
}

bool ArchiveCanDelete() {
    if (!Archives().definition.deleteCommand.empty()) return true;
    ReportCommandError(kCannotDeleteText);
    RestoreMenu();
    return false;
}

int deleteFromArchive(FileEntry& entry) {
    const ArchiveSession& a = Archives();
    const std::string_view member = MemberNameOf(entry, a.memberNames);
    if (a.definition.deleteCommand.empty() || member.empty()) return kErrAccessDenied;
    const std::string command = MemberCommandLine(a.definition.deleteCommand, a.archiveHost, member);
    const std::optional<int> result = RunArchiver(command, a.archiveDirectory);
    if (!result) return kErrPathNotFound;
    if (*result != 0) return kErrGeneralFailure;
    RemoveEntry(entry);
    return 0;
}

void extractOne(const FileEntry& entry) {
    const std::optional<std::string> member = ExtractableMember(entry);
    if (!member) return;
    const std::string destination = AskExtractDestination("EXTRACT file");
    RestoreMenu();
    if (destination.empty()) return;
    const std::optional<int> result = ExtractInto(*member, destination);
    Archives().extracted = true;
    if (result && *result != 0) ReportArchiverFailure(*result);
    RestoreMenu();
}

bool extractTagged() {
    const ScreenColors& colors = Screen().colors;
    const std::string destination = AskExtractDestination("EXTRACT All tagged files");
    if (destination.empty() || !ConfirmReplace()) {
        RestoreMenu();
        return false;
    }
    FillBox(KeyHelpRow(), 0, KeyHelpRow(), kScreenColumns - 1, colors.lolite);
    PutText(KeyHelpRow(), 69, "ESC", colors.currentHighlight);
    PutText(KeyHelpRow(), 73, "cancel", colors.lolite);
    const FileView& view = FileWindow().view;
    if (view.empty()) return false;
    GoToEntry(0);
    const int pane = ActivePane();
    ArchiveSession& a = Archives();
    std::optional<int> result = 0;
    bool skipped = false;
    std::optional<BusySign> busy(std::in_place);
    if (EveryMemberTagged(*OwnerOf(*view[0]), pane) && !AnyUnsafeMember()) {
        result = RunArchiver(AllMembersCommandLine(a.definition.extractCommand, a.archiveHost), destination);
    } else {
        bool ranOne = false;
        for (size_t position = 0; position < view.size(); ++position) {
            // Escape (the clock's cancel request, or waiting at the keyboard)
            // stops the command between two members.
            if (ranOne && (Busy().cancel.load() || PollKey() == kKeyEscape)) break;
            const FileEntry& entry = *view[position];
            if ((entry.flags[static_cast<size_t>(pane)] & kTagged) == 0) continue;
            const std::string member(MemberNameOf(entry, a.memberNames));
            if (!IsSafeMemberName(member)) {
                skipped = true;
                continue;
            }
            GoToEntry(position);
            result = ExtractInto(member, destination);
            ranOne = true;
            if (result != 0) break;
        }
    }
    busy.reset();
    a.extracted = true;
    if (result && *result != 0) ReportArchiverFailure(*result);
    else if (result && skipped) ReportCommandError(kSkippedText);
    RestoreMenu();
    return true;
}

void ViewMember(const FileEntry& entry) {
    const std::optional<std::string> found = ExtractableMember(entry);
    if (!found) return;
    const std::string& member = *found;
    PrivateDirectory work(Program().tempDirectory);
    if (work.error() != 0) {
        ReportFileError(work.error(), '\0');
        return;
    }
    // The copy and the folders on its way, for removal from a signal handler.
    std::deque<GuardedFile> guards;
    for (size_t at = member.find_first_of("/\\"); at != std::string::npos && guards.size() < 7;
         at = member.find_first_of("/\\", at + 1))
        guards.emplace_back(work.Inside(member.substr(0, at)));
    const GuardedFile copy(work.Inside(member));
    const ArchiveSession& a = Archives();
    const int result =
        RunArchiverInHost(MemberCommandLine(a.definition.extractCommand, a.archiveHost, member), work.path());
    if (result != 0 || !HostPathExists(copy.path())) {
        ReportArchiverFailure(result);
    } else {
        ShowHostFile(copy.path(), std::string(EntryListedName(entry)), work.path());
    }
    RestoreMenu();
}

}  // namespace kesh
