/*
 * Carries out three file-window commands over the tagged entries of the active view: a text search
 * that untags the files lacking the text, printing the current entry through lp or lpr, and
 * writing a batch file from a line mask. Each command prompts on the cleared bottom rows through
 * ShowPrompt and EditField, and returns with the command menu redrawn when a prompt is escaped.
 * Tag and match state are read for the pane given by ActivePane.
 */
#include "manager/operations/file_text_commands.h"

#include <algorithm>
#include <vector>

#include "common/keys.h"
#include "common/screen.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/line_editor.h"
#include "manager/dialogs/menus.h"
#include "manager/dialogs/reports.h"
#include "manager/external/launch.h"
#include "manager/files/file_list.h"
#include "manager/files/file_window.h"
#include "manager/files/tagging.h"
#include "manager/operations/text_search.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/tree.h"
#include "manager/viewer/viewer.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kesh {

namespace {

// The pane index from the directory window, held to 0..kPanes-1 so that the tag and match lookups
// always get a valid pane.
int ActivePane() { return std::clamp(DirWindow().activePane, 0, kPanes - 1); }

// A prompt on the cleared bottom rows: its caption, its hint and the
// history key help.
void ShowPrompt(std::string_view caption, std::string_view hint) {
    const uint8_t lolite = Screen().colors.lolite;
    ClearMenuRows();
    PutText(FirstMenuRow(), 0, caption, lolite);
    PutText(KeyHelpRow(), 0, hint, lolite);
    ShowHistoryKeyHelp();
}

// Edits a prompt field of `width` characters; the text when the edit ended
// with another key than Escape (the field as it was unless Enter took it).
std::optional<std::string> EditField(int row, int column, int width, CaseMode caseMode, HistoryKind kind) {
    // The field starts as width + 1 blanks for EditLine to edit in place, and trailing blanks are
    // trimmed afterwards, so a field left blank comes back as an empty string.
    std::string field = BlankString(width + 1);
    const KeyCode key = EditLine(row, column, field, caseMode, kind);
    if (key == kKeyEscape) return std::nullopt;
    TrimRight(field);
    return field;
}

}  // namespace

// --- Search ----------------------------------------------------------------------

void SearchTagged() {
    const uint8_t lolite = Screen().colors.lolite;
    ShowPrompt("SEARCH all tagged files for text:", "Enter a search string");
    const std::optional<std::string> text =
        EditField(FirstMenuRow(), 34, 45, CaseMode::AsTyped, HistoryKind::SearchText);
    if (!text) {
        ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
        return;
    }
    NoteSearchInFiles();

    ClearMenuRows();
    PutText(FirstMenuRow(), 2, "Searching for:", lolite);
    PutText(FirstMenuRow(), 17, *text, Screen().colors.currentHighlight);
    PutText(SecondMenuRow(), 8, "in file:", lolite);

    // The files to search, in view order.
    const int pane = ActivePane();
    const FileView& view = FileWindow().view;
    // positions and paths are parallel: the index SearchFiles hands back picks both the path to
    // show and the view position to untag.
    std::vector<uint64_t> positions;
    std::vector<std::string> paths;
    for (uint64_t i = 0; i < view.size(); ++i) {
        const FileEntry& entry = *view[i];
        if (!IsTagged(entry, pane) || !IsMatched(entry, pane)) continue;
        positions.push_back(i);
        paths.push_back(EntryFullPath(entry));
    }
    GoToEntry(0);
    // Busy mode wraps the search, and its cancel flag is the one SearchFiles and each file search
    // look at, so once it is set the remaining files come back as Stopped.
    SetBusy(true);
    // The callback runs on this thread in view order, so it may move the cursor, draw and change
    // tags while the workers keep searching later files.
    SearchFiles(paths, *text, Busy().cancel, [&](size_t index, SearchResult result) {
        if (result == SearchResult::Stopped) return;  // not searched through: the tag stays
        GoToEntry(positions[index]);
        // Blanks the rest of the row first so that a shorter path does not leave the end of the
        // previous one visible.
        FillBox(SecondMenuRow(), 17, SecondMenuRow(), kScreenColumns - 1, lolite);
        PutText(SecondMenuRow(), 17, CutToCells(paths[index], kScreenColumns - 17), lolite);
        if (result == SearchResult::NotFound) UntagIfTagged(*view[positions[index]], pane);
        ShowFileStatistics();
    });
    SetBusy(false);
    DrawFileList();
    ShowFileStatistics();
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
}

