/*
 * Keeps each directory's file entries in one array owned by its DirNode, with their names in a
 * byte arena of that directory. Counts of files, bytes, matched and tagged entries for both panes
 * are kept in step on the directory and its drive with every change. A read builds the entries and
 * arena and moves the entries once into sorted order. It then writes the owner into the array's
 * header and each entry's place into the entry. Later sorts and additions change only a separate
 * order array, so entries move only when Append makes the array grow. FileView holds pointers to
 * entries, and every view registers itself. Each change of a list is first announced through
 * ViewRegistry, so views whose pointers could dangle become stale beforehand.
 */
#include "manager/files/file_list.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "manager/tree/tree.h"
#include "platform/errors.h"

namespace kesh {

namespace {

// Twelve cells, the width of an 8.3 name with its dot. It is both the longest short name and the
// width of every display name.
constexpr size_t kDisplayChars = 12;

// Lowers a figure without letting it wrap below zero.
void Lower(uint64_t& figure, uint64_t amount) { figure = figure > amount ? figure - amount : 0; }

// Takes one file of `size` bytes off a count and its bytes.
void TakeOff(uint64_t& count, uint64_t& bytes, uint64_t size) {
    Lower(count, 1);
    Lower(bytes, size);
}

// Byte length of the first `count` characters of a text.
size_t PrefixBytes(std::string_view text, size_t count) {
    // SkipUtf8 steps over whole characters, so the prefix never ends inside one. A text shorter
    // than count gives its full length.
    size_t pos = 0;
    for (size_t n = 0; n < count && pos < text.size(); ++n) SkipUtf8(text, pos);
    return pos;
}

void Append(DisplayName& out, std::string_view text) {
    if (text.empty()) return;
    std::memcpy(out.bytes.data() + out.length, text.data(), text.size());
    out.length = static_cast<uint8_t>(out.length + text.size());
}

// Appends at most `chars` characters of a text, padded with blanks to
// exactly that many.
void AppendPadded(DisplayName& out, std::string_view text, size_t chars) {
    // Blanks are added until the cut prefix fills chars cells. Example: "AB" padded to 8 gives AB
    // and six blanks.
    const size_t bytes = PrefixBytes(text, chars);
    Append(out, text.substr(0, bytes));
    for (size_t n = CellWidth(text.substr(0, bytes)); n < chars; ++n) Append(out, " ");
}

// Adds a name to an arena and points the entry at it. A file is listed
// with its name in lower case when it is hidden; any other name is listed
// as it is, without a copy.
void StoreNamesIn(std::vector<char>& names, FileEntry& entry, std::string_view diskName) {
    // Each entry's arena part is its listed name and a NUL. Only when the disk name differs does
    // it go on with the disk name and a NUL, marked by kEntryExactName. Example: a hidden .Profile
    // stores .profile, then .Profile.
    const bool hidden = entry.attributes & kAttrHidden;
    const std::string lowered = hidden ? ToLower(diskName) : std::string();
    const std::string_view listed = hidden ? std::string_view(lowered) : diskName;
    // A renamed entry simply points at its new offset, and the old bytes stay in the arena.
    entry.nameOffset = static_cast<uint32_t>(names.size());
    // Both name flags are cleared first so that a rename starts from neither.
    entry.state = static_cast<uint8_t>(entry.state & ~(kEntryLongName | kEntryExactName));
    if (!IsShortName(listed)) entry.state |= kEntryLongName;
    names.insert(names.end(), listed.begin(), listed.end());
    names.push_back('\0');
    if (listed != diskName) {
        entry.state |= kEntryExactName;
        names.insert(names.end(), diskName.begin(), diskName.end());
        names.push_back('\0');
    }
}

// Adds a name to a directory's arena and points the entry at it.
void StoreNames(DirNode& dir, FileEntry& entry, std::string_view diskName) { StoreNamesIn(dir.names, entry, diskName); }

// Arena bytes a name needs.
size_t NameBytes(std::string_view diskName, uint32_t attributes) {
    // Counts exactly what StoreNamesIn appends, so the reservation in ReadDirectoryFiles fits the
    // arena.
    if (!(attributes & kAttrHidden)) return diskName.size() + 1;
    const std::string listed = ToLower(diskName);
    return listed.size() + 1 + (listed != diskName ? diskName.size() + 1 : 0);
}

// Whether a directory's list takes part in the walks over a drive.
bool HasLiveList(const DirNode& dir) { return dir.logged && !dir.files.empty(); }

using PaneFilespecs = std::array<PaneFilespec, kPanes>;

// Sets or clears an entry's kMatched flag for both panes by their
// filespecs and counts it in the directory's and drive's match figures.
void MatchEntry(FileEntry& entry, DirNode& dir, DriveLog* drive, const PaneFilespecs& filespecs) {
    // The display name is built only when a pane has an active filespec, and an inactive filespec
    // matches every entry. Figures are only added here, so callers either zero them first or are
    // adding a new entry.
    DisplayName name;
    if (filespecs[0].active || filespecs[1].active) name = EntryName(entry);
    for (int p = 0; p < kPanes; ++p) {
        if (!filespecs[p].active || MatchFilespec(filespecs[p], name)) {
            entry.flags[p] |= kMatched;
            ++dir.matchCount[p];
            dir.matchBytes[p] += entry.size;
            if (drive) {
                ++drive->matchCount[p];
                drive->matchBytes[p] += entry.size;
            }
        } else {
            entry.flags[p] &= static_cast<uint8_t>(~kMatched);
        }
    }
}

// The sorted order of a directory's array (positions): by
// FileLists().orderArray, else by .compare (removed entries last, equal
// ones in array order).
void SortedOrder(const EntryArray& entries, std::vector<uint32_t>& order) {
    // A service's orderArray replaces the whole sort when it is set.
    if (FileLists().orderArray) {
        FileLists().orderArray(entries, order);
        return;
    }
    order.resize(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    const EntryComparator& compare = FileLists().compare;
    // stable_sort keeps entries that compare equal in array order. Without a comparator, index
    // order, which is read order for a fresh read, decides.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        const FileEntry& a = entries[x];
        const FileEntry& b = entries[y];
        // Removed entries go after every live one, whatever the comparator says.
        if (IsRemoved(a) != IsRemoved(b)) return IsRemoved(b);
        if (compare) return compare(a, b) < 0;
        return a.index < b.index;
    });
}

void AddTotals(ViewTotals& totals, const DriveLog& drive, int pane) {
    totals.totalFiles += drive.totalFiles;
    totals.totalBytes += drive.totalBytes;
    totals.matchFiles += drive.matchCount[pane];
    totals.matchBytes += drive.matchBytes[pane];
    totals.tagFiles += drive.tagCount[pane];
    totals.tagBytes += drive.tagBytes[pane];
}

}  // namespace

