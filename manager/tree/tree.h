// The in-memory directory trees of the logged drives.
//
// Every logged drive is one DriveLog; the records form a ring ordered by
// drive letter. A drive owns a tree of DirNode records, one per directory,
// rooted at the drive's root. The tree is threaded: a node's `next` is its
// next sibling, and for the last sibling the node that follows the parent's
// whole branch, so the tree (or one branch of it) is walked in display order
// by taking `child` when there is one and `next` otherwise. Siblings are kept
// sorted by name without regard to case.
//
// Paths are in program form ("C:\" for a root, "C:\DIR\SUB" below it); names
// may hold any bytes. Every size, count and total is 64-bit. Nothing here
// recurses along the tree, so chains thousands of levels deep are fine.
//
// The program-wide state (the ring and what commands act on) lives in one
// TreeState record: Trees() gives it, ResetTrees() frees every drive and
// starts empty (tests).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/files/file_list.h"

namespace kesh {

// Each pane of the split screen (filespec.h) has its own filespec,
// view and tags, so file figures are kept once per pane.
using PaneFigures = std::array<uint64_t, kPanes>;

// One directory. A drive keeps one a directory, so the record is packed:
// the marks are bits beside `nameStart`, and the bar width is worked out
// from the name when it is needed.
struct DirNode {
    uint32_t level = 0;  // 0 for the root, 1 below it, and so on
    uint32_t nameStart : 28 = 0;  // where the last component of `path` (below 256 MB) begins
    bool logged : 1 = false;     // its subdirectories have been read into the tree
    bool shown : 1 = false;      // set when made; for a root, the value of `logged`
    bool filesRead : 1 = false;  // its files have been read into `files`
    bool changed : 1 = false;    // the file list is stale: read it again when shown

    // The directory's file list (see file_list.h): `files` holds the entries
    // in read order, removed ones included, and walks them in sorted order;
    // `names` is the byte arena their names live in.
    uint64_t fileCount = 0;  // live entries
    uint64_t fileBytes = 0;  // their total size
    PaneFigures matchCount{};  // live entries MATCHED for the pane
    PaneFigures matchBytes{};
    PaneFigures tagCount{};    // live entries TAGGED for the pane
    PaneFigures tagBytes{};

    DirNode* next = nullptr;   // next sibling, or what follows the parent's branch
    DirNode* child = nullptr;  // first subdirectory in sorted order
    FileList files;
    std::vector<char> names;

    std::string path;  // "C:\" or "C:\DIR\SUB"

    // The last component of the path; the whole path for a root.
    std::string_view name() const { return std::string_view(path).substr(nameStart); }
    // The selection bar's width: the name's cells + 1, at least 14.
    uint32_t width() const;
};

// One logged drive.
struct DriveLog {
    char letter = 0;  // upper case
    uint32_t driveNumber = 0;  // 1 for A, 2 for B, ...

    // Volume figures, filled by the drive query of the logging module.
    uint32_t serial = 0;
    std::string label;       // up to 11 characters, empty when none
    std::string fileSystem;  // "ext4", "FAT", ...
    uint64_t capacity = 0;
    uint64_t available = 0;
    uint64_t used = 0;
    uint64_t clusterSize = 0;
    uint64_t sectorSize = 0;
    uint64_t totalClusters = 0;
    uint64_t totalSectors = 0;
    uint64_t sectorsPerCluster = 0;

    uint64_t dirCount = 0;    // nodes below the root
    uint64_t totalFiles = 0;  // sums of the directories' file figures
    uint64_t totalBytes = 0;
    PaneFigures matchCount{};
    PaneFigures matchBytes{};
    PaneFigures tagCount{};
    PaneFigures tagBytes{};

    uint64_t savedTop = 0;  // tree window position when the drive was left
    uint64_t savedRow = 0;

