#include "manager/files/tagging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/dialogs/menus.h"
#include "manager/files/tag_commands.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"
#include "platform/headless.h"

namespace kesh {
namespace {

// Number and bytes of a figure pair.
struct Fig {
    uint64_t count;
    uint64_t bytes;
    bool operator==(const Fig&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Fig& f) { return os << f.count << " files / " << f.bytes << " bytes"; }

Fig Tags(const DirNode& d, int pane) { return {d.tagCount[pane], d.tagBytes[pane]}; }
Fig Tags(const DriveLog& d, int pane) { return {d.tagCount[pane], d.tagBytes[pane]}; }

// Remembers the first frame whose first menu row begins with a text.
class MenuFrameBackend : public HeadlessBackend {
public:
    void Present(const Frame& frame) override {
        HeadlessBackend::Present(frame);
        if (taken || RowText(22).rfind("INVERT", 0) != 0) return;
        taken = true;
        row = RowText(22);
        help = RowText(24);
        fAttr = CellAt(22, 10).attr;
        tAttr = CellAt(22, 30).attr;
        textAttr = CellAt(22, 0).attr;
    }
    bool taken = false;
    std::string row, help;
    uint8_t fAttr = 0, tAttr = 0, textAttr = 0;
};

// Drive C:
//   C:\        MAIN.C 100, UTIL.H 20, README 5, OLD.BAK 7
//   C:\A       A1.C 1000, A2.TXT 3, A3.BAK 50
//   C:\A\SUB   S.C 11, S.H 13
//   C:\B       no files
// Pane 0 shows "*.C,*.H", pane 1 "*.*,-*.BAK".
class TaggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScreen(&backend);
        ResetTrees();
        ResetFileLists();
        ResetFilespecs();
        ResetMenus();
        ResetDirWindow();
        ResetStatistics();
        SetFilespec(0, "*.C,*.H");
        SetFilespec(1, "*.*,-*.BAK");
        DriveLog* d = nullptr;
        ASSERT_EQ(AddDrive('C', DriveRecord::Create, d, nullptr), DriveQueryResult::Read);
        drive = d;
        drive->root = NewRootNode('C');
        drive->root->logged = true;
        root = drive->root;
        a = InsertChild(*drive, *root, "C:\\A");
        sub = InsertChild(*drive, *a, "C:\\A\\SUB");
        b = InsertChild(*drive, *root, "C:\\B");
        Fill(*root, {{"MAIN.C", 100}, {"UTIL.H", 20}, {"README", 5}, {"OLD.BAK", 7}});
        Fill(*a, {{"A1.C", 1000}, {"A2.TXT", 3}, {"A3.BAK", 50}});
        Fill(*sub, {{"S.C", 11}, {"S.H", 13}});
        Trees().currentDir = root;
    }
    void TearDown() override {
        ResetTrees();
        ResetFileLists();
        ResetFilespecs();
        ResetMenus();
        ResetDirWindow();
        ResetStatistics();
        ResetScreen(nullptr);
    }

    static void Fill(DirNode& dir, const std::vector<std::pair<std::string, uint64_t>>& files) {
        EntryArray entries;
        std::vector<char> names;
        uint32_t index = 0;
        for (const auto& [name, size] : files)
            entries.push_back(MakeFileEntry(name, size, 0, FileTime{1995, 1, 1, 0, 0, 0}, index++, names));
        AdoptDirectoryFiles(dir, std::move(entries), std::move(names));
    }

    FileEntry& Entry(const std::string& name) {
        for (DirNode* d = root; d; d = NextInTreeOrder(d))
            for (FileEntry& e : d->files)
                if (EntryFileName(e) == name) return e;
        ADD_FAILURE() << "no " << name;
        return root->files[0];
    }

    // The names tagged for a pane, in tree and array order.
    std::string Tagged(int pane) {
        std::string out;
        for (DirNode* d = root; d; d = NextInTreeOrder(d))
            for (const FileEntry& e : d->files)
                if (IsTagged(e, pane)) out += (out.empty() ? "" : " ") + std::string(EntryFileName(e));
        return out;
    }

    // The drive's figures stay the sums of its directories'.
    void ExpectDriveIsTheSum() {
        for (int p = 0; p < kPanes; ++p) {
            Fig sum{0, 0};
            for (DirNode* d = root; d; d = NextInTreeOrder(d)) {
                sum.count += d->tagCount[p];
                sum.bytes += d->tagBytes[p];
            }
            EXPECT_EQ(Tags(*drive, p), sum) << "pane " << p;
        }
    }

