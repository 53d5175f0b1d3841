// Seeded random driver: feeds a target mutated seeds and random bytes until
// the time is up. KESH_FUZZ_SECONDS sets the time (default 3), KESH_FUZZ_SEED
// the random seed (default: from the clock, printed so a failure can be
// replayed). A file named on the command line is fed once instead (a crash
// input saved by a libFuzzer run, say).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_driver.h"

namespace {

std::vector<uint8_t> g_current;  // the input being fed, written out on failure

void SaveCurrent() {
    std::FILE* f = std::fopen("fuzz-failure.bin", "wb");
    if (f == nullptr) return;
    std::fwrite(g_current.data(), 1, g_current.size(), f);
    std::fclose(f);
    std::fprintf(stderr, "input written to fuzz-failure.bin (%zu bytes)\n", g_current.size());
}

std::string Mutate(std::string input, std::mt19937_64& rng, const std::vector<std::string>& seeds) {
    const int steps = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < steps; ++i) {
        const size_t at = input.empty() ? 0 : rng() % (input.size() + 1);
        switch (rng() % 6) {
            case 0:  // flip a bit
                if (!input.empty()) input[rng() % input.size()] ^= static_cast<char>(1u << (rng() % 8));
                break;
            case 1:  // a random byte in
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(rng()));
                break;
            case 2:  // a run of bytes out
                if (at < input.size()) input.erase(at, 1 + rng() % 16);
                break;
            case 3:  // an interesting byte over one
                if (!input.empty()) {
                    static const char kBytes[] = {0, '\x1b', '[', ';', ':', '\n', '\\', '0', 'x', '\x7f', '\xff', '='};
                    input[rng() % input.size()] = kBytes[rng() % sizeof kBytes];
                }
                break;
            case 4: {  // a piece of another seed spliced in
                const std::string& other = seeds[rng() % seeds.size()];
                if (other.empty()) break;
                const size_t from = rng() % other.size();
                input.insert(at, other.substr(from, 1 + rng() % 32));
                break;
            }
            default:  // a piece of the input repeated
                if (at < input.size()) input.insert(at, input.substr(at, 1 + rng() % 24));
                break;
        }
        if (input.size() > 4096) input.resize(4096);
    }
    return input;
}

void Feed(const std::string& input) {
    g_current.assign(input.begin(), input.end());
    LLVMFuzzerTestOneInput(g_current.data(), g_current.size());
}

}  // namespace

void KeshFuzzFailure(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
    SaveCurrent();
    std::abort();
}

int main(int argc, char** argv) {
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        Feed(std::string(std::istreambuf_iterator<char>(in), {}));
        std::printf("fed %s\n", argv[1]);
        return 0;
    }
    const char* secondsText = std::getenv("KESH_FUZZ_SECONDS");
    const char* seedText = std::getenv("KESH_FUZZ_SEED");
    const double seconds = secondsText ? std::atof(secondsText) : 3.0;
    const uint64_t seed = seedText ? std::strtoull(seedText, nullptr, 10)
                                   : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("seed %llu, %.1f s\n", static_cast<unsigned long long>(seed), seconds);
    std::fflush(stdout);

    std::vector<std::string> seeds = KeshFuzzSeeds();
    seeds.emplace_back();
    for (const std::string& s : seeds) Feed(s);

    std::mt19937_64 rng(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 64; ++i, ++runs) {
            if (rng() % 8 == 0) {
                std::string noise(rng() % 256, '\0');
                for (char& c : noise) c = static_cast<char>(rng());
                Feed(noise);
            } else {
                Feed(Mutate(seeds[rng() % seeds.size()], rng, seeds));
            }
        }
    }
    std::printf("%llu inputs, no failure\n", static_cast<unsigned long long>(runs));
    return 0;
}
