// The file lists of the logged directories.
//
// Every directory (DirNode, manager/tree/tree.h) that has been read owns an
// array of FileEntry records, one per file, in the order the file system
// gave them and later sorted, and a byte arena that holds their names. A
// removed entry (its file was deleted or moved away) stays in the array,
// marked, until the directory is read again; every walk skips it and it
// carries no flags.
//
// Names. The name an entry is listed with is the file's name, converted to
// lower case when the file is hidden so that hidden files stand out. Its
// 12-character display name follows from it (EntryName):
//  - 8.3 names: the base padded to 8 characters, a dot, the extension padded
//    to 3 ("README" shows as "README  .   ");
//  - other names of up to 12 characters: padded to 12 (and kept as the long
//    name);
//  - longer names: their first 11 characters and a right-pointing marker.
// A name counts as 8.3 when it is at most 12 characters long and either has
// one dot with at most 8 characters before it and 1 to 3 after it, or no dot,
// no blank and at most 8 characters; a name whose base or extension ends in
// a blank, or that ends in a dot, is long, so that every 8.3 name is exactly
// what its display name gives back. Characters are counted as text.h counts
// screen cells (one per UTF-8 character, one per invalid byte).
//
// Per-pane flags and counters. Each entry carries one flag byte per pane
// (kTagged, kMatched). A directory keeps, per pane, the number and size of
// its live entries that are matched and that are tagged; a drive keeps the
// sums over its directories, and its totals of files and bytes. Every
// operation here keeps the directory's and the drive's figures right; a
// figure that would fall below zero is set to zero instead. The drive of a
// directory is the ring's drive named by the first letter of its path
// (DriveOf); a directory outside the ring changes no drive figures.
//
// Dates are kept packed with two-digit years (1980-1999 as 80-99, 2000 on
// as 0 on), as every list shows and orders them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/files/filespec.h"
#include "platform/fs.h"

