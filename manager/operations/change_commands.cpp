#include "manager/operations/change_commands.h"

#include <set>
#include <string>

#include "common/format.h"
#include "common/keys.h"
#include "common/screen.h"
#include "manager/core/clock.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/line_editor.h"
#include "manager/dialogs/menus.h"
#include "manager/dialogs/reports.h"
#include "manager/external/archive_window.h"
#include "manager/files/file_list.h"
#include "manager/files/file_window.h"
#include "manager/operations/batch_window.h"
#include "manager/operations/changes.h"
#include "manager/tree/logging.h"
#include "manager/tree/tree.h"
#include "platform/text.h"

namespace kesh {

namespace {

constexpr std::string_view kProtectedText = "Error: File is read-only/system/hidden";
constexpr std::string_view kInvalidStampText = "Error: Invalid date or time";

FileView& View() { return FileWindow().view; }

char DriveLetterOf(const FileEntry& entry) {
    const std::string& path = OwnerOf(entry)->path;
    return path.empty() ? 'C' : path[0];
}

// The three bottom rows cleared, the title and the help text.
void PromptRows(std::string_view title, std::string_view help) {
    const uint8_t lolite = Screen().colors.lolite;
    FillBox(FirstMenuRow(), 0, KeyHelpRow(), kScreenColumns - 1, lolite);
    PutText(FirstMenuRow(), 0, title, lolite);
    PutText(KeyHelpRow(), 0, help, lolite);
}

// The file's name in the current highlight, in the cells from `column` up
// to (not including) `end`.
void ShowName(const FileEntry& entry, int column, int end = kScreenColumns) {
    const std::string_view longName = EntryLongName(entry);
    const std::string_view name = longName.empty() ? EntryFileName(entry) : longName;
    PutText(FirstMenuRow(), column, CutToCells(name, static_cast<size_t>(end - column)),
            Screen().colors.currentHighlight);
}

void ClearKeyHelpRow() { FillBox(KeyHelpRow(), 0, KeyHelpRow(), kScreenColumns - 1, Screen().colors.lolite); }

// The refusal of a protected file inside a tagged delete: Escape ends the
// command, any other key skips the file.
KeyCode ShowProtectedInBatch() {
    const ScreenColors& colors = Screen().colors;
    ClearKeyHelpRow();
    PutText(KeyHelpRow(), 0, kProtectedText, colors.lolite);
    PutText(KeyHelpRow(), 61, EnterSymbol(), colors.currentHighlight);
    PutText(KeyHelpRow(), 65, "ok", colors.lolite);
    PutText(KeyHelpRow(), 69, "ESC", colors.currentHighlight);
    PutText(KeyHelpRow(), 73, "cancel", colors.lolite);
    Beep();
    return ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
}

// Reads keys folded to upper case until Escape, N or Y; `beep` sounds the
// warning at any other key.
KeyCode AskYesNo(int column, bool beep) {
    for (;;) {
        SetCursor(KeyHelpRow(), column);
        const KeyCode key = ReadKey(KeyCursor::Shown, KeyCase::Upper);
        if (key == kKeyEscape || key == 'N' || key == 'Y') return key;
        if (beep) Beep();
    }
}

// Edits a field of `width` characters; gives the text on Enter.
std::optional<std::string> EditField(int row, int column, int width, std::string initial, CaseMode mode,
                                     HistoryKind kind) {
    std::string buffer = std::move(initial);
    const std::string blanks = BlankString(width + 1);
    if (CellWidth(buffer) < static_cast<size_t>(width)) buffer += blanks.substr(0, width - CellWidth(buffer));
    if (EditLine(row, column, buffer, mode, kind) != kKeyEnter) return std::nullopt;
    return buffer;
}

void RestoreMenu() { ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always); }

// Reports a failed change of one file; gives whether it succeeded.
bool Succeeded(int error, const FileEntry& entry) {
    if (error != 0) ReportFileError(error, DriveLetterOf(entry));
    return error == 0;
}

// The attribute prompt's second row and field, under a title already shown.
std::optional<AttributeChanges> AskAttributeChanges() {
    PutText(SecondMenuRow(), 19, ":", Screen().colors.lolite);
    ShowHistoryKeyHelp();
    const std::optional<std::string> text =
        EditField(SecondMenuRow(), 21, 8, "", CaseMode::Upper, HistoryKind::Attributes);
    if (!text) return std::nullopt;
    return ParseAttributeChanges(*text);
}

// The drives' free space after files left them.
void RereadSpace(const std::set<char>& letters) {
    for (char letter : letters) {
        if (DriveLog* drive = FindDrive(letter)) {
            int error = 0;
            (void)QueryDrive(*drive, error);
        }
    }
}

// The walk's bracket for a question asked in the middle of it: the busy
// sign stops while the user is asked.
template <typename Ask>
auto AskDuringWalk(Ask ask) {
    SetBusy(false);
    const auto answer = ask();
    SetBusy(true);
    return answer;
}

// The archive window deletes members from its archive instead of files.
int DeleteOne(FileEntry& entry) {
    return ActiveFileWindowPane().mode == ViewMode::Archive ? deleteFromArchive(entry) : DeleteEntryFile(entry);
}

// Delete with its question; the rows are drawn here.
bool DeleteAsking(FileEntry& entry) {
    PromptRows("DELETE file:", "Delete this file?");
    ShowYesNoKeyHelp();
    ShowName(entry, 13);
    if (IsProtectedEntry(entry)) {
        ReportRefusal(kProtectedText);
        return false;
    }
    if (AskYesNo(18, false) != 'Y') return false;
    const char letter = DriveLetterOf(entry);
    if (!Succeeded(DeleteOne(entry), entry)) return false;
    RereadSpace({letter});
    return true;
}

// The text of a new stamp: refused when it is no real date and time.
std::optional<FileTime> StampFromText(const std::string& text) {
    const std::optional<FileTime> stamp = ParseStampText(text, WorkingFormat().dateOrder);
    if (!stamp) ReportRefusal(kInvalidStampText);
    return stamp;
}

std::string ClockNow() {
    const std::string shown = ClockTimeText();
    return shown.empty() ? TimeText().substr(0, 8) : shown;
}

// The redraw of the page after a change of one file: its line, and the
// name and size in the panel.
void RedrawChangedFile(uint64_t position) {
    DrawFileList();
    ShowCurrentFile(position);
}

}  // namespace