// --- The views' registry ------------------------------------------------------

// Every live view, so that a list change reaches the views of both panes
// (the file window's and a suspended one) without this module knowing the
// windows. A change is announced before the list changes, while every
// pointer of a view that is not stale is still valid.
struct ViewRegistry {
    // A function-local static, so the list exists from the first view built.
    static std::vector<FileView*>& Views() {
        static std::vector<FileView*> views;
        return views;
    }
    static void Add(FileView* view) { Views().push_back(view); }
    // Order is not kept: the last pointer takes the removed one's slot, and nothing below depends
    // on the order.
    static void Remove(FileView* view) {
        std::vector<FileView*>& views = Views();
        const auto it = std::find(views.begin(), views.end(), view);
        if (it == views.end()) return;
        *it = views.back();
        views.pop_back();
    }

    // Owners() is sorted by address, so binary_search can find the directory. An empty view holds
    // nothing.
    static bool Holds(const FileView& view, const DirNode& dir) {
        if (view.entries_.empty()) return false;
        const std::vector<const DirNode*>& owners = view.Owners();
        return std::binary_search(owners.begin(), owners.end(), &dir);
    }
    // Whether a new file of the directory belongs in the view.
    static bool Covers(const ViewScope& scope, const DirNode& dir) {
        if (scope.taggedOnly) return false;
        switch (scope.kind) {
            case ViewScope::Kind::None: return false;
            case ViewScope::Kind::Directory: return scope.dir == &dir;
            case ViewScope::Kind::Branch: return IsInBranch(scope.branchPath, dir.path);
            // A drive scope takes every directory whose path starts with the drive's letter.
            case ViewScope::Kind::Drive: return !dir.path.empty() && dir.path[0] == scope.drive;
            case ViewScope::Kind::AllDrives: return true;
        }
        return false;
    }

