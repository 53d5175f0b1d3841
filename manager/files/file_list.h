// The file lists of the logged directories.
//
// Every directory (DirNode, manager/tree/tree.h) that has been read owns a
// FileList: an array of FileEntry records, one per file, sorted when the
// list is read, and, once the directory is sorted again by other criteria,
// the new order as a separate array of positions; and a byte arena that
// holds their names. A removed entry (its file was deleted or moved away)
// stays in the array, marked, until the directory is read again; every walk
// skips it and it carries no flags.
//
// The directory of an entry. An entry does not name its directory: the
// array it lies in does. Every list array is allocated with room for one
// pointer in front of its first entry (EntryArray), which holds the
// directory, and each entry carries, in five bits of its state, a step back
// toward the first entry (PlaceCode): none at the first; from any other
// position, its last four bits, to the multiple of 16 below it; from a
// multiple of 16, its lowest set bit (at most 2^19). So the pointer is
// reached in a few steps: one, and one more for each set bit of the
// position above the last four (OwnerOf). The array functions here keep
// both right whenever entries are placed; an entry copied out of its array
// knows no directory.
//
// Stable entries. An entry never moves while its list lives: a later sort
// writes the order array only, and files added later (copied or moved in)
// are appended. So a pointer to an entry stays valid until the list is read
// again or released, or an added entry makes the array grow. The view lists
// (FileView, below) hold such pointers; every one of them is known to this
// module (they register themselves), and every change of a list goes
// through the functions here, which keep the views right at once: a removed
// entry leaves every view, and a view whose pointers a change would leave
// dangling, or whose contents or order no longer match its lists, is marked
// stale and emptied, never to be dereferenced; its holder builds it again
// (the file window checks its view before it uses it, a suspended view is
// checked when it is resumed). A stale mark set by the change itself, rather
// than a generation a view compares later, also covers a directory whose
// node was freed meanwhile. Why pointers and an order array rather than
// views of (directory, position) handles: a handle is twice the size of a
// pointer in every view of up to millions of entries, and every access pays
// the indirection; the order array costs four bytes an entry, and only in
// directories sorted again after they were read.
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

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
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
    kEntryPlaceBits = 0xF8,  // the step to the array's start (see the top of this file)
};

// One file of a directory (24 bytes). Its names live in the arena of its
// directory (OwnerOf): at nameOffset the listed name and a zero byte,
// followed, when kEntryExactName is set, by the name on disk and a zero byte.
struct FileEntry {
    uint64_t size = 0;
    uint32_t index = 0;       // position in which the file system gave it
    uint32_t nameOffset = 0;  // into the directory's names
    uint16_t date = 0;        // day | month << 5 | two-digit year << 9
    uint16_t time = 0;        // seconds / 2 | minutes << 5 | hours << 11
    uint8_t attributes = 0;   // read-only 0x01, hidden 0x02, system 0x04, archive 0x20
    std::array<uint8_t, kPanes> flags{};
    uint8_t state = 0;
};
static_assert(sizeof(FileEntry) == 24, "a million files take 24 MB");

// The allocator of list arrays: every block has room for the directory's
// pointer in front of the first element (null until SetArrayOwner).
template <typename T>
struct EntryArrayAllocator {
    using value_type = T;
    static constexpr size_t kHeader = sizeof(void*);
    static_assert(alignof(T) <= kHeader);

    EntryArrayAllocator() = default;
    template <typename U>
    EntryArrayAllocator(const EntryArrayAllocator<U>&) {}

    T* allocate(size_t count) {
        char* block = static_cast<char*>(::operator new(kHeader + count * sizeof(T)));
        const void* none = nullptr;
        std::memcpy(block, &none, kHeader);
        return reinterpret_cast<T*>(block + kHeader);
    }
    void deallocate(T* elements, size_t) { ::operator delete(reinterpret_cast<char*>(elements) - kHeader); }
    template <typename U>
    bool operator==(const EntryArrayAllocator<U>&) const {
        return true;
    }
};
// The entries of one directory, as a list holds them or a read makes them.
using EntryArray = std::vector<FileEntry, EntryArrayAllocator<FileEntry>>;

// Makes every entry of the array know the directory it belongs to: the
// pointer in front of the array and each entry's step to the start. Called
// whenever entries are placed anew (a list's own functions do it).
void SetArrayOwner(EntryArray& entries, DirNode* owner);