    DirNode* root = nullptr;
    DriveLog* prev = nullptr;  // ring neighbours; a lone drive is its own
    DriveLog* next = nullptr;
};

// What every command acts on, and the ring.
struct TreeState {
    DriveLog* firstDrive = nullptr;  // lowest letter
    DriveLog* lastDrive = nullptr;   // highest letter
    uint32_t driveCount = 0;
    DriveLog* currentDrive = nullptr;
    DirNode* currentDir = nullptr;
};
TreeState& Trees();
// Frees every drive with its tree and empties the state.
void ResetTrees();

// A drive letter in upper case (any other character as it is).
char UpperDriveLetter(char letter);

// Makes a drive current.
void SetCurrentDrive(DriveLog* drive);

// --- Nodes ------------------------------------------------------------------

// A new node of the given level and path (the name follows from the path);
// only `shown` is set. Freed by DeleteDirNode or with its tree. Nodes are
// carved from blocks this module keeps, not one heap block each.
DirNode* NewDirNode(uint32_t level, std::string path);
// A new root node for a drive letter: level 0, path "C:\", width 14.
DirNode* NewRootNode(char letter);
// Frees one node and its file list (not its children).
void DeleteDirNode(DirNode* node);
// Sets a node's path and name (after a rename, for instance).
void SetDirPath(DirNode& node, std::string path);

// The next node in tree order: `child` when there is one, else `next`.
inline DirNode* NextInTreeOrder(const DirNode* node) { return node->child ? node->child : node->next; }

// One row of a tree flattened for display: the directory, its level and
// whether it is the last of its siblings (no following sibling of the same
// level: its line ends in a corner, and no vertical line runs on below it
// at its level).
struct TreeRow {
    DirNode* node = nullptr;
    uint32_t level = 0;
    bool lastSibling = true;
};
// Visits the rows of a tree or branch in display order: `top`, then every
// directory below it in tree order. No screen, no pane state: the tree
// window makes its lines from a drive's root, the directory picker its list.
template <typename Visit>
void ForEachTreeRow(DirNode& top, Visit&& visit) {
    DirNode* node = &top;
    do {
        visit(TreeRow{node, node->level, !(node->next != nullptr && node->next->level == node->level)});
        node = NextInTreeOrder(node);
    } while (node != nullptr && node->level > top.level);
}
// The same rows in one table.
std::vector<TreeRow> FlattenTree(DirNode& top);

// The drive of the ring whose letter begins the node's path, or null.
DriveLog* DriveOf(const DirNode& node);

// The program path of `name` inside `parent`: C:\ and A give C:\A, C:\A and B
// give C:\A\B.
std::string ChildPath(const DirNode& parent, std::string_view name);

// Whether a program path is `top` or lies below it ("C:\A" covers
// "C:\A\B" but not "C:\AB"; a root covers its whole drive).
bool IsInBranch(std::string_view top, std::string_view path);
// A path at or below `oldTop` takes `newTop` in its place (a directory
// renamed or moved); gives whether it did.
bool MovePathIntoBranch(std::string& path, std::string_view oldTop, std::string_view newTop);

// --- Drives -----------------------------------------------------------------

// The drive record of a letter (either case), or null.
DriveLog* FindDrive(char letter);

// How a drive query went.
enum class DriveQueryResult : uint8_t {
    Failed,       // not read (the user gave up)
    Read,
    DiskChanged,  // read, and another disk is in the drive
};
// The drive query: fills the volume fields of a record. The logging module
// provides it (log_commands.h: QueryDriveAsking).
using DriveQuery = std::function<DriveQueryResult(DriveLog&)>;

enum class DriveRecord {
    Create,    // make a new record and put it into the ring
    Existing,  // `target` already holds the drive's record
};

// Makes `target` a usable record for the letter: queries the drive, and with
// Create puts a new record into the ring by letter (a failed query leaves no
// record). On success the file figures, dirCount and the saved tree position
// are zeroed, the drive becomes current and the filespecs are
// applied again to its logged directories; an existing tree stays for the
// log to replace. Gives the query's result (Read without a query).
// Redrawing the statistics panel is the caller's part.
[[nodiscard]] DriveQueryResult AddDrive(char letter, DriveRecord mode, DriveLog*& target, const DriveQuery& query);

// Takes a drive out of the ring and frees it with its tree. When it was the
// current drive, the next drive in the ring becomes current (none when it
// was the last); currentDir is cleared when it was on that drive.
void ReleaseDrive(DriveLog* drive);

// --- Tree operations ----------------------------------------------------------

// The directory of the drive whose path equals `path` without regard to
// case, or null. The root counts.
DirNode* FindDirectory(const DriveLog& drive, std::string_view path);

// Adds a directory just created on disk below `parent` (of `drive`): a node
// with `logged`, `shown` and `filesRead` set, put among the parent's children
// in sorted order with the threads kept right. Gives the new node.
DirNode* InsertChild(DriveLog& drive, DirNode& parent, std::string path);

// Sorts the siblings that start at `first` (by name without regard to case,
// keeping the order of equal names) and, below each, its children; the last
// sibling's `next` becomes `follower`, or the node that followed the old last
// sibling when `follower` is null. Gives the new first sibling.
DirNode* SortSiblings(DirNode* first, DirNode* follower);

// Repairs the missing `next` threads of the drive's tree after nodes were
// added, moved or removed.
void Rethread(DriveLog& drive);

// From `start`, along `next` while the level is not below start's, and in
// every branch below the nodes reached: every `next` that refers to `from`
// is changed to `to`.
void ReplaceNext(DirNode* start, const DirNode* from, DirNode* to);

// Takes a node without children out of the drive's tree and frees it.
// `above` is the nearest node before it in tree order whose level is not
// greater (its previous sibling or its parent). The caller runs Rethread.
void RemoveLeaf(DriveLog& drive, DirNode* node, DirNode* above);

// Frees the drive's whole tree with every file list; zeroes the drive's file
// figures. dirCount is left to the caller.
void FreeTree(DriveLog& drive);

}  // namespace kesh
