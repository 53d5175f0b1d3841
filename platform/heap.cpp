/*
 * Trims and measures the glibc heap, and reads the peak resident size from /proc/self/status.
 */
#include "platform/heap.h"

#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace kesh {

void CompactHeap() { malloc_trim(0); }

uint64_t HeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Bytes in allocated chunks plus bytes in mmapped blocks.
    return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
}

uint64_t PeakResidentBytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    uint64_t kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        unsigned long long value = 0;
        if (std::strncmp(line, "VmHWM:", 6) == 0 && std::sscanf(line + 6, "%llu", &value) == 1) {
            kib = value;
            break;
        }
    }
    std::fclose(status);
    // VmHWM is in KiB, so 1234 becomes 1263616 bytes. Without that line the result is 0.
    return kib * 1024;
}

}  // namespace kesh
