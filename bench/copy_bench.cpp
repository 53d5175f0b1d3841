// The copy and move engine on real files (run by bench/copy_bench.sh).
//
//   copy_bench copy SOURCE_DIR TARGET_DIR   copies every file of SOURCE_DIR
//   copy_bench move SOURCE_DIR TARGET_DIR   moves every file of SOURCE_DIR
//
// The directories are mapped as drives S and T; the source's files are read
// into a file list as the file window has them, and each is handed to the
// engine (TransferFile, the existing-target policy Keep) as c, m, Ctrl-C and
// Ctrl-M do, with a progress watcher as the window has, without the screen. Prints "seconds=... files=...".
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "manager/files/file_list.h"
#include "manager/operations/transfer.h"
#include "manager/tree/tree.h"
#include "platform/drives.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: copy_bench copy|move SOURCE_DIR TARGET_DIR\n");
        return 2;
    }
    const std::string mode = argv[1];
    char source[PATH_MAX], target[PATH_MAX];
    if (!realpath(argv[2], source) || !realpath(argv[3], target)) {
        std::perror("realpath");
        return 1;
    }
    kesh::DriveMap map;
    map.roots['S' - 'A'] = source;
    map.roots['T' - 'A'] = target;
    kesh::SetDrives(map);

    kesh::DriveLog* drive = nullptr;
    if (kesh::AddDrive('S', kesh::DriveRecord::Create, drive, nullptr) != kesh::DriveQueryResult::Read) return 1;
    drive->root = kesh::NewRootNode('S');
    if (!kesh::ReadDirectoryFiles(*drive->root).ok()) return 1;

    const kesh::TransferKind kind = mode == "move" ? kesh::TransferKind::Move : kesh::TransferKind::Copy;
    uint64_t files = 0;
    const auto start = std::chrono::steady_clock::now();
    for (kesh::FileEntry& entry : drive->root->files.entries()) {
        if (kesh::IsRemoved(entry)) continue;
        const std::string to = kesh::TransferTarget(entry, "T:\\", "*.*");
        // A watcher of the progress, as the window has one (it shows the
        // progress of a long copy).
        const kesh::TransferResult r =
            kesh::TransferFile(kind, entry, to, kesh::TargetPolicy::Keep, [](uint64_t, uint64_t) { return true; });
        if (r.outcome != kesh::TransferOutcome::Done) {
            std::fprintf(stderr, "%s failed: %d\n", to.c_str(), r.error);
            return 1;
        }
        ++files;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds=%.4f files=%llu\n", seconds, static_cast<unsigned long long>(files));
    return 0;
}
