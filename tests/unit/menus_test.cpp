/*
 * Drives the command menu in screen rows 22 to 24 through a headless backend, then checks each
 * row's characters and its attributes, mapped to role letters. The fixture resets the screen and
 * menu state before each test and fills the three rows with text, so a test can tell whether a
 * call drew anything. Fields of Menus().facts set before a draw choose which keys a menu offers
 * and in what role they are coloured. LatchMenuScreen builds the backend so that lone modifier
 * presses are not reported; the menus then offer F9 and F10 as latches for Ctrl and Alt.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/screen.h"
#include "platform/text.h"
#include "manager/dialogs/menus.h"
#include "platform/headless.h"

namespace kesh {
namespace {

// Distinct attributes for every role, so that each cell tells which role
// coloured it: '.' Lolite, 'h' Hilite, 'H' current highlight, 'G' Global,
// 'D' disabled.
constexpr ScreenColors kColors{0x1B, 0x1E, 0x70, 0x1A, 0x18, 0x1F};

// The Enter key's label, which starts row 24 of the plain directory and file menus; the attribute
// strings show it filling three cells ("HHH").
const std::string kEnter = Glyphs("\x11\xC4\xD9");

class MenuScreen : public ::testing::Test {
protected:
    // The argument decides whether the headless backend reports lone modifier presses;
    // LatchMenuScreen passes NotReported.
    explicit MenuScreen(LoneModifiers lone = LoneModifiers::Reported) : backend(lone) {}
    // The screen is bound to the backend before the menus are reset or drawn. ResetMenus also
    // clears the remembered window and variant, so the first IfChanged draw in a test always
    // happens.
    void SetUp() override {
        ResetScreen(&backend);
        ResetMenus();
        InstallMenuHook();
        Screen().colors = kColors;
        // Something for the menus to clear away.
        FillBox(22, 0, 24, 79, 0x70);
        // 240 characters are exactly three rows of 80 columns, so all of rows 22 to 24 start out
        // holding 'x'.
        PutText(22, 0, std::string(240, 'x'), 0x70);
    }
    // ResetScreen(nullptr) leaves the screen with no backend, because backend is a member and is
    // destroyed along with the fixture.
    void TearDown() override {
        ResetMenus();
        ResetScreen(nullptr);
    }
    // A row's characters without the trailing blanks.
    static std::string Text(int row) {
        // Reads all 80 columns; trimming keeps the trailing padding out of the expected strings.
        std::string text = ReadText(row, 0, kScreenColumns);
        TrimRight(text);
        return text;
    }
    // A row's attributes as role letters, without trailing Lolite cells.
    static std::string Attrs(int row) {
        // Cells are compared with the constant kColors, not with Screen().colors, so a test that
        // changes the live colours still reads cells by their attribute value. Any unlisted
        // attribute comes out as '?'.
        std::string out;
        for (int c = 0; c < kScreenColumns; ++c) {
            const uint8_t a = CellAt(row, c).attr;
            out += a == kColors.lolite ? '.'
                 : a == kColors.hilite ? 'h'
                 : a == kColors.currentHighlight ? 'H'
                 : a == kColors.global ? 'G'
                 : a == kColors.disabled ? 'D'
                 : '?';
        }
        // When every cell is Lolite, find_last_not_of returns npos, and npos + 1 wraps to 0, so
        // the whole string is erased. This is why rows with no hot letters, such as "COMMANDS",
        // expect "".
        out.erase(out.find_last_not_of('.') + 1);
        return out;
    }
    // Compares rows 22, 23 and 24 in order, and names the row in any failure message.
    void ExpectRows(const std::string (&text)[3], const std::string (&attrs)[3]) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Text(22 + i), text[i]) << "row " << 22 + i;
            EXPECT_EQ(Attrs(22 + i), attrs[i]) << "row " << 22 + i;
        }
    }
    HeadlessBackend backend;
};

class LatchMenuScreen : public MenuScreen {
protected:
    LatchMenuScreen() : MenuScreen(LoneModifiers::NotReported) {}
};

// text[i] and attrs[i] describe row 22 + i, in the trimmed form that Text and Attrs return.
struct MenuCase {
    const char* name;
    MenuWindow window;
    MenuVariant variant;
    std::string text[3];
    std::string attrs[3];
};

// Items begin at column 10 after the title, or at column 13 for the longer archive titles. The
// plain archive menu colours its keys in Global ('G') where the other menus use 'H'.
const MenuCase kMenuCases[] = {
    {"plain directory", MenuWindow::Directory, MenuVariant::Plain,
     {"DIR       Avail  Branch  Compare  Delete  Filespec  Global  Invert  Log  Make",
      "COMMANDS  Oops!  Print  Rename  Showall  Tag  Untag  Volume  eXecute  Quit",
      kEnter + " file  F7 autoview  F8 split    F9 menu  F10 commands    F1 help  ? stats"},
     {"..........D......h.......D........H.......H.........H.......H.......H....H",
      "..........D......D......H.......H........H....H......H........H.......H",
      "HHH.......DD...........HH..........DD.......DDD.............HH.......H"}},
    {"alt directory", MenuWindow::Directory, MenuVariant::Alt,
     {"ALT DIR   Edit  File display  Graft  Hide/unhide  Log disk  Prune  Release disk",
      "COMMANDS  Sort criteria  Tag  Untag  Wash disk  eXecute  Quit",
      "          F2 format  F3 relog dir  F9 video mode  F10 configure"},
     {"..........H.....H.............H......D............H.........H......H",
      "..........H..............D....D......D...........H.......H",
      "..........DD.........HH............HH.............HHH"}},
    {"ctrl directory", MenuWindow::Directory, MenuVariant::Ctrl,
     {"CTRL DIR  Branch  Global  Invert  Log disk  Showall tagged files  Tag  Untag", "COMMANDS", ""},
     {"..........H.......H.......H.......H.........H.....................H....H", "", ""}},
    {"plain file", MenuWindow::File, MenuVariant::Plain,
     {"FILE      Attributes  Copy  Delete  Edit  Filespec  Invert  Log disk  Move",
      "COMMANDS  New date  Open  Print  Rename  Tag  Untag  View  eXecute  Quit",
      kEnter + " tree  F7 autoview  F8 split    F9 menu  F10 commands    F1 help  ESC cancel"},
     {"..........H...........H.....H.......H.....H.........H.......H.........H",
      "..........H.........D.....H......H.......H....H......H......H.......H",
      "HHH.......DD...........HH..........DD.......DDD.............HH.......HHH"}},
    {"alt file", MenuWindow::File, MenuVariant::Alt,
     {"ALT FILE  Batch  Copy  File display  Log disk  Move  Open  Release disk",
      "COMMANDS  Sort criteria  Tag  Untag  eXecute  Quit",
      "          F2 format  F3 relog dir  F4 compare  F5 open archive"},
     {"..........D......D.....H.............D.........D.....D.....D",
      "..........H..............D....D.......H.......H",
      "..........DD.........HH............DD..........HH"}},
    {"ctrl file", MenuWindow::File, MenuVariant::Ctrl,
     {"CTRL FILE Attributes  Batch  Copy  Delete  Invert  Log disk  Move  New date",
      "COMMANDS  Print  Rename  Search  Tag  Untag  View",
      "          F5 archive files  F6 merge tags  F8 partial untag"},
     {"..........H...........H......H.....H.......H.......H.........H.....H",
      "..........D......D.......H.......H....H......D",
      "..........HH................DD.............DD"}},
    {"plain archive", MenuWindow::Archive, MenuVariant::Plain,
     {"ARCHIVE   Delete  Extract  Filespec  Print  Tag  Untag  View", "COMMANDS",
      "                                                            F1 help  ESC cancel"},
     {"..........G.......G........G.........D......G....G......G", "",
      "............................................................GG.......GGG"}},
    {"alt archive", MenuWindow::Archive, MenuVariant::Alt,
     {"ALT ARCHIVE  File display  Log again  Sort criteria  View list", "COMMANDS", ""},
     {".............H.............D..........H..............D", "", ""}},
    {"ctrl archive", MenuWindow::Archive, MenuVariant::Ctrl,
     {"CTRL ARCHIVE Delete  Extract  Tag all  Untag all", "COMMANDS", ""},
     {".............H.......H........H........H", "", ""}},
};

// Always is passed so that each case is drawn even when the window and variant match the previous
// case.
TEST_F(MenuScreen, EveryMenuVariantDrawsItsTextsAndHotLetters) {
    for (const MenuCase& c : kMenuCases) {
        SCOPED_TRACE(c.name);
        SetMenuWindow(c.window);
        ShowCommandMenu(c.variant, MenuRedraw::Always);
        ExpectRows(c.text, c.attrs);
        // Drawn as a whole into the display, too.
        FlushScreen();
        // After FlushScreen, the backend's own row 22 must begin like the screen buffer, which
        // shows the menu reached the display.
        EXPECT_EQ(backend.RowText(22).substr(0, 8), c.text[0].substr(0, 8));
    }
}

// The last 20 columns of row 24 depend on the drive count and the key set. With one drive the tail
// is "? stats"; with several it is "< > select", or "+/- select" when xtKeys is set.
TEST_F(MenuScreen, DirectoryKeyHelpEndsWithTheDriveHintWhenSeveralDrivesAreLogged) {
    struct Case {
        int drives;
        bool xtKeys;
        const char* tail;
        const char* tailAttrs;
    } cases[] = {
        {1, false, "F1 help  ? stats", "HH.......H"},
        {1, true, "F1 help  ? stats", "HH.......H"},
        {2, false, "F1 help  < > select", "HH.......HHHH"},
        {5, true, "F1 help  +/- select", "HH.......HHHH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        Menus().facts.loggedDrives = c.drives;
        Menus().facts.xtKeys = c.xtKeys;
        DrawDirMenu();
        std::string tail = ReadText(24, 60, 20);
        TrimRight(tail);
        EXPECT_EQ(tail, c.tail);
        EXPECT_EQ(Attrs(24).substr(60), c.tailAttrs);
        // The left part of the key help stays the same whatever the tail is.
        EXPECT_EQ(ReadText(24, 0, 21), kEnter + " file  F7 autoview");
    }
}

TEST_F(MenuScreen, PlainFileMenuFollowsTheViewAndTheWindowSize) {
    // A view of several directories colours the offered keys in Global.
    Menus().facts.multiDirectoryView = true;
    // Compared with the plain file case, every 'H' turns into 'G' and the 'D' cells stay as they
    // are.
    DrawFileMenu();
    EXPECT_EQ(Attrs(22), "..........G...........G.....G.......G.....G.........G.......G.........G");
    EXPECT_EQ(Attrs(23), "..........G.........D.....G......G.......G....G......G......G.......G");
    EXPECT_EQ(Attrs(24), "GGG.......DD...........GG..........DD.......DDD.............GG.......GGG");

    // A small file window: Enter goes to the bigger window, "more".
    Menus().facts.multiDirectoryView = false;
    Menus().facts.smallFileWindow = true;
    DrawFileMenu();
    // Only the word after the Enter label changes, and its three cells keep the current highlight.
    EXPECT_EQ(ReadText(24, 0, 21), kEnter + " more  F7 autoview");
    EXPECT_EQ(Attrs(24).substr(0, 9), "HHH......");
}

TEST_F(MenuScreen, AltFileMenuInAGlobalViewUsesTheCurrentHighlight) {
    // The file window switches the current highlight to Global in such views.
    Screen().colors.currentHighlight = kColors.global;
    Menus().facts.multiDirectoryView = true;
    SetMenuWindow(MenuWindow::File);
    ShowCommandMenu(MenuVariant::Alt, MenuRedraw::Always);
    EXPECT_EQ(Attrs(22), "..........D......D.....G.............D.........D.....D.....D");
    EXPECT_EQ(Attrs(23), "..........G..............D....D.......G.......G");
}

TEST_F(MenuScreen, ShowCommandMenuDrawsOnlyWhenWindowOrVariantChanged) {
    struct Step {
        MenuWindow window;
        MenuVariant variant;
        MenuRedraw redraw;
        bool drawn;
    } steps[] = {
        {MenuWindow::Directory, MenuVariant::Plain, MenuRedraw::IfChanged, true},   // nothing shown yet
        {MenuWindow::Directory, MenuVariant::Plain, MenuRedraw::IfChanged, false},  // the same pair
        {MenuWindow::Directory, MenuVariant::Plain, MenuRedraw::Always, true},
        {MenuWindow::Directory, MenuVariant::Ctrl, MenuRedraw::IfChanged, true},
        {MenuWindow::Directory, MenuVariant::Ctrl, MenuRedraw::IfChanged, false},
        {MenuWindow::File, MenuVariant::Ctrl, MenuRedraw::IfChanged, true},
        {MenuWindow::File, MenuVariant::Alt, MenuRedraw::IfChanged, true},
        {MenuWindow::File, MenuVariant::Alt, MenuRedraw::IfChanged, false},
        {MenuWindow::Archive, MenuVariant::Alt, MenuRedraw::IfChanged, true},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        // "scribble" is written before every step; if it is still there afterwards,
        // ShowCommandMenu did not draw.
        PutText(22, 0, "scribble", 0x70);
        SetMenuWindow(s.window);
        ShowCommandMenu(s.variant, s.redraw);
        EXPECT_EQ(ReadText(22, 0, 8) == "scribble", !s.drawn);
    }
}

TEST_F(MenuScreen, ShiftReportsFromTheKeyboardSwitchTheMenu) {
    SetMenuWindow(MenuWindow::Directory);
    backend.PushShift(kShiftCtrl);
    // A shift report is answered with key 0 after the menu for the held modifier has been drawn.
    EXPECT_EQ(ReadCommandKey(), 0);
    EXPECT_EQ(Text(22).substr(0, 8), "CTRL DIR");
    // A letter typed while Ctrl is held leaves the Ctrl menu up.
    backend.PushCtrl('t');
    EXPECT_EQ(ReadCommandKey(), CtrlKey('T'));
    EXPECT_EQ(Text(22).substr(0, 8), "CTRL DIR");
    backend.PushShift(0);
    EXPECT_EQ(ReadCommandKey(), 0);
    EXPECT_EQ(Text(22).substr(0, 10), "DIR       ");
    backend.PushShift(kShiftAlt);
    EXPECT_EQ(ReadCommandKey(), 0);
    EXPECT_EQ(Text(22).substr(0, 7), "ALT DIR");
    // Ctrl wins when both are held.
    backend.PushShift(kShiftAlt | kShiftCtrl);
    EXPECT_EQ(ReadCommandKey(), 0);
    EXPECT_EQ(Text(22).substr(0, 8), "CTRL DIR");
    // A plain key with no shift held brings the plain menu back.
    backend.PushChar(U'x');
    EXPECT_EQ(ReadCommandKey(), 'x');
    EXPECT_EQ(Text(22).substr(0, 10), "DIR       ");
}

TEST_F(MenuScreen, HelpCancelKeyHelp) {
    // Row 24 is refilled with Lolite first, because ShowHelpCancelKeyHelp draws only from column
    // 60 on and the setup's fill would otherwise show in Attrs.
    FillBox(24, 0, 24, 79, kColors.lolite);
    ShowHelpCancelKeyHelp();
    EXPECT_EQ(Text(24), std::string(60, ' ') + "F1 help  ESC cancel");
    EXPECT_EQ(Attrs(24), std::string(60, '.') + "DD.......HHH");
}

TEST_F(LatchMenuScreen, F9AndF10AreOfferedWhereTheyLatchTheModifiers) {
    // NotReported in the fixture constructor is what turns the latch on.
    ASSERT_TRUE(ModifierLatchInUse());
    DrawDirMenu();
    // Unlike the plain directory row, the "F9 menu" and "F10 commands" cells are drawn in 'H'
    // rather than 'D', because here these keys act.
    EXPECT_EQ(Attrs(24), "HHH.......DD...........HH..........HH.......HHH.............HH.......H");
    Menus().facts.multiDirectoryView = true;
    DrawFileMenu();
    EXPECT_EQ(Attrs(24), "GGG.......DD...........GG..........GG.......GGG.............GG.......GGG");
    // The Alt directory menu offers Alt-F9 and Alt-F10 either way.
    DrawAltDirMenu();
    EXPECT_EQ(Attrs(24), "..........DD.........HH............HH.............HHH");
}

TEST_F(LatchMenuScreen, F9ShowsTheCtrlMenuAndF10TheAltMenu) {
    SetMenuWindow(MenuWindow::File);
    // F9 latches Ctrl, so the Ctrl menu of the current window is shown.
    backend.PushScan(0x43);  // F9
    EXPECT_EQ(ReadCommandKey(), 0);
    EXPECT_EQ(Text(22).substr(0, 9), "CTRL FILE");
    backend.PushChar(U'd');
    // The next plain letter comes back as its Ctrl key.
    EXPECT_EQ(ReadCommandKey(), CtrlKey('D'));
    EXPECT_EQ(ReadCommandKey(), 0);  // the latch is let go
    EXPECT_EQ(Text(22).substr(0, 10), "FILE      ");
    backend.PushScan(0x44);  // F10
    EXPECT_EQ(ReadCommandKey(), 0);
    EXPECT_EQ(Text(22).substr(0, 8), "ALT FILE");
}

}  // namespace
}  // namespace kesh
