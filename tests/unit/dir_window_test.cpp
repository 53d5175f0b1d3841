#include "manager/tree/dir_window.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/format.h"
#include "platform/text.h"
#include "manager/dialogs/menus.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"
#include "support/model_screen.h"

namespace kesh {
namespace {

// The glyphs of the tree lines and frames.
const std::string V = Glyphs("\xB3  ");    // "│  "
const std::string T = Glyphs("\xC3\xC4\xC4");  // "├──"
const std::string L = Glyphs("\xC0\xC4\xC4");  // "└──"

std::string Rep(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

FileInfo File(std::string name, uint64_t size, uint32_t attributes = 0x20,
              FileTime when = {1994, 6, 22, 13, 45, 30}) {
    FileInfo info;
    info.name = std::move(name);
    info.size = size;
    info.attributes = attributes;
    info.lastWrite = when;
    return info;
}

class DirWindowTest : public test::ModelScreenTest {
protected:

    // A subdirectory appended below `parent`; its files count as read.
    DirNode* Add(DriveLog& drive, DirNode* parent, const std::string& name) {
        std::string path = parent->path;
        if (parent->level > 0) path += '\\';
        DirNode* node = NewDirNode(parent->level + 1, path + name);
        node->logged = node->filesRead = true;
        if (!parent->child) {
            parent->child = node;
        } else {
            DirNode* last = parent->child;
            while (last->next && last->next->level == node->level) last = last->next;
            last->next = node;
        }
        ++drive.dirCount;
        return node;
    }

    // Sorts and threads the tree, builds the lines and draws the window
    // with the cursor on line 0.
    void Show(DriveLog& drive) {
        drive.root->child = SortSiblings(drive.root->child, nullptr);
        Rethread(drive);
        DrawFrame();
        BuildTreeLines(TreeRebuild::LinesOnly);
        ShowDiskStatistics();
        DrawTreeWindow(ActiveCursor().topLine);
        RefreshCursor();
    }

    // The displayed characters of `count` cells of a row.
    std::string Cells(int row, int column, int count) {
        FlushScreen();
        std::string out;
        for (int c = column; c < column + count; ++c) AppendUtf8(out, backend.CellAt(row, c).ch);
        return out;
    }
    std::string Line(uint64_t line) { return TreeLineText(line); }
    uint64_t CursorLine() { return ActiveCursor().topLine + ActiveCursor().cursorRow; }
    void Place(uint64_t top, int row) {
        HideSelectionBar();
        ActiveCursor().topLine = top;
        ActiveCursor().cursorRow = row;
        DrawTreeWindow(top);
        RefreshCursor();
    }
    // A key and the refresh the loop runs after it.
    KeyCode Press(KeyCode key) {
        const KeyCode result = MoveTreeCursor(key);
        if (result == '!') RefreshCursor();
        return result;
    }
    KeyCode Jump(char32_t ch) {
        const KeyCode result = JumpToLetter(ch);
        if (result == '!') RefreshCursor();
        return result;
    }
    std::string CurrentName() { return std::string(Trees().currentDir->name()); }

    // A flat drive of `count` directories D000, D001, ...
    DriveLog& FlatDrive(int count) {
        DriveLog& drive = MakeDrive();
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "D%03d", i);
            Add(drive, drive.root, name);
        }
        Show(drive);
        return drive;
    }

