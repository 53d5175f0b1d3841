#include "support/model_screen.h"

#include "manager/core/session.h"
#include "manager/files/file_list.h"
#include "manager/tree/tree.h"

namespace kesh::test {

void ModelScreenTest::SetUp() {
    HeadlessScreenTest::SetUp();
    ResetSession();
    FileLists().readDirectory = [this](const std::string& path, std::vector<FileInfo>& entries) {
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
    EXPECT_EQ(AddDrive(letter, DriveRecord::Create, drive, nullptr), 1);
    drive->root = NewRootNode(letter);
    drive->root->logged = true;
    drive->root->filesRead = true;
    return *drive;
}

}  // namespace kesh::test
