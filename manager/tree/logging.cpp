#include "manager/tree/logging.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/screen.h"
#include "platform/text.h"
#include "manager/dialogs/menus.h"
#include "manager/dialogs/reports.h"
#include "manager/files/file_list.h"
#include "manager/tree/scan.h"
#include "manager/tree/tree.h"
#include "platform/dirscan.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/heap.h"

namespace kesh {

namespace {

// The statistics panel's figure column and the rows LogDrive zeroes.
constexpr int kPanelColumn = 67;
constexpr int kZeroedPanelRows[] = {10, 11, 13, 14, 20};
constexpr int kFileTotalRow = 10;
constexpr int kSpinnerColumn = 79;
// The spinner is drawn every third directory; the terminal is sent the
// screen at most this often, which is still smooth.
constexpr auto kSpinnerFlushInterval = std::chrono::milliseconds(20);

char UpperLetter(char letter) { return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter; }


bool IsGone(int code) { return code == kErrPathNotFound || code == kErrFileNotFound; }

std::string ChildPath(const DirNode& parent, std::string_view name) {
    std::string path;
    path.reserve(parent.path.size() + 1 + name.size());
    path = parent.path;
    if (parent.level != 0) path += '\\';
    path += name;
    return path;
}

void DrawSpinnerCharacter() {
    static constexpr uint8_t kSequence[] = {'|', '\\', 0xC4, '/'};
    uint32_t& position = Logging().spinnerPosition;
    PutText(FirstMenuRow(), kSpinnerColumn, Glyph(kSequence[position % 4]), Screen().colors.lolite);
    position = (position + 1) % 4;
}

void EraseSpinner() { PutText(FirstMenuRow(), kSpinnerColumn, " ", Screen().colors.lolite); }

// Sets the program-wide method for one operation and puts the old one back.
class MethodForOperation {
public:
    explicit MethodForOperation(LogMethod method) : saved_(Logging().logMethod) { Logging().logMethod = method; }
    ~MethodForOperation() { Logging().logMethod = saved_; }
    MethodForOperation(const MethodForOperation&) = delete;
    MethodForOperation& operator=(const MethodForOperation&) = delete;

private:
    LogMethod saved_;
};

// --- The scan ---------------------------------------------------------------

// One scan below a start directory, as the scanning thread sees it.
struct ScanContext {
    ScanContext(DriveLog& d, DirNode& s) : drive(d), start(s) {}
    DriveLog& drive;
    DirNode& start;
    bool showFileTotal = false;  // full disk on an unsplit screen
    bool treeOnly = false;
    // The node of each job number, and the node that listed it.
    std::vector<DirNode*> nodes;
    std::vector<DirNode*> parents;
    // Directories found in the tree that were gone when they were read.
    std::vector<uint32_t> vanished;
    bool startRead = false;  // the start directory itself was read
    std::chrono::steady_clock::time_point lastFlush{};
};

struct ScanOutcome {
    bool startRead = false;
};

void TurnSpinnerDuringScan(ScanContext& scan) {
    DrawSpinnerCharacter();
    const auto now = std::chrono::steady_clock::now();
    if (now - scan.lastFlush >= kSpinnerFlushInterval) {
        FlushScreen();
        scan.lastFlush = now;
    }
}

// Takes one directory's result into the tree: its file list, its marks and
// a node for every subdirectory (in the order listed; siblings are sorted
// afterwards).
ScanStep TakeResult(ScanContext& scan, ScannedDirectory& result) {
    DirNode& dir = *scan.nodes[result.job];
    const bool isStart = result.job == 0;
    if (result.error != 0) {
        if (IsDeviceFault(result.error)) {
            if (ReportDeviceError(scan.drive.letter, result.error) == 1) return ScanStep::Retry;
            // Cancel: what was found stays; what was not read yet stays
            // not logged.
            return ScanStep::Stop;
        }
        // Not readable by this user: it stays as not logged, quietly. Gone
        // since its parent was listed: it leaves the tree.
        if (!isStart && IsGone(result.error)) scan.vanished.push_back(result.job);
        return ScanStep::Continue;
    }

    if (isStart) scan.startRead = true;
    if (result.filesAsked == ListFiles::Yes) {
        AdoptDirectoryFiles(dir, std::move(result.files), std::move(result.names));
        if (scan.showFileTotal)
            PutText(kFileTotalRow, kPanelColumn, FormatNumber(static_cast<int64_t>(scan.drive.totalFiles), "###,###,###"),
                    Screen().colors.currentHighlight);
    } else if (!isStart && scan.treeOnly) {
        dir.logged = true;
    }

    DirNode* last = nullptr;
    for (const ScannedSubdirectory& sub : result.subdirectories) {
        ++scan.drive.dirCount;
        if (scan.drive.dirCount % 3 == 0) TurnSpinnerDuringScan(scan);
        DirNode* node = NewDirNode(dir.level + 1, ChildPath(dir, sub.name));
        if (last) {
            last->next = node;
        } else {
            dir.child = node;
        }
        last = node;
        if (sub.job != kNoScanJob) {
            if (sub.job >= scan.nodes.size()) {
                scan.nodes.resize(sub.job + 1, nullptr);
                scan.parents.resize(sub.job + 1, nullptr);
            }
            scan.nodes[sub.job] = node;
            scan.parents[sub.job] = &dir;
        }
    }
    return ScanStep::Continue;
}

// Frees every node below a directory (its logged branch), taking their file
// figures off the drive. The threads of the tree must be complete.
void ReleaseSubtree(DriveLog& drive, DirNode& dir) {
    DirNode* node = dir.child;
    dir.child = nullptr;
    while (node && node->level > dir.level) {
        DirNode* const following = NextInTreeOrder(node);
        if (drive.dirCount > 0) --drive.dirCount;
        ReleaseFiles(*node);
        if (Trees().currentDir == node) Trees().currentDir = nullptr;
        DeleteDirNode(node);
        node = following;
    }
}

// Reads the start directory (its files too with startFiles) and, by
// method, the levels below it, building nodes under it. The start
// directory must have no children. The new nodes are neither sorted nor
// threaded.
ScanOutcome ScanBelow(DriveLog& drive, DirNode& start, LogMethod method, ListFiles startFiles) {
    ScanContext scan(drive, start);
    scan.treeOnly = method == LogMethod::TreeOnly;
    scan.showFileTotal = method == LogMethod::FullDisk && !Screen().splitScreen;
    scan.nodes.push_back(&start);
    scan.parents.push_back(nullptr);

    ScanOutcome outcome;
    ScanLocation location;
    for (;;) {
        const int err = LocateDirectory(start.path, location);
        if (err == 0) break;
        if (!IsDeviceFault(err) || ReportDeviceError(drive.letter, err) != 1) return outcome;
    }

    ScanOptions options;
    options.threads = Logging().scanThreads;
    options.recursive = method == LogMethod::TreeOnly || method == LogMethod::FullDisk;
    options.firstFiles = startFiles;
    options.deeperFiles = method == LogMethod::FullDisk ? ListFiles::Yes : ListFiles::No;
    options.faultProbe = Logging().readFault;
    RunScan(location, options, [&scan](ScannedDirectory& result) { return TakeResult(scan, result); });

    for (uint32_t job : scan.vanished) {
        DirNode* const node = scan.nodes[job];
        for (DirNode** link = &scan.parents[job]->child; *link; link = &(*link)->next) {
            if (*link == node) {
                *link = node->next;
                break;
            }
        }
        DeleteDirNode(node);
        if (drive.dirCount > 0) --drive.dirCount;
    }
    if (options.recursive) EraseSpinner();
    outcome.startRead = scan.startRead;
    return outcome;
}

DriveLog* DriveFor(const DirNode& dir) {
    if (DriveLog* drive = DriveOf(dir)) return drive;
    return Trees().currentDrive;
}

void RedrawStatsPanel() {
    if (Logging().hooks.redrawStatsPanel) Logging().hooks.redrawStatsPanel();
}

// The letters of the logged drives in letter order.
std::string LoggedLetters() {
    std::string letters;
    const TreeState& trees = Trees();
    const DriveLog* drive = trees.firstDrive;
    for (uint32_t i = 0; i < trees.driveCount && drive; ++i, drive = drive->next) letters += drive->letter;
    return letters;
}

// Letters at columns 1, 3, 5, ... of the key-help row.
void DrawLetterRow(const std::string& letters) {
    for (size_t i = 0; i < letters.size(); ++i)
        PutText(KeyHelpRow(), static_cast<int>(1 + 2 * i), std::string(1, letters[i]), Screen().colors.hilite);
}

void ClearMenuRows() { FillBox(FirstMenuRow(), 0, KeyHelpRow(), kScreenColumns - 1, Screen().colors.lolite); }

void DrawMethodName() {
    PutText(SecondMenuRow(), 69, LogMethodName(Logging().logMethod), Screen().colors.lolite);
}

bool IsLetterKey(KeyCode key) { return key >= 'A' && key <= 'Z'; }

}  // namespace

// --- State ------------------------------------------------------------------

LoggingState& Logging() {
    static LoggingState state;
    return state;
}

void ResetLogging() { Logging() = LoggingState{}; }

LogMethod LogMethodFromSetting(int value) {
    switch (value) {
        case 1: return LogMethod::TreeOnly;
        case 2: return LogMethod::FullDisk;
        default: return LogMethod::RootOnly;
    }
}

std::string_view LogMethodName(LogMethod method) {
    switch (method) {
        case LogMethod::RootOnly: return "root only";
        case LogMethod::TreeOnly: return "tree only";
        case LogMethod::FullDisk: return "full disk";
        default: return "";
    }
}

LogMethod NextPromptMethod(LogMethod method) {
    switch (method) {
        case LogMethod::RootOnly: return LogMethod::TreeOnly;
        case LogMethod::TreeOnly: return LogMethod::FullDisk;
        default: return LogMethod::RootOnly;
    }
}

void TurnSpinner() {
    DrawSpinnerCharacter();
    FlushScreen();
}

// --- The drive query --------------------------------------------------------

int QueryDrive(DriveLog& drive) {
    VolumeInfo info;
    for (;;) {
        info = VolumeInfo{};
        const int err = Logging().queryVolume ? Logging().queryVolume(drive.letter, info)
                                              : QueryVolumeInfo(drive.letter, info);
        if (err == 0) break;
        if (ReportDeviceError(drive.letter, err) != 1) return 0;
    }
    const uint64_t bytesPerCluster = static_cast<uint64_t>(info.bytesPerSector) * info.sectorsPerCluster;
    drive.label = CutToCells(info.label, 11);
    drive.capacity = info.totalClusters * bytesPerCluster;
    drive.available = info.freeClusters * bytesPerCluster;
    drive.used = drive.capacity >= drive.available ? drive.capacity - drive.available : 0;
    drive.clusterSize = bytesPerCluster;
    drive.sectorSize = info.bytesPerSector;
    drive.totalClusters = info.totalClusters;
    drive.totalSectors = info.sectorsPerCluster * info.totalClusters;
    drive.sectorsPerCluster = info.sectorsPerCluster;
    const int result = (drive.serial != 0 && drive.serial != info.serial) ? 2 : 1;
    drive.serial = info.serial;
    drive.fileSystem = info.fileSystem.empty() ? FileSystemName(drive.letter) : info.fileSystem;
    return result;
}

// --- Logging ------------------------------------------------------------------

void LogDrive(LogDraw draw) {
    DriveLog* drive = Trees().currentDrive;
    if (!drive) return;
    const LogMethod method = Logging().logMethod;
    const ScreenColors colors = Screen().colors;

    if (Logging().hooks.clearTreeLines) Logging().hooks.clearTreeLines();
    FreeTree(*drive);

    DirNode* root = NewRootNode(drive->letter);
    const bool rootRead = method != LogMethod::TreeOnly;
    root->logged = root->shown = root->filesRead = rootRead;
    drive->root = root;

    drive->dirCount = 0;
    if (!Screen().splitScreen)
        for (int row : kZeroedPanelRows) PutText(row, kPanelColumn, "          0", colors.hilite);
    PutText(Screen().layout.treeBottom, 0, Glyph(Screen().scrollBar.track), colors.lolite);

    // One level and root only read the same way here: the root's files and
    // its subdirectories.
    const ScanOutcome outcome = ScanBelow(*drive, *root, method, rootRead ? ListFiles::Yes : ListFiles::No);
    if (!outcome.startRead) root->logged = root->shown = root->filesRead = false;
    EraseSpinner();

    if (root->child) root->child = SortSiblings(root->child, nullptr);
    Rethread(*drive);
    if (draw == LogDraw::Draw && Logging().hooks.drawLoggedTree) Logging().hooks.drawLoggedTree();
    CompactHeap();
}

void LogBelow(LogMethod method, DirNode& dir) {
    if (dir.level == 0) {
        LogDrive(LogDraw::Draw);
        return;
    }
    DriveLog* drive = DriveFor(dir);
    if (!drive) return;
    MethodForOperation during(method);
    if (dir.child) ReleaseSubtree(*drive, dir);
    const ScanOutcome outcome = ScanBelow(*drive, dir, method, ListFiles::No);
    if (dir.child) dir.child = SortSiblings(dir.child, dir.next);
    if (outcome.startRead) dir.logged = true;
}

void LogBranchFully() {
    DirNode* dir = Trees().currentDir;
    DriveLog* drive = Trees().currentDrive;
    if (!dir || !drive) return;
    MethodForOperation during(LogMethod::FullDisk);
    if (dir->level == 0) {
        LogDrive(LogDraw::Draw);
        return;
    }
    ReleaseBranch(*dir);
    // The directory's own files come with the scan of its branch.
    ScanBelow(*drive, *dir, LogMethod::FullDisk, ListFiles::Yes);
    if (dir->child) dir->child = SortSiblings(dir->child, dir->next);
    Rethread(*drive);
}

void LogDirectory(DirNode& dir) {
    DriveLog* drive = DriveFor(dir);
    if (!drive) return;
    MethodForOperation during(LogMethod::OneLevel);
    if (dir.level != 0 && !dir.logged) {
        if (dir.child) ReleaseSubtree(*drive, dir);
        // Its next level and its files in one read.
        ScanBelow(*drive, dir, LogMethod::OneLevel, ListFiles::Yes);
        if (dir.child) dir.child = SortSiblings(dir.child, dir.next);
        return;
    }
    if (dir.level == 0 && !dir.child) {
        // The whole drive again, read like root only: this replaces the
        // root node itself.
        LogDrive(LogDraw::Draw);
        return;
    }
    ReadDirectoryFiles(dir);
}

int RefreshDirectory(DirNode& dir) {
    DriveLog* drive = DriveFor(dir);
    if (!drive) return 0;
    DirNode* target = &dir;
    if (!dir.logged) {
        const bool isRoot = dir.level == 0;
        LogBelow(LogMethod::OneLevel, dir);
        if (isRoot) target = drive->root;  // a new root was made
    }
    const int query = QueryDrive(*drive);
    if (query != 1) return query;
    if (target) ReadDirectoryFiles(*target);
    return 1;
}

int LogDriveLetter(char letter, Relog relog) {
    TreeState& trees = Trees();
    letter = UpperLetter(letter);
    Reports().currentDrive = letter;
    if (AvailableDrives().find(letter) == std::string::npos) {
        Beep();
        return 0;
    }

    DriveLog* const previous = trees.currentDrive;
    DriveLog* target = nullptr;
    int added = -1;  // -1: no query was needed
    if (!previous) {
        added = AddDrive(letter, DriveRecord::Create, target, QueryDrive);
    } else if (previous->letter == letter) {
        if (relog == Relog::Yes) {
            target = previous;
            added = AddDrive(letter, DriveRecord::Existing, target, QueryDrive);
        }
    } else if (DriveLog* found = FindDrive(letter)) {
        SetCurrentDrive(found);
        if (relog == Relog::Yes) {
            target = found;
            added = AddDrive(letter, DriveRecord::Existing, target, QueryDrive);
        }
    } else {
        added = AddDrive(letter, DriveRecord::Create, target, QueryDrive);
    }
    Menus().facts.loggedDrives = static_cast<int>(trees.driveCount);

    if (added > 0) {
        RedrawStatsPanel();
        LogDrive(LogDraw::Draw);
        if (trees.driveCount > 1) {
            PutText(KeyHelpRow(), 69, Menus().facts.xtKeys ? "+/- " : "< > ", Screen().colors.hilite);
            PutText(KeyHelpRow(), 73, "select", Screen().colors.lolite);
        }
        return 1;
    }
    if (added < 0) {
        RedrawStatsPanel();
        return 1;
    }
    SetCurrentDrive(previous);
    if (relog == Relog::Yes) return 0;
    RedrawStatsPanel();
    return 1;
}

int LogDriveLetterOnce(char letter, LogMethod method) {
    MethodForOperation during(method);
    return LogDriveLetter(letter, Relog::Yes);
}

int PromptLogDrive(Relog relog) {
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
        SetCursor(FirstMenuRow(), static_cast<int>(CellWidth(prompt)));
        key = ReadKey(true, true);
        if (key != kKeyF2) break;
        Logging().logMethod = NextPromptMethod(Logging().logMethod);
        DrawMethodName();
    }
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    if (!IsLetterKey(key)) return 0;
    return LogDriveLetter(static_cast<char>(key), relog);
}