    void UsePane(int pane) { DirWindow().activePane = pane; }

    HeadlessBackend backend;
    DriveLog* drive = nullptr;
    DirNode *root = nullptr, *a = nullptr, *sub = nullptr, *b = nullptr;
};

TEST_F(TaggingTest, DirectoryWindowCommandsKeepEveryFigure) {
    // t on the root, pane 0: its matched files, then Down.
    EXPECT_EQ(TagDirectoryCommand(TagAction::Tag), kKeyDown);
    EXPECT_EQ(Tagged(0), "MAIN.C UTIL.H");
    EXPECT_EQ(Tags(*root, 0), (Fig{2, 120}));
    EXPECT_EQ(Tags(*drive, 0), (Fig{2, 120}));
    EXPECT_EQ(Tags(*drive, 1), (Fig{0, 0}));

    // The small file window shows the tag marks, the panel the figures.
    FlushScreen();
    EXPECT_EQ(backend.RowText(17).rfind("\u2593 MAIN    .C  \u2666 ", 0), 0u) << backend.RowText(17);
    EXPECT_EQ(backend.RowText(18).rfind("\u2591 UTIL    .H  \u2666 ", 0), 0u) << backend.RowText(18);
    EXPECT_EQ(backend.RowText(16).substr(65), "            2  ");  // tagged files
    EXPECT_EQ(backend.RowText(17).substr(backend.RowText(17).size() - 15), "          120  ");

    // t again changes nothing: tagged files are not counted twice.
    TagDirectoryCommand(TagAction::Tag);
    EXPECT_EQ(Tags(*drive, 0), (Fig{2, 120}));

    // Ctrl+T: every directory of the drive.
    EXPECT_EQ(TagDriveCommand(TagAction::Tag), 0);
    EXPECT_EQ(Tagged(0), "MAIN.C UTIL.H A1.C S.C S.H");
    EXPECT_EQ(Tags(*a, 0), (Fig{1, 1000}));
    EXPECT_EQ(Tags(*sub, 0), (Fig{2, 24}));
    EXPECT_EQ(Tags(*b, 0), (Fig{0, 0}));
    EXPECT_EQ(Tags(*drive, 0), (Fig{5, 1144}));
    ExpectDriveIsTheSum();

    // Pane 1, i on C:\A, T chosen: pane 1's own matches; pane 0 untouched.
    UsePane(1);
    Trees().currentDir = a;
    backend.PushText("T");
    EXPECT_EQ(InvertDirectoryWindowCommand(InvertScope::Directory), 0);
    EXPECT_EQ(Tagged(1), "A1.C A2.TXT");
    EXPECT_EQ(Tags(*a, 1), (Fig{2, 1003}));
    EXPECT_EQ(Tags(*drive, 1), (Fig{2, 1003}));
    EXPECT_EQ(Tags(*drive, 0), (Fig{5, 1144}));

    // Ctrl+I, T: the whole drive inverted for pane 1 (.BAK files stay out).
    backend.PushText("t");
    InvertDirectoryWindowCommand(InvertScope::Drive);
    EXPECT_EQ(Tagged(1), "MAIN.C UTIL.H README S.C S.H");
    EXPECT_EQ(Tags(*drive, 1), (Fig{5, 149}));
    ExpectDriveIsTheSum();

    // F (offered disabled) and any other key change nothing.
    for (const char* key : {"F", "x"}) {
        backend.PushText(key);
        InvertDirectoryWindowCommand(InvertScope::Drive);
        EXPECT_EQ(Tags(*drive, 1), (Fig{5, 149}));
    }
    backend.PushChar(0x1B);
    InvertDirectoryWindowCommand(InvertScope::Drive);
    EXPECT_EQ(Tagged(1), "MAIN.C UTIL.H README S.C S.H");

    // Pane 0 shows only "*.H" now: every drive is matched again.
    UsePane(0);
    Trees().currentDir = root;
    SetFilespec(0, "*.H");
    FilespecChangedInDirectoryWindow();
    EXPECT_EQ(drive->matchCount[0], 2u);  // UTIL.H, S.H
    EXPECT_EQ(drive->matchBytes[0], 33u);
    EXPECT_EQ(Tags(*drive, 0), (Fig{5, 1144}));  // tags are not matches

    // u on the root: UTIL.H untagged; MAIN.C, hidden by the filespec,
    // keeps its flag but no longer counts, in the directory nor the drive.
    EXPECT_EQ(TagDirectoryCommand(TagAction::Untag), kKeyDown);
    EXPECT_EQ(Tagged(0), "MAIN.C A1.C S.C S.H");
    EXPECT_EQ(Tags(*root, 0), (Fig{0, 0}));
    EXPECT_EQ(Tags(*drive, 0), (Fig{3, 1024}));
    ExpectDriveIsTheSum();

    // Ctrl+U: S.H untagged, every directory's pane-0 figures zero.
    EXPECT_EQ(TagDriveCommand(TagAction::Untag), 0);
    EXPECT_EQ(Tagged(0), "MAIN.C A1.C S.C");
    EXPECT_EQ(Tags(*drive, 0), (Fig{0, 0}));
    ExpectDriveIsTheSum();
    // Pane 1 never moved.
    EXPECT_EQ(Tags(*drive, 1), (Fig{5, 149}));
}

// The file window's forms over a view list that spans directories.
TEST_F(TaggingTest, ViewListForms) {
    FileView view;
    for (DirNode* d = root; d; d = NextInTreeOrder(d))
        for (FileEntry& e : d->files)
            if (IsMatched(e, 1) && d->logged) view.push_back(&e);
    // MAIN.C, UTIL.H, README, A1.C, A2.TXT, S.C, S.H (read order: no comparator)
    ASSERT_EQ(view.size(), 7u);
    // A file the view does not show, tagged on its own.
    TagFileEntry(Entry("A3.BAK"), 1);

    TagAll(view, 1, TagAction::Tag);
    EXPECT_EQ(Tags(*drive, 1), (Fig{8, 1202}));
    TagAll(view, 1, TagAction::Invert);
    EXPECT_EQ(Tags(*drive, 1), (Fig{1, 50}));
    EXPECT_EQ(Tagged(1), "A3.BAK");
    TagAll(FileView{view[0], view[3]}, 1, TagAction::Invert);
    EXPECT_EQ(Tagged(1), "MAIN.C A1.C A3.BAK");
    EXPECT_EQ(Tags(*drive, 1), (Fig{3, 1150}));
    ExpectDriveIsTheSum();

    // Untag over the view: A3.BAK keeps its flag, C:\A's figures go to zero.
    TagAll(view, 1, TagAction::Untag);
    EXPECT_EQ(Tagged(1), "A3.BAK");
    EXPECT_EQ(Tags(*a, 1), (Fig{0, 0}));
    EXPECT_EQ(Tags(*drive, 1), (Fig{0, 0}));
    ExpectDriveIsTheSum();
    EXPECT_EQ(Tags(*drive, 0), (Fig{0, 0}));
}

TEST_F(TaggingTest, OneEntryTestsTheFlagFirst) {
    FileEntry& main = Entry("MAIN.C");
    EXPECT_TRUE(TagIfUntagged(main, 0));
    EXPECT_FALSE(TagIfUntagged(main, 0));
    EXPECT_EQ(Tags(*root, 0), (Fig{1, 100}));
    ToggleTag(main, 0);
    EXPECT_EQ(Tags(*root, 0), (Fig{0, 0}));
    EXPECT_FALSE(UntagIfTagged(main, 0));
    ToggleTag(main, 1);
    EXPECT_TRUE(UntagIfTagged(main, 1));
    EXPECT_EQ(Tags(*drive, 1), (Fig{0, 0}));
    // A removed entry is never touched by the tag-all forms.
    FileView view{&Entry("UTIL.H")};
    RemoveEntry(view, 0);
    TagAll(*root, 0, TagAction::Tag);
    EXPECT_EQ(Tagged(0), "MAIN.C");
}

TEST_F(TaggingTest, InvertMenuTextAndColours) {
    MenuFrameBackend frames;
    ResetScreen(&frames);
    Screen().colors.currentHighlight = 0x1A;
    const ScreenColors colors = Screen().colors;
    frames.PushText("T");
    InvertTarget target;
    target.scope = InvertScope::Directory;
    target.dir = root;
    EXPECT_TRUE(InvertCommand(target, 0));
    ASSERT_TRUE(frames.taken);
    EXPECT_EQ(frames.row, "INVERT    File specification  Tags" + std::string(46, ' '));
    EXPECT_EQ(frames.help.substr(60), "F1 help  ESC cancel ");
    EXPECT_EQ(frames.fAttr, colors.disabled);
    EXPECT_EQ(frames.tAttr, 0x1A);
    EXPECT_EQ(frames.textAttr, colors.lolite);
    EXPECT_EQ(Tagged(0), "MAIN.C UTIL.H");
    // The directory menu comes back.
    FlushScreen();
    EXPECT_EQ(frames.RowText(22).substr(0, 4), "DIR ");
}

}  // namespace
}  // namespace kesh
