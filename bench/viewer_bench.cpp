// The internal viewer on a large file.
//
// Views DIRECTORY/NAME (mapped as drive T:) on the headless screen with the
// keys End, Home, S, the text and Enter (then Escape), and prints:
//   open_ms    from the call until the first page waits for a key;
//   end_ms     End: the last page;
//   search_ms  the search for the text from the top of the file, until its
//              page is drawn;
//   found      1 when that page shows the text;
//   peak_kib   the process's peak resident memory (getrusage).
//
//   viewer_bench DIRECTORY NAME TEXT
//
// bench/viewer_bench.sh builds it against Release libraries, makes the
// files and compares the times with grep -c over the same file.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/screen.h"
#include "manager/viewer/viewer.h"
#include "platform/drives.h"
#include "platform/headless.h"

namespace {

using Clock = std::chrono::steady_clock;

// A headless screen that notes when the program asks for each key and
// keeps the rows it showed then.
class StampingBackend : public kesh::HeadlessBackend {
public:
    bool ReadEvent(kesh::InputEvent& event, int timeoutMs) override {
        if (timeoutMs < 0) {
            stamps.push_back(Clock::now());
            std::string screen;
            for (int r = 0; r < Lines(); ++r) screen += RowText(r) + "\n";
            screens.push_back(std::move(screen));
        }
        return HeadlessBackend::ReadEvent(event, timeoutMs);
    }
    std::vector<Clock::time_point> stamps;
    std::vector<std::string> screens;
};

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: viewer_bench DIRECTORY NAME TEXT\n");
        return 2;
    }
    const std::string text = argv[3];
    kesh::DriveMap map;
    map.roots['T' - 'A'] = argv[1];
    kesh::SetDrives(map);
    StampingBackend backend;
    kesh::ResetScreen(&backend);
    backend.PushScan(0x4F);  // End
    backend.PushScan(0x47);  // Home
    backend.PushText("S");
    backend.PushText(text);
    backend.PushChar('\r');
    // No Escape in the script: the viewer polls for one during the search.
    // The headless screen answers the read after it with Escape.

    const Clock::time_point start = Clock::now();
    kesh::ViewFile(std::string("T:\\") + argv[2]);
    const size_t enter = 3 + text.size();  // the key read that the Enter answers
    if (backend.stamps.size() <= enter + 1) {
        std::fprintf(stderr, "the viewer did not read the keys (%zu)\n", backend.stamps.size());
        return 1;
    }
    const bool found = backend.screens[enter + 1].find(text) != std::string::npos;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("open_ms %.1f end_ms %.1f search_ms %.1f found %d peak_kib %ld\n", Ms(start, backend.stamps[0]),
                Ms(backend.stamps[0], backend.stamps[1]), Ms(backend.stamps[enter], backend.stamps[enter + 1]),
                found ? 1 : 0, usage.ru_maxrss);
    return found ? 0 : 1;
}
