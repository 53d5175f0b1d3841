/*
 * Lets the user step the five colours of a settings record and shows the result on a still picture
 * of the file manager's main screen. RunColorScreen copies the record's colours into a Colors
 * value. Each function key steps one half of one attribute byte, and DrawPicture redraws the whole
 * picture after every key. L and G switch between the tree picture and the global picture. Only
 * Enter writes the colours back into the record. The legend on the bottom row is drawn once,
 * because the picture never touches that row, and the screen found on entry is restored at the
 * end.
 */
#include "config/color_screen.h"

#include <array>
#include <iterator>
#include <string>

#include "common/screen.h"
#include "config/form.h"
#include "platform/text.h"

namespace kesh {

namespace {

// The five colours in the order of their keys: F1/F2 the first one's
// foreground and background, F3/F4 the second's, and so on.
enum ColorIndex { kLolite, kHilite, kGlobal, kBar, kDisabled, kColorCount };
// Must stay in ColorIndex order: RunColorScreen moves field i to and from attr[i].
constexpr std::array<ByteField, kColorCount> kColorFields = {
    field::loliteColor, field::hiliteColor, field::globalColor, field::barColor, field::disabledColor};

struct Colors {
    std::array<uint8_t, kColorCount> attr{};
    // Adds one to the low half (foreground) or the high half (background) of the attribute,
    // wrapping 15 to 0 and keeping the other half. For example, 0x1F stepped in the foreground
    // gives 0x10, and 0x1F stepped in the background gives 0x2F.
    void Step(int index, bool background) {
        uint8_t& a = attr[static_cast<size_t>(index)];
        a = background ? static_cast<uint8_t>((a & 0x0F) | (((a >> 4) + 1) & 0x0F) << 4)
                       : static_cast<uint8_t>((a & 0xF0) | ((a + 1) & 0x0F));
    }
};

// Writes the whole legend in plain text, then repaints the L, the G and each key name brightly.
// The column numbers must match the positions in the string: F1 at 8, "Global" at 30, F10 at 70.
void DrawLegend() {
    PutText(24, 0, "Lolite: F1/F2  Hilite: F3/F4  Global: F5/F6  Bar: F7/F8  Disabled: F9/F10     ",
            kFormText);
    PutText(24, 0, "L", kFormBright);
    PutText(24, 30, "G", kFormBright);
    const std::pair<int, const char*> keys[] = {{8, "F1"},  {11, "F2"}, {23, "F3"}, {26, "F4"}, {38, "F5"},
                                                {41, "F6"}, {50, "F7"}, {53, "F8"}, {67, "F9"}, {70, "F10"}};
    for (const auto& [column, name] : keys) PutText(24, column, name, kFormBright);
}

// Marks which picture is shown: its letter's word in black on light grey.
void MarkMode(bool global) {
    // Exactly one of the two words gets the marking colour. These writes overwrite legend text, so
    // they must come after DrawLegend.
    PutText(24, 1, "olite", global ? kFormText : 0x70);
    PutText(24, 31, "lobal", global ? 0x70 : kFormText);
}

// The still picture of the file manager's main screen in the working
// colours; `global` shows the view of several directories, in which the
// global colour takes the highlight's place.
void DrawPicture(const Colors& c, bool global) {
    const uint8_t lo = c.attr[kLolite];
    const uint8_t h = global ? c.attr[kGlobal] : c.attr[kHilite];
    // Fills rows 0 to 23 with the lolite colour and the left panel with the highlight. In the tree
    // picture, row 16 goes back to lolite because it holds the divider between the tree and the
    // file list.
    FillBox(0, 0, 23, kScreenColumns - 1, lo);
    FillBox(2, 1, 19, 57, h);
    if (!global) FillBox(16, 1, 16, 57, lo);

    PutText(0, 2, "Path: D:\\", lo);
    PutText(0, 59, "12-13-26", lo);
    PutText(0, 70, "1:05:00p", lo);
    PutText(1, 0, FrameLine(0xDA, 0xC4, 78, 0xBF), lo);
    PutText(1, 58, Glyph(0xC2), lo);
    for (int row = 2; row <= 19; ++row) {
        for (int column : {0, 58, 79}) PutText(row, column, Glyph(0xB3), lo);
    }
    PutText(20, 0, FrameLine(0xC0, 0xC4, 78, 0xD9), lo);
    PutText(20, 58, Glyph(0xC1), lo);

    if (!global) {
        PutText(16, 0, FrameLine(0xC3, 0xC4, 57, 0xB4), lo);
        // A tree of one drive, the bar on PROJECTS (row 8).
        static constexpr const char* kTree[] = {
            "D:\\",          "\xC3\xC4\xC4" "BIN",      "\xC3\xC4\xC4" "DOCS",
            "\xC3\xC4\xC4" "GAMES",      "\xC3\xC4\xC4" "MUSIC",     "\xC3\xC4\xC4" "PHOTOS",
            "\xC3\xC4\xC4" "PROJECTS",   "\xB3  \xC3\xC4\xC4" "KESH", "\xB3  \xC3\xC4\xC4" "NOTES",
            "\xB3  \xC0\xC4\xC4" "SOURCE", "\xC3\xC4\xC4" "TEMP",      "\xC3\xC4\xC4" "TOOLS",
            "\xC3\xC4\xC4" "WORK",       "\xC0\xC4\xC4" "ZIPS",
        };
        // The fourteen tree lines fill rows 2 to 15. Entry 6, PROJECTS, lands on row 8, after its
        // three drawing characters at columns 2 to 4, which is where the bar is painted.
        for (size_t i = 0; i < std::size(kTree); ++i) PutText(2 + static_cast<int>(i), 2, Glyphs(kTree[i]), lo);
        const char* const files[] = {"CHANGES.TXT", "KESH.CPP", "MAKEFILE", "README.TXT", "SETUP.EXE",
                                     "TODO.TXT", "NOTES.DOC", "PLAN.TXT", "LIST.DAT"};
        // Three rows (17 to 19) by three columns (2, 21, 40). For example, i = 4 goes to row 18,
        // column 21.
        for (int i = 0; i < 9; ++i) PutText(17 + i % 3, 2 + (i / 3) * 19, files[i], lo);
    } else {
        const char* const lines[] = {
            "CHANGES  TXT     1,204 12-01-26  9:30a D:\\DOCS",
            "README   TXT     4,711 11-28-26  4:12p D:\\DOCS",
            "KESH     CPP    38,912 12-12-26 11:47p D:\\PROJECTS\\KESH",
            "MAKEFILE         2,048 12-10-26  8:05a D:\\PROJECTS\\KESH",
            "NOTES    DOC    15,360 10-02-26  2:20p D:\\PROJECTS\\NOTES",
            "SETUP    EXE   301,568 06-17-26 10:00a D:\\TOOLS",
            "LIST     DAT       512 12-11-26  7:45p D:\\WORK",
            "PLAN     TXT     3,333 12-09-26  1:15p D:\\WORK",
        };
        // One line per found file, on rows 2 to 9, in place of the tree.
        for (int i = 0; i < 8; ++i) PutText(2 + i, 2, lines[i], lo);
    }

    // The statistics panel.
    PutText(2, 59, "FILE", lo);
    PutText(2, 65, "*.*", lo);
    PutText(4, 59, "DISK", lo);
    PutText(4, 65, "D:DATA", lo);
    PutText(5, 59, "Available", lo);
    PutText(6, 59, "Bytes", lo);
    PutText(6, 66, " 812,345,344", lo);
    PutText(8, 59, global ? "Global Statistics" : "DISK Statistics", lo);
    PutText(9, 59, "Total", lo);
    PutText(10, 59, "Files", lo);
    PutText(10, 66, "          42", lo);
    PutText(11, 59, "Bytes", lo);
    PutText(11, 66, "     367,453", lo);
    PutText(12, 59, "Matching", lo);
    PutText(13, 59, "Files", lo);
    PutText(13, 66, "          42", lo);
    PutText(14, 59, "Bytes", lo);
    PutText(14, 66, "     367,453", lo);
    PutText(15, 59, "Tagged", lo);
    PutText(16, 59, "Files", lo);
    PutText(16, 66, "           2", lo);
    PutText(17, 59, "Bytes", lo);
    PutText(17, 66, "      40,116", lo);
    PutText(18, 59, "Current Directory", lo);
    PutText(19, 61, global ? "GLOBAL" : "PROJECTS", lo);

    // The menus and the function-key line.
    PutText(21, 0, "DIR        vail   ranch   ompare   elete   ilespec   lobal   nvert   og   ake   ", lo);
    PutText(22, 0, "COMMANDS   ops!   rint   ename   howall   ag   ntag   olume  e ecute   uit      ", lo);
    PutText(23, 0,
            Glyphs("\x11\xC4\xD9") + " file     autoview     split       menu      commands       help    stats    ",
            lo);

    // Names and numbers in the highlight.
    for (int row = 2; row <= 19; ++row) {
        if (!global && row == 16) continue;
        // Text was written in lolite, so this pass gives the panel's cells the highlight colour.
        // Row 16 is left alone in the tree picture so the divider keeps lolite.
        PaintCells(row, 1, h, 57);
    }
    PaintCells(2, 65, h, 13);
    PaintCells(4, 65, h, 13);
    for (int row : {6, 10, 11, 13, 14, 16, 17}) PaintCells(row, 66, h, 12);
    // The widths match the two headings: "Global Statistics" is 17 columns and "DISK Statistics"
    // is 15.
    PaintCells(8, 59, h, global ? 17 : 15);
    PaintCells(19, 61, h, 17);

    // The selection bar.
    if (global) PaintCells(2, 2, c.attr[kBar], 12);
    else PaintCells(8, 5, c.attr[kBar], 14);

    // Hot letters: offered in the highlight, not offered in the disabled
    // colour.
    const uint8_t off = c.attr[kDisabled];
    // The menu rows keep lolite except for these letters. They are written after the highlight
    // pass, so their own colour is the last one written.
    struct Hot { int row; int column; const char* text; bool offered; };
    static const Hot kHot[] = {
        {21, 10, "A", false}, {21, 25, "C", false}, {21, 17, "B", true},  {21, 34, "D", true},
        {21, 42, "F", true},  {21, 52, "G", true},  {21, 60, "I", true},  {21, 68, "L", true},
        {21, 73, "M", true},  {22, 10, "O", false}, {22, 17, "P", false}, {22, 24, "R", true},
        {22, 32, "S", true},  {22, 41, "T", true},  {22, 46, "U", true},  {22, 53, "V", true},
        {22, 62, "X", true},  {22, 70, "Q", true},  {23, 10, "F7", false}, {23, 23, "F8", false},
        {23, 35, "F9", false}, {23, 44, "F10", false}, {23, 60, "F1", true}, {23, 69, "?", true},
    };
    // Offered letters take the highlight colour (or the global colour in the global picture); the
    // others take the disabled colour.
    for (const Hot& k : kHot) PutText(k.row, k.column, k.text, k.offered ? h : off);
    // The Enter symbol that opens the file window.
    PaintCells(23, 0, h, 3);
}

}  // namespace

bool RunColorScreen(SettingsRecord& record) {
    // Saved before anything is drawn, so RestoreScreen can put back the screen as it was found.
    std::vector<Cell> saved = SaveScreen();
    Colors colors;
    for (size_t i = 0; i < kColorCount; ++i) colors.attr[i] = Get(record, kColorFields[i]);
    bool global = false;
    // Row 24 is cleared and labelled only here; DrawPicture stops at row 23, so the legend
    // survives every redraw.
    FillBox(24, 0, 24, kScreenColumns - 1, kFormText);
    DrawLegend();
    MarkMode(global);
    KeyCode key = 0;
    for (;;) {
        DrawPicture(colors, global);
        key = ReadKey(KeyCursor::Hidden, KeyCase::Upper);
        if (key == 0) key = kKeyEscape;  // no keyboard left to read from
        if (key == kKeyEnter || key == kKeyEscape) break;
        // Relies on F1 to F10 having consecutive key codes. For example, F4 gives step 3, which is
        // colour 1 (Hilite) with background set.
        if (key >= kKeyF1 && key <= kKeyF10) {
            const int step = key - kKeyF1;
            colors.Step(step / 2, step % 2 == 1);
        } else if (key == 'L' || key == 'G') {
            // KeyCase::Upper means that l and g work as well. The mode mark is redrawn only when
            // one of these keys is pressed.
            global = key == 'G';
            MarkMode(global);
        }
    }
    // Only Enter writes back. Escape, or a missing keyboard, leaves the record untouched.
    if (key == kKeyEnter) {
        for (size_t i = 0; i < kColorCount; ++i) Set(record, kColorFields[i], colors.attr[i]);
    }
    RestoreScreen(std::move(saved));
    return key == kKeyEnter;
}

}  // namespace kesh