    // The directory's list is about to go (released, read again, the node
    // freed): views holding its entries or showing it become stale.
    static void ListGoes(const DirNode& dir) {
        // A Directory view of this dir goes stale even when it holds nothing, because it must be
        // built again when the list returns.
        for (FileView* view : Views())
            if (Holds(*view, dir) || (view->scope_.kind == ViewScope::Kind::Directory && view->scope_.dir == &dir))
                view->MakeStale();
    }
    // Entries are about to be added (the array may move).
    static void ListGrows(const DirNode& dir) {
        // Growth can move the array. Views holding its entries, and views whose scope would take a
        // new file of it, are made stale.
        for (FileView* view : Views())
            if (Holds(*view, dir) || Covers(view->scope_, dir)) view->MakeStale();
    }
    static void OrderChanges(const DirNode& dir) {
        for (FileView* view : Views())
            if (Holds(*view, dir)) view->MakeStale();
    }
    static void BranchRenamed(const std::string& oldPath, const std::string& newPath) {
        // Only the branch path of Branch views is moved, and entries are left alone.
        for (FileView* view : Views())
            if (view->scope_.kind == ViewScope::Kind::Branch) MovePathIntoBranch(view->scope_.branchPath, oldPath, newPath);
    }
    // Unlike the other announcements, this one keeps views live and removes only the one pointer
    // from each view that holds its owner.
    static void EntryGoes(const FileEntry& entry) {
        for (FileView* view : Views()) {
            const DirNode* owner = OwnerOf(entry);
            if (owner == nullptr || !Holds(*view, *owner)) continue;
            std::vector<FileEntry*>& entries = view->entries_;
            const auto it = std::find(entries.begin(), entries.end(), &entry);
            if (it != entries.end()) entries.erase(it);
        }
    }
};

void DropViewsOf(const DirNode& dir) { ViewRegistry::ListGoes(dir); }

void RenameBranchInViews(const std::string& oldPath, const std::string& newPath) {
    ViewRegistry::BranchRenamed(oldPath, newPath);
}

// --- FileList ---------------------------------------------------------------------

namespace {

// Records in an entry the step back from its position toward the start.
void SetPlace(FileEntry& entry, size_t position) {
    // Only kEntryPlaceBits are replaced, with the code shifted left by three, and the other state
    // bits are kept.
    entry.state = static_cast<uint8_t>((entry.state & ~kEntryPlaceBits) | PlaceCode(position) << 3);
}

}  // namespace

void SetArrayOwner(EntryArray& entries, DirNode* owner) {
    if (entries.empty()) return;
    // The owner pointer is written into the allocator's header just before the first entry, then
    // each entry gets its place. An empty array is left alone.
    std::memcpy(reinterpret_cast<char*>(entries.data()) - EntryArrayAllocator<FileEntry>::kHeader, &owner, sizeof owner);
    for (size_t i = 0; i < entries.size(); ++i) SetPlace(entries[i], i);
}

// order[i] is the array position of the entry that belongs at i. An identity order takes the array
// as it is.
void FileList::Assign(DirNode& owner, EntryArray&& entries, const std::vector<uint32_t>& order) {
    order_.reset();
    bool inOrder = true;
    for (size_t i = 0; i < order.size() && inOrder; ++i) inOrder = order[i] == i;
    if (inOrder) {
        entries_ = std::move(entries);
        SetArrayOwner(entries_, &owner);
        return;
    }
    // Moved into their order in place, one cycle of the permutation after
    // the other: a sorted copy beside them would add the list's whole size
    // to the memory a log needs at its peak.
    entries_ = std::move(entries);
    // Example: order {2,0,1}. Entry 0 is held, slot 0 takes entry 2, slot 2 takes entry 1, and
    // slot 1 gets the held entry 0, giving old entries 2,0,1. Each cycle costs one held copy.
    std::vector<uint32_t> from = order;  // from[i]: the position the entry at i comes from; i once done
    for (uint32_t start = 0; start < from.size(); ++start) {
        if (from[start] == start) continue;
        const FileEntry held = entries_[start];
        uint32_t at = start;
        while (from[at] != start) {
            const uint32_t source = from[at];
            entries_[at] = entries_[source];
            from[at] = at;
            at = source;
        }
        entries_[at] = held;
        from[at] = at;
    }
    // Places are written after the moves, since every moved entry's place changed.
    SetArrayOwner(entries_, &owner);
}

// Swapping with an empty array gives its memory back, and the order goes with it.
void FileList::Release() {
    EntryArray().swap(entries_);
    order_.reset();
}

// The identity order is kept as no order array at all, so an unsorted list costs nothing extra.
void FileList::SetOrder(const std::vector<uint32_t>& order) {
    bool inOrder = true;
    for (size_t i = 0; i < order.size() && inOrder; ++i) inOrder = order[i] == i;
    if (inOrder) {
        order_.reset();
        return;
    }
    order_ = std::make_unique<uint32_t[]>(order.size());
    std::copy(order.begin(), order.end(), order_.get());
}

// If push_back moved the array, or the array was empty before, every owner and place is written
// again; otherwise only the new entry needs its place. An existing order array grows by the new
// position at its end, so the entry shows last until PlaceLast moves it.
FileEntry& FileList::Append(DirNode& owner, const FileEntry& entry) {
    const size_t count = entries_.size();
    const FileEntry* before = entries_.data();
    entries_.push_back(entry);
    if (entries_.data() != before || count == 0) {
        SetArrayOwner(entries_, &owner);
    } else {
        SetPlace(entries_.back(), count);
    }
    if (order_) {
        auto order = std::make_unique<uint32_t[]>(count + 1);
        std::copy(order_.get(), order_.get() + count, order.get());
        order[count] = static_cast<uint32_t>(count);
        order_ = std::move(order);
    }
    return entries_.back();
}

