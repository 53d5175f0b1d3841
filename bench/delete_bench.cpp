// Deleting many tagged files: Ctrl-D without confirmation over a directory
// of FILES files (default 10,000), against `rm` of the same files.
//
// Each run makes the files afresh in a directory under /tmp, maps it as
// drive T:, reads its list, tags every file and runs the file window's
// tagged delete on the headless screen (the answer N given by the script),
// timing the command from the answer to its end; then makes the files again
// and times `rm -f DIR/*` (through the shell, as a user would type it).
// Prints both medians and their ratio (target at most 1.5), and the frames
// the screen was sent during the command (target: not growing with FILES).
//
//   delete_bench [FILES] [RUNS]
//
// Build (after the Release libraries are built, here in /tmp/kesh-bench):
//   cmake -S . -B /tmp/kesh-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESH_TESTS=OFF
//   cmake --build /tmp/kesh-bench -j2 --target keshmanager keshcommon keshplatform
//   g++ -std=c++20 -O2 -I. bench/delete_bench.cpp /tmp/kesh-bench/libkeshmanager.a /tmp/kesh-bench/libkeshcommon.a /tmp/kesh-bench/libkeshplatform.a -lpthread -o /tmp/delete_bench
// run from the project's top directory.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/screen.h"
#include "manager/core/session.h"
#include "manager/files/file_list.h"
#include "manager/files/file_window.h"
#include "manager/files/tagging.h"
#include "manager/operations/change_commands.h"
#include "manager/tree/tree.h"
#include "platform/drives.h"
#include "platform/headless.h"

namespace {

using namespace kesh;
using Clock = std::chrono::steady_clock;

void MakeFiles(const std::string& dir, int files) {
    for (int i = 0; i < files; ++i) {
        const std::string path = dir + "/F" + std::to_string(i) + ".TXT";
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, "x", 1) != 1) std::abort();
        ::close(fd);
    }
    ::sync();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One tagged delete of every file of the drive's root; gives the seconds
// and the frames sent meanwhile.
double KeshDelete(const std::string& dir, int files, int& frames) {
    ResetSession();
    HeadlessBackend backend;
    ResetScreen(&backend);
    DriveMap map;
    map.roots['T' - 'A'] = dir;
    SetDrives(map);
    DriveLog* drive = nullptr;
    if (AddDrive('T', DriveRecord::Create, drive, nullptr) != DriveQueryResult::Read) std::abort();
    drive->root = NewRootNode('T');
    drive->root->logged = true;
    Trees().currentDir = drive->root;
    if (!ReadDirectoryFiles(*drive->root).ok()) std::abort();
    TagAll(*drive->root, 0, TagAction::Tag);
    BuildDirectoryView(*drive->root, 0, FileWindow().view);
    if (FileWindow().view.size() != static_cast<size_t>(files)) std::abort();
    backend.PushText("N");
    const int before = backend.Presents();
    const Clock::time_point start = Clock::now();
    DeleteTagged();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    frames = backend.Presents() - before;
    if (!FileWindow().view.empty() || drive->root->fileCount != 0) std::abort();
    FileWindow().view.clear();
    ResetSession();
    ResetScreen(nullptr);
    return seconds;
}

double RmDelete(const std::string& dir) {
    const std::string command = "rm -f " + dir + "/*";
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    char pattern[] = "/tmp/kesh-delete-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;
    std::vector<double> kesh, rm;
    int frames = 0;
    for (int run = 0; run < runs; ++run) {
        MakeFiles(dir, files);
        kesh.push_back(KeshDelete(dir, files, frames));
        MakeFiles(dir, files);
        rm.push_back(RmDelete(dir));
        std::printf("run %d: kesh %.3f s, rm %.3f s, frames during the command %d\n", run + 1, kesh.back(),
                    rm.back(), frames);
    }
    ::rmdir(dir.c_str());
    const double k = Median(kesh), r = Median(rm);
    std::printf("%d files: kesh %.3f s, rm %.3f s, ratio kesh/rm %.2f (median of %d)\n", files, k, r, k / r, runs);
    return 0;
}
