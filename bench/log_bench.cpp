// Times a full-disk log of one directory tree, mapped as drive T:, with the
// headless screen, and reports the memory the logged tree holds.
//
//   log_bench TREE [RUNS] [THREADS]
//
// Each run releases the drive, logs it again with the full-disk method and
// prints one line:
//   seconds=0.2104 dirs=10000 files=200000 heap_bytes_per_file=71.3
// and at the end the peak resident memory of the process per file logged:
//   peak_rss_bytes_per_file=83.0
// The heap figure is the heap in use after the log less the heap in use
// before it (released and compacted), over the files logged.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/screen.h"
#include "manager/files/sorting.h"
#include "manager/tree/log_commands.h"
#include "manager/tree/logging.h"
#include "manager/tree/tree.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "platform/heap.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: log_bench TREE [RUNS] [THREADS]\n");
        return 2;
    }
    char resolved[PATH_MAX];
    if (!realpath(argv[1], resolved)) {
        std::perror(argv[1]);
        return 1;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
    const int threads = argc > 3 ? std::atoi(argv[3]) : 2;

    kesh::DriveMap map;
    map.roots['T' - 'A'] = resolved;
    kesh::SetDrives(map);
    kesh::HeadlessBackend backend;
    kesh::ResetScreen(&backend);
    kesh::ResetLogging();
    // Sort every directory's files as the program does (its built-in order:
    // by extension).
    kesh::InstallSorting(static_cast<int>(kesh::SortMethod::Extension), 0);
    kesh::Logging().logMethod = kesh::LogMethod::FullDisk;
    kesh::Logging().scanThreads = threads;

    const uint64_t rssBefore = kesh::PeakResidentBytes();
    uint64_t files = 0;
    for (int run = 0; run < runs; ++run) {
        kesh::ResetTrees();
        kesh::CompactHeap();
        const uint64_t heapBefore = kesh::HeapBytesInUse();
        const auto start = std::chrono::steady_clock::now();
        if (kesh::LogDriveLetter('T', kesh::Relog::Yes) != 1) {
            std::fprintf(stderr, "log of %s failed\n", resolved);
            return 1;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const uint64_t heapAfter = kesh::HeapBytesInUse();
        const kesh::DriveLog& drive = *kesh::Trees().currentDrive;
        files = drive.totalFiles;
        std::printf("seconds=%.4f dirs=%llu files=%llu heap_bytes_per_file=%.1f\n", seconds,
                    static_cast<unsigned long long>(drive.dirCount), static_cast<unsigned long long>(files),
                    files ? static_cast<double>(heapAfter - heapBefore) / static_cast<double>(files) : 0.0);
    }
    const uint64_t rssPeak = kesh::PeakResidentBytes();
    std::printf("peak_rss_bytes_per_file=%.1f peak_rss_mib=%.1f\n",
                files ? static_cast<double>(rssPeak - rssBefore) / static_cast<double>(files) : 0.0,
                static_cast<double>(rssPeak) / (1024.0 * 1024.0));
    kesh::ResetScreen(nullptr);
    return 0;
}
