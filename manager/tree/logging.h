// Disk logging and release, the model part: the drive query, logging a
// whole drive, one directory's next level or a whole branch into the tree
// model (tree.h), and the release of a branch. The prompts, menus and
// drawing around them are the directory window's (log_commands.h).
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
// not read is not a fault: it stays in the tree, not logged, quietly. A
// directory that vanishes while the scan runs is left out. Only a real
// device fault (medium gone, I/O error) is put to the caller's ScanProgress:
// retry reads that directory again; giving up ends the scan: what was found
// so far stays in the tree (dirCount counts exactly the nodes linked), and
// the directories not read yet, that one included, stay not logged.
//
// The scan reads directories on worker threads (scan.h) and builds the tree
// on the calling thread; siblings come out in the order the file system gave
// them and are sorted afterwards (SortSiblings), then the tree is rethreaded.
//
// Nothing here draws or asks: progress and the device-fault question go
// through the ScanProgress the caller passes, failures come back as
// results. Operations that free nodes (a log replaces the drive's tree, a
// release frees a branch) leave the tree lines that pointed at them to the
// caller, who rebuilds them afterwards.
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

#include "platform/dirscan.h"
#include "manager/files/file_list.h"
#include "manager/tree/tree.h"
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

// Whether the log-drive operation logs a drive that is already in the ring.
enum class Relog : uint8_t { Yes, No };

// What a scan reports while it runs, and the one thing it asks. The
// defaults show nothing and give up at a device fault; the directory window
// passes one that turns the spinner, shows the running file total and asks
// with the device error box.
class ScanProgress {
public:
    virtual ~ScanProgress() = default;
    // Every third directory found: the drive's directory count so far.
    virtual void DirectoriesFound(uint64_t dirCount);
    // A full-disk scan took a directory's files: the drive's running total.
    virtual void FilesCounted(uint64_t totalFiles);
    // A device fault reading a directory of the drive: true reads it again,
    // false ends the scan.
    virtual bool RetryAfterDeviceFault(char driveLetter, int error);
    // A scan ended, of one level or more (the spinner goes).
    virtual void ScanEnded();
};
// The progress that shows nothing and gives up at a device fault.
ScanProgress& SilentProgress();

// The program-wide state of logging, in one place a test can reset.
struct LoggingState {
    LogMethod logMethod = LogMethod::RootOnly;
    // Position of the scan spinner in its sequence | \ - /; kept from one
    // scan to the next.
    uint32_t spinnerPosition = 0;
    // Worker threads that read directories during a scan; 0 reads every
    // directory on the calling thread (the same tree, in the same order).
    int scanThreads = 2;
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
// two scan threads, the platform's services.
void ResetLogging();

// --- The drive query --------------------------------------------------------

// Fills a drive's volume figures (allocation, serial, label, file-system
// name) in one attempt: Failed with the platform's code in `error`,
// DiskChanged when the stored serial was not 0 and the new one differs
// (another disk), else Read. The caller asks about a failure
// (QueryDriveAsking, log_commands.h).
[[nodiscard]] DriveQueryResult QueryDrive(DriveLog& drive, int& error);

// --- Logging -----------------------------------------------------------------

// Logs the current drive with Logging().logMethod: the old tree goes, a new
// root is made and scanned (its files read unless tree-only), dirCount
// counts the directories, the tree is sorted and rethreaded. Does nothing
// without a current drive.
void LogDrive(ScanProgress& progress = SilentProgress());

// Logs below one directory of the current drive with a method (OneLevel:
// its subdirectories are found, none is scanned; TreeOnly or FullDisk: the
// whole branch below it). The root instead gets a LogDrive with the
// program-wide method. Sets the directory's `logged`; the caller runs
// Rethread and redraws.
void LogBelow(LogMethod method, DirNode& dir, ScanProgress& progress = SilentProgress());

// The '*' key: logs the current directory's whole branch with the full-disk
// method (the root: the whole drive). The caller redraws.
void LogBranchFully(ScanProgress& progress = SilentProgress());

// Enter, Ins or '+' on a directory whose `logged` or `filesRead` is clear
// (and the "One level" option): finds its subdirectories (one level, when
// it is not logged yet; a root without children gets a LogDrive that then
// reads like root only), reads its files, sets `logged` and `filesRead`.
// The caller rebuilds the tree lines and redraws, and reports the outcome
// of reading the files (a read by the scan counts as read; a directory the
// scan found gone or could not read gives Gone or NotReadable, a device
// fault was already put to `progress`).
[[nodiscard]] ListRead LogDirectory(DirNode& dir, ScanProgress& progress = SilentProgress());

// Alt+F3 and "Refresh directory": an unlogged directory gets its next level
// found; then the drive is queried through `query`. `query` in the result
// is DiskChanged when the disk was changed (the caller relogs the whole
// drive with the pending code '$'), Failed when it could not be queried,
// Read when the directory's files were read again (the caller reports
// `read` for `dir`, the directory read - a new root when the root was logged
// - and redraws tree lines, tree window and small file window).
// Subdirectories already in the tree are not scanned again.
struct [[nodiscard]] Refresh {
    DriveQueryResult query = DriveQueryResult::Failed;
    DirNode* dir = nullptr;
    ListRead read;
};
Refresh RefreshDirectory(DirNode& dir, const DriveQuery& query, ScanProgress& progress = SilentProgress());

// Keys '-' and Del: releases a directory's files and, when it is logged or
// the root, every directory below it; the directory is left not logged and
// its figures (and the nodes' below it) are taken off the drive. The caller
// rebuilds the tree lines and redraws.
void ReleaseBranch(DirNode& dir);

}  // namespace kesh