bool DeleteFile(uint64_t position) {
    if (position >= View().size()) return false;
    const bool removed = DeleteAsking(*View()[position]);
    RestoreMenu();
    return removed;
}

bool DeleteTagged() {
    PromptRows("DELETE all tagged files", "Confirm delete for each file?");
    ShowYesNoKeyHelp();
    const KeyCode answer = AskYesNo(30, true);
    if (answer == kKeyEscape) {
        RestoreMenu();
        return false;
    }
    const bool confirmEach = answer == 'Y';
    GoToEntry(0);
    std::set<char> letters;
    RunTaggedWalk([&](FileEntry& entry, uint64_t position) -> BatchFileResult {
        const char letter = DriveLetterOf(entry);
        if (confirmEach) {
            if (position != kNoViewPosition) GoToEntry(position);
            const bool removed = AskDuringWalk([&] { return DeleteAsking(entry); });
            if (removed) letters.insert(letter);
            return {0, !removed};
        }
        if (IsProtectedEntry(entry)) {
            if (position != kNoViewPosition) GoToEntry(position);
            return {0, AskDuringWalk(ShowProtectedInBatch) == kKeyEscape};
        }
        const int error = DeleteOne(entry);
        if (error == 0) letters.insert(letter);
        return {error, false};
    });
    RereadSpace(letters);
    RestoreMenu();
    return true;
}

bool RenameFile(uint64_t position) {
    if (position >= View().size()) return false;
    FileEntry& entry = *View()[position];
    PromptRows("RENAME file:", "Enter file specification");
    PutText(SecondMenuRow(), 9, "to:", Screen().colors.lolite);
    ShowHistoryKeyHelp();
    ShowName(entry, 13);
    const std::optional<std::string> text =
        EditField(SecondMenuRow(), 13, 50, "", CaseMode::AsTyped, HistoryKind::FileName);
    std::string newName;
    const bool renamed = text && !text->empty() && Succeeded(RenameEntryFile(entry, *text, newName), entry);
    RestoreMenu();
    if (renamed) RedrawChangedFile(position);
    return renamed;
}

void SetAttributes(uint64_t position) {
    if (position >= View().size()) return;
    FileEntry& entry = *View()[position];
    PromptRows("ATTRIBUTES for file:", "Enter attribute changes (+/- RASH)");
    ShowName(entry, 21, 37);
    PutText(FirstMenuRow(), 38, EntryInformationLine(entry), Screen().colors.lolite);
    const std::optional<AttributeChanges> changes = AskAttributeChanges();
    const bool changed = changes && Succeeded(ChangeEntryAttributes(entry, *changes), entry);
    RestoreMenu();
    if (changed) RedrawChangedFile(position);
}

bool SetAttributesTagged() {
    PromptRows("ATTRIBUTES for all tagged files", "Enter attribute changes (+/- RASH)");
    const std::optional<AttributeChanges> changes = AskAttributeChanges();
    if (!changes) {
        RestoreMenu();
        return false;
    }
    GoToEntry(0);
    RunTaggedWalk([&](FileEntry& entry, uint64_t) { return BatchFileResult{ChangeEntryAttributes(entry, *changes)}; });
    RestoreMenu();
    return true;
}

void StampFile(uint64_t position) {
    if (position >= View().size()) return;
    FileEntry& entry = *View()[position];
    PromptRows("STAMP file:", "Enter date and time");
    PutText(SecondMenuRow(), 8, "to:", Screen().colors.lolite);
    ShowName(entry, 12, 24);
    PutText(FirstMenuRow(), 25, EntryInformationLine(entry), Screen().colors.lolite);
    const std::optional<std::string> text =
        EditField(SecondMenuRow(), 12, 17, StampText(entry.date, entry.time, WorkingFormat().dateOrder),
                  CaseMode::Upper, HistoryKind::DateTime);
    const std::optional<FileTime> stamp = text ? StampFromText(*text) : std::nullopt;
    const bool stamped = stamp && Succeeded(StampOne(entry, *stamp), entry);
    RestoreMenu();
    if (stamped) RedrawChangedFile(position);
}

bool StampTagged() {
    PromptRows("STAMP all tagged files to:", "Enter date and time");
    const std::optional<std::string> text = EditField(FirstMenuRow(), 31, 17, TodayText() + " " + ClockNow(),
                                                      CaseMode::Upper, HistoryKind::DateTime);
    std::optional<FileTime> stamp;
    if (text) stamp = StampFromText(*text);
    if (!stamp) {
        RestoreMenu();
        return false;
    }
    GoToEntry(0);
    RunTaggedWalk([&](FileEntry& entry, uint64_t) { return BatchFileResult{StampOne(entry, *stamp)}; });
    RestoreMenu();
    return true;
}

}  // namespace kesh
