/*
 * Applies tag, untag and invert to single entries, to a directory's array, to a view list and to
 * every logged directory of a drive. The entry-level changes go through TagFileEntry and
 * UntagFileEntry, which keep the figures. After an untag, ZeroTagFigures drops the figures still
 * counting hidden tags, first from the drive and then from the directory.
 */
#include "manager/files/tagging.h"

#include <unordered_set>

#include "manager/tree/tree.h"

namespace kesh {

namespace {

// Clamps at zero rather than wrapping: a figure of 3 lowered by 5 becomes 0.
void Lower(uint64_t& figure, uint64_t amount) { figure = figure > amount ? figure - amount : 0; }

// Applies a tag action to one entry (matched entries only).
void ApplyToEntry(FileEntry& entry, int pane, TagAction action) {
    if (IsRemoved(entry) || !IsMatched(entry, pane)) return;
    switch (action) {
        case TagAction::Tag: TagIfUntagged(entry, pane); break;
        case TagAction::Untag: UntagIfTagged(entry, pane); break;
        case TagAction::Invert: ToggleTag(entry, pane); break;
    }
}

// After an untag all: the tags the filespec hides leave the figures
// too, from the directory and, so that it stays their sum, the drive.
void ZeroTagFigures(DirNode& dir, int pane) {
    if (DriveLog* drive = DriveOf(dir)) {
        // The drive is lowered before the directory is zeroed, because the directory's figures are
        // the amounts to take away.
        Lower(drive->tagCount[pane], dir.tagCount[pane]);
        Lower(drive->tagBytes[pane], dir.tagBytes[pane]);
    }
    dir.tagCount[pane] = 0;
    dir.tagBytes[pane] = 0;
}

}  // namespace

bool TagIfUntagged(FileEntry& entry, int pane) {
    if (IsTagged(entry, pane)) return false;
    TagFileEntry(entry, pane);
    return true;
}

bool UntagIfTagged(FileEntry& entry, int pane) {
    if (!IsTagged(entry, pane)) return false;
    UntagFileEntry(entry, pane);
    return true;
}

void ToggleTag(FileEntry& entry, int pane) {
    if (IsTagged(entry, pane)) UntagFileEntry(entry, pane);
    else TagFileEntry(entry, pane);
}

void TagAll(DirNode& dir, int pane, TagAction action) {
    for (FileEntry& entry : dir.files) ApplyToEntry(entry, pane, action);
    if (action == TagAction::Untag) ZeroTagFigures(dir, pane);
}

void TagAll(const FileView& view, int pane, TagAction action) {
    std::unordered_set<DirNode*> owners;
    DirNode* lastOwner = nullptr;
    OwnerWalk ownerOf;
    for (FileEntry* entry : view) {
        ApplyToEntry(*entry, pane, action);
        if (action != TagAction::Untag) continue;
        DirNode* owner = ownerOf(*entry);
        // Consecutive entries of one directory skip the set insert. The set still merges a
        // directory whose entries are spread through the view.
        if (owner != lastOwner) {
            lastOwner = owner;
            owners.insert(owner);
        }
    }
    // Zeroing comes after the loop, once per directory, when all of that directory's untags are
    // done.
    for (DirNode* dir : owners) ZeroTagFigures(*dir, pane);
}

void TagAllOnDrive(DriveLog& drive, int pane, TagAction action) {
    // Directories that are not logged or have no files are skipped.
    for (DirNode* dir = drive.root; dir; dir = NextInTreeOrder(dir))
        if (dir->logged && !dir->files.empty()) TagAll(*dir, pane, action);
}

}  // namespace kesh
