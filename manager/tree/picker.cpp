/*
 * Asks for the target directory of copy, move, extract and graft. PromptDestination edits the
 * shared destination field, opens PickDirectory on F2 and takes the picked node's path back into
 * the edit. After Enter, ExpandDestination completes short or drive-less entries and the result is
 * checked on disk; in the ordinary form, MakeDestinationPath builds a missing path after the user
 * answers Y. The picker draws a framed list of the current drive's tree lines, tracked by a
 * Picking record of the first shown line and the cursor row, and can switch or log drives. Because
 * that changes the global current drive and tree lines, PickDirectory saves the screen and
 * restores the remembered drive, directory and lines before returning.
 */
#include "manager/tree/picker.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/screen.h"
#include "manager/core/program.h"
#include "manager/core/session.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/line_editor.h"
#include "manager/dialogs/reports.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/log_commands.h"
#include "manager/tree/logging.h"
#include "manager/tree/tree.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace kesh {

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching std::isalpha as negative values,
// which the C library does not accept.
bool IsDriveLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// For example, 'c' gives "C:\", the form Destination::path uses for a root.
std::string RootOf(char letter) { return std::string(1, UpperDriveLetter(letter)) + ":\\"; }

// --- The prompt -----------------------------------------------------------------

int FieldColumn(DestinationForm form) { return form == DestinationForm::Graft ? 14 : 11; }

// What the field offers when the prompt opens.
std::string OfferedDestination(DestinationForm form) {
    // Graft starts from an empty field rather than offering a path it would not create.
    if (form == DestinationForm::Graft) return "";
    if (IsSplit()) {
        // The panes are indexed 0 and 1, so this selects the pane without the keyboard.
        const int other = 1 - DirWindow().activePane;
        const PaneState& saved = Panes()[static_cast<size_t>(other)].saved;
        // The saved path text is preferred; the node pointer is used only when no path text was
        // saved.
        if (!saved.dirPath.empty()) return saved.dirPath;
        if (saved.dir != nullptr) return saved.dir->path;
    }
    return Picker().destinationField;
}

// The field's text as the edit leaves it: in the highlight colour, padded to
// the field's columns; a text longer than them shows its end.
void ShowFieldText(int row, int column, std::string_view text) {
    // Keeps the end of the text, so a 70-cell path shows its last 60 cells; the padding then
    // blanks whatever an earlier, longer text left in the field.
    std::string shown = TailToCells(text, kDestinationColumns);
    shown.append(kDestinationColumns - CellWidth(shown), ' ');
    PutText(row, column, shown, Screen().colors.hilite);
}

// The yes/no question of a missing directory on the key-help row; true for Y.
bool AskMakePath() {
    const ScreenColors& colors = Screen().colors;
    const int row = KeyHelpRow();
    Beep();
    // The trailing spaces cover what the key help had drawn to the right of the question.
    PutText(row, 0, "Directory does not exist.  Make new path?         ", colors.lolite);
    ShowYesNoKeyHelp();
    SetCursor(row, 42);
    KeyCode key;
    for (;;) {
        // Keys come back upper-cased, so a lower-case y or n also ends the loop.
        key = ReadKey(KeyCursor::Shown, KeyCase::Upper);
        if (key == 'Y' || key == 'N' || key == kKeyEscape || key == 0) break;
        Beep();
    }
    // Blanks the question before the history key help is drawn again in its place.
    FillBox(row, 0, row, 43, colors.lolite);
    ShowHistoryKeyHelp();
    return key == 'Y';
}

}  // namespace

std::string ExpandDestination(std::string_view typed, char currentDrive, std::string_view currentDirPath) {
    std::string text(typed);
    // Trailing blanks are dropped before any test, so ". " counts as ".".
    TrimRight(text);
    if (text == ".") return std::string(currentDirPath);
    const bool hasDrive = text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == ':';
    // Covers a lone letter ("d") and a letter with a colon ("d:"), both giving "D:\". A
    // two-character entry without a colon, such as "ab", falls through and becomes "C:\ab" on
    // drive C.
    if (text.size() < 3 && (text.size() == 1 || hasDrive) && IsDriveLetter(text[0])) return RootOf(text[0]);
    // Three or more characters after a drive ("d:x") are returned exactly as typed, with no root
    // inserted.
    if (hasDrive) return text;
    std::string expanded(1, UpperDriveLetter(currentDrive));
    expanded += ':';
    // An empty entry also gets the backslash, so it expands to the drive's root ("C:\").
    if (text.empty() || text[0] != '\\') expanded += '\\';
    return expanded + text;
}

