/*
 * Builds the nine command menus from fixed tables and draws them on the three bottom rows. Each
 * MenuDef holds three MenuLines whose text is written in Lolite with blanks where the hot letters
 * go; DrawMenu then writes each Overlay into its gap in the colour AttributeFor picks for its
 * Role. ShowCommandMenu chooses the Draw function from Menus().window and the variant, and records
 * the pair in MenuState, so the keyboard hook set by InstallMenuHook redraws only when the pair
 * changes. DrawDirMenu and DrawFileMenu add text that depends on Menus().facts after the table is
 * drawn, and the spinner functions share one cell of the first menu row.
 */
#include "manager/dialogs/menus.h"

#include <iterator>
#include <vector>

#include "platform/text.h"

namespace kesh {

namespace {

// The spinner cell's column on the first menu row; SetBusy in reports.cpp writes a blank to the
// same cell when busy ends.
constexpr int kSpinnerColumn = 79;


// How an overlay is coloured.
enum class Role : uint8_t {
    Highlight,  // the current highlight
    Hilite,
    Global,
    Disabled,   // a command this program does not offer
    View,       // the menu's own key colour (the file menu's view attribute)
    LatchKey,   // F9/F10: offered only where they latch Ctrl and Alt
};

// A hot letter or key name drawn into a gap of the menu text.
struct Overlay {
    // Screen column of the overlay's first cell, which falls on a gap of blanks in the line's
    // text: in the directory menu 'A' at 10 turns "vail" at 11 into "Avail".
    int column;
    const char* text;  // code-page-437 bytes
    Role role;
};

// One of the three bottom rows: a text written in Lolite from a column, then
// its overlays.
struct MenuLine {
    // Where the text starts; the Alt and Ctrl key-help rows start at 13 so that a key name at 10
    // and 11 fits in front of its word with one blank between.
    int column;
    const char* text;  // code-page-437 bytes
    // Written after the text, in order; an empty list leaves the line as plain Lolite text, as on
    // the COMMANDS rows of the Ctrl and archive menus.
    std::vector<Overlay> overlays;
};

// The three rows in screen order (first menu row, second menu row, key-help row), as DrawMenu maps
// them by index.
struct MenuDef {
    MenuLine first;
    MenuLine second;
    MenuLine keyHelp;
};

// The same three bytes as EnterSymbol() in reports.cpp; they take three columns, so the next word
// starts at column 3 and an overlay at column 0 re-colours the symbol. The macro is undefined
// again after the tables.
#define KESH_ENTER "\x11\xC4\xD9"

using R = Role;

// The plain directory menu: its key-help row ends with "? stats", which DrawDirMenu covers with
// the drive-selection hint when more than one drive is logged.
const MenuDef kDirMenu{
    {0, "DIR        vail   ranch   ompare   elete   ilespec   lobal   nvert   og   ake",
     {{10, "A", R::Disabled}, {17, "B", R::Hilite}, {25, "C", R::Disabled}, {34, "D", R::Highlight},
      {42, "F", R::Highlight}, {52, "G", R::Highlight}, {60, "I", R::Highlight}, {68, "L", R::Highlight}, {73, "M", R::Highlight}}},
    {0, "COMMANDS   ops!   rint   ename   howall   ag   ntag   olume  e ecute   uit",
     {{10, "O", R::Disabled}, {17, "P", R::Disabled}, {24, "R", R::Highlight}, {32, "S", R::Highlight},
      {41, "T", R::Highlight}, {46, "U", R::Highlight}, {53, "V", R::Highlight}, {62, "X", R::Highlight}, {70, "Q", R::Highlight}}},
    {0, KESH_ENTER " file     autoview     split       menu      commands       help    stats",
     {{0, KESH_ENTER, R::Highlight}, {10, "F7", R::Disabled}, {23, "F8", R::Highlight}, {35, "F9", R::LatchKey},
      {44, "F10", R::LatchKey}, {60, "F1", R::Highlight}, {69, "?", R::Highlight}}},
};

const MenuDef kAltDirMenu{
    {0, "ALT DIR    dit   ile display   raft   ide/unhide   og disk   rune   elease disk",
     {{10, "E", R::Highlight}, {16, "F", R::Highlight}, {30, "G", R::Highlight}, {37, "H", R::Disabled},
      {50, "L", R::Highlight}, {60, "P", R::Highlight}, {67, "R", R::Highlight}}},
    {0, "COMMANDS   ort criteria   ag   ntag   ash disk  e ecute   uit",
     {{10, "S", R::Highlight}, {25, "T", R::Disabled}, {30, "U", R::Disabled}, {37, "W", R::Disabled},
      {49, "X", R::Highlight}, {57, "Q", R::Highlight}}},
    {13, "format     relog dir     video mode      configure",
     {{10, "F2", R::Disabled}, {21, "F3", R::Highlight}, {35, "F9", R::Highlight}, {50, "F10", R::Highlight}}},
};

const MenuDef kCtrlDirMenu{
    {0, "CTRL DIR   ranch   lobal   nvert   og disk   howall tagged files   ag   ntag",
     {{10, "B", R::Highlight}, {18, "G", R::Highlight}, {26, "I", R::Highlight}, {34, "L", R::Highlight},
      {44, "S", R::Highlight}, {66, "T", R::Highlight}, {71, "U", R::Highlight}}},
    {0, "COMMANDS", {}},
    {0, "", {}},
};

// The plain file menu: every hot letter uses Role::View, so DrawFileMenu can turn them all to
// Global for a multi-directory view, while F9 and F10 still follow ModifierLatchInUse().
const MenuDef kFileMenu{
    {0, "FILE       ttributes   opy   elete   dit   ilespec   nvert   og disk   ove",
     {{10, "A", R::View}, {22, "C", R::View}, {28, "D", R::View}, {36, "E", R::View}, {42, "F", R::View},
      {52, "I", R::View}, {60, "L", R::View}, {70, "M", R::View}}},
    {0, "COMMANDS   ew date   pen   rint   ename   ag   ntag   iew  e ecute   uit",
     {{10, "N", R::View}, {20, "O", R::Disabled}, {26, "P", R::View}, {33, "R", R::View}, {41, "T", R::View},
      {46, "U", R::View}, {53, "V", R::View}, {60, "X", R::View}, {68, "Q", R::View}}},
    {0, KESH_ENTER " tree     autoview     split       menu      commands       help      cancel",
     {{0, KESH_ENTER, R::View}, {10, "F7", R::Disabled}, {23, "F8", R::View}, {35, "F9", R::LatchKey},
      {44, "F10", R::LatchKey}, {60, "F1", R::View}, {69, "ESC", R::View}}},
};

const MenuDef kAltFileMenu{
    {0, "ALT FILE   atch  Copy   ile display   og disk   ove   pen   elease disk",
     {{10, "B", R::Disabled}, {17, "C", R::Disabled}, {23, "F", R::Highlight}, {37, "L", R::Disabled},
      {47, "M", R::Disabled}, {53, "O", R::Disabled}, {59, "R", R::Disabled}}},
    {0, "COMMANDS   ort criteria   ag   ntag  e ecute   uit",
     {{10, "S", R::Highlight}, {25, "T", R::Disabled}, {30, "U", R::Disabled}, {38, "X", R::Highlight},
      {46, "Q", R::Highlight}}},
    {13, "format     relog dir     compare     open archive",
     {{10, "F2", R::Disabled}, {21, "F3", R::Highlight}, {35, "F4", R::Disabled}, {47, "F5", R::Highlight}}},
};

const MenuDef kCtrlFileMenu{
    {0, "CTRL FILE  ttributes   atch   opy   elete   nvert   og disk   ove   ew date",
     {{10, "A", R::Highlight}, {22, "B", R::Highlight}, {29, "C", R::Highlight}, {35, "D", R::Highlight},
      {43, "I", R::Highlight}, {51, "L", R::Highlight}, {61, "M", R::Highlight}, {67, "N", R::Highlight}}},
    {0, "COMMANDS   rint   ename   earch   ag   ntag   iew",
     {{10, "P", R::Disabled}, {17, "R", R::Disabled}, {25, "S", R::Highlight}, {33, "T", R::Highlight},
      {38, "U", R::Highlight}, {45, "V", R::Disabled}}},
    {13, "archive files     merge tags     partial untag",
     {{10, "F5", R::Highlight}, {28, "F6", R::Disabled}, {43, "F8", R::Disabled}}},
};

// The key-help row here has help and cancel at the same columns as ShowHelpCancelKeyHelp, but with
// F1 in Global instead of the disabled colour.
const MenuDef kArchiveMenu{
    {0, "ARCHIVE    elete   xtract   ilespec   rint   ag   ntag   iew",
     {{10, "D", R::Global}, {18, "E", R::Global}, {27, "F", R::Global}, {37, "P", R::Disabled},
      {44, "T", R::Global}, {49, "U", R::Global}, {56, "V", R::Global}}},
    {0, "COMMANDS", {}},
    {63, "help      cancel", {{60, "F1", R::Global}, {69, "ESC", R::Global}}},
};

// The words of the Alt archive menu are complete in its text; the overlays
// only colour their first letters.
const MenuDef kAltArchiveMenu{
    {0, "ALT ARCHIVE  File display  Log again  Sort criteria  View list",
     {{13, "F", R::Highlight}, {27, "L", R::Disabled}, {38, "S", R::Highlight}, {53, "V", R::Disabled}}},
    {0, "COMMANDS", {}},
    {0, "", {}},
};

const MenuDef kCtrlArchiveMenu{
    {0, "CTRL ARCHIVE Delete  Extract  Tag all  Untag all",
     {{13, "D", R::Highlight}, {21, "E", R::Highlight}, {30, "T", R::Highlight}, {39, "U", R::Highlight}}},
    {0, "COMMANDS", {}},
    {0, "", {}},
};

#undef KESH_ENTER

// View returns the caller's viewAttr, and LatchKey returns it only while ModifierLatchInUse() is
// true, otherwise the disabled colour. The Lolite return after the switch is reached only by a
// value outside the enum.
uint8_t AttributeFor(Role role, uint8_t viewAttr) {
    const ScreenColors& colors = Screen().colors;
    switch (role) {
        case Role::Highlight: return colors.currentHighlight;
        case Role::Hilite: return colors.hilite;
        case Role::Global: return colors.global;
        case Role::Disabled: return colors.disabled;
        case Role::View: return viewAttr;
        case Role::LatchKey: return ModifierLatchInUse() ? viewAttr : colors.disabled;
    }
    return colors.lolite;
}

// Clears the three bottom rows, writes the menu's texts in Lolite, then its
// hot letters and key names one by one. viewAttr colours the View and
// LatchKey overlays.
void DrawMenu(const MenuDef& menu, uint8_t viewAttr) {
    const uint8_t lolite = Screen().colors.lolite;
    // lines and rows are matched by index, so lines[i] is always written on rows[i].
    const MenuLine* lines[] = {&menu.first, &menu.second, &menu.keyHelp};
    const int rows[] = {FirstMenuRow(), SecondMenuRow(), KeyHelpRow()};
    // The whole three-row box is filled first, so nothing of a longer menu drawn before is left on
    // screen.
    FillBox(rows[0], 0, rows[2], kScreenColumns - 1, lolite);
    for (int i = 0; i < 3; ++i) PutText(rows[i], lines[i]->column, Glyphs(lines[i]->text), lolite);
    // Overlays come after all texts because each text has blanks at the gap columns, and writing a
    // text later would erase the letters.
    for (int i = 0; i < 3; ++i)
        for (const Overlay& o : lines[i]->overlays)
            PutText(rows[i], o.column, Glyphs(o.text), AttributeFor(o.role, viewAttr));
}

}  // namespace

// A fresh MenuState has anyShown false, so the next ShowCommandMenu draws even with IfChanged.
void ResetMenus() { Menus() = MenuState{}; }

void InstallMenuHook() {
    // IfChanged keeps repeated shift reports for an unchanged state from redrawing the rows.
    Screen().showMenuVariant = [](MenuVariant variant) { ShowCommandMenu(variant, MenuRedraw::IfChanged); };
}

void SetMenuWindow(MenuWindow window) { Menus().window = window; }

void ShowCommandMenu(MenuVariant variant, MenuRedraw redraw) {
    MenuState& m = Menus();
    // Skips only when something was drawn before and both the window and the variant equal the
    // last pair; Always bypasses the test, as windows need after a prompt has used the rows.
    if (redraw == MenuRedraw::IfChanged && m.anyShown && m.lastWindow == m.window && m.lastVariant == variant)
        return;
    using Draw = void (*)();
    struct Variants {
        Draw plain, alt, ctrl;
    };
    // Rows follow MenuWindow's order Directory, File, Archive, so the window's value indexes them;
    // the public Draw functions are used so that the fact-dependent additions of DrawDirMenu and
    // DrawFileMenu apply here too.
    static constexpr Variants kMenus[] = {
        {DrawDirMenu, DrawAltDirMenu, DrawCtrlDirMenu},
        {DrawFileMenu, DrawAltFileMenu, DrawCtrlFileMenu},
        {DrawArchiveMenu, DrawAltArchiveMenu, DrawCtrlArchiveMenu},
    };
    const auto w = static_cast<size_t>(m.window);
    // A window value outside the table draws nothing and records nothing.
    if (w >= std::size(kMenus)) return;
    switch (variant) {
        case MenuVariant::Plain: kMenus[w].plain(); break;
        case MenuVariant::Alt: kMenus[w].alt(); break;
        case MenuVariant::Ctrl: kMenus[w].ctrl(); break;
        // Any other variant also returns before the pair is recorded, so a later call still draws.
        default: return;
    }
    // Recorded only after a draw, which the IfChanged test above relies on.
    m.anyShown = true;
    m.lastWindow = m.window;
    m.lastVariant = variant;
}

void DrawDirMenu() {
    const MenuFacts& facts = Menus().facts;
    const ScreenColors& colors = Screen().colors;
    DrawMenu(kDirMenu, colors.currentHighlight);
    // With two drives and xtKeys false the row ends "< > select" from column 69. Both key texts
    // carry a trailing blank so that column 72, between the keys and "select" at 73, is covered
    // too.
    if (facts.loggedDrives > 1) {
        // The stats key gives way to the keys that select the next drive.
        PutText(KeyHelpRow(), 69, facts.xtKeys ? "+/- " : "< > ", colors.currentHighlight);
        PutText(KeyHelpRow(), 73, "select", colors.lolite);
    }
}

void DrawAltDirMenu() { DrawMenu(kAltDirMenu, Screen().colors.currentHighlight); }
void DrawCtrlDirMenu() { DrawMenu(kCtrlDirMenu, Screen().colors.currentHighlight); }

void DrawFileMenu() {
    const MenuFacts& facts = Menus().facts;
    const ScreenColors& colors = Screen().colors;
    // viewAttr colours every View overlay and, where latching is in use, F9 and F10, so a
    // multi-directory view turns all of them to Global.
    DrawMenu(kFileMenu, facts.multiDirectoryView ? colors.global : colors.currentHighlight);
    // Covers "tree" at columns 4 to 7, just after the Enter symbol and its blank.
    if (facts.smallFileWindow) PutText(KeyHelpRow(), 4, "more", colors.lolite);
}

void DrawAltFileMenu() { DrawMenu(kAltFileMenu, Screen().colors.currentHighlight); }
void DrawCtrlFileMenu() { DrawMenu(kCtrlFileMenu, Screen().colors.currentHighlight); }
void DrawArchiveMenu() { DrawMenu(kArchiveMenu, Screen().colors.currentHighlight); }
void DrawAltArchiveMenu() { DrawMenu(kAltArchiveMenu, Screen().colors.currentHighlight); }
void DrawCtrlArchiveMenu() { DrawMenu(kCtrlArchiveMenu, Screen().colors.currentHighlight); }

void ShowHelpCancelKeyHelp() {
    const ScreenColors& colors = Screen().colors;
    // The row is not cleared first; only these cells are written, and the rest of the row is left
    // to the caller.
    PutText(KeyHelpRow(), 63, "help      cancel", colors.lolite);
    PutText(KeyHelpRow(), 60, "F1", colors.disabled);
    PutText(KeyHelpRow(), 69, "ESC", colors.currentHighlight);
}

void DrawSpinner(int firstMenuRow, uint32_t step) {
    // Four glyphs in turn; step % 4 picks one, so any counter that keeps counting turns it. For
    // example step 6 draws the third glyph.
    static constexpr uint8_t kSequence[] = {'|', '\\', 0xC4, '/'};
    PutText(firstMenuRow, kSpinnerColumn, Glyph(kSequence[step % 4]), Screen().colors.lolite);
}

void EraseSpinner(int firstMenuRow) { PutText(firstMenuRow, kSpinnerColumn, " ", Screen().colors.lolite); }

// The same box DrawMenu fills, with no text written.
void ClearMenuRows() { FillBox(FirstMenuRow(), 0, KeyHelpRow(), kScreenColumns - 1, Screen().colors.lolite); }

}  // namespace kesh
