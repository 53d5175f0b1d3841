#include "manager/tree/dir_commands.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/line_editor.h"
#include "manager/dialogs/menus.h"
#include "manager/dialogs/reports.h"
#include "manager/tree/dir_changes.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/log_commands.h"
#include "manager/tree/picker.h"
#include "manager/tree/tree.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace kesh {

namespace {

// One row of the prompt table.
struct PromptForm {
    const char* caption;
    int objectColumn;
    const char* label;  // on the second row, or null
    int labelColumn;
    const char* hint;
};

constexpr PromptForm kMakeForm{"MAKE sub-directory under:", 26, "as:", 22, "Enter new directory name"};
constexpr PromptForm kRenameForm{"RENAME sub-directory:", 22, "to:", 18, "Enter new directory name"};
constexpr PromptForm kGraftForm{"GRAFT branch:", 14, "to:", 10, "Enter destination path       F2 point"};
constexpr PromptForm kVolumeForm{"CHANGE DISK VOLUME NAME:", 25, "to:", 21, "Enter new volume name"};
constexpr PromptForm kDeleteForm{"DELETE sub-directory:", 22, nullptr, 0, "Delete this directory?"};

constexpr int kNameFieldWidth = 50;
constexpr int kLabelFieldWidth = 11;

void ShowPrompt(const PromptForm& form, std::string_view object) {
    const ScreenColors& colors = Screen().colors;
    ClearMenuRows();
    PutText(FirstMenuRow(), 0, form.caption, colors.lolite);
    // The object is outside input: cut to the row, shown cell by cell.
    PutText(FirstMenuRow(), form.objectColumn, CutToCells(object, kScreenColumns - form.objectColumn),
            colors.hilite);
    if (form.label != nullptr) PutText(SecondMenuRow(), form.labelColumn, form.label, colors.lolite);
    PutText(KeyHelpRow(), 0, form.hint, colors.lolite);
}

void RestoreMenu() { ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always); }

// The error line: the message, the Enter symbol and "ok", a beep, any key;
// then the command menu.
void ShowErrorLine(std::string_view message) {
    (void)ReportRefusal(message);
    RestoreMenu();
}

void NotLoggedError() {
    ClearMenuRows();
    ShowErrorLine("Error: Directory not logged");
}

char DriveLetterOf(const DirNode& dir) { return dir.path.empty() ? 0 : dir.path[0]; }

// The end of a command that acted: the error reported (for the drive of
// `letter`) if there was one, then the command menu.
DirCommandResult Finish(int error, char letter) {
    if (error != kOk) (void)ReportFileError(error, letter);
    RestoreMenu();
    return error != kOk ? DirCommandResult::Unchanged : DirCommandResult::Changed;
}

// Edits a field of `width` blanks on the second row, below the prompt's
// object; gives the key that ended the edit, the text in `text`.
KeyCode EditField(const PromptForm& form, int width, CaseMode caseMode, HistoryKind kind, std::string& text) {
    ShowHistoryKeyHelp();
    text = BlankString(width + 1);
    return EditLine(SecondMenuRow(), form.objectColumn, text, caseMode, kind);
}

}  // namespace

DirCommandResult MakeDirectoryCommand(DirNode*& made) {
    made = nullptr;
    DirNode* dir = Trees().currentDir;
    DriveLog* drive = Trees().currentDrive;
    if (dir == nullptr || drive == nullptr) return DirCommandResult::Unchanged;
    if (!dir->logged) {
        NotLoggedError();
        return DirCommandResult::Unchanged;
    }
    ShowPrompt(kMakeForm, dir->name());
    std::string name;
    if (EditField(kMakeForm, kNameFieldWidth, CaseMode::AsTyped, HistoryKind::DirectoryName, name) != kKeyEnter) {
        RestoreMenu();
        return DirCommandResult::Unchanged;
    }
    return Finish(MakeSubdirectory(*drive, *dir, name, made), DriveLetterOf(*dir));
}

