/*
 * Tests the statistics panel beside the tree and the full statistics page by drawing onto a model
 * screen and reading back each cell's text and colour. LoggedDrive builds drive C with a root and
 * one subdirectory, both read from the fixture's listings. Cells and Attr flush the screen before
 * reading the backend, so each check sees what was just drawn. Panel tests call DrawFrame first
 * because the figures are written into the frame's cells. ShowDiskStatistics stores lastTotals,
 * which DrawStatisticsScreen then uses for its file figures and average.
 */
#include "manager/tree/statistics.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/format.h"
#include "platform/text.h"
#include "manager/dialogs/menus.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/tree.h"
#include "support/model_screen.h"

namespace kesh {
namespace {

const std::string B = Glyph(0xB3);  // "│"

// Every entry gets the same attributes and timestamp, so only name and size differ between files.
FileInfo File(std::string name, uint64_t size) {
    FileInfo info;
    info.name = std::move(name);
    info.size = size;
    info.attributes = 0x20;
    info.lastWrite = {1994, 6, 22, 13, 45, 30};
    return info;
}

class StatisticsTest : public test::ModelScreenTest {
protected:
    // Drive C with the root's files and one subdirectory's read, as a
    // full-disk log leaves them.
    DriveLog& LoggedDrive() {
        DriveLog* drive = nullptr;
        EXPECT_EQ(AddDrive('C', DriveRecord::Create, drive, nullptr), DriveQueryResult::Read);
        drive->label = "SYSTEM";
        drive->fileSystem = "ext4";
        drive->available = 123456789012;  // too wide: shown in K
        drive->root = NewRootNode('C');
        drive->root->logged = true;
        DirNode* docs = NewDirNode(1, "C:\\DOCS");
        drive->root->child = docs;
        drive->dirCount = 1;
        // The listings keys are the paths ReadDirectoryFiles looks up: the root holds 2 files of
        // 300 bytes and DOCS holds 3 files of 5,050 bytes, 5 files and 5,350 bytes in all.
        listings["C:\\"] = {File("a.c", 100), File("b.txt", 200)};
        listings["C:\\DOCS"] = {File("c.c", 1000), File("d.doc", 4000), File("e.c", 50)};
        // Both directories must be read for their files to enter the totals; the root alone would
        // give 2 files.
        EXPECT_TRUE(ReadDirectoryFiles(*drive->root).ok());
        EXPECT_TRUE(ReadDirectoryFiles(*docs).ok());
        return *drive;
    }