namespace kesh {

struct DirNode;
struct DriveLog;

// Flag bits of an entry, one byte per pane.
enum FileFlag : uint8_t {
    kTagged = 0x01,
    kMatched = 0x02,
};

// State bits of an entry.
enum EntryState : uint8_t {
    kEntryRemoved = 0x01,    // its file has left the directory
    kEntryLongName = 0x02,   // the name does not fit the 8.3 shape
    kEntryExactName = 0x04,  // the name on disk differs from the listed one
};

// One file of a directory (32 bytes). Its names live in the owner's arena:
// at nameOffset the listed name and a zero byte, followed, when
// kEntryExactName is set, by the name on disk and a zero byte.
struct FileEntry {
    DirNode* owner = nullptr;
    uint64_t size = 0;
    uint32_t index = 0;       // position in which the file system gave it
    uint32_t nameOffset = 0;  // into owner->names
    uint16_t date = 0;        // day | month << 5 | two-digit year << 9
    uint16_t time = 0;        // seconds / 2 | minutes << 5 | hours << 11
    uint8_t attributes = 0;   // read-only 0x01, hidden 0x02, system 0x04, archive 0x20
    std::array<uint8_t, kPanes> flags{};
    uint8_t state = 0;
};

// --- Names ------------------------------------------------------------------

// A display name: 12 characters, at most 4 bytes each.
struct DisplayName {
    std::array<char, 48> bytes{};
    uint8_t length = 0;
    std::string_view view() const { return {bytes.data(), length}; }
    operator std::string_view() const { return view(); }
};

// Whether a (listed) name has the 8.3 shape.
bool IsShortName(std::string_view name);
// The display name of a listed name.
DisplayName MakeDisplayName(std::string_view name);

// The entry's 12-character display name.
DisplayName EntryName(const FileEntry& entry);
// The name the entry is listed with (lower case for a hidden file).
std::string_view EntryListedName(const FileEntry& entry);
// The long name: the listed name when it is not 8.3, else empty.
std::string_view EntryLongName(const FileEntry& entry);
// The name to give the file system.
std::string_view EntryFileName(const FileEntry& entry);
// The owner's path, a backslash unless the owner is a root, and the name.
std::string EntryFullPath(const FileEntry& entry);
inline bool IsRemoved(const FileEntry& entry) { return (entry.state & kEntryRemoved) != 0; }

// Gives an entry a new name on disk (after a rename, or when its hidden
// attribute changed): the listed and display names follow from it and the
// entry's attributes. The old bytes stay in the arena until the next read.
void SetEntryName(FileEntry& entry, std::string_view diskName);

// --- Dates --------------------------------------------------------------------

uint16_t PackFileDate(const FileTime& t);
uint16_t PackFileTime(const FileTime& t);
inline int DateDay(uint16_t date) { return date & 0x1F; }
inline int DateMonth(uint16_t date) { return (date >> 5) & 0x0F; }
inline int DateYear(uint16_t date) { return date >> 9; }  // two digits
inline int TimeSecond(uint16_t time) { return (time & 0x1F) * 2; }
inline int TimeMinute(uint16_t time) { return (time >> 5) & 0x3F; }
inline int TimeHour(uint16_t time) { return time >> 11; }

// --- Services -----------------------------------------------------------------

// Lists a directory (program path) the way platform ReadDirectory does.
using DirectoryReader = std::function<int(const std::string& path, std::vector<FileInfo>& entries)>;
// The order of two entries: negative, 0 or positive.
using EntryComparator = std::function<int(const FileEntry& a, const FileEntry& b)>;

// Sorts a directory's whole array (removed entries to the end, equal
// entries in array order): much faster than sorting through a comparator.
using ArraySorter = std::function<void(std::vector<FileEntry>& files)>;

struct FileListServices {
    DirectoryReader readDirectory;  // empty: platform ReadDirectory
    EntryComparator compare;        // empty: read order (the sorting module installs its own)
    ArraySorter sortArray;          // empty: sort through `compare`
};
FileListServices& FileLists();
void ResetFileLists();

// --- Lists --------------------------------------------------------------------

// (Re)reads a directory's files: the old list and its figures go, the new
// entries are named, dated, matched against both panes' filespecs and
// sorted, and the figures of the directory and its drive are set. Marks the
// directory `logged` and `filesRead`, clears `changed`. A directory the user
// may not read is left without a list and with `filesRead` clear (it shows as
// not read; nothing is reported) and gives 0; one that has vanished just has
// no files. A device fault shows
// the device error box: Retry reads again, Cancel leaves the directory
// without a list and its marks as they were (and gives 0). Another error is
// reported through ReportFileError, also giving 0. Gives 1 when read.
int ReadDirectoryFiles(DirNode& dir);

// Releases a directory's list and takes its figures off its drive.
void ReleaseFiles(DirNode& dir);

// Building a list elsewhere (the drive log reads directories on worker
// threads): MakeFileEntry makes the entry of one file as ReadDirectoryFiles
// would, its names appended to `names` (the arena the directory will own)
// and its owner left null; it touches no shared state. FileEntryNameBytes is
// the arena room a name takes, for sizing the arena once.
// AdoptDirectoryFiles then gives the list to a directory, replacing its old
// one (whose figures leave the drive), and finishes it as ReadDirectoryFiles
// does: owners, figures, marks, match flags, the drive's totals, the sort.
FileEntry MakeFileEntry(std::string_view diskName, uint64_t size, uint32_t attributes, const FileTime& lastWrite,
                        uint32_t index, std::vector<char>& names);
size_t FileEntryNameBytes(std::string_view diskName, uint32_t attributes);
void AdoptDirectoryFiles(DirNode& dir, std::vector<FileEntry>&& files, std::vector<char>&& names);

// Recomputes the kMatched flags of both panes and the match figures of the
// directory and its drive.
void ApplyFilespecs(DirNode& dir);
// ApplyFilespecs for every logged directory of the drive, the root first,
// then in tree order.
void ApplyFilespecsToDrive(DriveLog& drive);
// ApplyFilespecsToDrive for every drive of the ring, from the first.
void ApplyFilespecsEverywhere();

// Makes pane `to` match and tag exactly as pane `from` does: every entry's
// flag byte and every directory's and drive's per-pane figures are copied
// (the single window going on with the right pane's filespec and tags).
void CopyPaneFlags(int from, int to);

// Sorts a directory's array with FileLists().sortArray, else .compare (removed entries go to
// the end) and sets fileCount to the live entries. View lists of the
// directory must be rebuilt afterwards.
void SortDirectoryFiles(DirNode& dir);
// SortDirectoryFiles for every logged directory of the drive that has a list.
void SortAllDirectories(DriveLog& drive);

// Tags or untags one entry for a pane and adjusts the counters of its
// directory and drive. Neither looks at the flag first: callers do.
void TagFileEntry(FileEntry& entry, int pane);
void UntagFileEntry(FileEntry& entry, int pane);

// --- Views --------------------------------------------------------------------

// The file window's list of entries it shows.
using FileView = std::vector<FileEntry*>;

// The live entries of a directory matched for the pane, in array order.
void BuildDirectoryView(DirNode& dir, int pane, FileView& view);
// Takes one position out of a view (the view becomes one shorter).
void RemoveFromView(FileView& view, size_t position);
// Takes the entry at a view position out of its directory after its file
// left it: marks it removed, sets the owner's `changed`, lowers every figure
// of the owner and its drive that counted it, clears its flags and removes
// it from the view.
void RemoveEntry(FileView& view, size_t position);

// The six figures the statistics panels show for what a view covers.
struct ViewTotals {
    uint64_t totalFiles = 0;
    uint64_t totalBytes = 0;
    uint64_t matchFiles = 0;
    uint64_t matchBytes = 0;
    uint64_t tagFiles = 0;
    uint64_t tagBytes = 0;
    bool operator==(const ViewTotals&) const = default;
};

// Totals of a directory and every directory of its branch that is logged
// and has files, counted from the entries.
ViewTotals BranchTotals(const DirNode& start, int pane);

enum class TotalsScope {
    Drive,      // the drive alone
    AllDrives,  // the drive and every other drive of the ring (global views)
};
// Totals from a drive's counters for the pane.
ViewTotals DriveTotals(const DriveLog& drive, int pane, TotalsScope scope);

}  // namespace kesh
