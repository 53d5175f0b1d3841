// A headless screen that keeps what the user saw each time a program waited
// for a key, for the scenario tests of both programs. Needs only the
// platform layer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/headless.h"

namespace kesh::test {

// A headless screen that keeps a copy of every row each time the program
// waits for a key.
class RecordingBackend : public HeadlessBackend {
public:
    using HeadlessBackend::HeadlessBackend;
    bool ReadEvent(InputEvent& event, int timeoutMs) override;
    // The rows (and cells) shown each time the program waited for a key.
    std::vector<std::vector<std::string>> shown;
    std::vector<std::vector<Cell>> cells;
    // The number of frames presented so far, each time.
    std::vector<int> presentsAt;
    // Done while the program waits for key `index` (0-based), after its
    // screen was kept: what changes on disk between two key presses.
    std::map<size_t, std::function<void()>> beforeKey;
};

// The cells of a screen row (as the recorded rows hold it) from a column,
// as text (UTF-8), `count` cells.
std::string Cells(const std::string& row, int column, int count);

}  // namespace kesh::test