// Shows the last array entry at sorted position place and shifts the others after it down by one.
// Example, with four entries in identity order and place 1: 0,3,1,2. A place at or past the last
// position changes nothing.
void FileList::PlaceLast(size_t place) {
    if (entries_.empty() || place >= entries_.size() - 1) return;
    const size_t last = entries_.size() - 1;
    auto order = std::make_unique<uint32_t[]>(last + 1);
    for (size_t k = 0, from = 0; k <= last; ++k)
        order[k] = static_cast<uint32_t>(k == place ? PositionAt(last) : PositionAt(from++));
    order_ = std::move(order);
}

// --- Names ------------------------------------------------------------------

bool IsShortName(std::string_view name) {
    // A name is short only when its 8.3 display name gives it back: at most eight cells before a
    // single dot and at most three after. README.TXT and MAKEFILE are short. A.B.C, LONGERNAME.TXT
    // and a name ending in a dot are not.
    if (name.empty() || CellWidth(name) > kDisplayChars) return false;
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return name.find(' ') == std::string_view::npos && CellWidth(name) <= 8;
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = name.substr(dot + 1);
    if (ext.find('.') != std::string_view::npos) return false;
    if (CellWidth(base) > 8 || CellWidth(ext) > 3) return false;
    // The display name must give the very name back: its blanks are padding.
    if (ext.empty() || ext.back() == ' ' || (!base.empty() && base.back() == ' ')) return false;
    return true;
}

namespace {

// Short names become the base padded to eight, a dot and the extension padded to three, so
// MAKEFILE shows as MAKEFILE and a dot and three blanks. Long names are padded to twelve, or cut
// to eleven with a marker glyph as the twelfth cell.
DisplayName DisplayNameOf(std::string_view name, bool isShort) {
    DisplayName out;
    if (isShort) {
        const size_t dot = name.find('.');
        AppendPadded(out, name.substr(0, dot), 8);
        Append(out, ".");
        AppendPadded(out, dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1), 3);
    } else if (CellWidth(name) <= kDisplayChars) {
        AppendPadded(out, name, kDisplayChars);
    } else {
        AppendPadded(out, name, kDisplayChars - 1);
        Append(out, Glyph(0x10));
    }
    return out;
}

}  // namespace

DisplayName MakeDisplayName(std::string_view name) { return DisplayNameOf(name, IsShortName(name)); }

DisplayName EntryName(const FileEntry& entry) {
    // Uses the kEntryLongName flag set when the name was stored instead of testing the name again.
    return DisplayNameOf(EntryListedName(entry), !(entry.state & kEntryLongName));
}

// The listed name runs from nameOffset to its NUL in the owner's arena, and the view is good only
// until that arena grows.
std::string_view EntryListedName(const FileEntry& entry) {
    return std::string_view(OwnerOf(entry)->names.data() + entry.nameOffset);
}

std::string_view EntryLongName(const FileEntry& entry) {
    return (entry.state & kEntryLongName) ? EntryListedName(entry) : std::string_view();
}

// A differing disk name is stored right after the listed name's NUL, hence the offset plus its
// size plus one.
std::string_view EntryFileName(const FileEntry& entry) {
    const std::string_view listed = EntryListedName(entry);
    if (!(entry.state & kEntryExactName)) return listed;
    return std::string_view(OwnerOf(entry)->names.data() + entry.nameOffset + listed.size() + 1);
}

std::string EntryFullPath(const FileEntry& entry) { return ChildPath(*OwnerOf(entry), EntryFileName(entry)); }


// --- Dates --------------------------------------------------------------------

uint16_t PackFileDate(const FileTime& t) {
    // The double modulo keeps even a negative year within 0 to 99. Example: 13 December 2026 packs
    // as 13 | 12 << 5 | 26 << 9 = 13709.
    const int year = ((t.year % 100) + 100) % 100;
    return static_cast<uint16_t>((t.day & 0x1F) | (t.month & 0x0F) << 5 | year << 9);
}

uint16_t PackFileTime(const FileTime& t) {
    // Seconds are kept in two-second steps. 14:35:20 packs as 10 | 35 << 5 | 14 << 11 = 29802.
    return static_cast<uint16_t>(((t.second / 2) & 0x1F) | (t.minute & 0x3F) << 5 | (t.hour & 0x1F) << 11);
}

