#include "manager/files/file_list.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "manager/dialogs/reports.h"
#include "manager/tree/tree.h"
#include "platform/errors.h"

namespace kesh {

namespace {

constexpr size_t kDisplayChars = 12;

// Lowers a figure without letting it wrap below zero.
void Lower(uint64_t& figure, uint64_t amount) { figure = figure > amount ? figure - amount : 0; }

// Byte length of the first `count` characters of a text.
size_t PrefixBytes(std::string_view text, size_t count) {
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
    const size_t bytes = PrefixBytes(text, chars);
    Append(out, text.substr(0, bytes));
    for (size_t n = CellWidth(text.substr(0, bytes)); n < chars; ++n) Append(out, " ");
}

// The name a file is listed with: lower case when it is hidden.
std::string ListedName(std::string_view diskName, uint32_t attributes) {
    return (attributes & kAttrHidden) ? ToLower(diskName) : std::string(diskName);
}


// Adds a name to an arena and points the entry at it.
void StoreNamesIn(std::vector<char>& names, FileEntry& entry, std::string_view diskName) {
    const std::string listed = ListedName(diskName, entry.attributes);
    entry.nameOffset = static_cast<uint32_t>(names.size());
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
    if (!(attributes & kAttrHidden)) return diskName.size() + 1;
    const std::string listed = ToLower(diskName);
    return listed.size() + 1 + (listed != diskName ? diskName.size() + 1 : 0);
}

// Whether a directory's list takes part in the walks over a drive.
bool HasLiveList(const DirNode& dir) { return dir.logged && !dir.files.empty(); }

void AddTotals(ViewTotals& totals, const DriveLog& drive, int pane) {
    totals.totalFiles += drive.totalFiles;
    totals.totalBytes += drive.totalBytes;
    totals.matchFiles += drive.matchCount[pane];
    totals.matchBytes += drive.matchBytes[pane];
    totals.tagFiles += drive.tagCount[pane];
    totals.tagBytes += drive.tagBytes[pane];
}

}  // namespace

// --- Names ------------------------------------------------------------------

bool IsShortName(std::string_view name) {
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
    return DisplayNameOf(EntryListedName(entry), !(entry.state & kEntryLongName));
}

std::string_view EntryListedName(const FileEntry& entry) {
    return std::string_view(entry.owner->names.data() + entry.nameOffset);
}

std::string_view EntryLongName(const FileEntry& entry) {
    return (entry.state & kEntryLongName) ? EntryListedName(entry) : std::string_view();
}

std::string_view EntryFileName(const FileEntry& entry) {
    const std::string_view listed = EntryListedName(entry);
    if (!(entry.state & kEntryExactName)) return listed;
    return std::string_view(entry.owner->names.data() + entry.nameOffset + listed.size() + 1);
}

std::string EntryFullPath(const FileEntry& entry) {
    std::string path = entry.owner->path;
    if (entry.owner->level != 0) path += '\\';
    path += EntryFileName(entry);
    return path;
}

void SetEntryName(FileEntry& entry, std::string_view diskName) {
    const std::string copy(diskName);  // the name may live in the arena that grows
    StoreNames(*entry.owner, entry, copy);
}

// --- Dates --------------------------------------------------------------------

uint16_t PackFileDate(const FileTime& t) {
    const int year = ((t.year % 100) + 100) % 100;
    return static_cast<uint16_t>((t.day & 0x1F) | (t.month & 0x0F) << 5 | year << 9);
}

uint16_t PackFileTime(const FileTime& t) {
    return static_cast<uint16_t>(((t.second / 2) & 0x1F) | (t.minute & 0x3F) << 5 | (t.hour & 0x1F) << 11);
}

// --- Services -----------------------------------------------------------------

FileListServices& FileLists() {
    static FileListServices services;
    return services;
}

void ResetFileLists() { FileLists() = FileListServices{}; }

// --- Lists --------------------------------------------------------------------

void ReleaseFiles(DirNode& dir) {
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
    std::vector<FileEntry>().swap(dir.files);
    std::vector<char>().swap(dir.names);
    dir.fileCount = 0;
    dir.fileBytes = 0;
    dir.matchCount = dir.matchBytes = dir.tagCount = dir.tagBytes = PaneFigures{};
}

int ReadDirectoryFiles(DirNode& dir) {
    ReleaseFiles(dir);

    std::vector<FileInfo> found;
    for (;;) {
        const int err = FileLists().readDirectory ? FileLists().readDirectory(dir.path, found)
                                                  : ReadDirectory(dir.path, found, EntryFilter::All);
        if (err == kOk) break;
        if (err == kErrAccessDenied) {
            // Not readable by this user: nothing to report, and the directory
            // stays shown as one whose files were not read.
            dir.filesRead = false;
            dir.changed = false;
            return 0;
        }
        if (err == kErrPathNotFound || err == kErrFileNotFound) {
            // Gone meanwhile: no files, and nothing to report.
            found.clear();
            break;
        }
        if (IsDeviceFault(err)) {
            if (ReportDeviceError(dir.path.empty() ? '?' : dir.path[0], err) == 1) continue;
            return 0;
        }
        ReportFileError(err);
        return 0;
    }

    // Sized once, so the entries never move while they are made.
    size_t count = 0;
    size_t arena = 0;
    for (const FileInfo& info : found) {
        if (info.isDirectory) continue;
        ++count;
        arena += NameBytes(info.name, info.attributes);
    }
    std::vector<FileEntry> files;
    std::vector<char> names;
    files.reserve(count);
    names.reserve(arena);
    uint32_t index = 0;
    for (const FileInfo& info : found) {
        if (info.isDirectory) continue;
        files.push_back(MakeFileEntry(info.name, info.size, info.attributes, info.lastWrite, index++, names));
    }
    AdoptDirectoryFiles(dir, std::move(files), std::move(names));
    return 1;
}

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

void AdoptDirectoryFiles(DirNode& dir, std::vector<FileEntry>&& files, std::vector<char>&& names) {
    ReleaseFiles(dir);
    dir.files = std::move(files);
    dir.names = std::move(names);
    for (FileEntry& entry : dir.files) {
        entry.owner = &dir;
        dir.fileBytes += entry.size;
    }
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
        SortDirectoryFiles(dir);
    }
}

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
    const auto& filespecs = Filespecs().panes;
    const bool anyActive = filespecs[0].active || filespecs[1].active;
    for (FileEntry& entry : dir.files) {
        if (IsRemoved(entry)) continue;
        DisplayName name;
        if (anyActive) name = EntryName(entry);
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
}

