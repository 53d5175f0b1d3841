// Tags: the files a pane's tagged-file commands act on.
//
// Each pane tags on its own (flag kTagged of the entry's byte for the pane).
// Only files the pane's filespec lets through (kMatched) are ever
// tagged, untagged or inverted by the operations here; a file the
// filespec hides keeps its flag. Every operation keeps the tag figures
// of the entry's directory and of its drive right for the pane, as
// TagFileEntry / UntagFileEntry (file_list.h) do for one entry.
//
// Untag all is the one exception to "the figures count the flags": after
// untagging the matched files it sets the directory's tag figures to zero,
// so that tagged files the filespec hides are no longer counted (their
// flags stay set). The drive loses the same amounts, so that its figures
// remain the sums of its directories'.
//
// The operations work on a directory's array or on a view list (the file
// window's, whose entries may belong to many directories); on a drive they
// visit every logged directory that has files, the root first, then in tree
// order. The pane is an argument everywhere; the directory-window commands
// use the active pane (DirWindow().activePane).
#pragma once

#include <cstdint>

#include "common/keys.h"
#include "manager/files/file_list.h"

namespace kesh {

struct DirNode;
struct DriveLog;

// What a tag-all operation does to each matched entry.
enum class TagAction : uint8_t {
    Tag,     // tag the untagged ones
    Untag,   // untag the tagged ones, then zero the directories' tag figures
    Invert,  // untag the tagged ones and tag the others
};

// Whether an entry is tagged / matched for a pane.
inline bool IsTagged(const FileEntry& entry, int pane) { return (entry.flags[pane] & kTagged) != 0; }
inline bool IsMatched(const FileEntry& entry, int pane) { return (entry.flags[pane] & kMatched) != 0; }

// Tags one entry when it is not tagged (gives true when it was tagged now);
// untags one when it is (true when it was untagged now); toggles one.
// These test the flag first, unlike TagFileEntry / UntagFileEntry.
bool TagIfUntagged(FileEntry& entry, int pane);
bool UntagIfTagged(FileEntry& entry, int pane);
void ToggleTag(FileEntry& entry, int pane);

// TagAll, UntagAll or InvertTags over a directory's live matched entries.
void TagAll(DirNode& dir, int pane, TagAction action);
// The same over a view list. Untag zeroes the tag figures of every directory
// that one of the view's entries belongs to.
void TagAll(const FileView& view, int pane, TagAction action);
// The same over every logged directory of the drive that has files, the
// root first, then in tree order (TagAllOnDrive).
void TagAllOnDrive(DriveLog& drive, int pane, TagAction action);

// What the INVERT menu acts on.
enum class InvertScope : uint8_t {
    Directory,  // i in the directory window: the current directory
    View,       // Ctrl-I in the file window: the view list
    Drive,      // Ctrl+I in the directory window: every directory of the drive
};
struct InvertTarget {
    InvertScope scope = InvertScope::Directory;
    DirNode* dir = nullptr;          // for Directory
    const FileView* view = nullptr;  // for View
    DriveLog* drive = nullptr;       // for Drive
};

// The INVERT menu: "INVERT    Filespec  Tags" on the first menu
// row (F shown disabled, T in the current highlight) with the help-and-cancel
// key help; reads one key. T inverts the tags of the target for the pane;
// every other key, F included, changes nothing. The plain command menu of
// the current window is drawn again. Gives true when the tags were inverted.
bool InvertCommand(const InvertTarget& target, int pane);

// --- Directory-window commands (active pane, current drive and directory) ---

// t and u: tags / untags every matched file of the current directory, then
// redraws the panel and the small file window. Gives kKeyDown, for the loop
// to take as its next code (the cursor goes down one directory).
KeyCode TagDirectoryCommand(TagAction action);

// Ctrl+T and Ctrl+U: tags / untags every matched file of the current drive,
// then redraws the panel and the small file window. Gives 0.
KeyCode TagDriveCommand(TagAction action);

// i and Ctrl+I: the INVERT menu for the current directory (scope Directory)
// or the current drive (scope Drive); afterwards the panel and the small file
// window are redrawn. Gives 0.
KeyCode InvertDirectoryWindowCommand(InvertScope scope);

// f, after the "Filespec:" prompt stored a new filespec for the active
// pane: every logged drive is matched again (ApplyFilespecsEverywhere), and
// the panel (with the filespec's text), the split pane's title and the
// small file window are redrawn.
void FilespecChangedInDirectoryWindow();

}  // namespace kesh
