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
// order. The pane is an argument everywhere. The commands around these
// operations (the INVERT menu, the directory window's tag commands) are
// tag_commands.h.
#pragma once

#include <cstdint>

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

}  // namespace kesh
