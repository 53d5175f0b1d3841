#include "manager/tree/logging.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "manager/files/file_list.h"
#include "manager/tree/scan.h"
#include "manager/tree/tree.h"
#include "platform/dirscan.h"
#include "platform/errors.h"
#include "platform/heap.h"

namespace kesh {

namespace {

bool IsGone(int code) { return code == kErrPathNotFound || code == kErrFileNotFound; }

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
    ScanContext(DriveLog& d, DirNode& s, ScanProgress& p) : drive(d), start(s), progress(p) {}
    DriveLog& drive;
    DirNode& start;
    ScanProgress& progress;
    bool countFiles = false;  // full disk: the running file total is reported
    bool treeOnly = false;
    // The node of each job number. (No table of the nodes that listed them:
    // it would weigh as much, for the rare directory that vanishes.)
    std::vector<DirNode*> nodes;
    // Directories found in the tree that were gone when they were read.
    std::vector<DirNode*> vanished;
    bool startRead = false;  // the start directory itself was read
    int startError = 0;      // why it was not
};

struct ScanOutcome {
    bool startRead = false;
    int startError = 0;  // the platform's code when the start directory was not read
};

// Takes one directory's result into the tree: its file list, its marks and
// a node for every subdirectory (in the order listed; siblings are sorted
// afterwards).
ScanStep TakeResult(ScanContext& scan, ScannedDirectory& result) {
    DirNode& dir = *scan.nodes[result.job];
    const bool isStart = result.job == 0;
    if (result.error != 0) {
        if (isStart) scan.startError = result.error;
        if (IsDeviceFault(result.error)) {
            if (scan.progress.RetryAfterDeviceFault(scan.drive.letter, result.error)) return ScanStep::Retry;
            // Cancel: what was found stays; what was not read yet stays
            // not logged.
            return ScanStep::Stop;
        }
        // Not readable by this user: it stays as not logged, quietly. Gone
        // since its parent was listed: it leaves the tree.
        if (!isStart && IsGone(result.error)) scan.vanished.push_back(&dir);
        return ScanStep::Continue;
    }

    if (isStart) scan.startRead = true;
    if (result.filesAsked == ListFiles::Yes) {
        AdoptDirectoryFiles(dir, std::move(result.files), std::move(result.names));
        if (scan.countFiles) scan.progress.FilesCounted(scan.drive.totalFiles);
    } else if (!isStart && scan.treeOnly) {
        dir.logged = true;
    }

    DirNode* last = nullptr;
    for (const ScannedSubdirectory& sub : result.subdirectories) {
        ++scan.drive.dirCount;
        if (scan.drive.dirCount % 3 == 0) scan.progress.DirectoriesFound(scan.drive.dirCount);
        DirNode* node = NewDirNode(dir.level + 1, ChildPath(dir, sub.name));
        if (last) {
            last->next = node;
        } else {
            dir.child = node;
        }
        last = node;
        if (sub.job != kNoScanJob) {
            if (sub.job >= scan.nodes.size()) scan.nodes.resize(sub.job + 1, nullptr);
            scan.nodes[sub.job] = node;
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

// Takes the directories that were gone when they were read out of the new
// branch below `start` (not yet threaded: `next` links siblings only) and
// frees them. They were never read, so they have no children.
void RemoveVanished(DriveLog& drive, DirNode& start, std::vector<DirNode*>& vanished) {
    if (vanished.empty()) return;
    std::sort(vanished.begin(), vanished.end());
    std::vector<DirNode*> parents = {&start};
    while (!parents.empty()) {
        DirNode* const parent = parents.back();
        parents.pop_back();
        for (DirNode** link = &parent->child; *link != nullptr;) {
            DirNode* const node = *link;
            if (std::binary_search(vanished.begin(), vanished.end(), node)) {
                *link = node->next;
                DeleteDirNode(node);
                if (drive.dirCount > 0) --drive.dirCount;
                continue;
            }
            if (node->child != nullptr) parents.push_back(node);
            link = &node->next;
        }
    }
}

// Reads the start directory (its files too with startFiles) and, by
// method, the levels below it, building nodes under it. The start
// directory must have no children. The new nodes are neither sorted nor
// threaded.
ScanOutcome ScanBelow(DriveLog& drive, DirNode& start, LogMethod method, ListFiles startFiles,
                      ScanProgress& progress) {
    ScanContext scan(drive, start, progress);
    scan.treeOnly = method == LogMethod::TreeOnly;
    scan.countFiles = method == LogMethod::FullDisk;
    scan.nodes.push_back(&start);

    ScanOutcome outcome;
    ScanLocation location;
    for (;;) {
        const int err = LocateDirectory(start.path, location);
        if (err == 0) break;
        if (!IsDeviceFault(err) || !progress.RetryAfterDeviceFault(drive.letter, err)) {
            outcome.startError = err;
            return outcome;
        }
    }

    ScanOptions options;
    options.threads = Logging().scanThreads;
    options.recursive = method == LogMethod::TreeOnly || method == LogMethod::FullDisk;
    options.firstFiles = startFiles;
    options.deeperFiles = method == LogMethod::FullDisk ? ListFiles::Yes : ListFiles::No;
    options.faultProbe = Logging().readFault;
    RunScan(location, options, [&scan](ScannedDirectory& result) { return TakeResult(scan, result); });

    std::vector<DirNode*>().swap(scan.nodes);
    RemoveVanished(drive, start, scan.vanished);
    // Every scan draws the spinner as it finds directories, one level too.
    progress.ScanEnded();
    outcome.startRead = scan.startRead;
    if (!outcome.startRead) outcome.startError = scan.startError;
    return outcome;
}

// How a start directory the scan could not read is reported: a device
// fault was put to the scan's progress already.
ListRead UnreadStart(int error) {
    if (error == 0 || IsDeviceFault(error)) return {};
    if (IsGone(error)) return {ListReadStatus::Gone, kErrPathNotFound};
    if (error == kErrAccessDenied) return {ListReadStatus::NotReadable, error};
    return {ListReadStatus::Failed, error};
}

DriveLog* DriveFor(const DirNode& dir) {
    if (DriveLog* drive = DriveOf(dir)) return drive;
    return Trees().currentDrive;
}

}  // namespace

// --- State ------------------------------------------------------------------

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

void ScanProgress::DirectoriesFound(uint64_t) {}
void ScanProgress::FilesCounted(uint64_t) {}
bool ScanProgress::RetryAfterDeviceFault(char, int) { return false; }
void ScanProgress::ScanEnded() {}

ScanProgress& SilentProgress() {
    static ScanProgress silent;
    return silent;
}

// --- The drive query --------------------------------------------------------

DriveQueryResult QueryDrive(DriveLog& drive, int& error) {
    VolumeInfo info;
    error = Logging().queryVolume ? Logging().queryVolume(drive.letter, info) : QueryVolumeInfo(drive.letter, info);
    if (error != 0) return DriveQueryResult::Failed;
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
    const DriveQueryResult result =
        (drive.serial != 0 && drive.serial != info.serial) ? DriveQueryResult::DiskChanged : DriveQueryResult::Read;
    drive.serial = info.serial;
    drive.fileSystem = info.fileSystem.empty() ? FileSystemName(drive.letter) : info.fileSystem;
    return result;
}

// --- Logging ------------------------------------------------------------------

void LogDrive(ScanProgress& progress) {
    DriveLog* drive = Trees().currentDrive;
    if (!drive) return;
    const LogMethod method = Logging().logMethod;
    FreeTree(*drive);

    DirNode* root = NewRootNode(drive->letter);
    const bool rootRead = method != LogMethod::TreeOnly;
    root->logged = root->shown = root->filesRead = rootRead;
    drive->root = root;
    drive->dirCount = 0;

    // One level and root only read the same way here: the root's files and
    // its subdirectories.
    const ScanOutcome outcome =
        ScanBelow(*drive, *root, method, rootRead ? ListFiles::Yes : ListFiles::No, progress);
    if (!outcome.startRead) root->logged = root->shown = root->filesRead = false;

    if (root->child) root->child = SortSiblings(root->child, nullptr);
    Rethread(*drive);
    CompactHeap();
}

void LogBelow(LogMethod method, DirNode& dir, ScanProgress& progress) {
    if (dir.level == 0) {
        LogDrive(progress);
        return;
    }
    DriveLog* drive = DriveFor(dir);
    if (!drive) return;
    MethodForOperation during(method);
    if (dir.child) ReleaseSubtree(*drive, dir);
    const ScanOutcome outcome = ScanBelow(*drive, dir, method, ListFiles::No, progress);
    if (dir.child) dir.child = SortSiblings(dir.child, dir.next);
    if (outcome.startRead) dir.logged = true;
}

void LogBranchFully(ScanProgress& progress) {
    DirNode* dir = Trees().currentDir;
    DriveLog* drive = Trees().currentDrive;
    if (!dir || !drive) return;
    MethodForOperation during(LogMethod::FullDisk);
    if (dir->level == 0) {
        LogDrive(progress);
        return;
    }
    ReleaseBranch(*dir);
    // The directory's own files come with the scan of its branch.
    ScanBelow(*drive, *dir, LogMethod::FullDisk, ListFiles::Yes, progress);
    if (dir->child) dir->child = SortSiblings(dir->child, dir->next);
    Rethread(*drive);
}

ListRead LogDirectory(DirNode& dir, ScanProgress& progress) {
    DriveLog* drive = DriveFor(dir);
    if (!drive) return {};
    MethodForOperation during(LogMethod::OneLevel);
    if (dir.level != 0 && !dir.logged) {
        if (dir.child) ReleaseSubtree(*drive, dir);
        // Its next level and its files in one read.
        const ScanOutcome outcome = ScanBelow(*drive, dir, LogMethod::OneLevel, ListFiles::Yes, progress);
        if (dir.child) dir.child = SortSiblings(dir.child, dir.next);
        return UnreadStart(outcome.startError);
    }
    if (dir.level == 0 && !dir.child) {
        // The whole drive again, read like root only: this replaces the
        // root node itself.
        LogDrive(progress);
        return {};
    }
    return ReadDirectoryFiles(dir);
}

Refresh RefreshDirectory(DirNode& dir, const DriveQuery& query, ScanProgress& progress) {
    Refresh refresh;
    DriveLog* drive = DriveFor(dir);
    if (!drive) return refresh;
    DirNode* target = &dir;
    if (!dir.logged) {
        const bool isRoot = dir.level == 0;
        LogBelow(LogMethod::OneLevel, dir, progress);
        if (isRoot) target = drive->root;  // a new root was made
    }
    refresh.query = query(*drive);
    if (refresh.query != DriveQueryResult::Read || target == nullptr) return refresh;
    refresh.dir = target;
    refresh.read = ReadDirectoryFiles(*target);
    return refresh;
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
