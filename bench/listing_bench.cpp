// Reads an archiver's listing file with a zip layout (unzip -l) RUNS times
// and prints the median time of ReadListing over its text and the members
// it gave: listing_bench FILE [RUNS].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "manager/external/listing.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: listing_bench FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string listing = text.str();
    const kesh::ListingLayout zip{"---------  ----------", "---------", 0, 0, 1, 1, 3};
    std::vector<double> times;
    size_t members = 0;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        const auto start = std::chrono::steady_clock::now();
        members = kesh::ReadListing(listing, zip).members.size();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("read_ms %.2f members %zu\n", times[times.size() / 2], members);
    return 0;
}