    //  C:\          A, A1, A2, X below A2, B, B1 below B, C
    DriveLog& SmallTree() {
        DriveLog& drive = MakeDrive();
        DirNode* a = Add(drive, drive.root, "A");
        DirNode* b = Add(drive, drive.root, "B");
        Add(drive, drive.root, "C");
        Add(drive, a, "A1");
        DirNode* a2 = Add(drive, a, "A2");
        Add(drive, a2, "X");
        Add(drive, b, "B1");
        Show(drive);
        return drive;
    }

};

TEST_F(DirWindowTest, ConnectorsAndVerticalLines) {
    SmallTree();
    const std::vector<std::string> expected = {
        " C:\\",
        " " + T + "A",
        " " + V + T + "A1",
        " " + V + L + "A2",
        " " + V + "   " + L + "X",
        " " + T + "B",
        " " + V + L + "B1",
        " " + L + "C",
    };
    ASSERT_EQ(TreeLineCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Line(i), expected[i]) << i;
    // The window shows the lines from column 1, the bar on the root.
    EXPECT_EQ(Cells(2, 1, 8), " C:\\    ");
    EXPECT_EQ(Cells(6, 1, 11), " " + V + "   " + L + "X");
    EXPECT_EQ(Cells(10, 1, 4), "    ");  // past the last line
    FlushScreen();
    EXPECT_EQ(backend.CellAt(2, 1).attr, Screen().colors.bar);
    EXPECT_EQ(backend.CellAt(2, 14).attr, Screen().colors.bar);   // width 14
    EXPECT_EQ(backend.CellAt(2, 15).attr, Screen().colors.hilite);
    EXPECT_EQ(Cells(0, 0, 12), "  Path: C:\\ ");
}

TEST_F(DirWindowTest, UnloggedMarks) {
    DriveLog& drive = MakeDrive();
    drive.root->logged = false;
    DirNode* a = Add(drive, drive.root, "A");
    a->filesRead = false;
    Add(drive, drive.root, "B");
    Show(drive);
    EXPECT_EQ(Line(0), "+C:\\");
    EXPECT_EQ(Line(1), "+" + T + "A");
    EXPECT_EQ(Line(2), " " + L + "B");
    DirWindow().unloggedMark = kUnloggedMarkXt;
    BuildTreeLines(TreeRebuild::LinesOnly);
    EXPECT_EQ(Line(1), Glyph(0xFA) + T + "A");
}

TEST_F(DirWindowTest, DeepLinesShowTwelveLevelsAndDots) {
    DriveLog& drive = MakeDrive();
    DirNode* node = Add(drive, drive.root, "D1");
    Add(drive, drive.root, "Z");  // D1 has a following sibling: │ at level 1
    for (int level = 2; level <= 300; ++level) node = Add(drive, node, "D" + std::to_string(level));
    Show(drive);
    ASSERT_EQ(TreeLineCount(), 302u);
    EXPECT_EQ(Line(13), " " + V + Rep("   ", 11) + L + "D13");
    EXPECT_EQ(Line(14), " " + V + Rep("   ", 11) + "..." + L + "D14");
    EXPECT_EQ(Line(300), " " + V + Rep("   ", 11) + "..." + L + "D300");
    EXPECT_EQ(Line(301), " " + L + "Z");
    // End goes to the last line; Up twice reaches the deepest directory,
    // whose bar starts at the capped indent.
    EXPECT_EQ(Press(kKeyEnd), '!');
    EXPECT_EQ(CurrentName(), "Z");
    Press(kKeyUp);
    EXPECT_EQ(CurrentName(), "D300");
    EXPECT_EQ(ActiveCursor().indent, kMaxBarIndent);
    EXPECT_EQ(Cells(14, 1, 47), " " + V + Rep("   ", 11) + "..." + L + "D300");
    for (int i = 0; i < 300; ++i) Press(kKeyLeft);
    EXPECT_EQ(CurrentName(), "D1");  // Left stops below the root
}

TEST_F(DirWindowTest, LineTextsAtEveryDrawnLevelAndPastIt) {
    // A chain C1..C16 below the root, the last with a hostile name too long
    // for the window. The chain directory of each level in `open` has a
    // following sibling S<level>: its line ends in a tee, and a rail runs at
    // that level below it (levels 13 and 14 lie past the drawn ones).
    const std::set<uint32_t> open = {1, 2, 4, 7, 11, 12, 13, 14};
    const std::string hostile = "\x1b[2J\xE6\x97\xA5\xFF" + std::string(20, 'n') + "\xE6\x97\xA5";
    DriveLog& drive = MakeDrive();
    std::vector<DirNode*> chain = {drive.root};
    for (uint32_t k = 1; k <= 16; ++k) chain.push_back(Add(drive, chain.back(), k == 16 ? hostile : "C" + std::to_string(k)));
    std::vector<DirNode*> siblings;
    for (auto k = open.rbegin(); k != open.rend(); ++k) siblings.push_back(Add(drive, chain[*k - 1], "S" + std::to_string(*k)));
    chain[6]->filesRead = false;
    Show(drive);

    auto expected = [&](const DirNode* node, bool tee) {
        std::string text = node->filesRead ? " " : "+";
        for (uint32_t k = 1; k < node->level && k <= 12; ++k) text += open.count(k) ? V : "   ";
        if (node->level > 13) text += "...";
        return CutToCells(text + (tee ? T : L) + std::string(node->name()), 57);
    };
    std::vector<std::string> want = {" C:\\"};
    for (uint32_t k = 1; k <= 16; ++k) want.push_back(expected(chain[k], open.count(k) > 0));
    for (const DirNode* s : siblings) want.push_back(expected(s, false));
    ASSERT_EQ(TreeLineCount(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(Line(i), want[i]) << i;
    EXPECT_EQ(Line(6).substr(0, 1), "+");
    EXPECT_EQ(Line(16), " " + V + V + "   " + V + "      " + V + "         " + V + V + "..." + L + "\x1b[2J\xE6\x97\xA5\xFF" +
                            std::string(8, 'n'));

    // A line keeps the mark of its build until the next one.
    chain[3]->filesRead = false;
    EXPECT_EQ(Line(3), want[3]);
    BuildTreeLines(TreeRebuild::LinesOnly);
    EXPECT_EQ(Line(3), "+" + want[3].substr(1));

    // A split pane shows 38 cells of each line and keeps its frame.
    SetPaneLayout(ScreenSplit::Split, 0);
    DrawFrame();
    BuildTreeLines(TreeRebuild::LinesOnly);
    DrawTreeWindow(0);
    for (int row = 0; row <= ActiveCursor().lastRow; ++row) {
        const std::string cut = CutToCells(Line(static_cast<uint64_t>(row)), 38);
        EXPECT_EQ(Cells(row + 2, 1, 38), cut + std::string(38 - CellWidth(cut), ' ')) << row;
        EXPECT_EQ(Cells(row + 2, 39, 1), Glyph(0xB3)) << row;
    }
}

TEST_F(DirWindowTest, OneHundredThousandDirectoriesAtScale) {
    DriveLog& drive = MakeDrive();
    for (int i = 0; i < 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d", i);
        DirNode* parent = Add(drive, drive.root, name);
        for (int j = 0; j < 99; ++j) Add(drive, parent, "s" + std::to_string(j));
    }
    Show(drive);
    ASSERT_EQ(TreeLineCount(), 100001u);
    EXPECT_EQ(Press(kKeyEnd), '!');
    EXPECT_EQ(CursorLine(), 100000u);
    EXPECT_EQ(Trees().currentDir->path, "C:\\P999\\s98");
    EXPECT_EQ(Cells(15, 1, 10), "    " + L + "s98");
    // Jumping to P wraps to the first P directory.
    EXPECT_EQ(Jump('P'), '!');
    EXPECT_EQ(Trees().currentDir->path, "C:\\P000");
    EXPECT_EQ(ActiveCursor().topLine, 0u);
}

struct MoveCase {
    const char* name;
    int dirs;
    uint64_t top;
    int row;
    KeyCode key;
    uint64_t wantTop;
    int wantRow;
};

// Flat trees of 30 directories (lines 0..30; the window shows 14 rows,
// lastRow 13) and of 5 directories.
const MoveCase kMoves[] = {
    {"up at line 0", 30, 0, 0, kKeyUp, 0, 0},
    {"up within", 30, 4, 3, kKeyUp, 4, 2},
    {"up scrolls", 30, 4, 0, kKeyUp, 3, 0},
    {"down within", 30, 0, 0, kKeyDown, 0, 1},
    {"down scrolls", 30, 0, 13, kKeyDown, 1, 13},
    {"down at the end", 30, 17, 13, kKeyDown, 17, 13},
    {"pgup to row 0", 30, 5, 3, kKeyPgUp, 5, 0},
    {"pgup scrolls", 30, 17, 0, kKeyPgUp, 4, 0},
    {"pgup to the top", 30, 5, 0, kKeyPgUp, 0, 0},
    {"pgup at line 0", 30, 0, 0, kKeyPgUp, 0, 0},
    {"pgdn to lastRow", 30, 0, 2, kKeyPgDn, 0, 13},
    {"pgdn scrolls", 30, 0, 13, kKeyPgDn, 13, 13},
    {"pgdn stops at the end", 30, 10, 13, kKeyPgDn, 17, 13},
    {"pgdn at the end", 30, 17, 13, kKeyPgDn, 17, 13},
    {"pgdn short tree", 5, 0, 1, kKeyPgDn, 0, 5},
    {"home", 30, 10, 5, kKeyHome, 0, 0},
    {"end", 30, 0, 0, kKeyEnd, 17, 13},
    {"end short tree", 5, 0, 2, kKeyEnd, 0, 5},
    {"end at the end", 5, 0, 5, kKeyEnd, 0, 5},
    {"no directories: down", 0, 0, 0, kKeyDown, 0, 0},
    {"no directories: end", 0, 0, 0, kKeyEnd, 0, 0},
    {"no directories: pgdn", 0, 0, 0, kKeyPgDn, 0, 0},
    {"no directories: tab", 0, 0, 0, kKeyTab, 0, 0},
};

TEST_F(DirWindowTest, CursorMovesAtTheEnds) {
    for (const MoveCase& c : kMoves) {
        SCOPED_TRACE(c.name);
        ResetTrees();
        ResetDirWindow();
        FlatDrive(c.dirs);
        Place(c.top, c.row);
        const bool moves = c.top != c.wantTop || c.row != c.wantRow;
        EXPECT_EQ(Press(c.key), moves ? '!' : 0);
        EXPECT_EQ(ActiveCursor().topLine, c.wantTop);
        EXPECT_EQ(ActiveCursor().cursorRow, c.wantRow);
        // The window shows the line at its top row, and the bar is only on
        // the cursor row.
        const uint64_t top = ActiveCursor().topLine;
        EXPECT_EQ(Cells(2, 1, 5), top == 0 ? " C:\\ " : " " + (top == static_cast<uint64_t>(c.dirs) ? L : T) + "D");
        FlushScreen();
        for (int row = 0; row <= 13; ++row)
            EXPECT_EQ(backend.CellAt(row + 2, 5).attr == Screen().colors.bar, row == ActiveCursor().cursorRow)
                << "row " << row;
    }
}

TEST_F(DirWindowTest, RefreshAfterTheTreeShrankStaysOnTheTable) {
    DriveLog& drive = FlatDrive(30);
    Place(17, 13);  // line 30, the last
    // The tree loses its last twenty directories; the rebuild is followed
    // by the refresh with the old position.
    DirNode* node = drive.root->child;
    for (int i = 0; i < 9; ++i) node = node->next;
    for (DirNode* rest = std::exchange(node->next, nullptr); rest != nullptr;)
        DeleteDirNode(std::exchange(rest, rest->next));
    drive.dirCount = 10;
    BuildTreeLines(TreeRebuild::LinesOnly);
    RefreshCursor();
    EXPECT_EQ(CurrentName(), "D009");
    EXPECT_EQ(ActiveCursor().topLine, 0u);
    EXPECT_EQ(ActiveCursor().cursorRow, 10);
    EXPECT_EQ(Cells(12, 1, 8), " " + L + "D009");
}

TEST_F(DirWindowTest, TabAndShiftTabKeepTheLevel) {
    SmallTree();
    // Lines: 0 C:\, 1 A, 2 A1, 3 A2, 4 X, 5 B, 6 B1, 7 C.
    const struct {
        uint64_t from;
        KeyCode key;
        uint64_t to;
    } cases[] = {
        {0, kKeyTab, 1},       // the root counts as level 1
        {1, kKeyTab, 5},       // A to B
        {5, kKeyTab, 7},       // B to C
        {7, kKeyTab, 7},       // no later first-level directory
        {2, kKeyTab, 3},       // A1 to A2
        {3, kKeyTab, 6},       // A2 to B1, a cousin
        {4, kKeyTab, 4},       // X is the only third-level directory
        {7, kKeyShiftTab, 5},  // C to B
        {5, kKeyShiftTab, 1},  // B to A
        {1, kKeyShiftTab, 1},  // the search stops at the root
        {6, kKeyShiftTab, 3},  // B1 to A2
        {0, kKeyShiftTab, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        Place(0, static_cast<int>(c.from));
        EXPECT_EQ(Press(c.key), c.from == c.to ? 0 : '!');
        EXPECT_EQ(CursorLine(), c.to);
    }
}

TEST_F(DirWindowTest, TabScrollsTheFoundLineOntoTheLastRow) {
    DriveLog& drive = MakeDrive();
    DirNode* a = Add(drive, drive.root, "A");
    for (int i = 0; i < 20; ++i) Add(drive, a, "s" + std::to_string(100 + i));
    Add(drive, drive.root, "B");
    Show(drive);
    Place(0, 1);
    EXPECT_EQ(Press(kKeyTab), '!');
    EXPECT_EQ(CurrentName(), "B");
    EXPECT_EQ(ActiveCursor().topLine, 22u - 13u);
    EXPECT_EQ(ActiveCursor().cursorRow, 13);
    EXPECT_EQ(Cells(15, 1, 5), " " + L + "B");
    // Shift+Tab finds A above the window: it becomes the first row.
    EXPECT_EQ(Press(kKeyShiftTab), '!');
    EXPECT_EQ(ActiveCursor().topLine, 1u);
    EXPECT_EQ(ActiveCursor().cursorRow, 0);
}

TEST_F(DirWindowTest, LeftAndRight) {
    SmallTree();
    const struct {
        uint64_t from;
        KeyCode key;
        uint64_t to;
    } cases[] = {
        {0, kKeyLeft, 0},   // the root has no parent
        {1, kKeyLeft, 1},   // a first-level directory's parent is the root
        {2, kKeyLeft, 1},   // A1 to A
        {4, kKeyLeft, 3},   // X to A2
        {6, kKeyLeft, 5},   // B1 to B
        {0, kKeyRight, 1},  // on the root: Down
        {1, kKeyRight, 2},  // into A's branch
        {3, kKeyRight, 4},  // A2 to X
        {4, kKeyRight, 4},  // X: the next line, B, is first level
        {6, kKeyRight, 6},  // B1: the next line is C, first level
        {7, kKeyRight, 7},  // the last line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        Place(0, static_cast<int>(c.from));
        Press(c.key);
        EXPECT_EQ(CursorLine(), c.to);
    }
}

TEST_F(DirWindowTest, JumpByLetterWraps) {
    DriveLog& drive = MakeDrive();
    Add(drive, drive.root, "apple");
    Add(drive, drive.root, "banana");
    DirNode* beta = Add(drive, drive.root, "Beta");
    Add(drive, beta, "bin");
    Add(drive, drive.root, "delta");
    Show(drive);
    // Lines: 0 C:\, 1 apple, 2 banana, 3 Beta, 4 bin, 5 delta.
    EXPECT_EQ(Jump('B'), '!');
    EXPECT_EQ(CursorLine(), 2u);
    Jump('B');
    EXPECT_EQ(CursorLine(), 3u);
    Jump('B');
    EXPECT_EQ(CursorLine(), 4u);
    Jump('B');
    EXPECT_EQ(CursorLine(), 2u);  // wrapped
    EXPECT_EQ(Jump('Q'), 0);      // nothing matches: nothing moves
    EXPECT_EQ(CursorLine(), 2u);
    Jump('D');
    EXPECT_EQ(CursorLine(), 5u);
    EXPECT_EQ(Jump('C'), '!');  // only the root's drive letter: after the wrap
    EXPECT_EQ(CursorLine(), 0u);
    EXPECT_EQ(Jump('C'), 0);  // the root again: nothing moves
}

TEST_F(DirWindowTest, JumpScrollsAndWrapsToTheTop) {
    FlatDrive(40);  // D000..D039
    DirNode* node = Trees().currentDrive->root->child;
    for (int i = 0; i < 29; ++i) node = node->next;
    SetDirPath(*node, "C:\\X029");
    BuildTreeLines(TreeRebuild::LinesOnly);
    DrawTreeWindow(0);
    // Forward: a line below the window comes onto the last row.
    EXPECT_EQ(Jump('X'), '!');
    EXPECT_EQ(CursorLine(), 30u);
    EXPECT_EQ(ActiveCursor().cursorRow, 13);
    EXPECT_EQ(Cells(15, 1, 8), " " + T + "X029");
    // After a wrap the window is first set back to line 0.
    EXPECT_EQ(Jump('D'), '!');
    EXPECT_EQ(CursorLine(), 31u);
    Place(37, 3);  // on D039, the last line
    EXPECT_EQ(Jump('D'), '!');
    EXPECT_EQ(ActiveCursor().topLine, 0u);
    EXPECT_EQ(CursorLine(), 1u);
    EXPECT_EQ(Cells(2, 1, 4), " C:\\");
}

TEST_F(DirWindowTest, SingleFrame) {
    DirWindow().todayText = "22-06-94";
    DriveLog& drive = MakeDrive();
    drive.label = "SYSTEM";
    Show(drive);
    EXPECT_EQ(Row(0), "  Path: C:\\" + std::string(48, ' ') + "22-06-94" + std::string(13, ' '));
    EXPECT_EQ(Row(1), Glyph(0xDA) + Rep(Glyph(0xC4), 57) + Glyph(0xC2) + Rep(Glyph(0xC4), 20) + Glyph(0xBF));
    EXPECT_EQ(Row(16), Glyph(0xC3) + Rep(Glyph(0xC4), 57) + Glyph(0xB4) + "  Files" +
                           std::string(11, ' ') + "0 " + Glyph(0xB3));
    EXPECT_EQ(Row(21), Glyph(0xC0) + Rep(Glyph(0xC4), 57) + Glyph(0xC1) + Rep(Glyph(0xC4), 20) + Glyph(0xD9));
    EXPECT_EQ(Cells(2, 0, 1), Glyph(0xB2));  // the tree's marker on line 0
    EXPECT_EQ(Cells(3, 0, 1), Glyph(0xB0));
    EXPECT_EQ(Cells(17, 0, 12), Glyph(0xB0) + " Dir Empty ");  // the root has no files
}

TEST_F(DirWindowTest, SplitFrame) {
    DriveLog& drive = MakeDrive();
    Add(drive, drive.root, "WORK");
    SetPaneLayout(ScreenSplit::Split, 0);
    SetFilespec(1, "*.C");
    Show(drive);
    const std::string h = Glyph(0xC4);
    EXPECT_EQ(Row(1), Glyph(0xDA) + "<tree: *.*>" + Rep(h, 27) + Glyph(0xBF) + Glyph(0xDA) + "<tree: *.C>" +
                          Rep(h, 27) + Glyph(0xBF));
    EXPECT_EQ(Row(3), Glyph(0xB0) + " " + L + "WORK" + std::string(30, ' ') + Glyph(0xB3) + Glyph(0xB0) +
                          std::string(38, ' ') + Glyph(0xB3));
    const std::string half = Glyph(0xC3) + Rep(h, 38) + Glyph(0xB4);
    EXPECT_EQ(Row(16), half + half);
    EXPECT_EQ(Row(21), Glyph(0xC0) + Rep(h, 38) + Glyph(0xD9) + Glyph(0xC0) + Rep(h, 38) + Glyph(0xD9));
    EXPECT_EQ(Row(0), "  C:\\" + std::string(75, ' '));
    // The bar is cut at the left pane's edge (column + count <= 38).
    FlushScreen();
    EXPECT_EQ(backend.CellAt(2, 1).attr, Screen().colors.bar);
    // The right pane: its own lines from column 41, its path at column 42.
    SetPaneLayout(ScreenSplit::Split, 1);
    BuildTreeLines(TreeRebuild::LinesOnly);
    DrawTreeWindow(0);
    RefreshCursor();
    EXPECT_EQ(Cells(3, 41, 8), " " + L + "WORK");
    EXPECT_EQ(Cells(0, 42, 3), "C:\\");
    EXPECT_EQ(Cells(2, 40, 1), Glyph(0xB2));
    FlushScreen();
    EXPECT_EQ(backend.CellAt(2, 41).attr, Screen().colors.bar);
}

TEST_F(DirWindowTest, TallScreenPanelBanner) {
    SetVideoLines(43);
    ResetDirWindow();
    DriveLog& drive = MakeDrive();
    Show(drive);
    EXPECT_EQ(ActiveCursor().lastRow, 27);
    const std::string bar = Glyph(0xB3);
    EXPECT_EQ(Cells(21, 58, 22), bar + std::string(20, ' ') + bar);
    EXPECT_EQ(Cells(36, 58, 22), bar + "   Keshfield v1.20  " + bar);
    EXPECT_EQ(Cells(37, 58, 22), bar + "       (32 bit)     " + bar);
    EXPECT_EQ(Cells(39, 0, 1), Glyph(0xC0));
    EXPECT_EQ(Cells(30, 58, 1), Glyph(0xB4));  // the separator meets the panel
}

TEST_F(DirWindowTest, NamesAreDrawnOneCellPerCharacter) {
    DriveLog& drive = MakeDrive();
    Add(drive, drive.root, "a\x1b[31mred");
    Add(drive, drive.root, "b\xE6\x97\xA5\xE6\x9C\xAC");  // two wide characters
    Add(drive, drive.root, "c\xFF\xFE" "bad");
    Add(drive, drive.root, "d" + std::string(70, 'x'));
    Add(drive, drive.root, "e\xC3\xA9t\xC3\xA9");  // "été": one cell each
    Show(drive);
    EXPECT_EQ(Cells(3, 1, 14), " " + T + "a?[31mred ");
    EXPECT_EQ(Cells(4, 1, 8), " " + T + "b?? ");
    EXPECT_EQ(Cells(5, 1, 11), " " + T + "c??bad ");
    EXPECT_EQ(Cells(6, 1, 57), " " + T + "d" + std::string(52, 'x'));
    EXPECT_EQ(Cells(6, 58, 1), Glyph(0xB3));  // the panel's frame stays
    EXPECT_EQ(Cells(7, 1, 9), " " + L + "e\xC3\xA9t\xC3\xA9" " ");
    EXPECT_EQ(Line(4).size(), std::string(" " + T + "d").size() + 52);
    // The path line and the panel's name field are cut by cells too.
    Place(0, 4);
    EXPECT_EQ(Cells(0, 8, 51), "C:\\d" + std::string(46, 'x') + " ");
    EXPECT_EQ(Cells(19, 61, 17), "d" + std::string(15, 'x') + Glyph(0x10));
    Place(0, 2);
    EXPECT_EQ(Cells(0, 8, 12), "C:\\b??      ");
}

TEST_F(DirWindowTest, SmallFileWindowFollowsTheColumnFormat) {
    DriveLog& drive = MakeDrive();
    DirNode* dir = Add(drive, drive.root, "DOCS");
    listings["C:\\DOCS"] = {File("README.TXT", 1234, 0x21), File("a.c", 12, 0x20, {2003, 1, 2, 3, 4, 6}),
                            File("notes", 1234567, 0x00), File("z.bak", 99, 0x02),
                            File("f1.txt", 5), File("f2.txt", 5)};
    ASSERT_TRUE(ReadDirectoryFiles(*dir).ok());
    TagFileEntry(dir->files[1], 0);
    Show(drive);
    Place(0, 1);
    const std::string tag = Glyph(0x04);
    // Three columns of four rows, 19 apart, from column 2.
    EXPECT_EQ(Cells(17, 0, 58), Glyph(0xB2) + " README  .TXT " + std::string(6, ' ') + "f1      .txt " +
                                    std::string(24, ' '));
    EXPECT_EQ(Cells(18, 2, 32), "a       .c  " + tag + std::string(6, ' ') + "f2      .txt ");
    EXPECT_EQ(Cells(19, 2, 13), "notes   .    ");
    EXPECT_EQ(Cells(20, 2, 13), "z       .bak ");
    EXPECT_EQ(Cells(20, 67, 11), "  1,235,922");  // the directory's bytes

    DirWindow().fileColumns = 2;
    DrawSmallFileWindow();
    EXPECT_EQ(Cells(17, 2, 26), "README  .TXT    1,234 ra..");
    EXPECT_EQ(Cells(18, 2, 26), "a       .c  " + tag + "      12 .a..");
    EXPECT_EQ(Cells(19, 2, 26), "notes   .   " + std::string(1, ' ') + "1234,567 ....");
    EXPECT_EQ(Cells(17, 31, 26), "f1      .txt        5 .a..");

    DirWindow().fileColumns = 1;
    DrawSmallFileWindow();
    EXPECT_EQ(Cells(18, 2, 44), "a       .c  " + tag + "      12 .a.. 02-01-03  3:04:06");
    EXPECT_EQ(Cells(20, 2, 44), "z       .bak" + std::string(7, ' ') + "99 ...h 22-06-94 13:45:30");

    // Split: one column fewer, and no time in the one-column format.
    SetPaneLayout(ScreenSplit::Split, 0);
    DrawFrame();
    DrawSmallFileWindow();
    EXPECT_EQ(Cells(18, 2, 37), "a       .c  " + tag + "      12 .a.. 02-01-03  ");
    DirWindow().fileColumns = 3;
    DrawSmallFileWindow();
    EXPECT_EQ(Cells(17, 2, 32), "README  .TXT " + std::string(6, ' ') + "f1      .txt ");
    DirWindow().fileColumns = 2;
    DrawSmallFileWindow();
    EXPECT_EQ(Cells(17, 2, 37), "README  .TXT    1,234 ra.." + std::string(11, ' '));
}

TEST_F(DirWindowTest, SmallFileWindowStates) {
    DriveLog& drive = MakeDrive();
    Add(drive, drive.root, "EMPTY");
    DirNode* unread = Add(drive, drive.root, "UNREAD");
    unread->filesRead = false;
    DirNode* docs = Add(drive, drive.root, "DOCS");
    listings["C:\\DOCS"] = {File("a.txt", 1), File("b.txt", 2)};
    ASSERT_TRUE(ReadDirectoryFiles(*docs).ok());
    Show(drive);
    // Lines: 1 DOCS, 2 EMPTY, 3 UNREAD.
    Place(0, 2);
    EXPECT_EQ(Cells(17, 0, 12), Glyph(0xB0) + " Dir Empty ");
    EXPECT_EQ(Cells(20, 67, 11), "          0");
    Place(0, 3);
    EXPECT_EQ(Cells(17, 0, 17), Glyph(0xB0) + " Dir Not Logged ");
    EXPECT_EQ(Line(3), "+" + L + "UNREAD");
    SetFilespec(0, "*.C");
    ApplyFilespecsToDrive(drive);
    Place(0, 1);
    EXPECT_EQ(Cells(17, 0, 17), Glyph(0xB2) + " No Files Match ");
    EXPECT_EQ(Cells(20, 67, 11), "          3");
}

TEST_F(DirWindowTest, UnchangedEmptyWindowIsNotRedrawn) {
    DriveLog& drive = MakeDrive();
    Add(drive, drive.root, "E1");
    Add(drive, drive.root, "E2");
    Show(drive);
    Place(0, 1);
    // Scribble in the window past the text: moving to the next empty
    // directory reads "Dir E" back and leaves the rest alone.
    PutText(18, 5, "mark", Screen().colors.hilite);
    Press(kKeyDown);
    EXPECT_EQ(Cells(18, 5, 4), "mark");
    EXPECT_EQ(CurrentName(), "E2");
}

}  // namespace
}  // namespace kesh