void ApplyFilespecsToDrive(DriveLog& drive) {
    for (DirNode* dir = drive.root; dir; dir = NextInTreeOrder(dir))
        if (dir->logged) ApplyFilespecs(*dir);
}

void ApplyFilespecsEverywhere() {
    DriveLog* drive = Trees().firstDrive;
    for (uint32_t i = 0; i < Trees().driveCount && drive; ++i, drive = drive->next) ApplyFilespecsToDrive(*drive);
}

void CopyPaneFlags(int from, int to) {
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
            for (FileEntry& entry : dir->files) entry.flags[to] = entry.flags[from];
        }
    }
}

void SortDirectoryFiles(DirNode& dir) {
    const EntryComparator& compare = FileLists().compare;
    if (FileLists().sortArray) FileLists().sortArray(dir.files);
    else std::stable_sort(dir.files.begin(), dir.files.end(), [&](const FileEntry& a, const FileEntry& b) {
        if (IsRemoved(a) != IsRemoved(b)) return IsRemoved(b);
        if (compare) return compare(a, b) < 0;
        return a.index < b.index;
    });
    dir.fileCount = static_cast<uint64_t>(
        std::count_if(dir.files.begin(), dir.files.end(), [](const FileEntry& e) { return !IsRemoved(e); }));
}

void SortAllDirectories(DriveLog& drive) {
    for (DirNode* dir = drive.root; dir; dir = NextInTreeOrder(dir))
        if (HasLiveList(*dir)) SortDirectoryFiles(*dir);
}

void TagFileEntry(FileEntry& entry, int pane) {
    entry.flags[pane] |= kTagged;
    DirNode& dir = *entry.owner;
    ++dir.tagCount[pane];
    dir.tagBytes[pane] += entry.size;
    if (DriveLog* drive = DriveOf(dir)) {
        ++drive->tagCount[pane];
        drive->tagBytes[pane] += entry.size;
    }
}

void UntagFileEntry(FileEntry& entry, int pane) {
    entry.flags[pane] &= static_cast<uint8_t>(~kTagged);
    DirNode& dir = *entry.owner;
    Lower(dir.tagCount[pane], 1);
    Lower(dir.tagBytes[pane], entry.size);
    if (DriveLog* drive = DriveOf(dir)) {
        Lower(drive->tagCount[pane], 1);
        Lower(drive->tagBytes[pane], entry.size);
    }
}

// --- Views --------------------------------------------------------------------

void BuildDirectoryView(DirNode& dir, int pane, FileView& view) {
    view.clear();
    view.reserve(dir.matchCount[pane]);
    for (FileEntry& entry : dir.files)
        if (!IsRemoved(entry) && (entry.flags[pane] & kMatched)) view.push_back(&entry);
}

void RemoveFromView(FileView& view, size_t position) {
    if (position < view.size()) view.erase(view.begin() + static_cast<std::ptrdiff_t>(position));
}

void RemoveEntry(FileView& view, size_t position) {
    if (position >= view.size()) return;
    FileEntry& entry = *view[position];
    if (!IsRemoved(entry)) {
        DirNode& dir = *entry.owner;
        DriveLog* drive = DriveOf(dir);
        entry.state |= kEntryRemoved;
        dir.changed = true;
        Lower(dir.fileCount, 1);
        Lower(dir.fileBytes, entry.size);
        if (drive) {
            Lower(drive->totalFiles, 1);
            Lower(drive->totalBytes, entry.size);
        }
        for (int p = 0; p < kPanes; ++p) {
            if (entry.flags[p] & kMatched) {
                Lower(dir.matchCount[p], 1);
                Lower(dir.matchBytes[p], entry.size);
                if (drive) {
                    Lower(drive->matchCount[p], 1);
                    Lower(drive->matchBytes[p], entry.size);
                }
            }
            if (entry.flags[p] & kTagged) {
                Lower(dir.tagCount[p], 1);
                Lower(dir.tagBytes[p], entry.size);
                if (drive) {
                    Lower(drive->tagCount[p], 1);
                    Lower(drive->tagBytes[p], entry.size);
                }
            }
        }
        entry.flags = {};
    }
    RemoveFromView(view, position);
}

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