int MakeDestinationPath(const std::string& path, bool insertOneLevel) {
    ProgramPath parsed;
    if (int err = ParseProgramPath(path, parsed)) return err;
    ProgramPath partial{parsed.drive, {}};
    // Each pass adds one more name, so "C:\A\B" checks "C:\A" and then "C:\A\B", and only the
    // levels that do not exist are created.
    for (const std::string& name : parsed.names) {
        partial.names.push_back(name);
        const std::string step = FormatProgramPath(partial);
        FileInfo info;
        if (QueryPathInfo(step, info) == kOk) continue;
        // Stops at the first failure; directories made by earlier passes stay on disk.
        if (int err = CreateDirectory(step)) return err;
    }
    DriveLog* drive = Trees().currentDrive;
    // The directory is added to the tree only when it sits directly under the root of the logged
    // current drive and is not already a node there.
    if (insertOneLevel && parsed.names.size() == 1 && drive != nullptr && drive->root != nullptr &&
        drive->letter == parsed.drive) {
        std::string made = FormatProgramPath(parsed);
        if (FindDirectory(*drive, made) == nullptr) InsertChild(*drive, *drive->root, std::move(made));
    }
    return kOk;
}

Destination PromptDestination(DestinationForm form) {
    std::string& field = Picker().destinationField;
    const int row = SecondMenuRow();
    const int column = FieldColumn(form);
    std::string text = OfferedDestination(form);
    KeyCode key;
    for (;;) {
        // The edit works on a copy, so a key that leaves the loop does not change the offered
        // text.
        std::string edited = text;
        key = EditLongLine(row, column, kDestinationColumns, kDestinationCapacity, edited, CaseMode::Upper,
                           HistoryKind::DestinationPath);
        if (key == kKeyF2) {
            // The picked path becomes the text of the next edit; Escape in the picker returns null
            // and leaves the text as it was.
            if (const DirNode* chosen = PickDirectory(form)) text = chosen->path;
            continue;
        }
        if (key == kKeyEnter) {
            text = edited;
            break;
        }
        // A key code of 0 is treated like Escape, and the result is a default Destination, that
        // is, Cancelled.
        if (key == kKeyEscape || key == 0) return {};
    }

    // Short entries and entries without a drive, then what exists on disk.
    const DriveLog* drive = Trees().currentDrive;
    const char letter = drive != nullptr ? drive->letter : CurrentDrive();
    // With no current directory, "." expands to the root of the current drive.
    const std::string currentPath = Trees().currentDir != nullptr ? Trees().currentDir->path : RootOf(letter);
    std::string expanded = ExpandDestination(text, letter, currentPath);
    // The field keeps the expanded entry even if the make-path question is later answered N.
    field = expanded;
    ShowFieldText(row, column, expanded);
    Destination out;
    // After expansion, anything under four characters is a bare root such as "C:\", which is taken
    // to exist without asking the disk.
    if (expanded.size() < 4) {
        out.result = DestinationResult::Existing;
        out.path = RootOf(expanded[0]);
        return out;
    }
    std::string resolved;
    // If the typed path cannot be resolved, the expanded text is checked as it stands.
    if (ResolveTypedPath(expanded, resolved, LastName::Directory) != kOk) resolved = expanded;
    FileInfo info;
    const bool exists = QueryPathInfo(resolved, info) == kOk && info.isDirectory;
    // Appends a backslash unless one is already there, so "C:\DIR" and "C:\DIR\" both give
    // "C:\DIR\".
    out.path = resolved.back() == '\\' ? resolved : resolved + "\\";
    // Graft reports a missing path to its caller instead of asking, and never creates directories.
    if (form == DestinationForm::Graft) {
        out.result = exists ? DestinationResult::Existing : DestinationResult::Missing;
        return out;
    }
    if (exists) {
        out.result = DestinationResult::Existing;
        return out;
    }
    if (!AskMakePath()) return {};
    // Errors are not reported here: the copy or move into the path then
    // fails and reports.
    (void)MakeDestinationPath(resolved, true);
    out.result = DestinationResult::Created;
    return out;
}

// --- The picker -------------------------------------------------------------------

