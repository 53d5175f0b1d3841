/*
 * Creates an archive from the file window's tagged files by running an archiver definition's add
 * command, and collects the results of archivers run in the background. createArchive asks in
 * order for the archive name on the first menu row, for the options on the two rows below, then
 * for the command line on the key-help row; the file arguments are added only after that edit. The
 * helpers above the dialog pick definitions, resolve the target, find the common directory the
 * archiver runs in and make each file's argument relative to it. runArchiveCommand either waits
 * for the archiver or hands the command to the background runs, whose results
 * ApplyFinishedArchiveRuns later turns into refreshed directories and error reports.
 */
#include "manager/external/archive_create.h"

#include <algorithm>

#include "common/keys.h"
#include "common/screen.h"
#include "manager/core/program.h"
#include "manager/core/session.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/line_editor.h"
#include "manager/dialogs/reports.h"
#include "manager/external/archive_runs.h"
#include "manager/external/launch.h"
#include "manager/files/file_list.h"
#include "manager/files/file_window.h"
#include "manager/operations/copy_move.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/tree.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kesh {

// --- The command line ----------------------------------------------------------------

namespace {

bool HasAddCommand(const ArchiverDef& def) { return !def.addCommand.empty(); }

// "C:\A\B" as {"C:", "A", "B"}; the root "C:\" as {"C:"}.
std::vector<std::string_view> PathParts(std::string_view path) {
    // Traced for "C:\A\B": the ends found are 2, 4 and then the size 6, giving "C:", "A" and "B",
    // and start 7 ends the loop.
    std::vector<std::string_view> parts;
    size_t start = 0;
    // <= lets the loop take the part after the last backslash; the empty parts from a trailing or
    // doubled backslash are skipped.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

// nullptr when no definition has an add command.
const ArchiverDef* FirstAddDefinition(const std::vector<ArchiverDef>& list) {
    const auto found = std::find_if(list.begin(), list.end(), HasAddCommand);
    return found != list.end() ? &*found : nullptr;
}

const ArchiverDef* NextAddDefinition(const std::vector<ArchiverDef>& list, const ArchiverDef* current) {
    // A null pointer, or one outside the list, starts again at the first add-capable definition.
    if (list.empty() || current < list.data() || current >= list.data() + list.size()) return FirstAddDefinition(list);
    const size_t at = static_cast<size_t>(current - list.data());
    // Steps round the list from the entry after current: with add commands on entries 0 and 2,
    // current 2 wraps to 0 and entry 1 is passed over. With no other such entry, current is
    // returned.
    for (size_t step = 1; step < list.size(); ++step) {
        const ArchiverDef& next = list[(at + step) % list.size()];
        if (HasAddCommand(next)) return &next;
    }
    return current;
}

std::optional<ArchiveTarget> ArchiveTargetFor(std::string_view typed, const std::string& windowDirectory, char drive) {
    if (typed.empty()) return std::nullopt;
    std::string full;
    // Three forms: a name with a drive is taken as typed, a rooted "\X" goes on the given drive,
    // and anything else goes under the window's directory; the empty check above makes typed[0]
    // valid.
    if (typed.size() >= 2 && typed[1] == ':') {
        full = typed;
    } else if (typed[0] == '\\') {
        if (drive == 0) return std::nullopt;
        full = std::string(1, drive) + ":" + std::string(typed);
    } else {
        if (windowDirectory.empty()) return std::nullopt;
        full = JoinPath(windowDirectory, typed);
    }
    std::string resolved;
    if (ResolveTypedPath(full, resolved, LastName::AsGiven) != 0) return std::nullopt;
    const size_t slash = resolved.rfind('\\');
    // The result must end in a name: a path without a backslash, or ending in one, is refused.
    // "C:\ARC\BAK" gives the directory "C:\ARC\".
    if (slash == std::string::npos || slash + 1 == resolved.size()) return std::nullopt;
    return ArchiveTarget{resolved, resolved.substr(0, slash + 1)};
}

std::string CreateCommandStart(const ArchiverDef& def, bool recurse, const std::string& archiveHostPath) {
    std::string command = def.addCommand + ' ';
    // The recurse option is added only when asked for and defined, matching what DrawOptions
    // shows.
    if (recurse && !def.recurseOption.empty()) command += def.recurseOption + ' ';
    command += ShellQuote(archiveHostPath);
    return command;
}

std::string CommonDirectory(const std::vector<std::string>& directories) {
    if (directories.empty()) return "";
    // Starts from the first directory's parts and narrows to the prefix shared with each directory
    // in turn.
    std::vector<std::string_view> common = PathParts(directories.front());
    for (const std::string& directory : directories) {
        const std::vector<std::string_view> parts = PathParts(directory);
        // A different first part (another drive) or an empty path gives the first directory
        // unchanged.
        if (parts.empty() || common.empty() || parts.front() != common.front()) return directories.front();
        // The first parts already match, so counting starts at 1.
        size_t same = 1;
        while (same < common.size() && same < parts.size() && common[same] == parts[same]) ++same;
        common.resize(same);
    }
    // "C:\A\B" and "C:\A\C" keep {"C:", "A"} and give "C:\A"; when only the drive is left the
    // result is the root "C:\".
    std::string path(common.front());
    path += '\\';
    for (size_t i = 1; i < common.size(); ++i) {
        if (i > 1) path += '\\';
        path += common[i];
    }
    return path;
}

std::string FileArgument(const std::string& fileHostPath, const std::string& hostWorkingDirectory) {
    std::string prefix = hostWorkingDirectory;
    // The trailing '/' keeps "/h/doc" from matching a file under "/h/docs".
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    // A file outside the directory keeps its full host path; past this test the relative name is
    // never empty, so relative[0] is valid.
    if (fileHostPath.size() <= prefix.size() || fileHostPath.compare(0, prefix.size(), prefix) != 0)
        return ShellQuote(fileHostPath);
    std::string relative = fileHostPath.substr(prefix.size());
    // Archivers read a word that starts so as an option or a list file.
    if (relative[0] == '-' || relative[0] == '@') relative.insert(0, "./");
    return ShellQuote(relative);
}

std::string CompleteCreateCommand(std::string edited, const std::vector<std::string>& fileArguments) {
    while (!edited.empty() && edited.back() == ' ') edited.pop_back();
    edited += ' ';
    for (const std::string& argument : fileArguments) {
        edited += argument;
        edited += ' ';
    }
    // "zip a.zip" with {"x", "y"} gives "zip a.zip x y >/dev/null"; the archiver's output is
    // discarded.
    edited += ">/dev/null";
    return edited;
}

// --- The dialog ---------------------------------------------------------------------

namespace {

// The archive name field: 50 characters at column 29 of the first menu row.
constexpr int kNameColumn = 29;
// BlankString(51) gives 50 blanks, so the field spans columns 29 to 78.
constexpr int kNameField = 51;
// The command line: at column 9 of the key-help row, up to column 78, with
// room for 13 more characters after the command.
constexpr int kCommandColumn = 9;
// 9 + 70 ends the view at column 78.
constexpr int kCommandVisible = 70;
// Appended as blanks so options can be typed after the command; CompleteCreateCommand trims
// whatever is left of them.
constexpr size_t kRoomForOptions = 13;

uint8_t Lolite() { return Screen().colors.lolite; }
uint8_t Highlight() { return Screen().colors.currentHighlight; }

struct CreateOptions {
    const ArchiverDef* def = nullptr;
    bool background = false;
    bool recurse = false;
};

// A caption with its first letter, the key, in the current highlight.
void PutKeyCaption(int row, int column, std::string_view caption) {
    PutText(row, column, caption, Lolite());
    // Written after the whole caption, so the first letter is re-coloured in place.
    PutText(row, column, caption.substr(0, 1), Highlight());
}

// The blank after "No" erases the "s" of a "Yes" shown before.
std::string_view YesNo(bool yes) { return yes ? "Yes" : "No "; }

void DrawOptions(const CreateOptions& o) {
    const int second = SecondMenuRow();
    const int last = KeyHelpRow();
    PutKeyCaption(second, 0, "Archiver:");
    // Cleared to 37 cells, the width the name is cut to, so a shorter name leaves nothing of the
    // previous one.
    FillBox(second, 10, second, 46, Lolite());
    PutText(second, 10, CutToCells(o.def->archiverName, 37), Lolite());
    PutKeyCaption(second, 48, "Recurse:");
    PutText(second, 57, YesNo(o.recurse && !o.def->recurseOption.empty()), Lolite());
    PutKeyCaption(last, 0, "Background Execution:");
    PutText(last, 22, YesNo(o.background), Lolite());
}

// The option form; false when it was left with Escape.
bool AskOptions(const std::vector<ArchiverDef>& list, CreateOptions& o) {
    // Clears only the second menu row and the key-help row; the first row keeps the archive name
    // prompt.
    FillBox(SecondMenuRow(), 0, KeyHelpRow(), kScreenColumns - 1, Lolite());
    for (;;) {
        DrawOptions(o);
        // Read in upper case, so a, b and r work too; other keys are ignored and the form is drawn
        // again.
        switch (ReadKey(KeyCursor::Hidden, KeyCase::Upper)) {
            case kKeyEnter: return true;
            case kKeyEscape: return false;
            case 'A': o.def = NextAddDefinition(list, o.def); break;
            case 'B': o.background = !o.background; break;
            case 'R': o.recurse = !o.recurse; break;
            default: break;
        }
    }
}

// The archive name; empty when the prompt was not left with Enter.
std::string AskArchiveName() {
    const int first = FirstMenuRow();
    FillBox(first, 0, KeyHelpRow(), kScreenColumns - 1, Lolite());
    PutText(first, 0, "ARCHIVE all tagged files to:", Lolite());
    PutText(KeyHelpRow(), 0, "Enter archive name (no extension)", Lolite());
    ShowHistoryKeyHelp();
    std::string name = BlankString(kNameField);
    // Any end key but Enter, Ctrl-Enter and F2 included, cancels; an all-blank field also comes
    // back empty, since Enter trims it.
    if (EditLine(first, kNameColumn, name, CaseMode::AsTyped, HistoryKind::FileName) != kKeyEnter) return "";
    return name;
}

// The command shown and edited in place; false unless left with Enter.
bool EditCommand(std::string& command) {
    const int last = KeyHelpRow();
    command.append(kRoomForOptions, ' ');
    FillBox(last, 0, last, kScreenColumns - 1, Lolite());
    PutText(last, 0, "Command: ", Lolite());
    // A 40-character command plus 13 blanks shows 53 columns; a longer one scrolls within 70.
    const int visible = static_cast<int>(std::min<size_t>(kCommandVisible, CellWidth(command)));
    return EditLongLine(last, kCommandColumn, visible, command.size(), command, CaseMode::AsTyped,
                        HistoryKind::FileName) == kKeyEnter &&
           !command.empty();
}

// The directory of the file under the cursor: where a relative archive name
// goes (the directory shown, in the directory view).
std::string CursorDirectory() {
    const FileView& view = FileWindow().view;
    const uint64_t at = ActiveFileWindowPane().cursorIndex;
    // A cursor past the view's end falls back to the first entry; an empty view or an entry
    // without an owner gives "", which ArchiveTargetFor refuses for a relative name.
    const FileEntry* entry = at < view.size() ? view[at] : (view.empty() ? nullptr : view[0]);
    if (entry == nullptr) return "";
    const DirNode* owner = OwnerOf(*entry);
    return owner != nullptr ? owner->path : "";
}

// The tagged files of the view, in view order.
std::vector<const FileEntry*> TaggedFiles() {
    // The pane index is clamped to the flags array's range before it is used.
    const size_t pane = static_cast<size_t>(std::clamp(DirWindow().activePane, 0, kPanes - 1));
    std::vector<const FileEntry*> tagged;
    const FileView& view = FileWindow().view;
    for (size_t i = 0; i < view.size(); ++i) {
        const FileEntry* entry = view[i];
        // Removed and ownerless entries are skipped, so every entry returned has an owner, which
        // FileArguments relies on.
        if (!IsRemoved(*entry) && OwnerOf(*entry) != nullptr && (entry->flags[pane] & kTagged) != 0)
            tagged.push_back(entry);
    }
    return tagged;
}

// The files as the archiver gets them, and the directory it runs in (as a
// program path and as a host path).
bool FileArguments(const std::vector<const FileEntry*>& files, std::string& workingDirectory,
                   std::string& hostDirectory, std::vector<std::string>& arguments) {
    std::vector<std::string> directories;
    directories.reserve(files.size());
    for (const FileEntry* entry : files) directories.push_back(OwnerOf(*entry)->path);
    workingDirectory = CommonDirectory(directories);
    // Any path that cannot be made a host path stops the whole run; arguments is appended to, so
    // the caller passes it empty.
    if (ToHostPath(workingDirectory, hostDirectory) != 0) return false;
    for (const FileEntry* entry : files) {
        std::string host;
        if (ToHostPath(EntryFullPath(*entry), host) != 0) return false;
        arguments.push_back(FileArgument(host, hostDirectory));
    }
    return true;
}

// A result other than 0 tells that the archiver failed: said on the bottom
// rows, so that a failure never looks like success.
void ReportArchiverResult(int result) {
    SetBusy(false);
    ReportCommandError("Error: the archiver ended with result " + std::to_string(result));
}

}  // namespace

bool createArchive() {
    const std::vector<ArchiverDef>& list = Program().archivers;
    CreateOptions options;
    options.def = FirstAddDefinition(list);
    if (options.def == nullptr) {
        ReportCommandError("Error: no archiver definition can create archives");
        return false;
    }
    // An empty file window has nothing to tag; the command returns without a message.
    if (FileWindow().view.empty()) return false;

    const std::string name = AskArchiveName();
    // Escape at either prompt ends the command without a message.
    if (name.empty() || !AskOptions(list, options)) return false;
    // A relative name is resolved against the directory of the entry under the cursor, read before
    // GoToEntry(0) is called below.
    const std::optional<ArchiveTarget> target = ArchiveTargetFor(name, CursorDirectory(), CurrentTreeDrive());
    std::string archiveHost;
    if (!target || ToHostPath(target->path, archiveHost) != 0) {
        ReportCommandError("Error: no archive can be made there");
        return false;
    }

    GoToEntry(0);
    std::string command = CreateCommandStart(*options.def, options.recurse, archiveHost);
    if (!EditCommand(command)) return false;

    // Busy is on while the files are collected; every early return below switches it off again.
    SetBusy(true);
    const std::vector<const FileEntry*> files = TaggedFiles();
    std::string workingDirectory;
    std::string hostWorkingDirectory;
    std::vector<std::string> arguments;
    if (files.empty() || !FileArguments(files, workingDirectory, hostWorkingDirectory, arguments)) {
        SetBusy(false);
        return false;
    }
    const std::string full = CompleteCreateCommand(command, arguments);
    // The limit applies to the whole line, file arguments and output redirection included.
    if (full.size() > kLongestCreateCommand) {
        SetBusy(false);
        ReportCommandError("Error: too many tagged files for one command");
        return false;
    }
    runArchiveCommand(options.background, full, workingDirectory, hostWorkingDirectory, target->directory);
    SetBusy(false);
    return true;
}

void runArchiveCommand(bool background, const std::string& command, const std::string& workingDirectory,
                       const std::string& hostWorkingDirectory, const std::string& archiveDirectory) {
    if (background) {
        // The record carries result 0 and both directories; ApplyFinishedArchiveRuns refreshes and
        // reports from it once the run ends.
        StartArchiveRun(command, hostWorkingDirectory,
                        FinishedArchiveRun{command, workingDirectory, archiveDirectory, 0});
        return;
    }
    // As the archive window's archivers: apart from the terminal, with the
    // busy sign showing and Escape kesh's.
    const int result = RunQuietly(command, hostWorkingDirectory);
    // Both directories are refreshed whether or not the archiver succeeded.
    RefreshDestination(workingDirectory, archiveDirectory);
    if (result != 0) ReportArchiverResult(result);
}

bool ApplyFinishedArchiveRuns() {
    const std::vector<FinishedArchiveRun> finished = TakeFinishedArchiveRuns();
    for (const FinishedArchiveRun& run : finished) {
        RefreshDestination(run.workingDirectory, run.archiveDirectory);
        if (run.result != 0) ReportArchiverResult(run.result);
    }
    // True when at least one run was taken, even if all of them succeeded.
    return !finished.empty();
}

bool MayQuitWithArchiveRuns() {
    if (ArchiveRunsGoingOn() == 0) return true;
    // A quit already requested stops the runs without asking.
    if (QuitRequested()) {
        StopArchiveRuns();
        return true;
    }
    const int row = KeyHelpRow();
    FillBox(row, 0, row, kScreenColumns - 1, Lolite());
    PutText(row, 0, "Archiver still running.  Stop it?", Lolite());
    ShowYesNoKeyHelp();
    // The question takes columns 0 to 32; the cursor waits one blank after it.
    SetCursor(row, 34);
    const KeyCode key = ReadKey(KeyCursor::Shown, KeyCase::Upper);
    if (key == 'Y') {
        StopArchiveRuns();
        return true;
    }
    if (key == 'N') {
        FillBox(row, 0, row, kScreenColumns - 1, Lolite());
        PutText(row, 0, "Waiting for the archiver to end", Lolite());
        // Flushed so the message shows while WaitForArchiveRuns blocks.
        FlushScreen();
        WaitForArchiveRuns();
        return true;
    }
    // Any other key, Escape included, keeps the program running and the archivers with it.
    return false;
}

}  // namespace kesh
