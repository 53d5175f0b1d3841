#include "manager/files/file_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/screen.h"
#include "manager/core/session.h"
#include "manager/files/file_list.h"
#include "manager/files/filespec.h"
#include "manager/files/sorting.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/tree.h"
#include "support/model_screen.h"

namespace kesh {
namespace {

class FileWindowModel : public test::ModelScreenTest {
protected:
    void SetUp() override {
        ModelScreenTest::SetUp();
        Sorting().method = SortMethod::Name;
        FileLists().compare = [](const FileEntry& a, const FileEntry& b) { return CompareEntries(a, b); };
    }
    // Gives a directory `count` files named by `name(i)`, each i + 1 bytes.
    template <typename Namer>
    void GiveFiles(DirNode& dir, uint64_t count, Namer name) {
        EntryArray files;
        std::vector<char> names;
        files.reserve(static_cast<size_t>(count));
        const FileTime when{2024, 3, 14, 15, 9, 26};
        for (uint64_t i = 0; i < count; ++i)
            files.push_back(MakeFileEntry(name(i), i + 1, 0x20, when, static_cast<uint32_t>(i), names));
        AdoptDirectoryFiles(dir, std::move(files), std::move(names));
    }
    void GiveFiles(DirNode& dir, const std::vector<std::string>& list) {
        GiveFiles(dir, list.size(), [&](uint64_t i) { return list[static_cast<size_t>(i)]; });
    }
    // The directory view of `dir` in the active pane, with a layout.
    void OpenView(DirNode& dir, int fileColumns, int rows) {
        Trees().currentDir = &dir;
        BuildDirectoryView(dir, 0, FileWindow().view);
        FileWindowPane& p = ActiveFileWindowPane();
        p.layout = ComputeFileListLayout(fileColumns, false, 0, false);
        p.layout.rows = rows;
        p.firstShown = 0;
        p.cursorRow = p.cursorColumn = 0;
        DrawFileList();
    }
    static std::vector<std::string> Names(const FileView& view) {
        std::vector<std::string> out;
        for (const FileEntry* e : view) out.emplace_back(EntryListedName(*e));
        return out;
    }
    static uint64_t Cursor() { return ActiveFileWindowPane().cursorIndex; }
    static uint64_t First() { return ActiveFileWindowPane().firstShown; }
};

TEST_F(FileWindowModel, LayoutFollowsColumnsSplitAndSmallWindow) {
    const struct {
        int fileColumns;
        bool split;
        int pane;
        bool small;
        FileListLayout want;  // top, rows, columns, step, bar, format, left, edge, right
    } cases[] = {
        {3, false, 0, false, {2, 19, 3, 19, 15, 3, 2, 0, 57}},
        {2, false, 0, false, {2, 19, 2, 29, 28, 2, 2, 0, 57}},
        {1, false, 0, false, {2, 19, 1, 47, 50, 1, 2, 0, 57}},
        {3, true, 0, false, {2, 19, 2, 19, 15, 3, 2, 0, 38}},
        {2, true, 1, false, {2, 19, 1, 29, 28, 2, 42, 40, 78}},
        {1, true, 1, true, {17, 4, 1, 47, 50, 1, 42, 40, 78}},
        {3, false, 0, true, {17, 4, 3, 19, 15, 3, 2, 0, 57}},
    };
    for (const auto& c : cases) {
        const FileListLayout l = ComputeFileListLayout(c.fileColumns, c.split, c.pane, c.small);
        const FileListLayout& w = c.want;
        EXPECT_EQ(std::vector<int>({l.top, l.rows, l.columns, l.columnStep, l.barWidth, l.format, l.left, l.edge,
                                    l.right}),
                  std::vector<int>({w.top, w.rows, w.columns, w.columnStep, w.barWidth, w.format, w.left, w.edge,
                                    w.right}))
            << c.fileColumns << (c.split ? " split " : " ") << c.pane << (c.small ? " small" : "");
    }
    SetVideoLines(50);
    EXPECT_EQ(ComputeFileListLayout(3, false, 0, false).rows, 44);
    EXPECT_EQ(ComputeFileListLayout(3, false, 0, true).top, 38);
    EXPECT_EQ(ComputeFileListLayout(3, false, 0, true).rows, 8);
}

// Seventy files in three columns of twenty rows: three columns filled, Down
// from the bottom of the third scrolls by one entry, End on the 70th.
TEST_F(FileWindowModel, SeventyFilesInThreeColumnsOfTwentyRows) {
    DriveLog& c = MakeDrive('C');
    GiveFiles(*c.root, 70, [](uint64_t i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02u.TXT", static_cast<unsigned>(i));
        return std::string(name);
    });
    OpenView(*c.root, 3, 20);
    EXPECT_EQ(backend.Beeps(), 0);
    EXPECT_EQ(Row(21).substr(0, 60).find("F59"), 40u);  // the page's last slot, drawn
    for (int i = 0; i < 59; ++i) ASSERT_TRUE(MoveCursor(kKeyDown));
    EXPECT_EQ(Cursor(), 59u);
    EXPECT_EQ(ActiveFileWindowPane().cursorColumn, 2);
    EXPECT_EQ(ActiveFileWindowPane().cursorRow, 19);
    EXPECT_EQ(First(), 0u);
    EXPECT_TRUE(MoveCursor(kKeyDown));
    EXPECT_EQ(Cursor(), 60u);
    EXPECT_EQ(First(), 1u);
    EXPECT_TRUE(MoveCursor(kKeyEnd));
    EXPECT_EQ(Cursor(), 69u);
    EXPECT_EQ(First(), 10u);
    EXPECT_FALSE(MoveCursor(kKeyDown));
    EXPECT_FALSE(MoveCursor(kKeyEnd));
    EXPECT_NE(Row(21).find("F69"), std::string::npos);
}

// Each key from a given place: where the cursor and the page go.
TEST_F(FileWindowModel, CursorKeysFromGivenPlaces) {
    DriveLog& c = MakeDrive('C');
    GiveFiles(*c.root, 100, [](uint64_t i) { return "N" + std::to_string(1000 + i); });
    const struct {
        int columns;       // fileColumns (rows: 10 per column)
        uint64_t first;    // the page before the key
        uint64_t cursor;
        KeyCode key;
        uint64_t wantFirst;
        uint64_t wantCursor;
    } cases[] = {
        // three columns of 10: 30 per page
        {3, 0, 0, kKeyUp, 0, 0},
        {3, 5, 5, kKeyUp, 4, 4},       // from the first slot: back by one entry
        {3, 0, 10, kKeyUp, 0, 9},      // top of column 2: bottom of column 1
        {3, 0, 9, kKeyDown, 0, 10},    // bottom of column 1: top of column 2
        {3, 0, 29, kKeyDown, 1, 30},   // bottom of the last column: scroll by one
        {3, 70, 99, kKeyDown, 70, 99}, // the last entry: nothing
        {3, 0, 15, kKeyLeft, 0, 5},
        {3, 12, 12, kKeyLeft, 2, 2},   // first column: back by a column
        {3, 5, 5, kKeyLeft, 0, 0},     // never below 0
        {3, 0, 25, kKeyRight, 10, 35}, // last column: on by a column
        {3, 70, 95, kKeyRight, 70, 95},// nothing follows
        {3, 60, 84, kKeyRight, 70, 94},
        {3, 65, 94, kKeyRight, 75, 99},// clamped to the last entry
        {3, 0, 13, kKeyPgUp, 0, 0},
        {3, 40, 43, kKeyPgUp, 34, 34}, // row 3: back by 10 - 1 - 3
        {3, 40, 40, kKeyPgUp, 11, 11}, // top row: back by a page less one
        {3, 0, 7, kKeyPgDn, 7, 36},    // the page starts at the cursor
        {3, 0, 90, kKeyPgDn, 70, 99},  // at most N - P
        {3, 0, 3, kKeyEnd, 70, 99},
        {3, 70, 75, kKeyEnd, 70, 99},
        {3, 70, 75, kKeyHome, 0, 0},
        // one column of 10
        {1, 0, 9, kKeyDown, 1, 10},
        {1, 20, 25, kKeyLeft, 10, 15},
        {1, 5, 7, kKeyLeft, 0, 2},
        {1, 20, 25, kKeyRight, 30, 35},
        {1, 85, 89, kKeyRight, 95, 99},  // the row clamped to the last entry
        {1, 90, 95, kKeyRight, 90, 95},
        {1, 20, 20, kKeyPgUp, 11, 11},
        {1, 20, 29, kKeyPgUp, 20, 20},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.columns) + " cols, from " + std::to_string(t.first) + "/" +
                     std::to_string(t.cursor) + " key " + std::to_string(t.key));
        OpenView(*c.root, t.columns, 10);
        FileWindowPane& p = ActiveFileWindowPane();
        p.firstShown = t.first;
        const uint64_t slot = t.cursor - t.first;
        p.cursorColumn = static_cast<int>(slot / 10);
        p.cursorRow = static_cast<int>(slot % 10);
        p.cursorIndex = t.cursor;
        MoveCursor(t.key);
        EXPECT_EQ(First(), t.wantFirst);
        EXPECT_EQ(p.firstShown + static_cast<uint64_t>(p.cursorColumn) * 10 + static_cast<uint64_t>(p.cursorRow),
                  t.wantCursor);
    }
}

