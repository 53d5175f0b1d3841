/*
 * Runs the file window's copy and move commands for the current file (c, m) and for tagged files
 * (Ctrl-C, Ctrl-M). A single command asks for a name pattern and a destination, then goes through
 * CopyOne or MoveOne into TransferOne. A tagged command also asks whether to replace existing
 * files and runs TransferOne for each file through RunTaggedWalk. TransferOne first tries
 * TransferFile without replacing, asks when the target exists, and tries again with the Replace
 * policy. CopyMeter and the tagged walk share Busy().cancel, so Escape during a copy also ends the
 * walk. After the work, the source drive's space figures and the destination directory's file list
 * are read again.
 */
#include "manager/operations/copy_move.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/format.h"
#include "common/screen.h"
#include "manager/core/program.h"
#include "manager/core/session.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/line_editor.h"
#include "manager/dialogs/reports.h"
#include "manager/files/file_list.h"
#include "manager/files/file_window.h"
#include "manager/operations/batch_window.h"
#include "manager/operations/changes.h"
#include "manager/operations/transfer.h"
#include "manager/operations/wildcard.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/log_commands.h"
#include "manager/tree/logging.h"
#include "manager/tree/picker.h"
#include "manager/tree/tree.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace kesh {

namespace {

constexpr int kPatternColumns = 50;
constexpr size_t kPatternCapacity = 255;  // the host's name limit
constexpr int kPathCells = 60;            // COPYING rows: columns 9 to 68
constexpr int kProgressColumn = 69;
// A copy that ends within its first second never draws the meter.
constexpr auto kProgressAfter = std::chrono::seconds(1);

// Gives null for a position past the end of the view, so every caller checks before use.
FileEntry* EntryAt(uint64_t position) {
    FileView& view = FileWindow().view;
    return position < view.size() ? view[position] : nullptr;
}

// Gives 0 for an empty path, which FindDrive receives as it is.
char DriveLetterOf(std::string_view path) { return path.empty() ? 0 : UpperDriveLetter(path[0]); }

uint8_t Lolite() { return Screen().colors.lolite; }

void ClearBottomRows(int lastColumn) {
    FillBox(FirstMenuRow(), 0, KeyHelpRow(), lastColumn, Lolite());
}

// --- Prompts ---------------------------------------------------------------------

struct Request {
    std::string pattern;
    // Holds where to copy or move: its `result` says whether it was cancelled or already exists.
    Destination destination;
    // Ask unless the tagged prompt's auto-replace answer changes it to All.
    ReplaceMode mode = ReplaceMode::Ask;
};

// The pattern field; an empty answer becomes `empty`. False when cancelled.
bool AskPattern(int column, CaseMode caseMode, const std::string& empty, std::string& pattern) {
    std::string field;
    // The visible width is cut at the screen's right edge, but up to 255 characters can still be
    // typed.
    const int visible = std::min(kPatternColumns, kScreenColumns - column);
    // Any key other than Enter ends the prompt as cancelled.
    if (EditLongLine(FirstMenuRow(), column, visible, kPatternCapacity, field, caseMode, HistoryKind::FileName) !=
        kKeyEnter)
        return false;
    // An empty answer takes the default: the file's own name for c and m, "*.*" for the tagged
    // commands.
    pattern = field.empty() ? empty : field;
    std::string shown = CutToCells(pattern, static_cast<size_t>(visible));
    // Pads with blanks to the full visible width so that older field text is overwritten.
    shown.append(static_cast<size_t>(visible) - CellWidth(shown), ' ');
    PutText(FirstMenuRow(), column, shown, Screen().colors.currentHighlight);
    return true;
}

bool AskDestination(Destination& destination) {
    const ScreenColors& colors = Screen().colors;
    const int help = KeyHelpRow();
    PutText(SecondMenuRow(), 7, "to:", colors.lolite);
    FillBox(help, 0, help, kScreenColumns - 1, colors.lolite);
    PutText(help, 0, "Enter destination path       F2 point", colors.lolite);
    PutText(help, 29, "F2", colors.currentHighlight);
    ShowHistoryKeyHelp();
    destination = PromptDestination(DestinationForm::Ordinary);
    // A cancelled destination prompt ends the command before any file is touched.
    return destination.result != DestinationResult::Cancelled;
}

void StartPrompt(std::string_view caption) {
    ClearBottomRows(kScreenColumns - 1);
    PutText(FirstMenuRow(), 0, caption, Lolite());
    PutText(KeyHelpRow(), 0, "Enter file spec or strike enter", Lolite());
    ShowHistoryKeyHelp();
}

// c and m: "COPY file: NAME as" and the field after it.
bool AskSingle(TransferKind kind, const FileEntry& entry, Request& request) {
    StartPrompt(kind == TransferKind::Copy ? "COPY file:" : "MOVE file:");
    const std::string_view longName = EntryLongName(entry);
    // Shows the tail of the long name, or of the file name when there is no long name, in at most
    // 30 cells.
    const std::string name = TailToCells(longName.empty() ? EntryFileName(entry) : longName, 30);
    const int length = static_cast<int>(CellWidth(name));
    PutText(FirstMenuRow(), 11, name, Screen().colors.currentHighlight);
    // For example, a name of 8 cells takes columns 11 to 18, "as" goes at 20 and the field starts
    // at 23.
    PutText(FirstMenuRow(), 12 + length, "as", Lolite());
    // A copy keeps the typed case; a move folds the pattern to upper case.
    const CaseMode caseMode = kind == TransferKind::Copy ? CaseMode::AsTyped : CaseMode::Upper;
    // The default pattern is the file's short name, even when a long name was shown.
    if (!AskPattern(15 + length, caseMode, std::string(EntryFileName(entry)), request.pattern)) return false;
    return AskDestination(request.destination);
}

// Ctrl-C and Ctrl-M: the pattern, the destination, the replace mode.
bool AskTagged(TransferKind kind, Request& request) {
    StartPrompt(kind == TransferKind::Copy ? "COPY All tagged files as" : "MOVE all tagged files as");
    if (!AskPattern(25, CaseMode::AsTyped, "*.*", request.pattern)) return false;
    if (!AskDestination(request.destination)) return false;
    request.mode = ReplaceMode::Ask;
    // The auto-replace question is asked only when the destination already exists. Escape cancels
    // the command, answer 1 replaces everything, and any other answer keeps Ask.
    if (request.destination.result == DestinationResult::Existing) {
        const KeyCode answer = AskAutoReplace();
        if (answer == kKeyEscape) return false;
        if (answer == 1) request.mode = ReplaceMode::All;
    }
    return true;
}

// --- The replace question -------------------------------------------------------

std::string AttributeLetters(uint32_t attributes) {
    // The letters stand at fixed places, so the text is always four characters: "r..h" means
    // read-only and hidden.
    std::string text = "....";
    if (attributes & kAttrReadOnly) text[0] = 'r';
    if (attributes & kAttrArchive) text[1] = 'a';
    if (attributes & kAttrSystem) text[2] = 's';
    if (attributes & kAttrHidden) text[3] = 'h';
    return text;
}

// The target's line as EntryInformationLine gives the source's, from the
// file system's own time (seconds as they are).
std::string TargetInfoLine(const FileInfo& info) {
    const FileTime& t = info.lastWrite;
    char time[16];
    // Unlike StampText, the hour and seconds are printed as the file system gives them, and the
    // year is cut to two digits.
    std::snprintf(time, sizeof time, " %2d:%02d:%02d", t.hour, t.minute, t.second);
    // The size is capped at INT64_MAX before the signed cast.
    return FormatNumber(static_cast<int64_t>(std::min<uint64_t>(info.size, INT64_MAX)), "####,###",
                        NumberKind::Bytes) +
           " " + AttributeLetters(info.attributes) + " " + DateText(t.day, t.month, t.year % 100) + time;
}

// --- One file ---------------------------------------------------------------------

// How far a long copy has come, on the COPYING rows; Escape stops it.
class CopyMeter {
public:
    // Called with the bytes copied so far. Returning false asks the copy to stop.
    bool operator()(uint64_t copied, uint64_t total) {
        const auto now = std::chrono::steady_clock::now();
        // Stays silent for the first second. Once it has drawn, shown_ stays true for the rest of
        // the file.
        if (!shown_ && now - start_ < kProgressAfter) return true;
        shown_ = true;
        // lastDrawn_ starts at the clock's epoch, so the first draw happens as soon as the meter
        // shows. After that it redraws at most every 100 ms.
        if (now - lastDrawn_ >= std::chrono::milliseconds(100)) {
            lastDrawn_ = now;
            // An empty file counts as 100%. For example, 512 of 2048 bytes shows " 25%".
            const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(copied * 100 / total);
            char text[16];
            std::snprintf(text, sizeof text, "%3u%%", std::min(percent, 100u));
            PutText(FirstMenuRow(), kProgressColumn, text, Screen().colors.currentHighlight);
            const std::string bytes = FormatNumber(static_cast<int64_t>(std::min<uint64_t>(copied, INT64_MAX)),
                                                   "##,###,###", NumberKind::Bytes);
            PutText(SecondMenuRow(), kProgressColumn, bytes, Screen().colors.currentHighlight);
            FlushScreen();
        }
        // The keyboard is polled on every call, even while the meter is silent. Escape sets the
        // shared cancel flag, which also ends a tagged walk.
        if (PollKey() == kKeyEscape) Busy().cancel = true;
        return !Busy().cancel;
    }

private:
    // The start time is set when the meter is built, so each file gets a fresh meter and its own
    // one-second delay.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDrawn_{};
    bool shown_ = false;
};

void ShowTransferRows(TransferKind kind, const std::string& source, const std::string& target) {
    // The path follows "COPYING:" or "MOVING:", so copy starts at column 9 and move at 8.
    const int pathColumn = kind == TransferKind::Copy ? 9 : 8;
    // Clears columns 0 to 68 of all three rows and the meter cells 69 to 78 of the two upper rows.
    FillBox(FirstMenuRow(), 0, KeyHelpRow(), 68, Lolite());
    FillBox(FirstMenuRow(), kProgressColumn, SecondMenuRow(), 78, Lolite());
    PutText(FirstMenuRow(), 0, kind == TransferKind::Copy ? "COPYING:" : "MOVING:", Lolite());
    PutText(FirstMenuRow(), pathColumn, TailToCells(source, kPathCells), Screen().colors.currentHighlight);
    PutText(SecondMenuRow(), kind == TransferKind::Copy ? 5 : 4, "to:", Lolite());
    PutText(SecondMenuRow(), pathColumn, TailToCells(target, kPathCells), Screen().colors.currentHighlight);
}

// The drive's space figures after its files changed (a copy on the same
// drive, a move to another), and the panel.
void RereadSpace(char letter) {
    DriveLog* drive = FindDrive(letter);
    if (drive == nullptr) return;
    int error = 0;
    (void)QueryDrive(*drive, error);
    // Also redraws the statistics panel, even when the query failed.
    ShowFileStatistics();
}

// The replace question (ConfirmReplace without making the target writable).
KeyCode AskReplace(const FileEntry& entry, const std::string& target, int infoColumn) {
    // The busy sign is stopped only if it was running, and is turned back on after the key.
    const bool wasBusy = Busy().busy;
    if (wasBusy) SetBusy(false);
    const int row = KeyHelpRow();
    FillBox(row, 0, row, kScreenColumns - 1, Lolite());
    PutText(row, 0, "File exists, replace?", Lolite());
    ShowYesNoKeyHelp();
    PutText(FirstMenuRow(), infoColumn, EntryInformationLine(entry), Lolite());
    FileInfo info;
    // The target's line is shown only when the target's information can be read.
    if (QueryPathInfo(target, info) == kOk) PutText(SecondMenuRow(), infoColumn, TargetInfoLine(info), Lolite());
    // Puts the cursor just after "File exists, replace?", which is 21 characters long.
    SetCursor(row, 22);
    Beep();
    const KeyCode key = ReadKey(KeyCursor::Shown, KeyCase::Upper);
    // Clears only up to column 68, so the meter cells stay as they are.
    FillBox(row, 0, row, 68, Lolite());
    if (wasBusy) SetBusy(true);
    return key;
}

// Copies or moves one file with its rows and questions.
int TransferOne(TransferKind kind, FileEntry& entry, const std::string& destination, std::string_view pattern,
                ReplaceMode mode, bool& removed) {
    removed = false;
    const std::string source = EntryFullPath(entry);
    const std::string target = TransferTarget(entry, destination, pattern);
    ShowTransferRows(kind, source, target);

    CopyMeter meter;
    const CopyProgress progress = std::ref(meter);
    // The first try keeps an existing target, so a file in the way is reported instead of
    // overwritten.
    TransferResult result = TransferFile(kind, entry, target, TargetPolicy::Keep, progress);
    if (result.outcome == TransferOutcome::TargetExists) {
        // With ReplaceMode::All, a question is still asked for a read-only target. A writable
        // target is replaced without asking.
        if (mode == ReplaceMode::Ask || TargetIsReadOnly(target)) {
            const int nameColumn = kind == TransferKind::Copy ? 9 : 8;
            const DisplayName newName = MakeDisplayName(EditNameWithPattern(EntryFileName(entry), pattern));
            FillBox(FirstMenuRow(), nameColumn, SecondMenuRow(), 68, Lolite());
            PutText(FirstMenuRow(), nameColumn, EntryName(entry).view(), Screen().colors.currentHighlight);
            PutText(SecondMenuRow(), nameColumn, newName.view(), Screen().colors.currentHighlight);
            // Any answer other than Y skips the file with 0, which the walk treats as no error.
            if (AskReplace(entry, target, kind == TransferKind::Copy ? 22 : 21) != 'Y') return 0;
        }
        // A read-only target answered Y is made writable to be replaced; it
        // gets its attribute back when the replacing fails.
        FileInfo old;
        const bool readOnly = QueryPathInfo(target, old) == kOk && (old.attributes & kAttrReadOnly) != 0;
        if (readOnly) (void)SetPathAttributes(target, old.attributes & ~static_cast<uint32_t>(kAttrReadOnly));
        // The second try replaces whatever stands at the target.
        result = TransferFile(kind, entry, target, TargetPolicy::Replace, progress);
        if (readOnly && result.outcome != TransferOutcome::Done) (void)SetPathAttributes(target, old.attributes);
    }
    switch (result.outcome) {
        case TransferOutcome::SameFile:
            (void)ReportRefusal(kind == TransferKind::Copy ? "Error: File cannot be copied onto itself"
                                                           : "Error: File cannot be moved onto itself");
            return 0;
        case TransferOutcome::Protected:
            (void)ReportRefusal("Error: File is read-only/system/hidden");
            return 0;
        case TransferOutcome::Failed:
            // A copy the user stopped is not an error to report.
            if (result.error == kErrInterrupted && Busy().cancel) return 0;
            return result.error;
        case TransferOutcome::TargetExists:
        // Both outcomes reach the end, where the transfer's `removed` is passed out and 0 is given
        // back.
        case TransferOutcome::Done: break;
    }
    removed = result.removed;
    return 0;
}

// Gives an empty string when there is no entry or it has no owner.
std::string DirectoryOfEntry(uint64_t position) {
    const FileEntry* entry = EntryAt(position);
    if (entry == nullptr) return "";
    const DirNode* owner = OwnerOf(*entry);
    return owner != nullptr ? owner->path : "";
}

// c and m.
bool SingleCommand(TransferKind kind, uint64_t position) {
    const FileEntry* asked = EntryAt(position);
    if (asked == nullptr) return false;
    Request request;
    if (!AskSingle(kind, *asked, request)) return false;
    // A log in the picker may have replaced the lists the view showed.
    if (FileWindow().view.stale() || EntryAt(position) == nullptr) return false;
    // The source directory is read before the transfer, while the entry at the position is still
    // the one asked about.
    const std::string sourceDir = DirectoryOfEntry(position);
    SetBusy(true);
    bool removed = false;
    const int error = kind == TransferKind::Copy
                          ? CopyOne(position, request.destination.path, request.pattern, request.mode)
                          : MoveOne(position, request.destination.path, request.pattern, request.mode, removed);
    SetBusy(false);
    // The error is reported with the source drive's letter, which is 0 when the directory is
    // empty.
    if (error != 0) (void)ReportFileError(error, DriveLetterOf(sourceDir));
    // Space and destination are read again only after a copy succeeds or a move has taken the
    // source away.
    if (error == 0 && (kind == TransferKind::Copy || removed)) {
        RereadSpace(DriveLetterOf(sourceDir));
        RefreshDestination(sourceDir, request.destination.path);
    }
    return removed;
}

// Ctrl-C and Ctrl-M. Gives true when the files were walked.
bool TaggedCommand(TransferKind kind) {
    Request request;
    // A stale view after the prompts ends the command before any file is walked.
    if (!AskTagged(kind, request) || FileWindow().view.stale()) return false;
    // The first entry's directory stands for the whole batch when space and destination are read
    // again afterwards.
    const std::string firstDir = DirectoryOfEntry(0);
    GoToEntry(0);
    uint64_t moved = 0;
    (void)RunTaggedWalk([&](FileEntry& entry, uint64_t) {
        BatchFileResult result;
        bool removed = false;
        result.error = TransferOne(kind, entry, request.destination.path, request.pattern, request.mode, removed);
        // Counts only the files that left their source, so a move that skipped or failed every
        // file skips the refresh.
        if (removed) ++moved;
        return result;
    });
    // The space figures once for the whole batch, not after every file.
    RereadSpace(DriveLetterOf(firstDir));
    if (kind == TransferKind::Copy || moved > 0) RefreshDestination(firstDir, request.destination.path);
    return true;
}

}  // namespace