DirCommandResult RenameDirectoryCommand() {
    DirNode* dir = Trees().currentDir;
    DriveLog* drive = Trees().currentDrive;
    if (dir == nullptr || drive == nullptr) return DirCommandResult::Unchanged;
    ShowPrompt(kRenameForm, dir->name());
    if (dir->level == 0) {
        ShowErrorLine("Error: Cannot rename the root directory");
        return DirCommandResult::Unchanged;
    }
    std::string name;
    if (EditField(kRenameForm, kNameFieldWidth, CaseMode::AsTyped, HistoryKind::DirectoryName, name) == kKeyEscape) {
        RestoreMenu();
        return DirCommandResult::Unchanged;
    }
    return Finish(RenameSubdirectory(*drive, *dir, name), DriveLetterOf(*dir));
}

DirCommandResult DeleteDirectoryCommand() {
    DirNode* dir = Trees().currentDir;
    DriveLog* drive = Trees().currentDrive;
    if (dir == nullptr || drive == nullptr) return DirCommandResult::Unchanged;
    ShowPrompt(kDeleteForm, dir->name());
    ShowYesNoKeyHelp();
    if (dir->level == 0) {
        ShowErrorLine("Error: Cannot delete root directory");
        return DirCommandResult::Unchanged;
    }
    if (!dir->logged) {
        NotLoggedError();
        return DirCommandResult::Unchanged;
    }
    SetCursor(KeyHelpRow(), 23);
    KeyCode key = 0;
    do key = ReadKey(KeyCursor::Shown, KeyCase::Upper);
    while (key != 'Y' && key != 'N' && key != kKeyEscape);
    if (key != 'Y') {
        RestoreMenu();
        return DirCommandResult::Unchanged;
    }
    const char letter = DriveLetterOf(*dir);  // the node is gone after a removal
    return Finish(RemoveSubdirectory(*drive, *dir), letter);
}

DirCommandResult GraftBranchCommand(std::string& moved) {
    DirNode* dir = Trees().currentDir;
    if (dir == nullptr || Trees().currentDrive == nullptr) return DirCommandResult::Unchanged;
    ShowPrompt(kGraftForm, dir->path);
    PutText(KeyHelpRow(), 29, "F2", Screen().colors.hilite);
    SetCursor(SecondMenuRow(), 14);
    if (dir->level == 0) {
        ShowErrorLine("Error: Cannot graft the root directory");
        return DirCommandResult::Unchanged;
    }
    ShowHistoryKeyHelp();
    const Destination destination = PromptDestination(DestinationForm::Graft);
    if (destination.result == DestinationResult::Cancelled) {
        RestoreMenu();
        return DirCommandResult::Unchanged;
    }
    // Only an existing directory of the same drive can take the branch.
    if (destination.result != DestinationResult::Existing || destination.path.empty() ||
        destination.path[0] != dir->path[0]) {
        ClearMenuRows();
        ShowErrorLine("Error: Cannot graft to this directory");
        return DirCommandResult::Unchanged;
    }
    return Finish(GraftSubdirectory(*dir, destination.path, moved), DriveLetterOf(*dir));
}

DirCommandResult ChangeVolumeLabelCommand() {
    DriveLog* drive = Trees().currentDrive;
    if (drive == nullptr) return DirCommandResult::Unchanged;
    ShowPrompt(kVolumeForm, drive->label);
    std::string label;
    if (EditField(kVolumeForm, kLabelFieldWidth, CaseMode::Upper, HistoryKind::VolumeName, label) != kKeyEnter) {
        RestoreMenu();
        return DirCommandResult::Unchanged;
    }
    return Finish(ChangeDriveLabel(*drive, label), drive->letter);
}