TEST_F(FileWindowModel, CollectedViewsPerModeAndPane) {
    DriveLog& c = MakeDrive('C');
    DirNode* src = InsertChild(c, *c.root, "C:\\SRC");
    DirNode* lib = InsertChild(c, *src, "C:\\SRC\\LIB");
    DirNode* docs = InsertChild(c, *c.root, "C:\\DOCS");
    DriveLog& d = MakeDrive('D');
    GiveFiles(*c.root, {"ROOT.C"});
    GiveFiles(*src, {"MAIN.C", "UTIL.C"});
    GiveFiles(*lib, {"LIB.C"});
    GiveFiles(*docs, {"READ.ME"});
    GiveFiles(*d.root, {"DATA.C"});
    // Pane 0 tags UTIL.C and DATA.C; pane 1 tags ROOT.C.
    TagFileEntry(src->files[1], 0);
    TagFileEntry(d.root->files[0], 0);
    TagFileEntry(c.root->files[0], 1);
    SetCurrentDrive(&c);
    Trees().currentDir = src;
    const struct {
        ViewMode mode;
        int pane;
        std::vector<std::string> names;
    } cases[] = {
        {ViewMode::Branch, 0, {"LIB.C", "MAIN.C", "UTIL.C"}},
        {ViewMode::BranchTagged, 0, {"UTIL.C"}},
        {ViewMode::Showall, 0, {"LIB.C", "MAIN.C", "READ.ME", "ROOT.C", "UTIL.C"}},
        {ViewMode::ShowallTagged, 0, {"UTIL.C"}},
        {ViewMode::ShowallTagged, 1, {"ROOT.C"}},
        {ViewMode::Global, 0, {"DATA.C", "LIB.C", "MAIN.C", "READ.ME", "ROOT.C", "UTIL.C"}},
        {ViewMode::GlobalTagged, 0, {"DATA.C", "UTIL.C"}},
        {ViewMode::BranchTagged, 1, {}},
    };
    for (const auto& t : cases) {
        FileView view;
        BuildCollectedView(t.mode, t.pane, view);
        EXPECT_EQ(Names(view), t.names) << static_cast<int>(t.mode) << " pane " << t.pane;
    }
    // The Path option keeps the tree order: root, DOCS, SRC, LIB, then D.
    Sorting().byPath = true;
    FileView view;
    BuildCollectedView(ViewMode::Global, 0, view);
    EXPECT_EQ(Names(view), (std::vector<std::string>{"ROOT.C", "READ.ME", "MAIN.C", "UTIL.C", "LIB.C", "DATA.C"}));
    // A pane's filespec decides what its views hold.
    SetFilespec(1, "*.C,-U*.*");
    ApplyFilespecsEverywhere();
    BuildCollectedView(ViewMode::Global, 1, view);
    // (READ.ME gets through: after an excluding item only a later including
    // item that rejects a file hides it.)
    EXPECT_EQ(Names(view), (std::vector<std::string>{"ROOT.C", "READ.ME", "MAIN.C", "LIB.C", "DATA.C"}));
}