namespace {

// Where the box goes (see the header: over the pane without the keyboard).
struct PickerLayout {
    // These defaults describe the unsplit screen. In a split screen the box is 35 columns wide and
    // sits on the opposite half from the active pane.
    int listColumn = 3;
    int listWidth = 53;
    int frameLeft = 2;     // the scroll bar's column, the frame's left corner
    int frameRight = 56;
    int pathColumn = 8;    // the path on row 0
    int pathEnd = 58;      // blanked up to (not including)
    int firstRow = 3;
    int lastRow = 19;      // the list's last screen row
};

PickerLayout LayoutOfPicker() {
    PickerLayout l;
    if (IsSplit()) {
        if (DirWindow().activePane == 0) {
            // With pane 0 active the box covers columns 42 to 78, and the path on row 0 occupies
            // columns 2 to 39.
            l = {43, 35, 42, 78, 2, 40, 3, 0};
        } else {
            l = {3, 35, 2, 38, 42, 80, 3, 0};
        }
    }
    // The last list row always comes from the screen height, whatever the layout; on 25 lines it
    // is 19.
    l.lastRow = LineCount() - 6;
    return l;
}

struct Picking {
    PickerLayout layout;
    DestinationForm form = DestinationForm::Ordinary;
    // top plus row gives the tree line under the cursor, which Line() returns.
    uint64_t top = 0;  // tree line on the list's first row
    int row = 0;       // cursor row in the list
    // For example, first row 3 and last row 19 give 17 rows.
    int Rows() const { return layout.lastRow - layout.firstRow + 1; }
    uint64_t Line() const { return top + static_cast<uint64_t>(row); }
};

void DrawPickerFrame(const Picking& p) {
    const PickerLayout& l = p.layout;
    const ScreenColors& colors = Screen().colors;
    // The frame runs from row 2 down to two rows above the first menu row, with the scroll track
    // forming its left side.
    const int bottom = FirstMenuRow() - 2;
    FillBox(2, l.frameLeft, bottom, l.frameRight, colors.hilite);
    std::string line;
    for (int i = 0; i < l.frameRight - l.frameLeft - 1; ++i) line += Glyph(0xC4);
    PutText(2, l.frameLeft, Glyph(0xDA) + line + Glyph(0xBF), colors.bar);
    PutText(bottom, l.frameLeft, Glyph(0xC0) + line + Glyph(0xD9), colors.bar);
    for (int r = 3; r < bottom; ++r) PutText(r, l.frameRight, Glyph(0xB3), colors.bar);
    DrawScrollTrack(3, l.frameLeft, bottom);
}

void DrawPickerKeyHelp(const Picking& p) {
    const ScreenColors& colors = Screen().colors;
    const int row = KeyHelpRow();
    FillBox(row, 5, row, 49, colors.hilite);
    PutText(row, 0, Glyphs("\x1B\x18\x19\x1A"), colors.lolite);
    PutText(row, 5, "scroll", colors.lolite);
    // Graft shows only the scrolling help, because PickDirectory ignores drive keys in that form.
    if (p.form == DestinationForm::Graft) return;
    if (Trees().driveCount > 1) {
        // The label follows the key mapping in ReadPickerKey: with xtKeys, + and - switch drives.
        PutText(row, 25, Program().xtKeys ? "+/-" : "< >", colors.hilite);
        PutText(row, 29, "select disk", colors.lolite);
    }
    PutText(row, 42, "L", colors.hilite);
    PutText(row, 43, "og disk", colors.lolite);
}

DirNode* NodeAt(uint64_t line) { return NodeAtLine(line, ScrollBarUpdate::Leave); }

void DrawPickerList(const Picking& p) {
    const PickerLayout& l = p.layout;
    const uint8_t bar = Screen().colors.bar;
    for (int r = 0; r < p.Rows(); ++r) {
        // Each line is cut to the list width and then padded with spaces, so shorter text clears
        // what the row held before.
        std::string text = CutToCells(TreeLineText(p.top + static_cast<uint64_t>(r)), static_cast<size_t>(l.listWidth));
        text.resize(text.size() + static_cast<size_t>(l.listWidth) - CellWidth(text), ' ');
        PutText(l.firstRow + r, l.listColumn, text, bar);
    }
}

// The cursor bar: 14 cells from 3 x level, inside the list.
void PaintCursorBar(const Picking& p, uint8_t attr) {
    // Nothing is painted when the cursor line has no node.
    const DirNode* node = NodeAt(p.Line());
    if (node == nullptr) return;
    // The indent is limited so the bar fits in the list; at level 20 in a 35-column list, 60 is
    // cut down to 35 - 14 = 21.
    const int indent = std::min(3 * static_cast<int>(node->level), std::max(p.layout.listWidth - 14, 0));
    PaintCells(p.layout.firstRow + p.row, p.layout.listColumn + indent, attr, std::min(14, p.layout.listWidth));
}

void ShowPickedPath(const Picking& p) {
    const DirNode* node = NodeAt(p.Line());
    const std::string path = node != nullptr ? node->path : "";
    const ScreenColors& colors = Screen().colors;
    const int fieldRow = SecondMenuRow();
    const int fieldColumn = FieldColumn(p.form);
    // The path appears in two places: in the prompt's field on the second menu row, and on row 0
    // between pathColumn and pathEnd. Each shows the tail of the path.
    FillBox(fieldRow, fieldColumn, fieldRow, 79, colors.hilite);
    PutText(fieldRow, fieldColumn, TailToCells(path, static_cast<size_t>(80 - fieldColumn)), colors.hilite);
    const PickerLayout& l = p.layout;
    FillBox(0, l.pathColumn, 0, l.pathEnd - 1, colors.hilite);
    PutText(0, l.pathColumn, TailToCells(path, static_cast<size_t>(l.pathEnd - l.pathColumn)), colors.lolite);
    const DriveLog* drive = Trees().currentDrive;
    // The scroll bar shows the cursor line against the drive's directory count.
    DrawPickerScrollBar(p.Line(), drive != nullptr ? drive->dirCount : 0, FirstMenuRow() - 3, l.frameLeft);
}

// Shows the current drive's lines from a position.
void ShowDriveFrom(Picking& p, uint64_t top, uint64_t row) {
    BuildTreeLines(TreeRebuild::LinesOnly);
    const uint64_t count = TreeLineCount();
    // Clamps the saved position to the lines that exist now. With 5 lines, top 2 and row 10 in 17
    // rows, row is first kept at 10 and then pulled back to 5 - 1 - 2 = 2, so the cursor lands on
    // the last line.
    p.top = count == 0 ? 0 : std::min(top, count - 1);
    p.row = static_cast<int>(std::min<uint64_t>(row, static_cast<uint64_t>(p.Rows() - 1)));
    if (count > 0 && p.Line() >= count) p.row = static_cast<int>(count - 1 - p.top);
    DrawPickerList(p);
}

// The tree window's moves over the picker's rows. Gives true when it moved.
bool MovePickerCursor(Picking& p, KeyCode key) {
    const uint64_t count = TreeLineCount();
    // An empty tree ignores every move key.
    if (count == 0) return false;
    const uint64_t last = count - 1;
    const uint64_t rows = static_cast<uint64_t>(p.Rows());
    uint64_t line = p.Line();
    switch (key) {
        // Keys that cannot move at an edge return false before anything is repainted.
        case kKeyUp: if (line == 0) return false; --line; break;
        case kKeyDown: if (line == last) return false; ++line; break;
        case kKeyPgUp: if (line == 0) return false; line = line > rows ? line - rows : 0; break;
        case kKeyPgDn: if (line == last) return false; line = std::min(last, line + rows); break;
        case kKeyHome: line = 0; break;
        case kKeyEnd: line = last; break;
        default: return false;
    }
    uint64_t top = p.top;
    if (line < top) top = line;
    if (line >= top + rows) top = line - rows + 1;
    if (key == kKeyPgUp || key == kKeyPgDn) top = std::min(top, line);
    const bool scrolled = top != p.top;
    // The old bar is painted back in the list colour before p changes; PickDirectory repaints the
    // new bar on its next pass.
    PaintCursorBar(p, Screen().colors.bar);
    p.top = top;
    p.row = static_cast<int>(line - top);
    if (scrolled) DrawPickerList(p);
    return true;
}

// '+': one level below an unlogged directory, and its files.
void LogBelowCursor(Picking& p) {
    DirNode* node = NodeAt(p.Line());
    DriveLog* drive = Trees().currentDrive;
    // A directory that is already logged is left alone.
    if (node == nullptr || drive == nullptr || node->logged) return;
    // A root without children means the drive has no tree yet, so the whole drive is logged
    // instead of one level.
    if (node->level == 0 && node->child == nullptr) {
        LogDrive();
    } else {
        node->logged = true;
        LogBelow(LogMethod::OneLevel, *node);
        (void)ReadFilesAsking(*node);
    }
    // Logging changes the line count, so the same position is shown again and clamped by
    // ShowDriveFrom.
    ShowDriveFrom(p, p.top, static_cast<uint64_t>(p.row));
}

void SwitchPickerDrive(Picking& p, RingStep step) {
    DriveLog* next = NeighbourDrive(step);
    if (next == nullptr) return;
    (void)SwitchToDrive(*next);  // a failed query was shown; the drive is shown all the same
    // Each drive reopens at its own saved first line and cursor row.
    ShowDriveFrom(p, next->savedTop, next->savedRow);
}

// 'l': the log prompt on the menu rows; what it drew goes again.
void LogInPicker(Picking& p) {
    // The log prompt draws over the menu rows, which are saved here and put back afterwards.
    std::vector<Cell> screen = SaveScreen();
    const int logged = PromptLogDrive(Relog::Yes);
    RestoreScreen(std::move(screen));
    // Whatever PromptLogDrive returns, 0 keeps the current list and position; anything else shows
    // the drive from its first line.
    if (logged == 0) return;
    ShowDriveFrom(p, 0, 0);
}

KeyCode ReadPickerKey() {
    KeyCode key = ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
    // Without xtKeys, keys pass through unchanged: , . < > switch drives and + logs one level.
    if (!Program().xtKeys) return key;
    switch (key) {
        case '+': return '>';
        case '-': return '<';
        case kKeyIns: return '+';
        case kKeyDel: return '-';
        // Code 0x7F has no case in PickDirectory, so it reaches MovePickerCursor, which ignores
        // it.
        case ',': case '.': case '<': case '>': return 0x7F;  // ignored
        default: return key;
    }
}

}  // namespace

