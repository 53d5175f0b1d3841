#include "manager/files/tagging.h"

#include <unordered_set>

#include "common/screen.h"
#include "manager/dialogs/menus.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"

namespace kesh {

namespace {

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
        Lower(drive->tagCount[pane], dir.tagCount[pane]);
        Lower(drive->tagBytes[pane], dir.tagBytes[pane]);
    }
    dir.tagCount[pane] = 0;
    dir.tagBytes[pane] = 0;
}

int ActivePane() { return DirWindow().activePane; }

// The redraw after a tag command of the directory window: the panel's
// figures and the current directory's small file window (its tag marks).
void RedrawAfterTags() {
    ShowDiskStatistics();
    const DirNode* dir = Trees().currentDir;
    if (dir && dir->filesRead) DrawSmallFileWindow();
}

void DrawInvertMenu() {
    const ScreenColors& colors = Screen().colors;
    FillBox(FirstMenuRow(), 0, KeyHelpRow(), kScreenColumns - 1, colors.lolite);
    PutText(FirstMenuRow(), 0, "INVERT    File specification  Tags", colors.lolite);
    PutText(FirstMenuRow(), 10, "F", colors.disabled);
    PutText(FirstMenuRow(), 30, "T", colors.currentHighlight);
    ShowHelpCancelKeyHelp();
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
    for (FileEntry* entry : view) {
        ApplyToEntry(*entry, pane, action);
        if (action == TagAction::Untag && entry->owner != lastOwner) {
            lastOwner = entry->owner;
            owners.insert(lastOwner);
        }
    }
    for (DirNode* dir : owners) ZeroTagFigures(*dir, pane);
}

void TagAllOnDrive(DriveLog& drive, int pane, TagAction action) {
    for (DirNode* dir = drive.root; dir; dir = NextInTreeOrder(dir))
        if (dir->logged && !dir->files.empty()) TagAll(*dir, pane, action);
}

bool InvertCommand(const InvertTarget& target, int pane) {
    DrawInvertMenu();
    const KeyCode key = ReadKey(false, true);
    bool inverted = false;
    if (key == 'T') {
        switch (target.scope) {
            case InvertScope::Directory:
                if (target.dir) TagAll(*target.dir, pane, TagAction::Invert);
                break;
            case InvertScope::View:
                if (target.view) TagAll(*target.view, pane, TagAction::Invert);
                break;
            case InvertScope::Drive:
                if (target.drive) TagAllOnDrive(*target.drive, pane, TagAction::Invert);
                break;
        }
        inverted = true;
    }
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    return inverted;
}

KeyCode TagDirectoryCommand(TagAction action) {
    if (DirNode* dir = Trees().currentDir) TagAll(*dir, ActivePane(), action);
    RedrawAfterTags();
    return kKeyDown;
}

KeyCode TagDriveCommand(TagAction action) {
    if (DriveLog* drive = Trees().currentDrive) TagAllOnDrive(*drive, ActivePane(), action);
    RedrawAfterTags();
    return 0;
}

KeyCode InvertDirectoryWindowCommand(InvertScope scope) {
    InvertTarget target;
    target.scope = scope;
    target.dir = Trees().currentDir;
    target.drive = Trees().currentDrive;
    if (InvertCommand(target, ActivePane())) RedrawAfterTags();
    return 0;
}

void FilespecChangedInDirectoryWindow() {
    ApplyFilespecsEverywhere();
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    ShowDiskStatistics();
    if (IsSplit()) DrawTreePaneTitle(ActivePane());
    ShowCurrentDirectory();
}

}  // namespace kesh