// --- Print -----------------------------------------------------------------------

std::optional<std::string> PrintCommand() {
    for (const char* program : {"lp", "lpr"})
        if (ProgramOnPath(program)) return std::string(program);
    return std::nullopt;
}

void PrintFile(const FileEntry& entry) {
    const std::optional<std::string> command = PrintCommand();
    if (!command) {
        ReportCommandError("Error: no print command (lp or lpr) found");
        return;
    }
    runOnFile(false, *command, entry);
}

// --- Batch file --------------------------------------------------------------------

std::string BatchLine(std::string_view mask, std::string_view quotedPath) {
    std::string line;
    // Only the first % is used: it and the character after it are replaced. Example: mask "copy %1
    // A:" with path x gives "copy " + x + " A:" and then a line feed.
    const size_t percent = mask.find('%');
    if (percent == std::string_view::npos) {
        line = mask;
    } else {
        line = mask.substr(0, percent);
        line += quotedPath;
        if (percent + 2 < mask.size()) line += mask.substr(percent + 2);
    }
    line += '\n';
    return line;
}

void WriteBatchFile() {
    const uint8_t lolite = Screen().colors.lolite;
    ShowPrompt("BATCH file name:", "Enter destination path and file name");
    const std::optional<std::string> name =
        EditField(FirstMenuRow(), 17, 60, CaseMode::Upper, HistoryKind::BatchFileName);
    std::optional<std::string> mask;
    if (name && !name->empty()) {
        FillBox(SecondMenuRow(), 0, SecondMenuRow(), 40, lolite);
        FillBox(KeyHelpRow(), 0, KeyHelpRow(), 40, lolite);
        PutText(SecondMenuRow(), 6, "line mask:", lolite);
        PutText(KeyHelpRow(), 0, "Enter batch file line mask", lolite);
        mask = EditField(SecondMenuRow(), 17, 60, CaseMode::AsTyped, HistoryKind::BatchLineMask);
    }
    // Nothing is written when either prompt was escaped, the name was empty, or the mask has no %.
    if (!mask || mask->find('%') == std::string::npos) {
        ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
        return;
    }
    // A name without a path lands in the current directory.
    const DirNode* current = Trees().currentDir;
    std::string typed = *name;
    // A name counts as a full path when its second character is a drive colon or it begins with a
    // backslash. Example: with current directory C:\WORK at level 1, the name RUN.BAT becomes
    // C:\WORK\RUN.BAT; at level 0 no backslash is added.
    const bool fullPath = typed.size() >= 2 && (typed[1] == ':' || typed[0] == '\\');
    if (!fullPath && current != nullptr) {
        std::string joined = current->path;
        if (current->level != 0) joined += '\\';
        typed = joined + typed;
    }
    std::string path;
    int err = ResolveTypedPath(typed, path);

    const int pane = ActivePane();
    const FileView& view = FileWindow().view;
    std::string contents;
    GoToEntry(0);
    SetBusy(true);
    for (uint64_t i = 0; err == 0 && i < view.size(); ++i) {
        const FileEntry& entry = *view[i];
        if (!IsTagged(entry, pane)) continue;
        GoToEntry(i);
        std::string host;
        // An entry with no host path is left out of the batch file instead of failing the command.
        if (ToHostPath(EntryFullPath(entry), host) != 0) continue;
        contents += BatchLine(*mask, ShellQuote(host));
    }
    if (err == 0) err = WriteWholeFile(path, contents);
    SetBusy(false);
    GoToEntry(0);
    if (err != 0) {
        // The drive for the error report: the first letter of the resolved path, else that of the
        // current directory, else C.
        const char drive = path.empty() ? (current != nullptr ? current->path[0] : 'C') : path[0];
        (void)ReportFileError(err, drive);
    }
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
}

}  // namespace kesh