// The step an entry at a position records (kEntryPlaceBits, shifted), and
// the entries it steps back (see the top of this file).
constexpr uint8_t PlaceCode(size_t position) {
    if (position == 0) return 0;
    if (position % 16 != 0) return static_cast<uint8_t>(position % 16);
    return static_cast<uint8_t>(12 + std::min(std::countr_zero(position), 19));
}
constexpr size_t PlaceStep(unsigned code) { return code < 16 ? code : size_t{1} << (code - 12); }

// The directory of an entry that lies in an EntryArray (null while the
// array has been given none). The steps stay inside the array.
inline DirNode* OwnerOf(const FileEntry& entry) {
    const FileEntry* at = &entry;
    for (unsigned code; (code = static_cast<unsigned>(at->state) >> 3) != 0;) at -= PlaceStep(code);
    DirNode* owner;
    std::memcpy(&owner, reinterpret_cast<const char*>(at) - EntryArrayAllocator<FileEntry>::kHeader, sizeof owner);
    return owner;
}

// OwnerOf for entries visited one after the other: an entry right behind
// the previous one in the same array has its directory, so a walk over a
// view built directory by directory looks each one up once.
class OwnerWalk {
public:
    DirNode* operator()(const FileEntry& entry) {
        if (previous_ == nullptr || &entry != previous_ + 1 || (entry.state & kEntryPlaceBits) == 0)
            owner_ = OwnerOf(entry);
        previous_ = &entry;
        return owner_;
    }

private:
    const FileEntry* previous_ = nullptr;
    DirNode* owner_ = nullptr;
};

// A directory's entries. They are sorted when the list is read, before any
// pointer to them is handed out, and never move after that: a later sort
// (new criteria) keeps the new order beside them as an array of positions,
// made only when the order differs from the array's. Walks (begin, end, the
// index operator) go in sorted order; entries() gives the array as it lies.
// Removed entries come last in the order after a sort.
class FileList {
public:
    template <typename Entry>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FileEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = Entry*;
        using reference = Entry&;
        Iterator() = default;
        Iterator(Entry* entries, const uint32_t* order, size_t place)
            : entries_(entries), order_(order), place_(place) {}
        reference operator*() const { return entries_[order_ ? order_[place_] : place_]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++() {
            ++place_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++place_;
            return before;
        }
        bool operator==(const Iterator& o) const { return place_ == o.place_; }

    private:
        Entry* entries_ = nullptr;
        const uint32_t* order_ = nullptr;
        size_t place_ = 0;
    };
    using iterator = Iterator<FileEntry>;
    using const_iterator = Iterator<const FileEntry>;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The position in the array of the entry at a place in sorted order.
    size_t PositionAt(size_t place) const { return order_ ? order_[place] : place; }
    FileEntry& operator[](size_t place) { return entries_[PositionAt(place)]; }
    const FileEntry& operator[](size_t place) const { return entries_[PositionAt(place)]; }
    iterator begin() { return {entries_.data(), order_.get(), 0}; }
    iterator end() { return {entries_.data(), order_.get(), entries_.size()}; }
    const_iterator begin() const { return {entries_.data(), order_.get(), 0}; }
    const_iterator end() const { return {entries_.data(), order_.get(), entries_.size()}; }

    // The entries as they lie in the array (never resized but here).
    EntryArray& entries() { return entries_; }
    const EntryArray& entries() const { return entries_; }
    // Whether the sorted order is kept beside the array (it differs from
    // the array's own).
    bool HasOrderArray() const { return order_ != nullptr; }

