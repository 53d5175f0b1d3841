// A file the model listed is addressed by its exact name: when the file was
// renamed on disk to another case meanwhile, no service falls back to the
// other-case file (on Linux a different file), destructive ones least of all.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "manager/files/file_list.h"
#include "manager/tree/tree.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "support/headless_screen.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

class ExactNamesTest : public test::HeadlessScreenTest {
protected:
    void SetUp() override {
        HeadlessScreenTest::SetUp();
        drives_.Map('T', dir_.path());
        ResetTrees();
        ResetFileLists();
    }
    void TearDown() override {
        ResetTrees();
        ResetFileLists();
        HeadlessScreenTest::TearDown();
    }

    std::string Host(const std::string& name) const { return dir_.Host(name); }
    void Write(const std::string& name, const std::string& bytes) { dir_.Write(name, bytes); }
    std::string Read(const std::string& name) const { return dir_.Read(name); }
    // What a test can see of a file without kesh: contents, mode and time.
    std::string Facts(const std::string& name) const {
        struct stat st;
        if (lstat(Host(name).c_str(), &st) != 0) return "<missing>";
        return Read(name) + " mode=" + std::to_string(st.st_mode & 07777) + " mtime=" + std::to_string(st.st_mtime);
    }

    // Lists T:\ into the model the way a file window does and gives the full
    // path of the entry listed as `name`, the way a command addresses it.
    std::string ListedPath(DirNode& root, const std::string& name) {
        for (const FileEntry& entry : root.files)
            if (EntryListedName(entry) == name) return EntryFullPath(entry);
        ADD_FAILURE() << name << " is not listed";
        return {};
    }

    test::TempDir dir_;
    test::DriveMapping drives_;
};

TEST_F(ExactNamesTest, AListedFileRenamedToAnotherCaseIsNeverReplacedByTheOtherFile) {
    Write("report.txt", "listed");
    Write("source.dat", "new contents");
    DriveLog* drive = nullptr;
    ASSERT_EQ(AddDrive('T', DriveRecord::Create, drive, nullptr), DriveQueryResult::Read);
    drive->root = NewRootNode('T');
    DirNode* root = drive->root;
    ASSERT_TRUE(ReadDirectoryFiles(*root).ok());
    const std::string listed = ListedPath(*root, "report.txt");
    ASSERT_EQ(listed, "T:\\report.txt");

    // Someone renames the file to another case after it was listed.
    ASSERT_EQ(rename(Host("report.txt").c_str(), Host("REPORT.TXT").c_str()), 0);
    const std::string before = Facts("REPORT.TXT");

    // Every service on the listed name finds the name gone and leaves the
    // other-case file alone.
    FileInfo info;
    const struct {
        const char* what;
        std::function<int()> call;
    } calls[] = {
        {"delete", [&] { return DeleteFile(listed); }},
        {"describe", [&] { return QueryPathInfo(listed, info); }},
        {"make read-only", [&] { return SetPathAttributes(listed, kAttrReadOnly); }},
        {"stamp", [&] { return SetLastWriteTime(listed, FileTime{1990, 1, 2, 3, 4, 6}); }},
        {"move away", [&] { return MoveFile(listed, "T:\\moved.txt"); }},
        {"copy from", [&] { return CopyFile(listed, "T:\\copy.txt", CopyMode::NoReplace); }},
    };
    for (const auto& c : calls) {
        EXPECT_EQ(c.call(), kErrFileNotFound) << c.what;
        EXPECT_EQ(Facts("REPORT.TXT"), before) << c.what;
    }
    EXPECT_EQ(Read("moved.txt"), "<missing>");
    EXPECT_EQ(Read("copy.txt"), "<missing>");

    // A replacing copy to the listed name writes that name, a new file, and
    // never the other-case one.
    ASSERT_EQ(CopyFile("T:\\source.dat", listed, CopyMode::Replace), 0);
    EXPECT_EQ(Read("report.txt"), "new contents");
    EXPECT_EQ(Facts("REPORT.TXT"), before);
    // And the delete removes exactly the file it names.
    ASSERT_EQ(DeleteFile(listed), 0);
    EXPECT_EQ(Read("report.txt"), "<missing>");
    EXPECT_EQ(Facts("REPORT.TXT"), before);
}

TEST_F(ExactNamesTest, OnlyTypedTextIsMatchedWithoutRegardToCase) {
    Write("REPORT.TXT", "other");
    // The user types the name in another case: the typed path finds the
    // file that exists, and the service then acts on exactly that one.
    std::string program;
    ASSERT_EQ(ResolveTypedPath("t:\\report.txt", program), 0);
    EXPECT_EQ(program, "T:\\REPORT.TXT");
    FileInfo info;
    EXPECT_EQ(QueryPathInfo(program, info), 0);
    EXPECT_EQ(QueryPathInfo("T:\\report.txt", info), kErrFileNotFound);
    // A typed name that exists in no case keeps the case it was typed in.
    ASSERT_EQ(ResolveTypedPath("T:\\New\\Name.Txt", program), 0);
    EXPECT_EQ(program, "T:\\New\\Name.Txt");
}

}  // namespace
}  // namespace kesh