// --- Services -----------------------------------------------------------------

void ResetFileLists() { FileLists() = FileListServices{}; }

// --- Lists --------------------------------------------------------------------

void ReleaseFiles(DirNode& dir) {
    // Views are told first, while their pointers still reach live entries. The directory's figures
    // are then taken off its drive with Lower, which stops at zero, and its own figures are
    // zeroed.
    ViewRegistry::ListGoes(dir);
    if (DriveLog* drive = DriveOf(dir)) {
        Lower(drive->totalFiles, dir.fileCount);
        Lower(drive->totalBytes, dir.fileBytes);
        for (int p = 0; p < kPanes; ++p) {
            Lower(drive->matchCount[p], dir.matchCount[p]);
            Lower(drive->matchBytes[p], dir.matchBytes[p]);
            Lower(drive->tagCount[p], dir.tagCount[p]);
            Lower(drive->tagBytes[p], dir.tagBytes[p]);
        }
    }
    dir.files.Release();
    std::vector<char>().swap(dir.names);
    dir.fileCount = 0;
    dir.fileBytes = 0;
    dir.matchCount = dir.matchBytes = dir.tagCount = dir.tagBytes = PaneFigures{};
}

ListRead ReadDirectoryFiles(DirNode& dir) {
    ReleaseFiles(dir);

    // The old list has already been released, so a failed read leaves the directory with no files.
    // A service readDirectory replaces the disk read when it is set.
    std::vector<FileInfo> found;
    const int err = FileLists().readDirectory ? FileLists().readDirectory(dir.path, found)
                                              : ReadDirectory(dir.path, found, EntryFilter::All);
    if (err == kErrAccessDenied) {
        // Not readable by this user: the directory stays shown as one whose
        // files were not read.
        dir.filesRead = false;
        dir.changed = false;
        return {ListReadStatus::NotReadable, err};
    }
    // Removed since it was logged: not an empty directory.
    if (err == kErrPathNotFound || err == kErrFileNotFound) return {ListReadStatus::Gone, kErrPathNotFound};
    // Any other error is split by IsDeviceFault into device faults and plain failures.
    if (err != kOk) return {IsDeviceFault(err) ? ListReadStatus::DeviceFault : ListReadStatus::Failed, err};

    // Subdirectories are left out, so the list holds files only.
    std::erase_if(found, [](const FileInfo& info) { return info.isDirectory; });
    // Sized once, so the entries never move while they are made.
    size_t arena = 0;
    for (const FileInfo& info : found) arena += NameBytes(info.name, info.attributes);
    EntryArray files;
    std::vector<char> names;
    files.reserve(found.size());
    names.reserve(arena);
    // index numbers entries in read order, and the default sort falls back on it.
    uint32_t index = 0;
    for (const FileInfo& info : found)
        files.push_back(MakeFileEntry(info.name, info.size, info.attributes, info.lastWrite, index++, names));
    AdoptDirectoryFiles(dir, std::move(files), std::move(names));
    return {};
}

// Only the read-only, hidden, system and archive bits are kept.
FileEntry MakeFileEntry(std::string_view diskName, uint64_t size, uint32_t attributes, const FileTime& lastWrite,
                        uint32_t index, std::vector<char>& names) {
    FileEntry entry;
    entry.index = index;
    entry.size = size;
    entry.attributes = static_cast<uint8_t>(attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive));
    entry.date = PackFileDate(lastWrite);
    entry.time = PackFileTime(lastWrite);
    StoreNamesIn(names, entry, diskName);
    return entry;
}

size_t FileEntryNameBytes(std::string_view diskName, uint32_t attributes) { return NameBytes(diskName, attributes); }

// Views are told both that the old list goes and that the list grows, before anything changes.
// fileCount, the drive totals and the match figures are set only when the list is not empty.
void AdoptDirectoryFiles(DirNode& dir, EntryArray&& files, std::vector<char>&& names) {
    ReleaseFiles(dir);
    ViewRegistry::ListGrows(dir);
    dir.names = std::move(names);
    SetArrayOwner(files, &dir);
    for (const FileEntry& entry : files) dir.fileBytes += entry.size;
    // Sorted before anything can point at the entries: they are moved into
    // their order once, here, and never again.
    std::vector<uint32_t> order;
    SortedOrder(files, order);
    dir.files.Assign(dir, std::move(files), order);
    dir.logged = true;
    dir.filesRead = true;
    dir.changed = false;
    if (!dir.files.empty()) {
        dir.fileCount = dir.files.size();
        ApplyFilespecs(dir);
        if (DriveLog* drive = DriveOf(dir)) {
            drive->totalFiles += dir.fileCount;
            drive->totalBytes += dir.fileBytes;
        }
    }
}