    // Each cell's character is appended as UTF-8, so box-drawing cells compare equal to strings
    // built with Glyph.
    std::string Cells(int row, int column, int count) {
        FlushScreen();
        std::string out;
        for (int c = column; c < column + count; ++c) AppendUtf8(out, backend.CellAt(row, c).ch);
        return out;
    }
    uint8_t Attr(int row, int column) {
        FlushScreen();
        return backend.CellAt(row, column).attr;
    }

};

TEST_F(StatisticsTest, PanelFrameAndCaptions) {
    DrawFrame();
    const std::vector<std::string> rows = {
        B + "FILE                " + B,
        Glyph(0xC3) + [] { std::string s; for (int i = 0; i < 20; ++i) s += Glyph(0xC4); return s; }() + Glyph(0xB4),
        B + "DISK                " + B,
        B + " Available          " + B,
        B + "  Bytes             " + B,
    };
    // Rows 2 to 6 are read from column 58, 22 cells wide: a border, 20 cells of text, then a
    // border.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Cells(2 + static_cast<int>(i), 58, 22), rows[i]) << i;
    EXPECT_EQ(Cells(8, 58, 22), B + "DISK Statistics     " + B);
    EXPECT_EQ(Cells(18, 58, 22), B + " Current Directory  " + B);
    EXPECT_EQ(Cells(19, 58, 22), B + std::string(20, ' ') + B);
    // Captions in Lolite, value cells and the title in the current highlight.
    EXPECT_EQ(Attr(10, 60), Screen().colors.lolite);
    EXPECT_EQ(Attr(10, 67), Screen().colors.currentHighlight);
    EXPECT_EQ(Attr(8, 59), Screen().colors.currentHighlight);
    EXPECT_EQ(Attr(19, 61), Screen().colors.currentHighlight);

    // Titles and the caption of row 18 as the windows switch them.
    DrawPanelTitle(PanelTitle::Branch);
    EXPECT_EQ(Cells(8, 59, 19), "BRANCH Statistics  ");
    EXPECT_EQ(Attr(8, 59), Screen().colors.global);
    PutText(8, 77, Glyph(0x04), Screen().colors.global);
    DrawPanelTitle(PanelTitle::Showall);
    EXPECT_EQ(Cells(8, 59, 19), "SHOWALL Statistics" + Glyph(0x04));  // the mark stays
    DrawPanelTitle(PanelTitle::Disk);
    EXPECT_EQ(Cells(8, 59, 19), "DISK Statistics    ");  // and goes
    DrawCurrentCaption(CurrentCaption::File);
    EXPECT_EQ(Cells(18, 58, 22), B + " Current File       " + B);
    DrawCurrentCaption(CurrentCaption::Directory);
    EXPECT_EQ(Cells(18, 58, 22), B + " Current Directory  " + B);
}

TEST_F(StatisticsTest, PanelFiguresAfterALog) {
    DriveLog& drive = LoggedDrive();
    SetFilespec(0, "*.C");
    ApplyFilespecsToDrive(drive);
    TagFileEntry(drive.root->child->files[1], 0);  // d.doc: tagged, not matching
    DrawFrame();
    ShowDiskStatistics();
    EXPECT_EQ(Cells(2, 58, 22), B + "FILE  *.C           " + B);
    EXPECT_EQ(Cells(4, 58, 22), B + "DISK  C:SYSTEM      " + B);
    // 123,456,789,012 bytes / 1024 truncates to 120,563,270K; written with separators that is 12
    // characters against an 11-cell field, so the figure appears without them.
    EXPECT_EQ(Cells(6, 58, 22), B + "  Bytes" + " " + " 120563270K" + " " + B);  // scaled, not a row of '*'
    // Rows 10 and 11 count all files (5 files, 100+200+1000+4000+50 = 5,350). Rows 13 and 14 count
    // the *.C matches a.c, c.c and e.c (1,150). Rows 16 and 17 count the tags, d.doc alone
    // (4,000), so a tagged file counts even though it does not match.
    EXPECT_EQ(Cells(10, 67, 11), "          5");
    EXPECT_EQ(Cells(11, 67, 11), "      5,350");
    EXPECT_EQ(Cells(13, 67, 11), "          3");
    EXPECT_EQ(Cells(14, 67, 11), "      1,150");
    EXPECT_EQ(Cells(16, 67, 11), "          1");
    EXPECT_EQ(Cells(17, 67, 11), "      4,000");
    const ViewTotals expected{5, 5350, 3, 1150, 1, 4000};
    EXPECT_EQ(Statistics().lastTotals, expected);

    // The other pane's figures follow its own filespec.
    SetPaneLayout(ScreenSplit::Single, 1);
    ShowDiskStatistics();
    EXPECT_EQ(Cells(2, 65, 14), "*.*           ");
    EXPECT_EQ(Cells(13, 67, 11), "          5");
    EXPECT_EQ(Cells(16, 67, 11), "          0");

    // Split screens have no panel: nothing is drawn, the totals are kept.
    SetPaneLayout(ScreenSplit::Split, 0);
    // The value cells are pre-marked so that any drawing over them would show up.
    PutText(10, 67, "untouched  ", 0x07);
    ShowDiskStatistics();
    EXPECT_EQ(Cells(10, 67, 11), "untouched  ");
    EXPECT_EQ(Statistics().lastTotals, expected);
}

TEST_F(StatisticsTest, CurrentDirectoryCells) {
    DrawFrame();
    DrawCurrentNameCells("TWENTYCHARACTERSLONG", 1234, CurrentNameField::Directory);
    // A 20-character name keeps its first 16 characters, with the cut mark in the 17th cell; the
    // size is right-aligned in 11 cells with separators.
    EXPECT_EQ(Cells(19, 61, 17), "TWENTYCHARACTERS" + Glyph(0x10));
    EXPECT_EQ(Cells(20, 67, 11), "      1,234");
    DrawCurrentNameCells("SIXTEENCHARSLONG", 0, CurrentNameField::Directory);
    EXPECT_EQ(Cells(19, 61, 17), "SIXTEENCHARSLONG ");
    DrawCurrentNameCells("\xE6\x97\xA5x", 0, CurrentNameField::Directory);  // a wide character takes one cell as '?'
    EXPECT_EQ(Cells(19, 61, 17), "?x" + std::string(15, ' '));
}

// A file's name fills the 17 cells whole and is cut only when longer; a
// directory's is cut past 16.
TEST_F(StatisticsTest, CurrentFileCellsKeepSeventeenCharacters) {
    DrawFrame();
    const struct {
        const char* name;
        CurrentNameField field;
        std::string shown;
    } cases[] = {
        {"ABCDEFGHIJKLMNOP", CurrentNameField::File, "ABCDEFGHIJKLMNOP "},
        {"ABCDEFGHIJKLMNOPQ", CurrentNameField::File, "ABCDEFGHIJKLMNOPQ"},
        {"ABCDEFGHIJKLMNOPQR", CurrentNameField::File, "ABCDEFGHIJKLMNOP" + Glyph(0x10)},
        {"ABCDEFGHIJKLMNOPQ", CurrentNameField::Directory, "ABCDEFGHIJKLMNOP" + Glyph(0x10)},
    };
    // Every case also checks the size row, showing that the name's length never shifts it.
    for (const auto& c : cases) {
        DrawCurrentNameCells(c.name, 7, c.field);
        EXPECT_EQ(Cells(19, 61, 17), c.shown) << c.name;
        EXPECT_EQ(Cells(20, 67, 11), "          7") << c.name;
    }
}

TEST_F(StatisticsTest, StatisticsScreenPage) {
    // A fixed date makes row 0 predictable.
    DirWindow().todayText = "22-06-94";
    DriveLog& drive = LoggedDrive();
    drive.capacity = 1000000000;  // would fit once the separators are given up
    // 1,000,000,000 / 1024 truncates to 976,562K and 876,543,211 / 1024 to 855,999K; both fit with
    // separators.
    drive.used = 876543211;
    drive.clusterSize = 4096;
    drive.sectorSize = 512;
    drive.totalSectors = 2400000;
    // 2,400,000 sectors fill the 7-cell field exactly and show without separators. 10,000,000
    // clusters need 8 cells, so row 17 shows seven asterisks.
    drive.totalClusters = 10000000;
    drive.sectorsPerCluster = 8;
    ShowDiskStatistics();
    DrawStatisticsScreen();
    const std::string h = [] { std::string s; for (int i = 0; i < 78; ++i) s += Glyph(0xC4); return s; }();
    EXPECT_EQ(Row(0), std::string(59, ' ') + "22-06-94" + std::string(13, ' '));
    EXPECT_EQ(Row(1), Glyph(0xDA) + h + Glyph(0xBF));
    EXPECT_EQ(Row(2), B + std::string(78, ' ') + B);
    EXPECT_EQ(Row(3), B + "   DISK STATISTICS                         FILE STATISTICS                    " + B);
    EXPECT_EQ(Row(5), B + "   Disk drive     C:SYSTEM      ext4       File spec *.*                      " + B);
    // The available space must be scaled: the disk's three figures are all
    // shown in K, each with its separators where they fit.
    EXPECT_EQ(Row(7), B + "   Capacity            976,562K bytes      Total files              5 files   " + B);
    EXPECT_EQ(Row(8), B + "   Available space   120563270K bytes                           5,350 bytes   " + B);
    EXPECT_EQ(Row(10), B + "   Used space          855,999K bytes      Matching files           5 files   " + B);
    EXPECT_EQ(Row(11), B + "                                                                5,350 bytes   " + B);
    EXPECT_EQ(Row(13), B + "   Cluster size           4,096 bytes      Tagged files             0 files   " + B);
    EXPECT_EQ(Row(14), B + "   Sector size              512 bytes                               0 bytes   " + B);
    EXPECT_EQ(Row(16), B + "   Total sectors        2400000            Displayed files          5 files   " + B);
    EXPECT_EQ(Row(17), B + "   Total clusters       *******                                 5,350 bytes   " + B);
    // The average is 5,350 bytes / 5 files = 1,070.
    EXPECT_EQ(Row(19), B + "   Sectors/cluster            8            Average size         1,070 bytes   " + B);
    EXPECT_EQ(Row(21), Glyph(0xC0) + h + Glyph(0xD9));
    EXPECT_EQ(Row(24), std::string(64, ' ') + "F1 help  " + Glyphs("\x11\xC4\xD9") + " ok ");
    // Headings and figures in Hilite, fixed text in Lolite.
    EXPECT_EQ(Attr(3, 4), Screen().colors.hilite);
    EXPECT_EQ(Attr(3, 58), Screen().colors.hilite);
    EXPECT_EQ(Attr(7, 4), Screen().colors.lolite);
    EXPECT_EQ(Attr(7, 69), Screen().colors.hilite);
    EXPECT_EQ(Attr(24, 64), Screen().colors.hilite);
    EXPECT_EQ(Attr(24, 67), Screen().colors.lolite);
}

struct AverageCase {
    uint64_t driveFiles;
    ViewTotals totals;
    // The expected text is compared against 35 cells starting at column 44.
    const char* row19;  // columns 44..78
};

TEST_F(StatisticsTest, AverageLine) {
    // 1000 / 25 = 40 and 100 / 3 truncates to 33. In the last case the drive holds 5 files but the
    // view totals are zero, and the line stays blank; the average follows the view totals, not the
    // drive's file count.
    const AverageCase cases[] = {
        {25, {25, 1000, 0, 0, 0, 0}, "Average size            40 bytes   "},
        {3, {3, 100, 0, 0, 0, 0}, "Average size            33 bytes   "},
        {0, {0, 0, 0, 0, 0, 0}, "                                   "},
        {5, {0, 0, 0, 0, 0, 0}, "                                   "},  // a view of nothing
    };
    DriveLog* drive = nullptr;
    ASSERT_EQ(AddDrive('C', DriveRecord::Create, drive, nullptr), DriveQueryResult::Read);
    for (const AverageCase& c : cases) {
        drive->totalFiles = c.driveFiles;
        Statistics().lastTotals = c.totals;
        DrawStatisticsScreen();
        EXPECT_EQ(Cells(19, 44, 35), c.row19 + std::string()) << c.driveFiles;
        // The left half of row 19 is the same in every case.
        EXPECT_EQ(Cells(19, 0, 20), B + "   Sectors/cluster ");
    }
}

TEST_F(StatisticsTest, ScreenClosesOnAnyKeyAndRestores) {
    // With 43 lines the screen is taller than the 25-row page, so rows below the page can be
    // checked.
    SetVideoLines(43);
    LoggedDrive();
    DrawFrame();
    ShowDiskStatistics();
    const std::string before = Row(10);
    // The pushed key is consumed when the screen closes, which leaves no pending events.
    backend.PushScan(0x3B);  // F1 closes it like any key
    ShowStatisticsScreen();
    EXPECT_EQ(backend.PendingEvents(), 0u);
    // The panel rows under the page come back as they were, and the current text colour returns to
    // Hilite.
    EXPECT_EQ(Row(10), before);
    EXPECT_EQ(Screen().currentText, Screen().colors.hilite);
    // On a tall screen the rows below the border stay blank while it shows.
    DrawStatisticsScreen();
    // Rows below the page border are blank; on the last row only the left 64 columns are checked.
    EXPECT_EQ(Row(30), std::string(80, ' '));
    EXPECT_EQ(Row(42).substr(0, 64), std::string(64, ' '));
}

}  // namespace
}  // namespace kesh
