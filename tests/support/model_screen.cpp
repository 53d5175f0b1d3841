/*
 * Gives tests a model over a headless screen whose directory reads come from an in-memory map, and
 * checks a drive's cached counters by recounting them. SetUp resets the screen, then the session,
 * then installs the read hook; TearDown undoes them in reverse order. MakeDrive adds a drive
 * through the session and returns it with a root already marked logged and read.
 */
#include "support/model_screen.h"

#include "manager/core/session.h"
#include "manager/files/file_list.h"
#include "manager/tree/tree.h"

namespace kesh::test {

void ExpectFiguresConsistent(const DriveLog& drive) {
    uint64_t files = 0, bytes = 0;
    PaneFigures match{}, matchBytes{}, tag{}, tagBytes{};
    // Walks every directory in tree order. Removed entries must carry no flags in either pane and
    // count toward nothing.
    for (const DirNode* d = drive.root; d; d = NextInTreeOrder(d)) {
        uint64_t dirFiles = 0, dirBytes = 0;
        PaneFigures dMatch{}, dMatchBytes{}, dTag{}, dTagBytes{};
        for (const FileEntry& e : d->files) {
            EXPECT_EQ(OwnerOf(e), d);
            if (IsRemoved(e)) {
                EXPECT_EQ(e.flags[0] | e.flags[1], 0) << d->path;
                continue;
            }
            ++dirFiles;
            dirBytes += e.size;
            // Matched and tagged are counted separately for each pane, so one entry can add to
            // both figures.
            for (int p = 0; p < kPanes; ++p) {
                if (e.flags[p] & kMatched) ++dMatch[p], dMatchBytes[p] += e.size;
                if (e.flags[p] & kTagged) ++dTag[p], dTagBytes[p] += e.size;
            }
        }
        EXPECT_EQ(d->fileCount, dirFiles) << d->path;
        EXPECT_EQ(d->fileBytes, dirBytes) << d->path;
        EXPECT_EQ(d->matchCount, dMatch) << d->path;
        EXPECT_EQ(d->matchBytes, dMatchBytes) << d->path;
        EXPECT_EQ(d->tagCount, dTag) << d->path;
        EXPECT_EQ(d->tagBytes, dTagBytes) << d->path;
        files += dirFiles;
        bytes += dirBytes;
        for (int p = 0; p < kPanes; ++p) {
            match[p] += dMatch[p];
            matchBytes[p] += dMatchBytes[p];
            tag[p] += dTag[p];
            tagBytes[p] += dTagBytes[p];
        }
    }
    EXPECT_EQ(drive.totalFiles, files);
    EXPECT_EQ(drive.totalBytes, bytes);
    EXPECT_EQ(drive.matchCount, match);
    EXPECT_EQ(drive.matchBytes, matchBytes);
    EXPECT_EQ(drive.tagCount, tag);
    EXPECT_EQ(drive.tagBytes, tagBytes);
}

void ModelScreenTest::SetUp() {
    HeadlessScreenTest::SetUp();
    ResetSession();
    FileLists().readDirectory = [this](const std::string& path, std::vector<FileInfo>& entries) {
        // operator[] makes an empty listing for an unknown path, so an unlisted directory reads as
        // empty with result 0.
        entries = listings[path];
        return 0;
    };
}

void ModelScreenTest::TearDown() {
    ResetSession();
    HeadlessScreenTest::TearDown();
}

DriveLog& ModelScreenTest::MakeDrive(char letter) {
    DriveLog* drive = nullptr;
    // The new drive comes back through the out parameter, and the call must answer Read for a
    // created record.
    EXPECT_EQ(AddDrive(letter, DriveRecord::Create, drive, nullptr), DriveQueryResult::Read);
    drive->root = NewRootNode(letter);
    drive->root->logged = true;
    drive->root->filesRead = true;
    return *drive;
}

}  // namespace kesh::test