KeyCode ConfirmReplace(uint64_t position, const std::string& target, int infoColumn) {
    const FileEntry* entry = EntryAt(position);
    if (entry == nullptr) return kKeyEscape;
    // Gives Escape when the position holds no entry.
    const KeyCode key = AskReplace(*entry, target, infoColumn);
    FileInfo info;
    // After a Y, a read-only target is made writable here, which AskReplace alone does not do.
    if (key == 'Y' && QueryPathInfo(target, info) == kOk && (info.attributes & kAttrReadOnly) != 0)
        (void)SetPathAttributes(target, info.attributes & ~static_cast<uint32_t>(kAttrReadOnly));
    return key;
}

int CopyOne(uint64_t position, const std::string& destination, std::string_view pattern, ReplaceMode mode) {
    bool removed = false;
    FileEntry* entry = EntryAt(position);
    return entry != nullptr ? TransferOne(TransferKind::Copy, *entry, destination, pattern, mode, removed) : 0;
}

int MoveOne(uint64_t position, const std::string& destination, std::string_view pattern, ReplaceMode mode,
            bool& removed) {
    removed = false;
    FileEntry* entry = EntryAt(position);
    return entry != nullptr ? TransferOne(TransferKind::Move, *entry, destination, pattern, mode, removed) : 0;
}

