// Ctrl-S at scale: the search in tagged files against grep.
//
// Makes (once) 2,000 files of 512 KiB (1 GiB in all) of text lines in a
// directory; every second file holds the text "NeedleText" in its last
// line, so that each file is read to its end by both programs. Then,
// alternately, RUNS times (default 5):
//   - kesh on the headless screen over that directory as drive C:: Enter
//     (the file window), Ctrl-T (tag every file), Ctrl-S "needletext" Enter,
//     Escape, q; the whole run is timed (start-up and the file list included) and the
//     files left tagged are counted;
//   - LC_ALL=C grep -l -i -F needletext over the same files, output counted.
// Prints the medians and their ratio (target at most 1.0), with a warm cache.
//
//   search_bench DIR [RUNS]
//
// Build (after the Release libraries are built, here in /tmp/kesh-bench-search):
//   cmake -S . -B /tmp/kesh-bench-search -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESH_TESTS=OFF
//   cmake --build /tmp/kesh-bench-search -j2 --target keshmanager keshcommon keshplatform
//   g++ -std=c++20 -O2 -I. bench/search_bench.cpp /tmp/kesh-bench-search/libkeshmanager.a /tmp/kesh-bench-search/libkeshcommon.a /tmp/kesh-bench-search/libkeshplatform.a -lpthread -o /tmp/search_bench
// run from the project's top directory.
#include <sys/stat.h>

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
#include "manager/files/file_list.h"
#include "manager/files/tagging.h"
#include "manager/tree/tree.h"
#include "platform/headless.h"

namespace {

using namespace kesh;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 2000;
constexpr size_t kFileBytes = 512 * 1024;

// Lines of words from a fixed pseudo-random sequence.
std::string MakeText(uint64_t seed) {
    static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "needle", "text", "kesh",
                                         "lorem", "ipsum", "dolor", "sit", "amet", "haystack", "Need"};
    std::string text;
    text.reserve(kFileBytes + 128);
    size_t lineStart = 0;
    while (text.size() < kFileBytes - 100) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        text += kWords[seed % 14];
        if (text.size() - lineStart > 70) {
            text += '\n';
            lineStart = text.size();
        } else {
            text += ' ';
        }
    }
    return text;
}

void MakeFiles(const std::string& dir) {
    mkdir(dir.c_str(), 0755);
    const std::string probe = dir + "/F1999.TXT";
    struct stat st {};
    if (stat(probe.c_str(), &st) == 0 && st.st_size > 0) return;  // made before
    for (int i = 0; i < kFiles; ++i) {
        std::string text = MakeText(0x9E3779B97F4A7C15ull + static_cast<uint64_t>(i));
        text += i % 2 == 0 ? "the NeedleText is here\n" : "no such thing here\n";
        char name[32];
        std::snprintf(name, sizeof name, "/F%04d.TXT", i);
        FILE* out = std::fopen((dir + name).c_str(), "wb");
        if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
            std::perror("write");
            std::exit(1);
        }
        std::fclose(out);
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One Ctrl-S run; gives the seconds and sets the files left tagged.
double RunKesh(const std::string& dir, uint64_t& tagged) {
    setenv("KESH_DRIVES", ("C=" + dir).c_str(), 1);
    std::vector<std::string> messages;
    StopClock();
    ResetClock();
    ResetSession();
    ResetScreen(nullptr);
    const auto start = Clock::now();
    if (PrepareStart({}, messages) >= 0) std::exit(1);
    HeadlessBackend screen;
    screen.PushChar('\r');
    screen.PushCtrl('T');
    screen.PushCtrl('S');
    screen.PushText("needletext");
    screen.PushChar('\r');
    // While the search runs, the clock looks at the keyboard for Escape and
    // drops other keys: keys without a command keep the Escape after it.
    for (int i = 0; i < 20; ++i) screen.PushScan(0x86);  // F12
    screen.PushChar(0x1B);
    screen.PushText("q");
    RunWithDisplay(screen);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    tagged = Trees().currentDrive != nullptr ? Trees().currentDrive->tagCount[0] : 0;
    return seconds;
}

double RunGrep(const std::string& dir, int& listed) {
    const std::string command = "LC_ALL=C grep -l -i -F needletext " + dir + "/F*.TXT | wc -l";
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr || std::fscanf(pipe, "%d", &listed) != 1) std::exit(1);
    pclose(pipe);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: search_bench DIR [RUNS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    MakeFiles(dir);
    int listed = 0;
    RunGrep(dir, listed);  // warms the cache
    std::vector<double> kesh, grep;
    for (int run = 0; run < runs; ++run) {
        uint64_t tagged = 0;
        kesh.push_back(RunKesh(dir, tagged));
        grep.push_back(RunGrep(dir, listed));
        std::printf("run %d: kesh %.3f s (%llu left tagged), grep %.3f s (%d listed)\n", run + 1, kesh.back(),
                    static_cast<unsigned long long>(tagged), grep.back(), listed);
    }
    const double k = Median(kesh), g = Median(grep);
    std::printf("median kesh %.3f s, grep %.3f s, ratio kesh/grep %.2f\n", k, g, k / g);
    return 0;
}
