// Changes of a directory's list while both panes show it: the left pane's
// file window has the keyboard over its directory view, the right pane's
// directory view (filespec *.TXT) is suspended in its pane record, and a
// showall view of the drive holds the same entries too. After each change
// the views are used: they hold the right entries, the figures are right,
// and a view the change could not follow is stale and empty, so nothing
// freed is ever read (these tests run under ASan in CI).
#include "manager/files/file_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/keys.h"
#include "manager/core/session.h"
#include "manager/files/file_window.h"
#include "manager/files/filespec.h"
#include "manager/files/sorting.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/logging.h"
#include "manager/tree/tree.h"
#include "support/model_screen.h"

namespace kesh {
namespace {

using test::ExpectFiguresConsistent;
using Names = std::vector<std::string>;

FileInfo File(std::string name, uint64_t size) {
    FileInfo info;
    info.name = std::move(name);
    info.size = size;
    info.lastWrite = {1996, 4, 1, 12, 0, 0};
    return info;
}

Names NamesOf(const FileView& view) {
    Names out;
    for (const FileEntry* e : view) out.emplace_back(EntryListedName(*e));
    return out;
}

class ListChanges : public test::ModelScreenTest {
protected:
    void SetUp() override {
        ModelScreenTest::SetUp();
        Sorting().method = SortMethod::Name;
        FileLists().compare = [](const FileEntry& a, const FileEntry& b) { return CompareEntries(a, b); };
        FileLists().orderArray = OrderEntryArray;
        SetFilespec(1, "*.TXT");
        drive = &MakeDrive('C');
        sub = InsertChild(*drive, *drive->root, "C:\\SUB");
        other = InsertChild(*drive, *drive->root, "C:\\OTHER");
        listings["C:\\"] = {File("ROOT.TXT", 1)};
        listings["C:\\SUB"] = {File("B.TXT", 20), File("D.DOC", 40), File("A.TXT", 10), File("C.TXT", 30)};
        listings["C:\\OTHER"] = {File("X.TXT", 100)};
        for (DirNode* dir : {drive->root, sub, other}) ASSERT_TRUE(ReadDirectoryFiles(*dir).ok());
        TagFileEntry(Entry(*sub, "B.TXT"), 0);
        TagFileEntry(Entry(*sub, "C.TXT"), 1);
        OpenViews();
    }

    // The three views of C:\SUB's entries (and the other directory's own).
    void OpenViews() {
        Trees().currentDir = sub;
        BuildDirectoryView(*sub, 0, Active());
        FileView right;
        BuildDirectoryView(*sub, 1, right);
        Panes()[1].saved.suspended = SuspendView(right);
        BuildCollectedView(ViewMode::Showall, 0, showall);
        BuildDirectoryView(*other, 0, otherView);
    }

    static FileView& Active() { return FileWindow().view; }

    static FileEntry& Entry(DirNode& dir, const std::string& name) {
        for (FileEntry& e : dir.files)
            if (!IsRemoved(e) && EntryListedName(e) == name) return e;
        ADD_FAILURE() << "no " << name << " in " << dir.path;
        return dir.files[0];
    }

    // The right pane takes the keyboard back: its suspended view, or
    // "built again" when it went stale.
    static Names ResumeRight() {
        DirWindow().activePane = 1;
        FileView back;
        const bool resumed = ResumeView(Panes()[1].saved.suspended, back);
        DirWindow().activePane = 0;
        return resumed ? NamesOf(back) : Names{"built again"};
    }

    static void ExpectStale(const FileView& view, const char* which) {
        EXPECT_TRUE(view.stale()) << which;
        EXPECT_TRUE(view.empty()) << which;
    }

