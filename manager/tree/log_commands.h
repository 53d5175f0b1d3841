// Disk logging and release in the directory window: the log prompt, the LOG
// and RELEASE option menus, the log-drive operation, and what a log shows
// while it runs (the spinner, the running file total, the device error
// box). The model work is logging.h's; this part draws and asks.
//
// Drawing around a log of a whole drive: before it the active pane's tree
// lines are forgotten (they point into the tree that goes), the panel's
// figures at rows 10, 11, 13, 14 and 20, column 67 are zeroed (unless the
// screen is split) and the small file window's scroll track is drawn; while
// it runs the spinner turns at the first menu row, column 79, every third
// directory found (the terminal is sent the screen at most every 20 ms),
// and a full-disk log shows the drive's running file total at row 10
// (unless split); afterwards the spinner cell is blank.
#pragma once

#include <chrono>
#include <cstdint>

#include "common/keys.h"
#include "manager/tree/logging.h"

namespace kesh {

struct DriveLog;

// The ScanProgress of the directory window (see above).
class ScreenScanProgress : public ScanProgress {
public:
    void DirectoriesFound(uint64_t dirCount) override;
    void FilesCounted(uint64_t totalFiles) override;
    // The device error box naming the drive: Retry reads again.
    bool RetryAfterDeviceFault(char driveLetter, int error) override;
    void ScanEnded() override;

private:
    std::chrono::steady_clock::time_point lastFlush_{};
};

// The drive query (logging.h QueryDrive), asking after a failure with the
// device error box: Retry queries again, Cancel gives Failed. Fits AddDrive.
DriveQueryResult QueryDriveAsking(DriveLog& drive);

// Which way round the ring of drives.
enum class RingStep : uint8_t { Previous, Next };
// '<' ',' and '>' '.' in both windows: the drive before or after the
// current one in the ring, or null when fewer than two drives are logged.
DriveLog* NeighbourDrive(RingStep step);
// Makes a drive current and queries it, asking after a failure.
DriveQueryResult SwitchToDrive(DriveLog& drive);

// The screen before a log that replaces the current drive's whole tree (a
// LogDrive, or a log below the root): tree lines forgotten, panel figures
// zeroed, the scroll track drawn (see above).
void PrepareDriveLog();

// Logs the current drive on the screen: PrepareDriveLog, then the log with
// the screen's progress. Building the new tree lines and drawing them is
// the caller's part.
void LogCurrentDrive();

// The log-drive operation (log prompt, start-up, relog '$'): makes the
// letter's drive current, adding and logging it as needed. A letter that is
// no drive beeps and gives 0. After a log, with more than one drive logged,
// draws the drive-select hint ("< > select", or "+/- select" with xtKeys)
// on the key-help row. Gives 1, or 0 when the drive could not be queried
// and relog was asked (the previous drive is current again). Keeps
// Menus().facts.loggedDrives up to date; redraws the statistics panel
// before the log. The caller rebuilds the tree lines and draws the tree.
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

// Releases a logged drive: out of the ring, its tree freed (the tree lines
// forgotten when it was the current drive). When it was the current drive
// its next drive in the ring becomes current (none when it was the last).
// Gives false when no drive of that letter is logged.
bool ReleaseDriveLetter(char letter);

}  // namespace kesh
