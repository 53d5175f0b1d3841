// Bytes the terminal is sent for one cursor move in the directory window.
//
// Builds a long synthetic tree in the model (10,000 directories by default:
// first-level directories of 99 subdirectories each, every directory with a
// few files), draws the directory window on the headless screen, then moves
// the cursor and encodes each new frame against the previous one with the
// terminal backend's frame encoder, as the terminal would be sent it:
//   - one Down inside the window (bar off the old row, on the new row, the
//     path, the small file window and the panel's name and bytes);
//   - one Down on the last row, which scrolls the tree by a line;
//   - holding Down over the whole tree (the average per key).
//
//   cursor_bench [DIRECTORIES]
//
// Build (after the library is built in a build directory, here build-g):
//   g++ -std=c++20 -O2 -I. bench/cursor_bench.cpp ../build-g/libkeshmanager.a ../build-g/libkeshcommon.a ../build-g/libkeshplatform.a -lpthread -o /tmp/cursor_bench
// run from the project's top directory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/screen.h"
#include "manager/files/file_list.h"
#include "manager/files/filespec.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"
#include "platform/headless.h"
#include "platform/terminal.h"

namespace {

using namespace kesh;

// A directory below `parent`, appended after its last child (the tree is
// sorted and threaded once at the end).
DirNode* AddDirectory(DriveLog& drive, DirNode* parent, std::vector<DirNode*>& lastChild, const std::string& name) {
    std::string path = parent->path;
    if (parent->level > 0) path += '\\';
    DirNode* node = NewDirNode(parent->level + 1, path + name);
    node->logged = true;
    DirNode*& last = lastChild[parent->level];
    if (parent->child == nullptr)
        parent->child = node;
    else
        last->next = node;
    last = node;
    ++drive.dirCount;
    return node;
}

// A few files for every directory, named after it.
int ListFiles(const std::string& path, std::vector<FileInfo>& entries) {
    entries.clear();
    const size_t count = path.size() % 7;  // 0 to 6 files, so some are empty
    for (size_t i = 0; i < count; ++i) {
        FileInfo f;
        f.name = "FILE" + std::to_string(i) + ".TXT";
        f.size = 1000 * (i + 1) + path.size();
        f.attributes = 0x20;
        f.lastWrite = {2024, 3, 14, 15, 9, 26};
        entries.push_back(std::move(f));
    }
    return 0;
}

struct Terminal {
    ShownScreen shown;
    ColorMode mode;
    // The bytes that bring the terminal to the current shadow buffer.
    size_t Send() {
        FlushScreen();
        const ScreenState& s = Screen();
        Frame frame;
        frame.cells = s.shadow.data();
        frame.lines = s.layout.lines;
        frame.cursorRow = s.cursorRow;
        frame.cursorColumn = s.cursorColumn;
        frame.cursor = s.cursor;
        const size_t bytes = EncodeFrame(shown, frame, mode).size();
        shown = ShownAfter(frame);
        return bytes;
    }
};

// One Down with the refresh the loop runs after it.
bool Down() {
    if (MoveTreeCursor(kKeyDown) != '!') return false;
    RefreshCursor();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int wanted = argc > 1 ? std::atoi(argv[1]) : 10000;
    HeadlessBackend backend;
    ResetScreen(&backend);
    ResetTrees();
    ResetFileLists();
    ResetFilespecs();
    ResetDirWindow();
    ResetStatistics();
    FileLists().readDirectory = ListFiles;

    DriveLog* drive = nullptr;
    if (AddDrive('C', DriveRecord::Create, drive, nullptr) != DriveQueryResult::Read) return 1;
    drive->root = NewRootNode('C');
    drive->root->logged = true;
    static_cast<void>(ReadDirectoryFiles(*drive->root));  // made above: it reads
    std::vector<DirNode*> lastChild(4, nullptr);
    std::vector<DirNode*> made;
    for (int top = 0; static_cast<int>(drive->dirCount) < wanted; ++top) {
        DirNode* parent = AddDirectory(*drive, drive->root, lastChild, "PROJECT" + std::to_string(top));
        made.push_back(parent);
        lastChild[1] = nullptr;
        for (int sub = 0; sub < 99 && static_cast<int>(drive->dirCount) < wanted; ++sub)
            made.push_back(AddDirectory(*drive, parent, lastChild, "src" + std::to_string(sub)));
    }
    for (DirNode* dir : made) static_cast<void>(ReadDirectoryFiles(*dir));
    drive->root->child = SortSiblings(drive->root->child, nullptr);
    Rethread(*drive);

    Terminal terminal{ShownScreen{}, ColorMode::Ansi16};
    DrawFrame();
    BuildTreeLines(TreeRebuild::LinesOnly);
    DrawTreeWindow(0);
    RefreshCursor();
    const size_t firstFrame = terminal.Send();

    // One Down inside the window, then Downs to the last row, then one that
    // scrolls.
    Down();
    const size_t inside = terminal.Send();
    while (ActiveCursor().cursorRow < ActiveCursor().lastRow) {
        Down();
        terminal.Send();
    }
    Down();
    const size_t scroll = terminal.Send();

    // Holding Down over the whole tree.
    size_t total = 0;
    uint64_t moves = 0;
    const auto start = std::chrono::steady_clock::now();
    while (Down()) {
        total += terminal.Send();
        ++moves;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("directories=%llu lines=%llu\n", static_cast<unsigned long long>(drive->dirCount),
                static_cast<unsigned long long>(TreeLineCount()));
    std::printf("first_frame_bytes=%zu\n", firstFrame);
    std::printf("down_inside_window_bytes=%zu\n", inside);
    std::printf("down_scrolling_bytes=%zu\n", scroll);
    std::printf("held_down: moves=%llu average_bytes=%.1f microseconds_per_move=%.1f\n",
                static_cast<unsigned long long>(moves), moves ? static_cast<double>(total) / moves : 0.0,
                moves ? seconds * 1e6 / moves : 0.0);
    return 0;
}