// A view kept while the other pane works comes back only while every entry
// is where it was.
TEST_F(FileWindowModel, SuspendedViewsComeBackOnlyWhileValid) {
    DriveLog& c = MakeDrive('C');
    DirNode* sub = InsertChild(c, *c.root, "C:\\SUB");
    GiveFiles(*c.root, {"B.TXT", "A.TXT", "C.TXT"});
    GiveFiles(*sub, {"S.TXT"});
    SetCurrentDrive(&c);
    Trees().currentDir = c.root;
    auto suspended = [&] {
        FileView view;
        BuildCollectedView(ViewMode::Showall, 0, view);
        return SuspendView(view);
    };
    FileView back;

    SuspendedView s = suspended();
    EXPECT_TRUE(s.held);
    ASSERT_TRUE(ResumeView(s, back));
    EXPECT_EQ(Names(back), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "S.TXT"}));
    EXPECT_FALSE(s.held);
    EXPECT_FALSE(ResumeView(s, back));  // given back once only
    EXPECT_TRUE(back.empty());

    // An entry removed meanwhile is left out.
    s = suspended();
    FileView other;
    BuildDirectoryView(*sub, 0, other);
    RemoveEntry(other, 0);
    ASSERT_TRUE(ResumeView(s, back));
    EXPECT_EQ(Names(back), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));

    // The arrays sorted in another order: the entries moved.
    s = suspended();
    Sorting().order = SortOrder::Descending;
    SortAllDrives();
    EXPECT_FALSE(ResumeView(s, back));
    Sorting().order = SortOrder::Ascending;
    SortAllDrives();

    // A directory read again: a new array.
    s = suspended();
    GiveFiles(*c.root, {"B.TXT", "A.TXT", "C.TXT"});
    EXPECT_FALSE(ResumeView(s, back));

    // The drive released: no directory left.
    s = suspended();
    ReleaseDrive(&c);
    EXPECT_FALSE(ResumeView(s, back));
    EXPECT_TRUE(back.empty());
}