    DriveLog* drive = nullptr;
    DirNode* sub = nullptr;
    DirNode* other = nullptr;
    FileView showall;
    FileView otherView;
};

TEST_F(ListChanges, ARemovedFileLeavesEveryViewAndEveryFigure) {
    ASSERT_EQ(NamesOf(Active()), (Names{"A.TXT", "B.TXT", "C.TXT", "D.DOC"}));
    ASSERT_EQ(NamesOf(showall), (Names{"A.TXT", "B.TXT", "C.TXT", "D.DOC", "ROOT.TXT", "X.TXT"}));

    // B.TXT, tagged in the left pane, deleted from the active view.
    RemoveEntry(Active(), 1);
    EXPECT_EQ(NamesOf(Active()), (Names{"A.TXT", "C.TXT", "D.DOC"}));
    EXPECT_EQ(NamesOf(showall), (Names{"A.TXT", "C.TXT", "D.DOC", "ROOT.TXT", "X.TXT"}));
    EXPECT_TRUE(sub->changed);
    EXPECT_EQ(sub->fileCount, 3u);
    EXPECT_EQ(sub->fileBytes, 80u);
    EXPECT_EQ(sub->matchCount, (PaneFigures{3, 2}));
    EXPECT_EQ(drive->tagCount, (PaneFigures{0, 1}));
    EXPECT_EQ(drive->totalFiles, 5u);
    ExpectFiguresConsistent(*drive);

    // C.TXT, tagged in the right pane, moved away through the showall view.
    FileEntry& c = Entry(*sub, "C.TXT");
    RemoveEntry(showall, 1);
    EXPECT_TRUE(IsRemoved(c));
    EXPECT_EQ(NamesOf(Active()), (Names{"A.TXT", "D.DOC"}));
    EXPECT_EQ(drive->tagCount, (PaneFigures{0, 0}));
    EXPECT_EQ(drive->tagBytes, (PaneFigures{0, 0}));
    ExpectFiguresConsistent(*drive);
    // Removing it again changes nothing.
    RemoveEntry(c);
    EXPECT_EQ(sub->fileCount, 2u);
    ExpectFiguresConsistent(*drive);

    // Nothing went stale; the suspended view comes back without them.
    EXPECT_FALSE(Active().stale());
    EXPECT_FALSE(showall.stale());
    EXPECT_EQ(ResumeRight(), (Names{"A.TXT"}));
}

TEST_F(ListChanges, AddedFilesMakeTheViewsOfTheirDirectoryStaleAndTakeTheirSortedPlace) {
    Trees().currentDir = other;
    FileView otherBranch;
    BuildCollectedView(ViewMode::Branch, 0, otherBranch);
    FileView taggedElsewhere;  // tagged files only: none of SUB's yet
    TagFileEntry(Entry(*other, "X.TXT"), 0);
    BuildCollectedView(ViewMode::BranchTagged, 0, taggedElsewhere);
    Trees().currentDir = sub;

    FileEntry& bb = AddEntry(*sub, "BB.TXT", 5, kAttrArchive, {2003, 7, 8, 9, 10, 12});
    EXPECT_EQ(EntryName(bb).view(), "BB      .TXT");
    EXPECT_EQ(OwnerOf(bb), sub);
    EXPECT_EQ(bb.index, 4u);  // read order continues
    EXPECT_EQ(DateYear(bb.date), 3);
    EXPECT_EQ(bb.flags[0], kMatched);
    EXPECT_EQ(bb.flags[1], kMatched);
    // Every view that holds SUB's entries or shows SUB is stale: the array
    // may have moved, and the new file belongs in them.
    ExpectStale(Active(), "active");
    ExpectStale(showall, "showall");
    EXPECT_EQ(ResumeRight(), (Names{"built again"}));
    // Views of another directory are untouched.
    EXPECT_EQ(NamesOf(otherView), (Names{"X.TXT"}));
    EXPECT_EQ(NamesOf(otherBranch), (Names{"X.TXT"}));
    EXPECT_EQ(NamesOf(taggedElsewhere), (Names{"X.TXT"}));

    // Enough files for the array to move several times.
    AddEntry(*sub, "E.DOC", 7, 0, {});
    AddEntry(*sub, "0.TXT", 3, kAttrHidden, {});
    char name[16];
    for (int i = 39; i >= 0; --i) {
        std::snprintf(name, sizeof name, "Z%02d.TXT", i);
        AddEntry(*sub, name, 1, 0, {});
    }
    EXPECT_EQ(sub->fileCount, 47u);
    EXPECT_EQ(sub->matchCount, (PaneFigures{47, 45}));  // the right pane does not match the .DOC files
    ExpectFiguresConsistent(*drive);

    BuildDirectoryView(*sub, 0, Active());
    Names want{"0.txt", "A.TXT", "B.TXT", "BB.TXT", "C.TXT", "D.DOC", "E.DOC"};
    for (int i = 0; i < 40; ++i) {
        std::snprintf(name, sizeof name, "Z%02d.TXT", i);
        want.emplace_back(name);
    }
    EXPECT_EQ(NamesOf(Active()), want);
    // Each took the place a sort gives it: sorting again changes nothing.
    SortDirectoryFiles(*sub);
    EXPECT_FALSE(Active().stale());
    EXPECT_EQ(NamesOf(Active()), want);
}

TEST_F(ListChanges, RenamedAndChangedEntriesStayWhereTheyAreInEveryView) {
    FileEntry& c = Entry(*sub, "C.TXT");
    const PaneFigures matched = sub->matchCount;

    RenameEntry(c, "a much longer name.txt");
    EXPECT_EQ(Active()[2], &c);  // neither sorted nor matched again
    EXPECT_EQ(EntryListedName(c), "a much longer name.txt");
    EXPECT_EQ(EntryLongName(c), "a much longer name.txt");
    EXPECT_EQ(EntryName(c).view(), MakeDisplayName("a much longer name.txt").view());
    EXPECT_EQ(NamesOf(showall), (Names{"A.TXT", "B.TXT", "a much longer name.txt", "D.DOC", "ROOT.TXT", "X.TXT"}));

    RenameEntry(c, "HIDE.TXT");
    EXPECT_EQ(EntryLongName(c), "");
    EXPECT_EQ(EntryName(c).view(), "HIDE    .TXT");
    // Hidden: listed in lower case, given to the file system as it is.
    SetEntryAttributes(c, 0x1FF);
    EXPECT_EQ(c.attributes, kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
    EXPECT_EQ(EntryListedName(c), "hide.txt");
    EXPECT_EQ(EntryFileName(c), "HIDE.TXT");
    SetEntryAttributes(c, kAttrArchive);
    EXPECT_EQ(EntryListedName(c), "HIDE.TXT");

    SetEntryStamp(c, {2001, 2, 3, 4, 5, 6});
    EXPECT_EQ(DateYear(c.date), 1);
    EXPECT_EQ(DateMonth(c.date), 2);
    EXPECT_EQ(DateDay(c.date), 3);
    EXPECT_EQ(TimeHour(c.time), 4);
    EXPECT_EQ(TimeMinute(c.time), 5);
    EXPECT_EQ(TimeSecond(c.time), 6);

    EXPECT_EQ(sub->matchCount, matched);
    ExpectFiguresConsistent(*drive);
    EXPECT_FALSE(Active().stale());
    EXPECT_EQ(NamesOf(Active()), (Names{"A.TXT", "B.TXT", "HIDE.TXT", "D.DOC"}));
    EXPECT_EQ(ResumeRight(), (Names{"A.TXT", "B.TXT", "HIDE.TXT"}));
}

TEST_F(ListChanges, ASortKeepsTheEntriesWhereTheyAreAndTheViewsAreBuiltInTheNewOrder) {
    std::vector<const FileEntry*> before;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.DOC"}) before.push_back(&Entry(*sub, name));

    Sorting().order = SortOrder::Descending;
    SortAllDrives();
    size_t i = 0;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.DOC"}) EXPECT_EQ(&Entry(*sub, name), before[i++]) << name;
    EXPECT_TRUE(sub->files.HasOrderArray());
    ExpectStale(Active(), "active");
    ExpectStale(showall, "showall");
    EXPECT_EQ(ResumeRight(), (Names{"built again"}));
    EXPECT_FALSE(otherView.stale());  // one entry: its order cannot change

    BuildDirectoryView(*sub, 0, Active());
    EXPECT_EQ(NamesOf(Active()), (Names{"D.DOC", "C.TXT", "B.TXT", "A.TXT"}));
    SortAllDrives();  // the same order again
    EXPECT_FALSE(Active().stale());

    // A removed entry going last changes no view's order.
    RemoveEntry(Active(), 0);
    SortDirectoryFiles(*sub);
    EXPECT_FALSE(Active().stale());
    EXPECT_EQ(NamesOf(Active()), (Names{"C.TXT", "B.TXT", "A.TXT"}));

    // Back to the order the entries lie in: no order array is kept.
    Sorting().order = SortOrder::Ascending;
    SortAllDrives();
    EXPECT_FALSE(sub->files.HasOrderArray());
    ExpectFiguresConsistent(*drive);
}

TEST_F(ListChanges, ReadingOrReleasingADirectoryMakesTheViewsOfItStale) {
    const struct {
        const char* what;
        std::function<void()> change;
        bool otherDirectoryStays;
    } cases[] = {
        {"read again", [this] { ASSERT_TRUE(ReadDirectoryFiles(*sub).ok()); }, true},
        {"files released", [this] { ReleaseFiles(*sub); }, true},
        {"branch released", [this] { ReleaseBranch(*sub); }, true},
        {"node removed", [this] { RemoveLeaf(*drive, sub, other); }, true},
        {"drive released", [this] { ReleaseDrive(drive); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        ExpectStale(Active(), "active");
        ExpectStale(showall, "showall");
        EXPECT_EQ(ResumeRight(), (Names{"built again"}));
        if (c.otherDirectoryStays) {
            EXPECT_EQ(NamesOf(otherView), (Names{"X.TXT"}));
            ExpectFiguresConsistent(*drive);
        } else {
            ExpectStale(otherView, "other directory");
        }
        // Back to the start for the next case.
        TearDown();
        SetUp();
    }
}

// A list change while the file window waits for a key (a file added from
// elsewhere): the window builds its view again before it uses it.
class AddingBackend : public HeadlessBackend {
public:
    std::function<void()> onFirstRead;
    bool ReadEvent(InputEvent& event, int timeoutMs) override {
        if (onFirstRead) {
            std::function<void()> once = std::move(onFirstRead);
            onFirstRead = nullptr;
            once();
        }
        return HeadlessBackend::ReadEvent(event, timeoutMs);
    }
};

TEST_F(ListChanges, TheFileWindowBuildsAStaleViewAgainBeforeUsingIt) {
    AddingBackend window;
    ResetScreen(&window);
    window.onFirstRead = [this] { AddEntry(*sub, "AA.TXT", 1, 0, {}); };
    window.PushChar(U'z');  // no command: the loop comes round
    window.PushChar(static_cast<char32_t>(kKeyEscape));
    EXPECT_EQ(RunFileWindow(FileWindowEntry::First), kFileWindowLeave);
    EXPECT_FALSE(Active().stale());
    EXPECT_EQ(NamesOf(Active()), (Names{"A.TXT", "AA.TXT", "B.TXT", "C.TXT", "D.DOC"}));
    FlushScreen();
    EXPECT_NE(window.RowText(3).find("AA      .TXT"), std::string::npos) << window.RowText(3);
    ResetScreen(&backend);
}

}  // namespace
}  // namespace kesh
