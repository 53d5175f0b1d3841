/*
 * Draws the sort-criteria dialog on the three bottom rows and reads keys, changing the shared
 * SortState in place as they come. O and P flip a setting and redraw, so several toggles can come
 * before the key that closes the dialog. The command wrapper re-sorts every drive and redraws the
 * small file window only when the dialog reports a change.
 */
#include "manager/files/sort_dialog.h"

#include <cstring>
#include <string>

#include "common/screen.h"
#include "platform/text.h"
#include "manager/dialogs/menus.h"
#include "manager/files/sorting.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/tree.h"

namespace kesh {

namespace {

// --- The dialog -----------------------------------------------------------------

constexpr int kMethodColumns[] = {22, 28, 33, 46, 52};
// A letter's index in this string is cast straight to SortMethod, so the order here sets the
// method values.
constexpr char kMethodLetters[] = "NEDSU";

void DrawSortDialog(const SortState& state) {
    const ScreenColors& colors = Screen().colors;
    const int first = FirstMenuRow(), second = SecondMenuRow(), help = KeyHelpRow();
    FillBox(first, 0, help, kScreenColumns - 1, colors.lolite);
    PutText(first, 0, "SORT FILE DISPLAY BY: Name  Ext  Date & Time  Size  Unsorted", colors.lolite);
    // Each letter is redrawn highlighted over the first letter of its word in the line above.
    for (int i = 0; i < 5; ++i)
        PutText(first, kMethodColumns[i], std::string(1, kMethodLetters[i]), colors.currentHighlight);
    PutText(second, 22, "Order (             Path (", colors.lolite);
    // Both values are 11 characters wide, so switching overwrites the old one completely; "on) "
    // and "off)" are padded the same way.
    PutText(second, 29, state.order == SortOrder::Ascending ? "ascending) " : "descending)", colors.lolite);
    PutText(second, 48, state.byPath ? "on) " : "off)", colors.lolite);
    PutText(second, 22, "O", colors.currentHighlight);
    PutText(second, 42, "P", colors.currentHighlight);
    PutText(help, 0, "Enter sort option", colors.lolite);
    PutText(help, 52, Glyphs("\x11\xC4\xD9"), colors.currentHighlight);
    PutText(help, 56, "ok     help      cancel", colors.lolite);
    PutText(help, 60, "F1", colors.disabled);
    PutText(help, 69, "ESC", colors.currentHighlight);
}

}  // namespace

bool SortCriteriaDialog() {
    SortState& state = Sorting();
    // Kept so that choosing the current method again does not count as a change.
    const SortMethod remembered = state.method;
    bool toggled = false;
    KeyCode key = 0;
    for (;;) {
        DrawSortDialog(state);
        key = ReadKey(KeyCursor::Hidden, KeyCase::Upper);
        if (key == 'O') {
            state.order = state.order == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
            toggled = true;
            continue;
        }
        if (key == 'P') {
            state.byPath = !state.byPath;
            toggled = true;
            continue;
        }
        // Keys outside 1..0x7F cannot be method letters and never reach strchr; the *letter test
        // rejects the string's terminator.
        const char* letter = key > 0 && key < 0x80 ? std::strchr(kMethodLetters, static_cast<char>(key)) : nullptr;
        // For example, 'D' sits at index 2 of "NEDSU".
        if (letter && *letter) state.method = static_cast<SortMethod>(letter - kMethodLetters);
        break;
    }
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    // Leaving with Escape still reports a change when O or P was used first.
    return toggled || (key != kKeyEscape && state.method != remembered);
}

void SortCriteriaCommand() {
    if (!SortCriteriaDialog()) return;
    SortAllDrives();
    const DirNode* dir = Trees().currentDir;
    // The window is redrawn only when the current directory's files have been read.
    if (dir && dir->filesRead) DrawSmallFileWindow();
}

}  // namespace kesh