DirNode* PickDirectory(DestinationForm form) {
    DriveLog* const rememberedDrive = Trees().currentDrive;
    // By path: a log in the picker may replace the tree the directory was in.
    const std::string rememberedDir = Trees().currentDir != nullptr ? Trees().currentDir->path : "";
    // With no drive current there is nothing to show; the beep and null return leave the prompt's
    // text unchanged.
    if (rememberedDrive == nullptr) {
        Beep();
        return nullptr;
    }
    std::vector<Cell> screen = SaveScreen();
    // The old attribute is saved so it can be set back when the picker closes.
    const uint8_t oldAttr = SetCurrentAttribute(Screen().colors.bar);

    Picking p;
    p.layout = LayoutOfPicker();
    p.form = form;
    DrawPickerFrame(p);
    DrawPickerKeyHelp(p);
    ShowDriveFrom(p, rememberedDrive->savedTop, rememberedDrive->savedRow);

    DirNode* chosen = nullptr;
    for (;;) {
        // The bar and path are redrawn on each pass, after any move, drive switch or log.
        PaintCursorBar(p, Screen().colors.lolite);
        ShowPickedPath(p);
        const KeyCode key = ReadPickerKey();
        if (key == kKeyEnter) {
            // This can be null when the cursor line has no node. The returned node belongs to
            // whichever drive was current when Enter was pressed.
            chosen = NodeAt(p.Line());
            break;
        }
        if (key == kKeyEscape || key == 0) break;
        switch (key) {
            case '+': LogBelowCursor(p); break;
            case ',': case '<': if (form != DestinationForm::Graft) SwitchPickerDrive(p, RingStep::Previous); break;
            case '.': case '>': if (form != DestinationForm::Graft) SwitchPickerDrive(p, RingStep::Next); break;
            case 'l': case 'L':
                if (form != DestinationForm::Graft) LogInPicker(p);
                // The frame, key help and list are redrawn after 'l' even in the graft form, where
                // no log was offered.
                DrawPickerFrame(p);
                DrawPickerKeyHelp(p);
                DrawPickerList(p);
                break;
            default: MovePickerCursor(p, key); break;
        }
    }

    // The tree lines go back to the remembered drive, so that whoever draws
    // the tree next draws the right one.
    if (FindDrive(rememberedDrive->letter) == rememberedDrive) {
        // This runs only if the remembered drive is still the one FindDrive returns; if a log in
        // the picker replaced it, the drive the picker left current stays current.
        SetCurrentDrive(rememberedDrive);
        DirNode* dir = rememberedDir.empty() ? nullptr : FindDirectory(*rememberedDrive, rememberedDir);
        // The directory is looked up by the path saved at entry, falling back to the root if it no
        // longer exists.
        Trees().currentDir = dir != nullptr ? dir : rememberedDrive->root;
    }
    // The tree lines are rebuilt even when the drive was not restored, so they match whichever
    // drive is now current.
    BuildTreeLines(TreeRebuild::LinesOnly);
    SetCurrentAttribute(oldAttr);
    RestoreScreen(std::move(screen));
    return chosen;
}

}  // namespace kesh
