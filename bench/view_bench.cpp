// The file window's views at scale.
//
// Builds a model drive of 1,000,000 logged files in memory (10,000
// directories of 100 files each, names, sizes and dates from a fixed
// pseudo-random sequence), then:
//   - builds the showall view and sorts it by name, and again by date, and
//     prints the times next to the time `LC_ALL=C sort` takes for the same
//     1,000,000 names, written to a file beforehand (median of RUNS each);
//   - draws the file window over that view and over a view of 100 entries,
//     and prints the bytes the terminal is sent for one cursor move of each
//     kind (Down inside the page, Down that scrolls, PgDn, Home, End),
//     encoded against the previous frame as the terminal backend
//     sends it.
//
//   view_bench [RUNS]
//
// Build (after the Release libraries are built, here in /tmp/kesh-bench):
//   cmake -S . -B /tmp/kesh-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESH_TESTS=OFF
//   cmake --build /tmp/kesh-bench -j2 --target keshmanager keshcommon keshplatform
//   g++ -std=c++20 -O2 -I. bench/view_bench.cpp /tmp/kesh-bench/libkeshmanager.a /tmp/kesh-bench/libkeshcommon.a /tmp/kesh-bench/libkeshplatform.a -lpthread -o /tmp/view_bench
// run from the project's top directory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/screen.h"
#include "manager/files/file_list.h"
#include "manager/files/file_window.h"
#include "manager/files/filespec.h"
#include "manager/files/sorting.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"
#include "platform/headless.h"
#include "platform/terminal.h"

namespace {

using namespace kesh;
using Clock = std::chrono::steady_clock;

constexpr int kDirectories = 10000;
constexpr int kFilesPerDirectory = 100;

// A fixed pseudo-random sequence (xorshift), so every run builds the same drive.
struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

std::string RandomName(Random& r) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string name;
    const int base = 3 + static_cast<int>(r.Next() % 6);
    for (int i = 0; i < base; ++i) name += kLetters[r.Next() % 37];
    name += '.';
    static const char* kExtensions[] = {"C", "H", "TXT", "DOC", "EXE", "DAT", "BAK", "CPP"};
    name += kExtensions[r.Next() % 8];
    return name;
}