// The directory's old match figures come off its drive before they are zeroed, so MatchEntry can
// add them back without counting them twice. Removed entries are skipped.
void ApplyFilespecs(DirNode& dir) {
    DriveLog* drive = DriveOf(dir);
    for (int p = 0; p < kPanes; ++p) {
        if (drive) {
            Lower(drive->matchCount[p], dir.matchCount[p]);
            Lower(drive->matchBytes[p], dir.matchBytes[p]);
        }
        dir.matchCount[p] = 0;
        dir.matchBytes[p] = 0;
    }
    const PaneFilespecs& filespecs = Filespecs().panes;
    for (FileEntry& entry : dir.files.entries())
        if (!IsRemoved(entry)) MatchEntry(entry, dir, drive, filespecs);
}

void ApplyFilespecsToDrive(DriveLog& drive) {
    // Walks every directory of the drive in tree order and redoes only the logged ones.
    for (DirNode* dir = drive.root; dir; dir = NextInTreeOrder(dir))
        if (dir->logged) ApplyFilespecs(*dir);
}

void ApplyFilespecsEverywhere() {
    DriveLog* drive = Trees().firstDrive;
    // driveCount bounds the walk, so it does not rely on the next links ending in null.
    for (uint32_t i = 0; i < Trees().driveCount && drive; ++i, drive = drive->next) ApplyFilespecsToDrive(*drive);
}

void CopyPaneFlags(int from, int to) {
    // A copy onto the same pane or an out-of-range pane does nothing. Otherwise every drive,
    // directory and entry figure of pane from overwrites pane to.
    if (from == to || from < 0 || to < 0 || from >= kPanes || to >= kPanes) return;
    DriveLog* drive = Trees().firstDrive;
    for (uint32_t i = 0; i < Trees().driveCount && drive; ++i, drive = drive->next) {
        drive->matchCount[to] = drive->matchCount[from];
        drive->matchBytes[to] = drive->matchBytes[from];
        drive->tagCount[to] = drive->tagCount[from];
        drive->tagBytes[to] = drive->tagBytes[from];
        for (DirNode* dir = drive->root; dir; dir = NextInTreeOrder(dir)) {
            dir->matchCount[to] = dir->matchCount[from];
            dir->matchBytes[to] = dir->matchBytes[from];
            dir->tagCount[to] = dir->tagCount[from];
            dir->tagBytes[to] = dir->tagBytes[from];
            for (FileEntry& entry : dir->files.entries()) entry.flags[to] = entry.flags[from];
        }
    }
}

// The live entries in the new order are compared with the live entries in the current order,
// skipping removed ones on both sides. Only a difference there makes holding views stale, and that
// is done before the order is stored. Example: the current order A, removed X, B and the new order
// A, B, X count as the same. fileCount is recounted from the live entries.
void SortDirectoryFiles(DirNode& dir) {
    const EntryArray& entries = dir.files.entries();
    std::vector<uint32_t> order;
    SortedOrder(entries, order);
    // Views hold live entries only: they need building again when the live
    // entries come in another order (removed ones going last changes none).
    size_t k = 0;
    bool same = true;
    for (uint32_t position : order) {
        if (IsRemoved(entries[position])) continue;
        while (k < entries.size() && IsRemoved(dir.files[k])) ++k;
        if (k == entries.size() || dir.files.PositionAt(k) != position) {
            same = false;
            break;
        }
        ++k;
    }
    if (!same) ViewRegistry::OrderChanges(dir);
    dir.files.SetOrder(order);
    dir.fileCount = static_cast<uint64_t>(
        std::count_if(entries.begin(), entries.end(), [](const FileEntry& e) { return !IsRemoved(e); }));
}

void SortAllDirectories(DriveLog& drive) {
    for (DirNode* dir = drive.root; dir; dir = NextInTreeOrder(dir))
        if (HasLiveList(*dir)) SortDirectoryFiles(*dir);
}

// Precondition: the entry is not already tagged in this pane, since the counts rise without
// checking the flag.
void TagFileEntry(FileEntry& entry, int pane) {
    entry.flags[pane] |= kTagged;
    DirNode& dir = *OwnerOf(entry);
    ++dir.tagCount[pane];
    dir.tagBytes[pane] += entry.size;
    if (DriveLog* drive = DriveOf(dir)) {
        ++drive->tagCount[pane];
        drive->tagBytes[pane] += entry.size;
    }
}

// TakeOff stops the counts and bytes at zero.
void UntagFileEntry(FileEntry& entry, int pane) {
    entry.flags[pane] &= static_cast<uint8_t>(~kTagged);
    DirNode& dir = *OwnerOf(entry);
    TakeOff(dir.tagCount[pane], dir.tagBytes[pane], entry.size);
    if (DriveLog* drive = DriveOf(dir)) TakeOff(drive->tagCount[pane], drive->tagBytes[pane], entry.size);
}

