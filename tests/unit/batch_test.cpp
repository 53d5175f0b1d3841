// The walk over the tagged files of a view: which files it visits, that
// files done stay done when it stops, and that the view and the figures are
// right after actions that remove entries or add files to the directory
// shown (which makes the view stale: the walk goes on from its own list).
#include "manager/operations/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/core/session.h"
#include "manager/files/file_list.h"
#include "manager/files/filespec.h"
#include "manager/tree/tree.h"
#include "support/model_screen.h"

namespace kesh {
namespace {

using test::ExpectFiguresConsistent;
using Names = std::vector<std::string>;

FileInfo File(std::string name) {
    FileInfo info;
    info.name = std::move(name);
    info.size = 10;
    info.lastWrite = {1996, 4, 1, 12, 0, 0};
    return info;
}

Names NamesOf(const FileView& view) {
    Names out;
    for (const FileEntry* e : view) out.emplace_back(EntryListedName(*e));
    return out;
}

// Five files in the root; B, C and E tagged in pane 0; D tagged but not
// matched (the filespec is *.TXT and D is D.DOC).
class TaggedWalk : public test::ModelScreenTest {
protected:
    void SetUp() override {
        ModelScreenTest::SetUp();
        SetFilespec(0, "*.TXT");
        listings["C:\\"] = {File("A.TXT"), File("B.TXT"), File("C.TXT"), File("D.DOC"), File("E.TXT")};
        drive = &MakeDrive('C');
        ASSERT_TRUE(ReadDirectoryFiles(*drive->root).ok());
        for (FileEntry& e : drive->root->files) {
            const std::string_view name = EntryListedName(e);
            if (name == "B.TXT" || name == "C.TXT" || name == "D.DOC" || name == "E.TXT") TagFileEntry(e, 0);
        }
        BuildDirectoryView(*drive->root, 0, view);
        ASSERT_EQ(NamesOf(view), (Names{"A.TXT", "B.TXT", "C.TXT", "E.TXT"}));
    }

    // Runs the walk; every file reached is recorded with its view position.
    BatchSummary Walk(const std::function<BatchFileResult(FileEntry&)>& act, BatchHooks hooks = {}) {
        hooks.reached = [this](const FileEntry& e, uint64_t position) {
            reached.push_back(std::string(EntryListedName(e)) + "@" +
                              (position == kNoViewPosition ? "-" : std::to_string(position)));
        };
        hooks.act = [&act](FileEntry& e, uint64_t) { return act(e); };
        return WalkTaggedFiles(view, 0, hooks);
    }

    DriveLog* drive = nullptr;
    FileView view;
    Names reached;
};

TEST_F(TaggedWalk, VisitsTaggedMatchedFilesAndFollowsRemovals) {
    // Deleting each file: the next one moves up to the same position.
    const BatchSummary s = Walk([](FileEntry& e) {
        RemoveEntry(e);
        return BatchFileResult{};
    });
    EXPECT_EQ(reached, (Names{"B.TXT@1", "C.TXT@1", "E.TXT@1"}));
    EXPECT_EQ(s.visited, 3u);
    EXPECT_EQ(s.removed, 3u);
    EXPECT_EQ(s.end, BatchEnd::Finished);
    EXPECT_EQ(NamesOf(view), (Names{"A.TXT"}));
    EXPECT_EQ(drive->root->fileCount, 2u);  // A.TXT and the untouched D.DOC
    EXPECT_EQ(drive->tagCount[0], 1u);      // D.DOC keeps its tag
    ExpectFiguresConsistent(*drive);
}

TEST_F(TaggedWalk, AFailureIsReportedAndItsAnswerStopsOrGoesOn) {
    struct Case {
        AfterFailure answer;
        Names removed;
        BatchEnd end;
    };
    const Case cases[] = {
        {AfterFailure::GoOn, {"B.TXT", "E.TXT"}, BatchEnd::Finished},
        {AfterFailure::Stop, {"B.TXT"}, BatchEnd::Stopped},
    };
    for (const Case& c : cases) {
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        Names removed, reports;
        BatchHooks hooks;
        hooks.failed = [&](int error, const FileEntry& e, uint64_t position) {
            reports.push_back(std::string(EntryListedName(e)) + " " + std::to_string(error) + " @" +
                              std::to_string(position));
            return c.answer;
        };
        const BatchSummary s = Walk(
            [&](FileEntry& e) {
                if (EntryListedName(e) == "C.TXT") return BatchFileResult{5, false};
                removed.emplace_back(EntryListedName(e));
                RemoveEntry(e);
                return BatchFileResult{};
            },
            hooks);
        EXPECT_EQ(reports, (Names{"C.TXT 5 @1"}));
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(s.end, c.end);
        EXPECT_EQ(s.failed, 1u);
        ExpectFiguresConsistent(*drive);
    }
}

TEST_F(TaggedWalk, RetryRunsTheActionAgainAndCancelStopsBeforeTheNextFile) {
    int tries = 0;
    BatchHooks hooks;
    hooks.failed = [](int, const FileEntry&, uint64_t) { return AfterFailure::Retry; };
    int looks = 0;
    hooks.cancelRequested = [&looks] { return ++looks == 3; };  // Escape after two files
    Names done;
    const BatchSummary s = Walk(
        [&](FileEntry& e) {
            if (EntryListedName(e) == "B.TXT" && ++tries < 3) return BatchFileResult{21, false};
            done.emplace_back(EntryListedName(e));
            return BatchFileResult{};
        },
        hooks);
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(done, (Names{"B.TXT", "C.TXT"}));
    EXPECT_EQ(s.visited, 2u);
    EXPECT_EQ(s.failed, 0u);
    EXPECT_EQ(s.end, BatchEnd::Cancelled);
}

TEST_F(TaggedWalk, AnActionThatAsksToStopEndsTheWalkAfterItsFile) {
    Names done;
    const BatchSummary s = Walk([&](FileEntry& e) {
        done.emplace_back(EntryListedName(e));
        return BatchFileResult{0, EntryListedName(e) == "C.TXT"};
    });
    EXPECT_EQ(done, (Names{"B.TXT", "C.TXT"}));
    EXPECT_EQ(s.end, BatchEnd::Stopped);
}

TEST_F(TaggedWalk, FilesAddedToTheDirectoryShownNeitherEndNorMisleadTheWalk) {
    // Each file is copied beside itself: the new entries make the array grow
    // (the entries move) and the view of the directory goes stale.
    Names done;
    const BatchSummary s = Walk([&](FileEntry& e) {
        const std::string name(EntryListedName(e));
        done.push_back(name);
        AddEntry(*OwnerOf(e), name + ".BAK", 10, 0, FileTime{1996, 4, 1, 12, 0, 0});
        return BatchFileResult{};
    });
    EXPECT_EQ(done, (Names{"B.TXT", "C.TXT", "E.TXT"}));
    EXPECT_EQ(reached, (Names{"B.TXT@1", "C.TXT@-", "E.TXT@-"}));
    EXPECT_EQ(s.visited, 3u);
    EXPECT_TRUE(view.stale());
    EXPECT_EQ(drive->root->fileCount, 8u);
    ExpectFiguresConsistent(*drive);
}

}  // namespace
}  // namespace kesh