// A million entries: the view is built, the cursor goes anywhere, a page is
// drawn, and the figures are counted in full.
TEST_F(FileWindowModel, AMillionEntriesViewAtScale) {
    constexpr uint64_t kCount = 1000000;
    FileLists().compare = nullptr;  // kept in read order, which is name order here
    DriveLog& c = MakeDrive('C');
    GiveFiles(*c.root, kCount, [](uint64_t i) { return "F" + std::to_string(1000000 + i) + ".DAT"; });
    OpenView(*c.root, 3, 19);
    ASSERT_EQ(FileWindow().view.size(), kCount);
    EXPECT_TRUE(MoveCursor(kKeyEnd));
    EXPECT_EQ(Cursor(), kCount - 1);
    EXPECT_EQ(First(), kCount - 57);
    EXPECT_NE(Row(20).find("F1999999"), std::string::npos);
    GoToEntry(500000);
    EXPECT_EQ(Cursor(), 500000u);
    EXPECT_TRUE(MoveCursor(kKeyUp));
    EXPECT_EQ(Cursor(), 499999u);
    EXPECT_TRUE(MoveCursor(kKeyHome));
    EXPECT_EQ(Cursor(), 0u);
    ShowFileStatistics();
    EXPECT_NE(Row(10).find("1,000,000"), std::string::npos);
    // The bytes, 1 + 2 + ... + 1,000,000, are counted in 64 bits.
    EXPECT_EQ(c.root->fileBytes, kCount * (kCount + 1) / 2);
}

// Deleting the last file of a view leaves the window; deleting the last
// entry of a longer view moves the cursor up one entry; deleting another
// keeps the cursor's place.
TEST_F(FileWindowModel, RemovingTheFileUnderTheCursor) {
    DriveLog& c = MakeDrive('C');
    GiveFiles(*c.root, {"A.C", "B.C", "C.C", "D.C"});
    OpenView(*c.root, 3, 19);
    FileView& view = FileWindow().view;
    GoToEntry(3);
    RemoveEntry(view, 3);                  // D.C, the last one
    EXPECT_TRUE(AfterCurrentFileRemoved());
    EXPECT_EQ(Cursor(), 2u);
    EXPECT_EQ(Row(5).substr(0, 20).find("D"), std::string::npos);
    GoToEntry(0);
    RemoveEntry(view, 0);                  // A.C
    EXPECT_TRUE(AfterCurrentFileRemoved());
    EXPECT_EQ(Cursor(), 0u);
    EXPECT_EQ(EntryListedName(*view[0]), "B.C");
    EXPECT_NE(Row(2).find("B       .C"), std::string::npos);
    EXPECT_EQ(c.root->fileCount, 2u);
    RemoveEntry(view, 0);
    RemoveEntry(view, 0);
    EXPECT_FALSE(AfterCurrentFileRemoved());
    EXPECT_FALSE(AfterTaggedFilesChanged());
}

TEST_F(FileWindowModel, PaneTitleShowsTheViewAndFilespec) {
    SetPaneLayout(ScreenSplit::Split, 1);
    SetFilespec(1, "*.C");
    Panes()[1].files.mode = ViewMode::GlobalTagged;
    DrawPaneTitle(1);
    std::string want = "<\u2666global: *.C>";
    for (int i = 0; i < 38 - 15; ++i) want += "\u2500";
    const std::string row = Row(1);
    EXPECT_EQ(row.find("<"), 41u);
    EXPECT_EQ(row.substr(41, want.size()), want);
    SetPaneLayout(ScreenSplit::Single, 0);
}

}  // namespace
}  // namespace kesh