// --- Views --------------------------------------------------------------------

FileView::FileView() { ViewRegistry::Add(this); }

FileView::FileView(std::initializer_list<FileEntry*> entries) : FileView() { entries_.assign(entries); }

// A copy registers as a view of its own, then takes the other's entries, owners, scope and
// staleness.
FileView::FileView(const FileView& other) : FileView() { *this = other; }

// The moved-from view stays registered and is left as a fresh, empty view.
FileView::FileView(FileView&& other) noexcept : FileView() { swap(other); }

FileView& FileView::operator=(const FileView& other) {
    if (this == &other) return *this;
    entries_ = other.entries_;
    owners_ = other.owners_;
    ownersKnown_ = other.ownersKnown_;
    scope_ = other.scope_;
    stale_ = other.stale_;
    return *this;
}

FileView& FileView::operator=(FileView&& other) noexcept {
    if (this == &other) return *this;
    // Clearing first leaves other empty after the swap.
    clear();
    swap(other);
    return *this;
}

// Leaving the registry means no later announcement reaches a destroyed view.
FileView::~FileView() { ViewRegistry::Remove(this); }

void FileView::clear() {
    entries_.clear();
    owners_.clear();
    ownersKnown_ = false;
    scope_ = ViewScope{};
    stale_ = false;
}

void FileView::swap(FileView& other) noexcept {
    entries_.swap(other.entries_);
    owners_.swap(other.owners_);
    std::swap(ownersKnown_, other.ownersKnown_);
    std::swap(scope_, other.scope_);
    std::swap(stale_, other.stale_);
}

// A position past the end is ignored.
void FileView::erase(size_t position) {
    if (position < entries_.size()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
}

// order[i] names the old position whose pointer moves to i. The view's length becomes the length
// of order.
void FileView::Permute(const std::vector<uint32_t>& order) {
    std::vector<FileEntry*> permuted(order.size());
    for (size_t i = 0; i < order.size(); ++i) permuted[i] = entries_[order[i]];
    entries_.swap(permuted);
}

// Cached until the entries change. Runs of entries with one owner add it once, then the list is
// sorted by address and duplicates are removed so that Holds can search it.
const std::vector<const DirNode*>& FileView::Owners() const {
    if (!ownersKnown_) {
        owners_.clear();
        OwnerWalk ownerOf;
        const DirNode* last = nullptr;
        for (const FileEntry* entry : entries_) {
            const DirNode* owner = ownerOf(*entry);
            if (owner == last && !owners_.empty()) continue;
            last = owner;
            owners_.push_back(owner);
        }
        std::sort(owners_.begin(), owners_.end());
        owners_.erase(std::unique(owners_.begin(), owners_.end()), owners_.end());
        ownersKnown_ = true;
    }
    return owners_;
}

// The pointers are freed, not just cleared, and the scope is kept so that the view knows what to
// build again.
void FileView::MakeStale() {
    std::vector<FileEntry*>().swap(entries_);
    owners_.clear();
    ownersKnown_ = false;
    stale_ = true;
}

// Reserves room for the pane's matched count, the number of entries the test below can take.
void BuildDirectoryView(DirNode& dir, int pane, FileView& view) {
    view.clear();
    ViewScope scope;
    scope.kind = ViewScope::Kind::Directory;
    scope.dir = &dir;
    view.setScope(std::move(scope));
    view.reserve(dir.matchCount[pane]);
    for (FileEntry& entry : dir.files)
        if (!IsRemoved(entry) && (entry.flags[pane] & kMatched)) view.push_back(&entry);
}

void RemoveFromView(FileView& view, size_t position) { view.erase(position); }

// --- Changes of a list -----------------------------------------------------------

FileEntry& AddEntry(DirNode& dir, std::string_view diskName, uint64_t size, uint32_t attributes,
                    const FileTime& lastWrite) {
    // Views are told before the append, because the array may move.
    ViewRegistry::ListGrows(dir);
    const std::string name(diskName);  // the name may live in the arena that grows
    FileEntry& added = dir.files.Append(
        dir, MakeFileEntry(name, size, attributes, lastWrite, static_cast<uint32_t>(dir.files.size()), dir.names));
    // Its sorted place: after every live entry that does not sort after it
    // (so equal entries stay in read order, as a sort would leave them).
    const EntryComparator& compare = FileLists().compare;
    const size_t others = dir.files.size() - 1;
    // Example: live entries A, C, E and a new D. compare(D, A) and compare(D, C) are not below
    // zero, so place becomes 2; compare(D, E) < 0 stops the loop, and D shows third. Without a
    // comparator the new entry goes after every live one.
    size_t place = 0;
    for (size_t k = 0; k < others; ++k) {
        const FileEntry& other = dir.files[k];
        if (IsRemoved(other)) continue;
        if (compare && compare(added, other) < 0) break;
        place = k + 1;
    }
    dir.files.PlaceLast(place);
    DriveLog* drive = DriveOf(dir);
    ++dir.fileCount;
    dir.fileBytes += added.size;
    if (drive) {
        ++drive->totalFiles;
        drive->totalBytes += added.size;
    }
    // The new entry gets its match flags and is counted in the figures. It starts untagged.
    MatchEntry(added, dir, drive, Filespecs().panes);
    return added;
}

void RenameEntry(FileEntry& entry, std::string_view diskName) {
    const std::string copy(diskName);  // the name may live in the arena that grows
    StoreNames(*OwnerOf(entry), entry, copy);
}

void SetEntryAttributes(FileEntry& entry, uint32_t attributes) {
    const auto kept = static_cast<uint8_t>(attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive));
    // A change of the hidden bit changes the listed name, so the names are stored again from the
    // exact disk name. That name is copied because storing can grow the arena it lives in.
    const bool hiddenChanged = ((entry.attributes ^ kept) & kAttrHidden) != 0;
    const std::string diskName(EntryFileName(entry));
    entry.attributes = kept;
    if (hiddenChanged) RenameEntry(entry, diskName);
}

