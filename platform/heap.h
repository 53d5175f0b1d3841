// The heap as a whole: giving freed memory back to the system, and how much
// is in use (for the logging benchmark's bytes-per-file figure).
#pragma once

#include <cstdint>

namespace kesh {

// Returns freed heap memory to the system (after a whole-drive log, a
// release, a prune).
void CompactHeap();

// Bytes the heap has handed out and not taken back, over all threads.
[[nodiscard]] uint64_t HeapBytesInUse();

// The process's peak resident memory in bytes (0 when unknown).
[[nodiscard]] uint64_t PeakResidentBytes();

}  // namespace kesh
