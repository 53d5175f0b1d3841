// Disk logging and release: the drive query, logging a whole drive, one
// directory's next level or a whole branch into the tree model (tree.h), the
// log prompt, the LOG and RELEASE option menus, and the release of a branch
// or of a drive.
//
// Methods. A log reads directories, and depending on the method files:
//   RootOnly  the root's files and subdirectories; none of them is scanned
//   TreeOnly  every directory of the drive, no files (not even the root's)
//   FullDisk  every directory of the drive and every directory's files
//   OneLevel  (for one directory) its subdirectories, none scanned, no files
// The program-wide method is Logging().logMethod: start-up sets it from the
// settings, F2 in the log prompt cycles it (root only, tree only, full disk)
// and the change stays in force. Commands that log with another method for
// one operation put the old value back afterwards.
//
// Marks after a log: a directory read by a full-disk log has `logged` and
// `filesRead`; one read by a tree-only log `logged` only; a directory found
// but not scanned (root-only, one level) neither. The root gets `logged`,
// `shown` and `filesRead` together, clear only for the tree-only method.
//
// What a scan does not show or enter: directories whose names begin with '.'
// are not put into the tree. Symbolic links are never followed. A mount point
// (another file system mounted below the drive's root) is listed as a
// directory but not entered; it stays not logged. A directory the user may
// not read is not a fault: it stays in the tree, not logged, without a box or
// a beep. A directory that vanishes while the scan runs is left out. Only a
// real device fault (medium gone, I/O error) shows the Cancel-or-Retry box:
// Retry reads that directory again; Cancel ends the scan: what was found so
// far stays in the tree (dirCount counts exactly the nodes linked), and the
// directories not read yet, that one included, stay not logged.
//
// The scan reads directories on worker threads (scan.h) and builds the tree
// on the calling thread; siblings come out in the order the file system gave
// them and are sorted afterwards (SortSiblings), then the tree is rethreaded.
//
// Drawing. The logging module draws only its own cells: the spinner (first
// menu row, column 79, every third directory found; the terminal is sent
// the screen at most every 20 ms while a scan runs), LogDrive's zeroed
// statistics figures and, during a full-disk log, the running file total
// at row 10 (both unless the screen is split), the scroll-bar track, the
// prompts and menus on the three bottom rows, and the drive-select hint.
// Everything else belongs to the directory window, which
// installs Logging().hooks:
//  - LogDrive calls hooks.clearTreeLines before it frees the old tree (the
//    tree lines refer to its nodes; so does the release of the current
//    drive), and, with LogDraw::Draw, calls
//    hooks.drawLoggedTree after the tree is sorted and rethreaded (rebuild the
//    tree lines, draw the tree window from line 0, redraw the statistics and
//    directory panels).
//  - hooks.redrawStatsPanel is called where the log-drive operation redraws
//    the statistics panel (after a drive is queried and added, and when a
//    letter needs no new log).
// Every other operation here (LogBelow, LogBranchFully, LogDirectory,
// RefreshDirectory, ReleaseBranch, the release of a drive) changes the model
// only; the caller rebuilds the tree lines and redraws afterwards.
//
// Limits: none of the tree's own (no depth or count limit); a directory
// whose path on the host is longer than the system allows cannot be
// opened and stays not logged, like an unreadable one.
//
// All counters are 64-bit. Everything here runs on the main thread (the
// scan's reading threads never touch the model).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/keys.h"
#include "platform/dirscan.h"
#include "manager/files/file_list.h"
#include "platform/fs.h"

