/*
 * The directory window's side of logging: it draws around scans and asks the user, while the model
 * calls (QueryDrive, AddDrive, LogDrive, ReleaseDrive) build and free the trees.
 * ScreenScanProgress is handed to LogDrive and turns its callbacks into the spinner, the running
 * file total and the device error box. LogDriveLetter decides whether a letter adds, switches to
 * or relogs a drive, and only then does LogCurrentDrive run PrepareDriveLog and the scan. The
 * three menus draw on the bottom rows, read upper-cased keys and always redraw the command menu
 * before returning.
 */
#include "manager/tree/log_commands.h"

#include <chrono>
#include <string>

#include "common/format.h"
#include "common/screen.h"
#include "platform/text.h"
#include "manager/dialogs/menus.h"
#include "manager/dialogs/reports.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"
#include "platform/drives.h"
#include "platform/heap.h"

namespace kesh {

namespace {

// The statistics panel's figure column and the rows LogDrive zeroes.
constexpr int kPanelColumn = 67;
// These rows get an 11-character zero, the same width as the "###,###,###" total, so any older
// figure is fully overwritten.
constexpr int kZeroedPanelRows[] = {10, 11, 13, 14, 20};
constexpr int kFileTotalRow = 10;
// The spinner is drawn every third directory; the terminal is sent the
// screen at most this often, which is still smooth.
constexpr auto kSpinnerFlushInterval = std::chrono::milliseconds(20);

// The letters of the logged drives in letter order.
std::string LoggedLetters() {
    std::string letters;
    const TreeState& trees = Trees();
    const DriveLog* drive = trees.firstDrive;
    // The drives form a ring through next and prev, so the walk is bounded by driveCount as well
    // as by a null link; otherwise it would circle forever.
    for (uint32_t i = 0; i < trees.driveCount && drive; ++i, drive = drive->next) letters += drive->letter;
    return letters;
}

// Letters at columns 1, 3, 5, ... of the key-help row.
void DrawLetterRow(const std::string& letters) {
    // Letters sit one apart with a gap: the third available letter lands at column 1 + 2*2 = 5.
    for (size_t i = 0; i < letters.size(); ++i)
        PutText(KeyHelpRow(), static_cast<int>(1 + 2 * i), std::string(1, letters[i]), Screen().colors.hilite);
}

void DrawMethodName() {
    PutText(SecondMenuRow(), 69, LogMethodName(Logging().logMethod), Screen().colors.lolite);
}

bool IsLetterKey(KeyCode key) { return key >= 'A' && key <= 'Z'; }

}  // namespace

// --- The scan on the screen ---------------------------------------------------

void ScreenScanProgress::DirectoriesFound(uint64_t) {
    // The position lives in Logging(), not in this object, so a new ScreenScanProgress continues
    // the spinner where the last scan left it; it cycles 0, 1, 2, 3, 0.
    uint32_t& step = Logging().spinnerPosition;
    DrawSpinner(FirstMenuRow(), step);
    step = (step + 1) % 4;
    const auto now = std::chrono::steady_clock::now();
    // lastFlush_ starts at the clock's epoch, so the first call always flushes; later ones only
    // after 20 ms have passed.
    if (now - lastFlush_ >= kSpinnerFlushInterval) {
        FlushScreen();
        lastFlush_ = now;
    }
}

void ScreenScanProgress::FilesCounted(uint64_t totalFiles) {
    // Skipped on a split screen, as PrepareDriveLog skips zeroing the same panel.
    if (IsSplit()) return;
    PutText(kFileTotalRow, kPanelColumn, FormatNumber(static_cast<int64_t>(totalFiles), "###,###,###"),
            Screen().colors.currentHighlight);
}

bool ScreenScanProgress::RetryAfterDeviceFault(char driveLetter, int error) {
    // Only the box's answer 1 (Retry) makes the scan read again; any other answer ends it.
    return ReportDeviceError(driveLetter, error) == 1;
}

void ScreenScanProgress::ScanEnded() { EraseSpinner(FirstMenuRow()); }

// --- Logging on the screen -------------------------------------------------------

DriveQueryResult QueryDriveAsking(DriveLog& drive) {
    for (;;) {
        int error = 0;
        const DriveQueryResult result = QueryDrive(drive, error);
        if (result != DriveQueryResult::Failed) return result;
        // Keeps retrying while the user answers Retry; any other answer gives Failed back to the
        // caller.
        if (ReportDeviceError(drive.letter, error) != 1) return result;
    }
}

DriveLog* NeighbourDrive(RingStep step) {
    const TreeState& t = Trees();
    // With one drive next and prev would be the drive itself, so null tells the caller there is
    // nowhere to go.
    if (t.driveCount < 2 || t.currentDrive == nullptr) return nullptr;
    return step == RingStep::Next ? t.currentDrive->next : t.currentDrive->prev;
}

DriveQueryResult SwitchToDrive(DriveLog& drive) {
    SetCurrentDrive(&drive);
    return QueryDriveAsking(drive);
}

void PrepareDriveLog() {
    if (Trees().currentDrive == nullptr) return;
    // Cleared here because LogDrive frees the tree these lines point into.
    ActiveTreePane().lines.clear();  // they point into the tree that goes
    const ScreenColors& colors = Screen().colors;
    if (!IsSplit())
        for (int row : kZeroedPanelRows) PutText(row, kPanelColumn, "          0", colors.hilite);
    PutText(Screen().layout.treeBottom, 0, Glyph(Screen().scrollBar.track), colors.lolite);
}

void LogCurrentDrive() {
    if (Trees().currentDrive == nullptr) return;
    PrepareDriveLog();
    ScreenScanProgress progress;
    LogDrive(progress);
}

int LogDriveLetter(char letter, Relog relog) {
    TreeState& trees = Trees();
    letter = UpperDriveLetter(letter);
    // The letter is upper-cased first, so 'c' and 'C' name the same drive and find the same ring
    // entry.
    if (AvailableDrives().find(letter) == std::string::npos) {
        Beep();
        return 0;
    }

    // Kept so a failed query can make the earlier drive current again.
    DriveLog* const previous = trees.currentDrive;
    DriveLog* target = nullptr;
    bool queried = false;
    DriveQueryResult added = DriveQueryResult::Failed;
    // The lambda records that a query was attempted; passing QueryDriveAsking makes AddDrive show
    // the device error box on a failure.
    auto add = [&](DriveRecord record) {
        queried = true;
        added = AddDrive(letter, record, target, QueryDriveAsking);
    };
    // Four cases. Example: C is current, D is already logged and relog is No, so D becomes
    // current, queried stays false, and the statistics are redrawn without a scan.
    if (!previous) {
        add(DriveRecord::Create);
    } else if (previous->letter == letter) {
        if (relog == Relog::Yes) {
            target = previous;
            add(DriveRecord::Existing);
        }
    } else if (DriveLog* found = FindDrive(letter)) {
        SetCurrentDrive(found);
        if (relog == Relog::Yes) {
            target = found;
            add(DriveRecord::Existing);
        }
    } else {
        add(DriveRecord::Create);
    }
    Menus().facts.loggedDrives = static_cast<int>(trees.driveCount);

    if (queried && added != DriveQueryResult::Failed) {
        ShowDiskStatistics();
        LogCurrentDrive();
        if (trees.driveCount > 1) {
            PutText(KeyHelpRow(), 69, Menus().facts.xtKeys ? "+/- " : "< > ", Screen().colors.hilite);
            PutText(KeyHelpRow(), 73, "select", Screen().colors.lolite);
        }
        return 1;
    }
    if (!queried) {
        ShowDiskStatistics();
        return 1;
    }
    // When no drive was current before, this sets null again; only a relog attempt reports 0.
    SetCurrentDrive(previous);
    if (relog == Relog::Yes) return 0;
    ShowDiskStatistics();
    return 1;
}

int LogDriveLetterOnce(char letter, LogMethod method) {
    // Saved and restored around the call, so an F2 choice made elsewhere is not lost.
    const LogMethod saved = Logging().logMethod;
    Logging().logMethod = method;
    const int result = LogDriveLetter(letter, Relog::Yes);
    Logging().logMethod = saved;
    return result;
}

int PromptLogDrive(Relog relog) {
    // The reload hook lets tests supply the drive map; LoadDrives' result is not needed because
    // AvailableDrives is read afterwards.
    if (Logging().reloadDrives) {
        Logging().reloadDrives();
    } else {
        // The lines about a KESH_DRIVES entry left out were shown at start;
        // the prompt just offers the letters that are usable now.
        (void)LoadDrives();
    }
    const ScreenColors& colors = Screen().colors;
    ClearMenuRows();
    const std::string prompt = "LOG DISK DRIVE (Logged drives: " + LoggedLetters() + ")";
    PutText(FirstMenuRow(), 0, prompt, colors.lolite);
    PutText(SecondMenuRow(), 58, "F2", colors.hilite);
    PutText(SecondMenuRow(), 61, "Method (root tree)", colors.lolite);
    DrawMethodName();
    DrawLetterRow(AvailableDrives());
    ShowHelpCancelKeyHelp();

    KeyCode key;
    for (;;) {
        // The cursor goes just past the prompt, measured in screen cells rather than bytes.
        SetCursor(FirstMenuRow(), static_cast<int>(CellWidth(prompt)));
        key = ReadKey(KeyCursor::Shown, KeyCase::Upper);
        // F2 stays in the prompt: it cycles the method and redraws its name, and the new method
        // remains in force after the prompt.
        if (key != kKeyF2) break;
        Logging().logMethod = NextPromptMethod(Logging().logMethod);
        DrawMethodName();
    }
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    // Keys arrive upper-cased, so a lower-case letter also counts; anything else cancels with 0.
    if (!IsLetterKey(key)) return 0;
    return LogDriveLetter(static_cast<char>(key), relog);
}

KeyCode LogOptionsMenu() {
    const ScreenColors& colors = Screen().colors;
    ClearMenuRows();
    PutText(FirstMenuRow(), 0, "LOG options:  Branch  Disk drive  One level  Refresh directory  Tree only",
            colors.lolite);
    // Each column is the first letter of its word; for example "LOG options:  " is 14 cells, so
    // 'B' lands at 14.
    for (const auto& [column, letter] : {std::pair{14, "B"}, {22, "D"}, {34, "O"}, {45, "R"}, {64, "T"}})
        PutText(FirstMenuRow(), column, letter, colors.hilite);
    ShowHelpCancelKeyHelp();
    KeyCode key;
    for (;;) {
        key = ReadKey(KeyCursor::Hidden, KeyCase::Upper);
        // Other keys are ignored and the menu keeps waiting.
        if (key == kKeyEscape || key == 'B' || key == 'D' || key == 'O' || key == 'R' || key == 'T') break;
    }
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    return key;
}

bool ReleaseDriveLetter(char letter) {
    DriveLog* drive = FindDrive(letter);
    if (!drive) return false;
    // Only the current drive's tree lines point into the tree that is about to be freed.
    if (drive == Trees().currentDrive) ActiveTreePane().lines.clear();  // they point into its tree
    ReleaseDrive(drive);
    Menus().facts.loggedDrives = static_cast<int>(Trees().driveCount);
    CompactHeap();
    return true;
}

KeyCode ReleaseMenu() {
    const ScreenColors& colors = Screen().colors;
    ClearMenuRows();
    PutText(FirstMenuRow(), 0, "RELEASE options:  Branch  Disk drive  Files in branch", colors.lolite);
    PutText(FirstMenuRow(), 18, "B", colors.hilite);
    PutText(FirstMenuRow(), 26, "D", colors.hilite);
    // 'F' is drawn disabled and is not accepted; like any key other than 'B' or 'D' it gives 0.
    PutText(FirstMenuRow(), 38, "F", colors.disabled);
    ShowHelpCancelKeyHelp();
    KeyCode key = ReadKey(KeyCursor::Hidden, KeyCase::Upper);
    if (key == 'D') {
        // Blanks the whole row first, since the options text is shorter than nothing but must not
        // show through the new prompt.
        FillBox(FirstMenuRow(), 0, FirstMenuRow(), kScreenColumns - 1, colors.lolite);
        const std::string letters = LoggedLetters();
        PutText(FirstMenuRow(), 0, "RELEASE DISK DRIVE FROM MEMORY (Logged drives: " + letters + ")", colors.lolite);
        DrawLetterRow(letters);
        const KeyCode which = ReadKey(KeyCursor::Hidden, KeyCase::Upper);
        // A letter of no logged drive makes ReleaseDriveLetter give false; the menu still returns
        // 'D'.
        if (IsLetterKey(which)) ReleaseDriveLetter(static_cast<char>(which));
    } else if (key != 'B') {
        key = 0;
    }
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    return key;
}

}  // namespace kesh
