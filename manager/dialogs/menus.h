// The command menus on the three bottom rows (first menu row, second menu
// row, key-help row) and the key-help lines of the selection menus.
//
// Each window that takes the keyboard (directory window, file window,
// archive window) has three menus: the plain one, one shown while Alt is
// held and one shown while Ctrl is held. A menu is a fixed text whose command
// words lack their hot letters; the letters and key names are drawn into the
// gaps afterwards, in a highlight, or in the disabled attribute for the
// commands this program does not offer. The menus carry no logic: the
// windows dispatch the keys.
//
// Wiring. The keyboard layer asks for a menu variant whenever the shift state
// changes (Screen().showMenuVariant). Start-up calls InstallMenuHook() once
// after the screen layer is set up (ResetScreen clears the hook), and the
// windows then only keep Menus().window and Menus().facts current:
//  - the directory-window loop sets window Directory when it has the
//    keyboard, File while the file window runs; the archive window sets
//    Archive;
//  - whoever changes the drive ring sets facts.loggedDrives, start-up sets
//    facts.xtKeys, and the file window sets facts.multiDirectoryView and
//    facts.smallFileWindow for the active pane before it draws its menu.
// After a command that used the bottom rows (a prompt, a question, a
// report), the window calls ShowCommandMenu(MenuVariant::Plain,
// MenuRedraw::Always) so that its plain menu comes back.
#pragma once

#include <cstdint>

#include "common/screen.h"

namespace kesh {

// The window whose menus are shown.
enum class MenuWindow : uint8_t { Directory, File, Archive };

// Whether ShowCommandMenu draws when the same menu is already shown.
enum class MenuRedraw : uint8_t { IfChanged, Always };

// What the menus show that depends on the windows' state.
struct MenuFacts {
    // With more than one logged drive the directory menu's key-help row ends
    // with the drive-selection hint instead of the stats key.
    int loggedDrives = 1;
    // Started with /XT: the drive-selection hint reads "+/-" instead of "< >".
    bool xtKeys = false;
    // The active pane's file window shows files of several directories
    // (showall, global, branch and their tagged forms): the plain file menu's
    // hot letters use Global instead of the current highlight.
    bool multiDirectoryView = false;
    // The active pane's file window uses the small window rows: the plain
    // file menu reads "more" after the Enter symbol instead of "tree".
    bool smallFileWindow = false;
};

// Program-wide menu state; one instance, reset by tests.
struct MenuState {
    MenuWindow window = MenuWindow::Directory;
    MenuFacts facts;
    // The (window, variant) pair last drawn by ShowCommandMenu.
    bool anyShown = false;
    MenuWindow lastWindow = MenuWindow::Directory;
    MenuVariant lastVariant = MenuVariant::Plain;
};
MenuState& Menus();
// Back to the state at start: directory window, default facts, nothing shown.
void ResetMenus();

// Makes the keyboard layer's shift reports show the menus: installs
// Screen().showMenuVariant as ShowCommandMenu(variant, IfChanged).
void InstallMenuHook();

// The window that has the keyboard, and so whose menus are shown.
void SetMenuWindow(MenuWindow window);

// Draws the current window's menu in the variant, unless that same pair was
// the last one drawn and redraw is IfChanged. Remembers the pair drawn.
void ShowCommandMenu(MenuVariant variant, MenuRedraw redraw);

// The nine menus, drawn from Menus().facts. Each one clears the three bottom
// rows in Lolite first. The windows also call DrawDirMenu and DrawFileMenu
// directly when they redraw the whole screen.
void DrawDirMenu();
void DrawAltDirMenu();
void DrawCtrlDirMenu();
void DrawFileMenu();
void DrawAltFileMenu();
void DrawCtrlFileMenu();
void DrawArchiveMenu();
void DrawAltArchiveMenu();
void DrawCtrlArchiveMenu();

// The key help of selection menus without a history (the log-drive menu and
// the like): "F1 help  ESC cancel" at the right of the key-help row, F1 not
// offered.
void ShowHelpCancelKeyHelp();

// The spinner cell at the first menu row (given, so that the clock thread
// passes the layout it reads), column 79: character `step % 4` of | \ ─ /,
// in Lolite. The clock's busy sign and a scan's progress both turn it.
void DrawSpinner(int firstMenuRow, uint32_t step);
// The spinner cell blank again.
void EraseSpinner(int firstMenuRow);

// Clears the three menu rows in the menu colour, for a prompt or a message
// that takes their place.
void ClearMenuRows();

}  // namespace kesh