KeyCode LogOptionsMenu() {
    const ScreenColors& colors = Screen().colors;
    ClearMenuRows();
    PutText(FirstMenuRow(), 0, "LOG options:  Branch  Disk drive  One level  Refresh directory  Tree only",
            colors.lolite);
    for (const auto& [column, letter] : {std::pair{14, "B"}, {22, "D"}, {34, "O"}, {45, "R"}, {64, "T"}})
        PutText(FirstMenuRow(), column, letter, colors.hilite);
    ShowHelpCancelKeyHelp();
    KeyCode key;
    for (;;) {
        key = ReadKey(false, true);
        if (key == kKeyEscape || key == 'B' || key == 'D' || key == 'O' || key == 'R' || key == 'T') break;
    }
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    return key;
}

bool ReleaseDriveLetter(char letter) {
    DriveLog* drive = FindDrive(letter);
    if (!drive) return false;
    if (drive == Trees().currentDrive && Logging().hooks.clearTreeLines) Logging().hooks.clearTreeLines();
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
    PutText(FirstMenuRow(), 38, "F", colors.disabled);
    ShowHelpCancelKeyHelp();
    KeyCode key = ReadKey(false, true);
    if (key == 'D') {
        FillBox(FirstMenuRow(), 0, FirstMenuRow(), kScreenColumns - 1, colors.lolite);
        const std::string letters = LoggedLetters();
        PutText(FirstMenuRow(), 0, "RELEASE DISK DRIVE FROM MEMORY (Logged drives: " + letters + ")", colors.lolite);
        DrawLetterRow(letters);
        const KeyCode which = ReadKey(false, true);
        if (IsLetterKey(which)) ReleaseDriveLetter(static_cast<char>(which));
    } else if (key != 'B') {
        key = 0;
    }
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    return key;
}

void ReleaseBranch(DirNode& dir) {
    DriveLog* drive = DriveFor(dir);
    ReleaseFiles(dir);
    if (drive && (dir.logged || dir.level == 0) && dir.child) ReleaseSubtree(*drive, dir);
    dir.logged = false;
    dir.filesRead = false;
    CompactHeap();
}

}  // namespace kesh