// The drive: the root and kDirectories directories below it, every one
// logged with kFilesPerDirectory files. Gives every name, for `sort`.
std::vector<std::string> BuildDrive(DriveLog*& drive) {
    if (AddDrive('C', DriveRecord::Create, drive, nullptr) != DriveQueryResult::Read) return {};
    drive->root = NewRootNode('C');
    drive->root->logged = true;
    drive->root->filesRead = true;
    Random random;
    std::vector<std::string> all;
    all.reserve(static_cast<size_t>(kDirectories) * kFilesPerDirectory);
    DirNode* last = nullptr;
    for (int d = 0; d < kDirectories; ++d) {
        DirNode* dir = NewDirNode(1, "C:\\DIR" + std::to_string(100000 + d));
        dir->logged = true;
        if (last == nullptr) drive->root->child = dir;
        else last->next = dir;
        last = dir;
        ++drive->dirCount;
        EntryArray files;
        std::vector<char> names;
        files.reserve(kFilesPerDirectory);
        for (int f = 0; f < kFilesPerDirectory; ++f) {
            const std::string name = RandomName(random);
            FileTime when;
            when.year = 1985 + static_cast<int>(random.Next() % 40);
            when.month = 1 + static_cast<int>(random.Next() % 12);
            when.day = 1 + static_cast<int>(random.Next() % 28);
            when.hour = static_cast<int>(random.Next() % 24);
            when.minute = static_cast<int>(random.Next() % 60);
            when.second = static_cast<int>(random.Next() % 60);
            files.push_back(MakeFileEntry(name, random.Next() % 1000000, 0x20, when, static_cast<uint32_t>(f), names));
            all.push_back(name);
        }
        AdoptDirectoryFiles(*dir, std::move(files), std::move(names));
    }
    Rethread(*drive);
    return all;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The showall view built and sorted by a method: its time.
double TimeShowall(SortMethod method) {
    Sorting().method = method;
    FileView view;
    const auto start = Clock::now();
    BuildCollectedView(ViewMode::Showall, 0, view);
    const double seconds = Seconds(start);
    if (view.size() != static_cast<size_t>(kDirectories) * kFilesPerDirectory) std::printf("view size wrong\n");
    return seconds;
}

double TimeSort(const std::string& file) {
    const std::string command = "LC_ALL=C sort '" + file + "' > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::printf("sort failed\n");
    return Seconds(start);
}

struct Terminal {
    ShownScreen shown;
    ColorMode mode = ColorMode::Ansi16;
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

struct MoveBytes {
    size_t downInside = 0;
    size_t downScrolling = 0;
    size_t pageDown = 0;
    size_t end = 0;
    size_t home = 0;
};

// Opens the file window's drawing over a view and measures the moves.
MoveBytes MeasureMoves(FileView&& view) {
    Terminal terminal;
    FileWindow().view = std::move(view);
    FileWindowPane& p = ActiveFileWindowPane();
    p.mode = ViewMode::Showall;
    p.layout = ComputeFileListLayout(3, false, 0, false);
    p.firstShown = 0;
    p.cursorRow = p.cursorColumn = 0;
    DrawFrame();
    DrawFileWindowFrame();
    ShowFileStatistics();
    DrawFileList();
    terminal.Send();
    MoveBytes m;
    MoveCursor(kKeyDown);
    m.downInside = terminal.Send();
    while (p.cursorIndex + 1 < p.layout.perPage()) {
        MoveCursor(kKeyDown);
        terminal.Send();
    }
    MoveCursor(kKeyDown);
    m.downScrolling = terminal.Send();
    MoveCursor(kKeyPgDn);
    m.pageDown = terminal.Send();
    MoveCursor(kKeyHome);
    m.home = terminal.Send();
    MoveCursor(kKeyEnd);
    m.end = terminal.Send();
    FileWindow().view.clear();
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    HeadlessBackend backend;
    ResetScreen(&backend);
    ResetTrees();
    ResetFileLists();
    ResetFilespecs();
    ResetDirWindow();
    ResetStatistics();
    ResetSorting();
    ResetFileWindow();
    FileLists().compare = [](const FileEntry& a, const FileEntry& b) { return CompareEntries(a, b); };
    Sorting().method = SortMethod::Name;

    DriveLog* drive = nullptr;
    auto start = Clock::now();
    const std::vector<std::string> names = BuildDrive(drive);
    std::printf("model: %d directories, %zu files, built in %.2f s\n", kDirectories, names.size(), Seconds(start));

    char path[] = "/tmp/view-bench-names-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return 1;
    {
        std::string text;
        for (const std::string& n : names) text += n + '\n';
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 1;
        ::close(fd);
    }

    std::vector<double> byName, byDate, sortTimes;
    for (int i = 0; i < runs; ++i) {
        byName.push_back(TimeShowall(SortMethod::Name));
        byDate.push_back(TimeShowall(SortMethod::DateTime));
        sortTimes.push_back(TimeSort(path));
    }
    ::unlink(path);
    const double sortMedian = Median(sortTimes);
    std::printf("showall view of 1,000,000, built and sorted (median of %d):\n", runs);
    std::printf("  by name:          %.3f s  (%.2f x LC_ALL=C sort)\n", Median(byName), Median(byName) / sortMedian);
    std::printf("  by date:          %.3f s  (%.2f x LC_ALL=C sort)\n", Median(byDate), Median(byDate) / sortMedian);
    std::printf("  LC_ALL=C sort:    %.3f s  (the same names from a file)\n", sortMedian);

    Sorting().method = SortMethod::Name;
    Trees().currentDir = drive->root;
    FileView big;
    BuildCollectedView(ViewMode::Showall, 0, big);
    FileView small(big.begin(), big.begin() + 100);
    const MoveBytes large = MeasureMoves(std::move(big));
    const MoveBytes few = MeasureMoves(std::move(small));
    std::printf("bytes sent to the terminal per cursor move (1,000,000 entries / 100 entries):\n");
    std::printf("  Down in the page:   %5zu / %5zu\n", large.downInside, few.downInside);
    std::printf("  Down that scrolls:  %5zu / %5zu\n", large.downScrolling, few.downScrolling);
    std::printf("  PgDn:               %5zu / %5zu\n", large.pageDown, few.pageDown);
    std::printf("  Home:               %5zu / %5zu\n", large.home, few.home);
    std::printf("  End:                %5zu / %5zu\n", large.end, few.end);
    return 0;
}