    FileList() = default;
    // The entries know their array: a list never moves or copies.
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    // Takes a new list of the directory `owner`; `order` (positions) is its
    // sorted order, into which its entries are moved (nothing points at
    // them yet).
    void Assign(DirNode& owner, EntryArray&& entries, const std::vector<uint32_t>& order);
    // Frees everything.
    void Release();
    // A new sorted order (positions) for entries that stay where they are.
    void SetOrder(const std::vector<uint32_t>& order);
    // Appends an entry of the directory `owner`, last in the sorted order.
    // The array may move: callers have made every view of it stale first.
    FileEntry& Append(DirNode& owner, const FileEntry& entry);
    // Moves the last place of the sorted order to `place`.
    void PlaceLast(size_t place);

private:
    EntryArray entries_;
    std::unique_ptr<uint32_t[]> order_;  // null: the array's own order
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

// The sorted order of a directory's whole array: `order` receives every
// position, removed entries last, equal entries in array order. Much faster
// than sorting through a comparator.
using ArrayOrderer = std::function<void(const EntryArray& files, std::vector<uint32_t>& order)>;

struct FileListServices {
    DirectoryReader readDirectory;  // empty: platform ReadDirectory
    EntryComparator compare;        // empty: read order (the sorting module installs its own)
    ArrayOrderer orderArray;        // empty: sort through `compare`
};
FileListServices& FileLists();
void ResetFileLists();

// --- Lists --------------------------------------------------------------------

// How a read of a directory's files went.
enum class ListReadStatus : uint8_t {
    Read,         // read
    Gone,         // the directory is no longer on disk: no list, the marks as they were
    NotReadable,  // the user may not read it: no list, `filesRead` clear
    DeviceFault,  // medium gone, I/O error: no list, the marks as they were
    Failed,       // another error: no list, the marks as they were
};
struct [[nodiscard]] ListRead {
    ListReadStatus status = ListReadStatus::Read;
    int error = 0;  // the platform's code when not read (kErrPathNotFound for Gone)
    bool ok() const { return status == ListReadStatus::Read; }
};

// (Re)reads a directory's files: the old list and its figures go, the new
// entries are named, dated, matched against both panes' filespecs and
// sorted, and the figures of the directory and its drive are set. Marks the
// directory `logged` and `filesRead`, clears `changed`. Nothing is shown or
// asked: the caller reports a failure and may read again after a device
// fault (the directory window's ReadFilesAsking does both).
ListRead ReadDirectoryFiles(DirNode& dir);

// Releases a directory's list and takes its figures off its drive.
void ReleaseFiles(DirNode& dir);

// A directory's node is about to be freed: views holding its entries or
// showing it become stale (DeleteDirNode).
void DropViewsOf(const DirNode& dir);
// A directory was renamed or moved from `oldPath` to `newPath`: views over
// a branch at or below it name the branch by its new path.
void RenameBranchInViews(const std::string& oldPath, const std::string& newPath);

// Building a list elsewhere (the drive log reads directories on worker
// threads): MakeFileEntry makes the entry of one file as ReadDirectoryFiles
// would, its names appended to `names` (the arena the directory will own);
// it touches no shared state (the array has no directory yet).
// FileEntryNameBytes is the arena room a name takes, for sizing the arena
// once.
// AdoptDirectoryFiles then gives the list to a directory, replacing its old
// one (whose figures leave the drive), and finishes it as ReadDirectoryFiles
// does: owners, figures, marks, match flags, the drive's totals, the sort.
FileEntry MakeFileEntry(std::string_view diskName, uint64_t size, uint32_t attributes, const FileTime& lastWrite,
                        uint32_t index, std::vector<char>& names);
size_t FileEntryNameBytes(std::string_view diskName, uint32_t attributes);
void AdoptDirectoryFiles(DirNode& dir, EntryArray&& files, std::vector<char>&& names);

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

// Sorts a directory's list (its order array) with FileLists().orderArray,
// else .compare (removed entries go to the end) and sets fileCount to the
// live entries. The entries do not move; views holding entries of the
// directory become stale when the order changed, so that they are built
// again in the new order.
void SortDirectoryFiles(DirNode& dir);
// SortDirectoryFiles for every logged directory of the drive that has a list.
void SortAllDirectories(DriveLog& drive);

// Tags or untags one entry for a pane and adjusts the counters of its
// directory and drive. Neither looks at the flag first: callers do.
void TagFileEntry(FileEntry& entry, int pane);
void UntagFileEntry(FileEntry& entry, int pane);

// --- Views --------------------------------------------------------------------

// What a view was built to show, so that a list change can tell whether
// the view must be built again (a file added to a directory it covers).
struct ViewScope {
    enum class Kind : uint8_t {
        None,       // nothing beyond the entries it holds
        Directory,  // one directory's files
        Branch,     // the files of a directory and every directory below it
        Drive,      // every directory of one drive
        AllDrives,  // every logged drive
    };
    Kind kind = Kind::None;
    const DirNode* dir = nullptr;  // Directory
    std::string branchPath;        // Branch: the path of its first directory
    char drive = 0;                // Drive: the letter
    bool taggedOnly = false;       // tagged files only: a new file never belongs
};

// A view list: the entries a file window shows, in the order it shows them.
// Every view registers itself with this module for its lifetime, so that
// every change of a list can keep it right (see the top of this file). A
// stale view holds no entries; it stays stale until it is cleared (and
// built again).
//
// Views belong to the main thread: they are made, changed and destroyed
// there, as the lists are.
class FileView {
public:
    using value_type = FileEntry*;
    using iterator = std::vector<FileEntry*>::iterator;
    using const_iterator = std::vector<FileEntry*>::const_iterator;

