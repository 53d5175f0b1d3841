#include "support/model_screen.h"

#include "common/format.h"
#include "manager/core/dir_loop.h"
#include "manager/core/program.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/menus.h"
#include "manager/files/file_list.h"
#include "manager/files/file_window.h"
#include "manager/files/filespec.h"
#include "manager/files/sorting.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/logging.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"

namespace kesh::test {

void ResetModelState() {
    ResetLoop();
    ResetDirWindow();
    ResetStatistics();
    ResetLogging();
    ResetTrees();
    ResetFilespecs();
    ResetFileLists();
    ResetSorting();
    ResetFileWindow();
    ResetHistories();
    ResetMenus();
    ResetWorkingFormat();
    ResetProgram();
}

void ModelScreenTest::SetUp() {
    HeadlessScreenTest::SetUp();
    ResetModelState();
    FileLists().readDirectory = [this](const std::string& path, std::vector<FileInfo>& entries) {
        entries = listings[path];
        return 0;
    };
}

void ModelScreenTest::TearDown() {
    ResetModelState();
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
