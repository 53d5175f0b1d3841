/*
 * Runs the directory window's tag, untag, invert and filespec commands and the INVERT menu it
 * shares with the file window, handing each target and pane to the operations of tagging.h and
 * then redrawing what changed. The directory-window commands take the active pane and the trees'
 * current directory or drive. A missing current directory or drive skips the operation but still
 * redraws. InvertCommand draws its own menu, reads one key and puts the plain command menu back
 * whatever the key was.
 */
#include "manager/files/tag_commands.h"

#include "common/screen.h"
#include "manager/dialogs/menus.h"
#include "manager/files/file_list.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"

namespace kesh {

namespace {

int ActivePane() { return DirWindow().activePane; }

// The redraw after a tag command of the directory window: the panel's
// figures and the current directory's small file window (its tag marks).
void RedrawAfterTags() {
    ShowDiskStatistics();
    const DirNode* dir = Trees().currentDir;
    // The small file window is drawn only once the current directory's files have been read;
    // otherwise there are no tag marks to show.
    if (dir && dir->filesRead) DrawSmallFileWindow();
}

void DrawInvertMenu() {
    const ScreenColors& colors = Screen().colors;
    FillBox(FirstMenuRow(), 0, KeyHelpRow(), kScreenColumns - 1, colors.lolite);
    PutText(FirstMenuRow(), 0, "INVERT    File specification  Tags", colors.lolite);
    // Columns 10 and 30 are where F and T fall in the text just written, so these calls recolour
    // those single letters.
    PutText(FirstMenuRow(), 10, "F", colors.disabled);
    PutText(FirstMenuRow(), 30, "T", colors.currentHighlight);
    ShowHelpCancelKeyHelp();
}

}  // namespace

bool InvertCommand(const InvertTarget& target, int pane) {
    DrawInvertMenu();
    const KeyCode key = ReadKey(KeyCursor::Hidden, KeyCase::Upper);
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
        // This is set on T even when the target pointer was null, so the caller still redraws.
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
    // The redraw happens only when T was chosen; any other key left the tags unchanged.
    if (InvertCommand(target, ActivePane())) RedrawAfterTags();
    return 0;
}

void FilespecChangedInDirectoryWindow() {
    ApplyFilespecsEverywhere();
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    ShowDiskStatistics();
    // Only a split window has a pane title to show the new filespec.
    if (IsSplit()) DrawTreePaneTitle(ActivePane());
    ShowCurrentDirectory();
}

}  // namespace kesh