    FileView();
    FileView(std::initializer_list<FileEntry*> entries);
    template <typename It>
    FileView(It first, It last) : FileView() {
        entries_.assign(first, last);
    }
    FileView(const FileView& other);
    FileView(FileView&& other) noexcept;
    FileView& operator=(const FileView& other);
    FileView& operator=(FileView&& other) noexcept;
    ~FileView();

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    FileEntry* operator[](size_t position) const { return entries_[position]; }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    // For reordering the entries in place (a shuffle, a sort).
    iterator begin() {
        ownersKnown_ = false;
        return entries_.begin();
    }
    iterator end() { return entries_.end(); }
    bool operator==(const FileView& other) const { return entries_ == other.entries_; }

    // Empties the view (no longer stale) and forgets its scope.
    void clear();
    void reserve(size_t count) { entries_.reserve(count); }
    void push_back(FileEntry* entry) {
        entries_.push_back(entry);
        ownersKnown_ = false;
    }
    void swap(FileView& other) noexcept;
    // Takes one position out (nothing past the end).
    void erase(size_t position);
    // Puts the entries in a new order: position i gets the entry that was at
    // order[i] (a permutation of the positions).
    void Permute(const std::vector<uint32_t>& order);

    const ViewScope& scope() const { return scope_; }
    void setScope(ViewScope scope) { scope_ = std::move(scope); }
    // A list change left the view unusable: build it again.
    bool stale() const { return stale_; }

private:
    friend struct ViewRegistry;
    // Sorted, without repeats: the directories the entries lie in.
    const std::vector<const DirNode*>& Owners() const;
    void MakeStale();

    std::vector<FileEntry*> entries_;
    mutable std::vector<const DirNode*> owners_;
    mutable bool ownersKnown_ = false;
    ViewScope scope_;
    bool stale_ = false;
};

// The live entries of a directory matched for the pane, in sorted order.
void BuildDirectoryView(DirNode& dir, int pane, FileView& view);
// Takes one position out of a view (the view becomes one shorter).
void RemoveFromView(FileView& view, size_t position);

// --- Changes of a list -----------------------------------------------------------
//
// What the file commands change, each keeping the list, the figures of the
// directory and its drive for both panes, and every view right.

// A file that came into a directory (copied or moved in): a new entry,
// named and dated as a read would make it, matched for both panes, untagged,
// put in its sorted place; the directory's and drive's figures count it.
// Views covering the directory (and any holding its entries, since the
// array may move) become stale. Gives the new entry.
FileEntry& AddEntry(DirNode& dir, std::string_view diskName, uint64_t size, uint32_t attributes,
                    const FileTime& lastWrite);

// A file renamed on disk: the entry takes the new name in place, classified
// again (8.3 or long, the display name; lower case when it is hidden). It is
// neither sorted again nor matched again; views keep it where it is. The
// old name's bytes stay in the arena until the next read.
void RenameEntry(FileEntry& entry, std::string_view diskName);

// New attributes of a file (read-only, hidden, system, archive; other bits
// are dropped). When the hidden bit changes the listed name follows it.
void SetEntryAttributes(FileEntry& entry, uint32_t attributes);

// A new last-write stamp of a file (kept with the two-digit year).
void SetEntryStamp(FileEntry& entry, const FileTime& lastWrite);

// A file that left its directory (deleted, moved away): marks the entry
// removed, sets the owner's `changed`, lowers every figure of the owner and
// its drive that counted it, clears its flags and takes it out of every
// view. An entry already removed changes nothing.
void RemoveEntry(FileEntry& entry);
// RemoveEntry of the entry at a view position.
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