bool ConfirmPruneBranch() {
    DirNode* dir = Trees().currentDir;
    if (dir == nullptr) return false;
    const ScreenColors& colors = Screen().colors;
    ClearMenuRows();
    PutText(FirstMenuRow(), 0, "PRUNE:  Delete the highlighted branch of the tree", colors.lolite);
    PutText(KeyHelpRow(), 0, "Enter the word PRUNE:", colors.lolite);
    PutText(KeyHelpRow(), 56, "ok     help      cancel", colors.lolite);
    PutText(KeyHelpRow(), 52, EnterSymbol(), colors.hilite);
    PutText(KeyHelpRow(), 69, "ESC", colors.hilite);
    PutText(KeyHelpRow(), 60, "F1", colors.disabled);
    std::string word = BlankString(6);
    if (EditLine(KeyHelpRow(), 22, word, CaseMode::Upper, HistoryKind::VolumeName) != kKeyEnter || word != "PRUNE") {
        RestoreMenu();
        return false;
    }
    switch (CheckPruneBranch(*dir)) {
        case PruneCheck::Ok: return true;
        case PruneCheck::NotFullyLogged:
            Beep();
            FillBox(KeyHelpRow(), 60, KeyHelpRow(), kScreenColumns - 1, colors.lolite);
            PutText(KeyHelpRow(), 0, "Error:  The selected sub-directory branch is not fully logged.", colors.lolite);
            break;
        case PruneCheck::ProtectedFiles:
            Beep();
            ClearMenuRows();
            PutText(FirstMenuRow(), 0,
                    "PRUNE:  The selected sub-directory branch contains 1 or more files that are", colors.lolite);
            PutText(SecondMenuRow(), 8, "read-only, system or hidden.", colors.lolite);
            break;
    }
    PutText(KeyHelpRow(), 73, EnterSymbol(), colors.hilite);
    PutText(KeyHelpRow(), 77, "ok", colors.lolite);
    (void)ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
    RestoreMenu();
    return false;
}

}  // namespace kesh

namespace kesh {

namespace {

// Puts the bar on the cursor's line and makes its directory current.
DirNode* BarOnCursorLine() {
    TreeCursor& c = ActiveCursor();
    DirNode* node = NodeAtLine(c.topLine + static_cast<uint64_t>(c.cursorRow), ScrollBarUpdate::Move);
    if (node == nullptr) return nullptr;
    c.indent = static_cast<int>(std::min<uint64_t>(3ull * node->level, kMaxBarIndent));
    Trees().currentDir = node;
    ShowSelectionBar();
    return node;
}

// The prune shows where it is at most this often: rebuilding the tree lines
// for every directory of a large branch would cost the whole drive's lines
// each time.
constexpr auto kPruneRedrawInterval = std::chrono::milliseconds(50);

}  // namespace

void PruneBranchFiles() {
    DirNode* const top = Trees().currentDir;
    DriveLog* const drive = Trees().currentDrive;
    if (top == nullptr || drive == nullptr) return;
    TreeCursor& c = ActiveCursor();
    const uint64_t first = c.topLine + static_cast<uint64_t>(c.cursorRow);
    // The branch in tree order, its top first: the lines from the cursor
    // line on. Removing directories from the bottom up leaves the lines
    // above the one removed as they were, so directory i stays on line
    // first + i.
    std::vector<DirNode*> branch;
    for (const TreeRow& row : FlattenTree(*top)) branch.push_back(row.node);
    // The tree lines rebuilt, the window drawn and the bar on directory i.
    auto showAt = [&](size_t i) {
        Rethread(*drive);
        BuildTreeLines(TreeRebuild::LinesOnly);
        PlaceCursorOnLine(first + i);
        DrawTreeWindow(c.topLine);
        (void)BarOnCursorLine();
        FlushScreen();
    };
    HideSelectionBar();
    showAt(branch.size() - 1);
    auto shown = std::chrono::steady_clock::now();
    for (size_t i = branch.size(); i-- > 0;) {
        DirNode* node = branch[i];
        Trees().currentDir = node;
        int err = DeleteDirectoryFiles(*node);
        if (err == kOk && node != top) {
            // The nearest directory before it whose level is not greater:
            // its previous sibling or its parent.
            size_t above = i - 1;
            while (branch[above]->level > node->level) --above;
            err = RemoveSubdirectoryBelow(*drive, *node, *branch[above]);
        }
        if (err != kOk) {
            showAt(i);
            (void)ReportFileError(err, DriveLetterOf(*node));
            RestoreMenu();
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (i > 0 && now - shown >= kPruneRedrawInterval) {
            (void)QueryDriveAsking(*drive);
            showAt(i - 1);
            shown = now;
        }
    }
    // The branch's top again, for the delete question that follows.
    HideSelectionBar();
    showAt(0);
}

}  // namespace kesh
