// The order of the file lists.
//
// One set of sort criteria holds for the whole program (both panes):
// Sorting() is the working copy. InstallSorting takes the method and order
// of the loaded settings and installs CompareEntries as the comparator of
// the directory lists (FileLists().compare); start-up calls it once after
// the settings are loaded. The settings record itself is never changed here.
// The Alt-S dialog is sort_dialog.h.
//
// The comparison (CompareEntries). With the descending order the two entries
// change places first, so every criterion and every tie-break is reversed.
//  - Name: the 12 characters of the display names, without regard to case
//    (the blanks that pad a short base sort first: ABC.TXT before ABCD.TXT).
//  - Extension: the display names' characters 10 to 12, without regard to
//    case; equal extensions compare as Name.
//  - DateTime: year (the two-digit year: 2000 on, kept as 0 on, orders before
//    1980-1999, kept as 80-99), month, day, hours, minutes, seconds; equal
//    stamps compare as Extension.
//  - Size: the sizes; equal sizes compare as Extension.
//  - Unsorted: the read order (`index`).
//  Any other method value makes every pair equal.
// "Without regard to case" is the program's usual rule (text.h CompareNoCase):
// characters folded to upper case, then code point order.
//
// View lists. The file window's views of several directories are sorted as a
// whole (SortView), unless the Path option is on: then they stay grouped by
// directory in tree order (SortCollectedView). A long list (more than 1000
// entries) or one whose criteria just changed gets the two-pass order: files
// equal under the criteria come in read order (`index`, reversed when
// descending), as if first sorted Unsorted and then by the criteria (for
// Size the first pass is Size itself). Whatever is still equal keeps its
// place in the view, so the result is one fixed order. Sorting is
// O(n log n): each entry's key is computed once, so the comparisons touch no
// names; lists of 16384 entries or more are keyed and sorted in two halves
// on two threads, then merged.
//
// Who re-sorts what: a directory's array is sorted when it is read
// (file_list.h); after the criteria change the directory window re-sorts
// every logged directory at once (SortCriteriaCommand), the file window its
// view at once (SortView / SortCollectedView with SortForce::Always) and
// every directory of the current drive when it is left (SortAllDirectories,
// file_list.h). Sorting a directory changes its order array only; its
// entries stay where they are, and views of it become stale (file_list.h).
#pragma once

#include <cstdint>

#include "manager/files/file_list.h"

namespace kesh {

struct DriveLog;

enum class SortMethod : int {
    Name = 0,
    Extension = 1,
    DateTime = 2,
    Size = 3,
    Unsorted = 4,
};

enum class SortOrder : int {
    Ascending = 0,
    Descending = 1,
};

// The working sort criteria; one instance for the program.
struct SortState {
    SortMethod method = SortMethod::Extension;
    SortOrder order = SortOrder::Ascending;
    // The Path option: views of several directories keep their files grouped
    // by directory in tree order. Off at start, never saved.
    bool byPath = false;
};
SortState& Sorting();
// Back to the built-in criteria (Extension, ascending, Path off).
void ResetSorting();

// The criteria of a settings value pair: method 0..4 (others are kept and
// make every pair equal), order 0 ascending, any other value descending.
SortState SortStateFromSettings(int sortMethod, int sortOrder);

// Start-up: Sorting() from the settings' method and order values (Path
// off), CompareEntries as FileLists().compare and OrderEntryArray as
// FileLists().orderArray.
void InstallSorting(int sortMethod, int sortOrder);

// The order of two entries under the current (or the given) criteria:
// negative when a comes first, 0 when equal, positive when b comes first.
int CompareEntries(const FileEntry& a, const FileEntry& b);
int CompareEntries(const FileEntry& a, const FileEntry& b, const SortState& state);

// When a view gets the two-pass order.
enum class SortForce : uint8_t {
    IfLarge,  // only when it holds more than 1000 entries
    Always,   // the criteria just changed
};

// Sorts a view list by the current criteria.
void SortView(FileView& view, SortForce force);

// Sorts a view collected from several directories: as SortView when the
// Path option is off; with Path on, the files are grouped by directory in
// tree order (drives in ring order from the current drive, each drive's
// directories from its root in tree order), each directory's files in the
// criteria's order. BuildCollectedView calls it after collecting, and the
// file window after Alt-S.
void SortCollectedView(FileView& view, SortForce force);

// The sorted order of a directory's array by the current criteria, with
// each entry's key computed once (removed entries go to the end; equal
// entries keep their array order): the order SortDirectoryFiles gives
// through the comparator, several times faster on big directories. `order`
// receives the positions. FileLists().orderArray once InstallSorting ran.
void OrderEntryArray(const EntryArray& files, std::vector<uint32_t>& order);

// SortAllDirectories (file_list.h) for every logged drive of the ring.
void SortAllDrives();

}  // namespace kesh
