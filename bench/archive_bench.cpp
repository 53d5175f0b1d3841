// Opening a big archive: kesh on the headless screen over drive C (the
// directory DRIVE, which holds one zip archive) opens the file window, then
// the archive window with Alt+F5, and the time from the key to the archive
// window waiting for its first key (list command, listing read, members
// sorted, window drawn) is taken; alternated with `unzip -l` of the same
// archive into a file, RUNS times each. Prints both medians and the ratio.
//
//   archive_bench DRIVE ARCHIVE [RUNS]
//
// bench/archive_bench.sh builds it and the archive of 100,000 members.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/screen.h"
#include "manager/core/clock.h"
#include "manager/core/program.h"
#include "manager/core/session.h"
#include "manager/core/startup.h"
#include "platform/headless.h"

namespace {

using namespace kesh;
using Clock = std::chrono::steady_clock;

// Keys: Enter (the file window), Alt+F5, then Escape twice and q. The time
// runs from handing out Alt+F5 to the next wait for a key.
class TimingBackend : public HeadlessBackend {
public:
    bool ReadEvent(InputEvent& event, int timeoutMs) override {
        if (timeoutMs < 0) {
            if (reads == 2) {
                opened = Clock::now();
                shownStatistics = RowText(8).find("ARCHIVE Statistics") != std::string::npos;
            }
            ++reads;
        }
        const bool got = HeadlessBackend::ReadEvent(event, timeoutMs);
        if (timeoutMs < 0 && reads == 2) pressed = Clock::now();
        return got;
    }
    int reads = 0;
    Clock::time_point pressed, opened;
    bool shownStatistics = false;
};

double OpenOnce(const std::string& drive) {
    StopClock();
    ResetClock();
    ResetSession();
    ResetScreen(nullptr);
    TimingBackend backend;
    backend.PushChar('\r');
    backend.PushScan(0x6C, 0x0008);
    backend.PushChar(0x1B);
    backend.PushChar(0x1B);
    backend.PushText("q");
    ::setenv("KESH_DRIVES", ("C=" + drive).c_str(), 1);
    std::vector<std::string> messages;
    if (PrepareStart({}, messages) >= 0) return -1;
    Program().settings.logMethod = 2;
    RunWithDisplay(backend);
    if (!backend.shownStatistics) return -1;
    return std::chrono::duration<double, std::milli>(backend.opened - backend.pressed).count();
}

double ListOnce(const std::string& archive, const std::string& listing) {
    const std::string command = "unzip -l '" + archive + "' > '" + listing + "'";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: archive_bench DRIVE ARCHIVE [RUNS]\n");
        return 2;
    }
    const std::string drive = argv[1];
    const std::string archive = argv[2];
    const int runs = std::max(argc > 3 ? std::atoi(argv[3]) : 5, 1);
    const std::string listing = std::string(std::getenv("TMP") ? std::getenv("TMP") : "/tmp") + "/unzip-listing.txt";
    std::vector<double> opens, lists;
    for (int i = 0; i < runs; ++i) {
        const double open = OpenOnce(drive);
        const double list = ListOnce(archive, listing);
        if (open < 0 || list < 0) {
            std::fprintf(stderr, "archive_bench: run %d failed (kesh %.1f, unzip %.1f)\n", i, open, list);
            return 1;
        }
        opens.push_back(open);
        lists.push_back(list);
    }
    std::remove(listing.c_str());
    const double open = Median(opens), list = Median(lists);
    std::printf("kesh Alt+F5 until the window shows: %8.1f ms (median of %d)\n", open, runs);
    std::printf("unzip -l into a file:               %8.1f ms (median of %d)\n", list, runs);
    std::printf("ratio kesh/unzip:                   %8.2f (target at most 1.5)\n", open / list);
    return 0;
}