void CopyFile(uint64_t position) { (void)SingleCommand(TransferKind::Copy, position); }
bool MoveFile(uint64_t position) { return SingleCommand(TransferKind::Move, position); }
bool CopyTagged() { return TaggedCommand(TransferKind::Copy); }
bool MoveTagged() { return TaggedCommand(TransferKind::Move); }

void RefreshDestination(const std::string& sourceDir, const std::string& destination) {
    std::string path = destination;
    TrimRight(path);
    // "D:" becomes "D:\" so that FindDirectory gets a root path.
    if (path.size() == 2 && path[1] == ':') path += '\\';
    // A trailing separator is removed from longer paths: "C:\DOCS\" becomes "C:\DOCS", while "C:\"
    // stays.
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    DriveLog* drive = FindDrive(DriveLetterOf(path));
    // A destination outside every logged drive is left alone.
    if (drive == nullptr) return;  // not part of a logged tree
    DirNode* dir = FindDirectory(*drive, path);
    if (dir == nullptr) return;
    // A directory not yet logged is logged one level first, so its file list can be read.
    if (!dir->logged) LogBelow(LogMethod::OneLevel, *dir);
    (void)ReadFilesAsking(*dir);
    // Only a destination on another drive gets its space read here. The source drive's space is
    // read by the caller.
    if (DriveLetterOf(sourceDir) != drive->letter) {
        int error = 0;
        (void)QueryDrive(*drive, error);
    }
}

}  // namespace kesh