namespace kesh {

struct DirNode;
struct DriveLog;

enum class LogMethod : uint8_t {
    RootOnly = 0,
    TreeOnly = 1,
    FullDisk = 2,
    OneLevel = 3,
};

// The method of a settings value (0, 1 or 2; anything else is RootOnly).
LogMethod LogMethodFromSetting(int value);
// "root only", "tree only" or "full disk" (9 characters); "" for OneLevel.
std::string_view LogMethodName(LogMethod method);
// The method F2 moves to: root only, tree only, full disk, root only, ...
LogMethod NextPromptMethod(LogMethod method);

// Whether LogDrive shows the new tree (the destination picker logs without).
enum class LogDraw : uint8_t { Draw, NoDraw };
// Whether the log-drive operation logs a drive that is already in the ring.
enum class Relog : uint8_t { Yes, No };

// Drawing the directory window owns (see above); empty hooks draw nothing.
struct LogHooks {
    std::function<void()> clearTreeLines;
    std::function<void()> drawLoggedTree;
    std::function<void()> redrawStatsPanel;
};

// The program-wide state of logging, in one place a test can reset.
struct LoggingState {
    LogMethod logMethod = LogMethod::RootOnly;
    // Position of the scan spinner in its sequence | \ - /; kept from one
    // scan to the next.
    uint32_t spinnerPosition = 0;
    // Worker threads that read directories during a scan; 0 reads every
    // directory on the calling thread (the same tree, in the same order).
    int scanThreads = 2;
    LogHooks hooks;
    // The volume query; empty means the platform's QueryVolumeInfo.
    std::function<int(char letter, VolumeInfo& info)> queryVolume;
    // How the log prompt reads the drive map again; empty means LoadDrives.
    std::function<void()> reloadDrives;
    // Called on the reading threads before each directory of a scan is
    // read; a result other than 0 is taken as the read's error (tests
    // simulate device faults with it). Empty: no faults.
    std::function<int(const ScanLocation& location)> readFault;
};
LoggingState& Logging();
// Back to the state at start: root only, spinner at its first character,
// two scan threads, no hooks, the platform's services.
void ResetLogging();

// Draws the next spinner character (| \ - /) at the first menu row,
// column 79, in Lolite, and shows it at once.
void TurnSpinner();

// --- The drive query --------------------------------------------------------

// Fills a drive's volume figures (allocation, serial, label, file-system
// name). A failure shows the device error box: Retry asks again, Cancel
// gives 0. Gives 2 when the stored serial was not 0 and the new one differs
// (another disk), else 1. Fits AddDrive's DriveQuery.
int QueryDrive(DriveLog& drive);

// --- Logging -----------------------------------------------------------------

// Logs the current drive with Logging().logMethod: the old tree goes, a new
// root is made and scanned (its files read unless tree-only), dirCount
// counts the directories, the tree is sorted and rethreaded, and with
// LogDraw::Draw hooks.drawLoggedTree shows it. Unless the screen is split,
// the panel's figures at rows 10, 11, 13, 14 and 20, column 67 are zeroed
// first. Does nothing without a current drive.
void LogDrive(LogDraw draw = LogDraw::Draw);

// Logs below one directory of the current drive with a method (OneLevel:
// its subdirectories are found, none is scanned; TreeOnly or FullDisk: the
// whole branch below it). The root instead gets a LogDrive with the
// program-wide method (drawn). Sets the directory's `logged`; the caller
// runs Rethread and redraws.
void LogBelow(LogMethod method, DirNode& dir);

// The '*' key: logs the current directory's whole branch with the full-disk
// method (the root: the whole drive, drawn). The caller redraws.
void LogBranchFully();

// Enter, Ins or '+' on a directory whose `logged` or `filesRead` is clear
// (and the "One level" option): finds its subdirectories (one level, when
// it is not logged yet; a root without children gets a LogDrive that then
// reads like root only), reads its files, sets `logged` and `filesRead`.
// The caller rebuilds the tree lines and redraws, and reports the outcome
// of reading the files (a read by the scan counts as read).
ListRead LogDirectory(DirNode& dir);

// Alt+F3 and "Refresh directory": an unlogged directory gets its next level
// found; then the drive is queried. `query` is 2 when the disk was changed
// (the caller relogs the whole drive with the pending code '$'), 0 when the
// user cancelled the query, 1 when the directory's files were read again
// (the caller reports `read` for `dir`, the directory read - a new root
// when the root was logged - and redraws tree lines, tree window and small
// file window). Subdirectories already in the tree are not scanned again.
struct [[nodiscard]] Refresh {
    int query = 0;
    DirNode* dir = nullptr;
    ListRead read;
};
Refresh RefreshDirectory(DirNode& dir);

// The log-drive operation (log prompt, start-up, relog '$'): makes the
// letter's drive current, adding and logging it as needed. A letter that is
// no drive beeps and gives 0. After a log, with more than one drive logged,
// draws the drive-select hint ("< > select", or "+/- select" with xtKeys)
// on the key-help row. Gives 1, or 0 when the drive could not be queried
// and relog was asked (the previous drive is current again). Keeps
// Menus().facts.loggedDrives up to date.
int LogDriveLetter(char letter, Relog relog);

// The same with a method for this one log (the "Tree only" option: the
// current drive relogged tree-only); the program-wide method stays.
int LogDriveLetterOnce(char letter, LogMethod method);

// The "LOG DISK DRIVE" prompt on the three bottom rows (keys l and Ctrl+L):
// F2 cycles the method (and it stays in force); a letter goes to
// LogDriveLetter(letter, relog), whose result is given; any other key
// cancels with 0. Redraws the command menu before it returns.
int PromptLogDrive(Relog relog);

// The "LOG options" menu (Alt+L): gives 0x1B (Escape) or 'B', 'D', 'O', 'R',
// 'T'; redraws the command menu.
KeyCode LogOptionsMenu();

// The "RELEASE options" menu (Alt+R): 'B' (the caller releases the branch),
// 'D' after the drive prompt (a letter of a logged drive releases that
// drive; any other key nothing), or 0. The caller then shows the current
// drive again, or asks for a drive when none is left.
KeyCode ReleaseMenu();

// Releases a logged drive: out of the ring, its tree freed. When it was the
// current drive its next drive in the ring becomes current (none when it was
// the last). Gives false when no drive of that letter is logged.
bool ReleaseDriveLetter(char letter);

// Keys '-' and Del: releases a directory's files and, when it is logged or
// the root, every directory below it; the directory is left not logged and
// its figures (and the nodes' below it) are taken off the drive. The caller
// rebuilds the tree lines and redraws.
void ReleaseBranch(DirNode& dir);

}  // namespace kesh