void SetEntryStamp(FileEntry& entry, const FileTime& lastWrite) {
    entry.date = PackFileDate(lastWrite);
    entry.time = PackFileTime(lastWrite);
}

// The entry stays in the array, marked removed, so no other entry moves; views drop just its
// pointer. Every figure it was counted in is lowered, and clearing its flags keeps later counts
// from seeing it as matched or tagged.
void RemoveEntry(FileEntry& entry) {
    // Removing twice does nothing, so the figures are lowered only once.
    if (IsRemoved(entry)) return;
    ViewRegistry::EntryGoes(entry);
    DirNode& dir = *OwnerOf(entry);
    DriveLog* drive = DriveOf(dir);
    entry.state |= kEntryRemoved;
    dir.changed = true;
    TakeOff(dir.fileCount, dir.fileBytes, entry.size);
    if (drive) TakeOff(drive->totalFiles, drive->totalBytes, entry.size);
    for (int p = 0; p < kPanes; ++p) {
        if (entry.flags[p] & kMatched) {
            TakeOff(dir.matchCount[p], dir.matchBytes[p], entry.size);
            if (drive) TakeOff(drive->matchCount[p], drive->matchBytes[p], entry.size);
        }
        if (entry.flags[p] & kTagged) {
            TakeOff(dir.tagCount[p], dir.tagBytes[p], entry.size);
            if (drive) TakeOff(drive->tagCount[p], drive->tagBytes[p], entry.size);
        }
    }
    entry.flags = {};
}

void RemoveEntry(FileView& view, size_t position) {
    if (position >= view.size()) return;
    FileEntry& entry = *view[position];
    // A removed entry is in no view; one put into this view by hand goes.
    if (IsRemoved(entry)) view.erase(position);
    else RemoveEntry(entry);
}

// Counts from the entries themselves, not from the stored figures. The walk goes in tree order
// from start and stops at the first directory no deeper than start, where the branch ends.
ViewTotals BranchTotals(const DirNode& start, int pane) {
    ViewTotals totals;
    const DirNode* dir = &start;
    do {
        if (HasLiveList(*dir)) {
            for (const FileEntry& entry : dir->files) {
                if (IsRemoved(entry)) continue;
                ++totals.totalFiles;
                totals.totalBytes += entry.size;
                if (entry.flags[pane] & kMatched) {
                    ++totals.matchFiles;
                    totals.matchBytes += entry.size;
                }
                if (entry.flags[pane] & kTagged) {
                    ++totals.tagFiles;
                    totals.tagBytes += entry.size;
                }
            }
        }
        dir = NextInTreeOrder(dir);
    } while (dir && dir->level > start.level);
    return totals;
}

// Sums the stored figures. For all drives it follows next links until they end or lead back to the
// starting drive, so a circular list is summed once.
ViewTotals DriveTotals(const DriveLog& drive, int pane, TotalsScope scope) {
    ViewTotals totals;
    AddTotals(totals, drive, pane);
    if (scope == TotalsScope::AllDrives) {
        for (const DriveLog* other = drive.next; other && other != &drive; other = other->next)
            AddTotals(totals, *other, pane);
    }
    return totals;
}

}  // namespace kesh
