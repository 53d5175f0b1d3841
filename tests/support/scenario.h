// Scenario tests: the whole file manager on the headless screen, over a
// temporary drive built for the test, with a script of keys. The screen the
// user saw before each key is kept, so a test checks what showed when.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/recording_backend.h"
#include "support/temp_drive.h"

namespace kesh::test {

// One run of the program: drives mapped to temporary trees, the program-wide
// state reset before and after.
class Scenario : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Maps the drives ("C=/path;D=/path") and runs the program with the
    // arguments until it quits (the key script must end with q). Gives the
    // quitting key, or the exit code when start-up ended before the screen.
    int Run(const std::string& drives, const std::vector<std::string>& args = {});
    // The rows shown while the program waited for key `index` (0-based).
    const std::vector<std::string>& ScreenAt(size_t index) const;
    std::string RowAt(size_t index, int row) const { return ScreenAt(index).at(static_cast<size_t>(row)); }
    // The attribute of a cell at that moment.
    uint8_t AttrAt(size_t index, int row, int column) const;
    // The index of the last key read (the screen the user saw last).
    size_t LastRead() const { return backend.shown.empty() ? 0 : backend.shown.size() - 1; }
    // Keys.
    void Keys(const std::string& text) { backend.PushText(text); }
    void Key(uint8_t scan, uint16_t shift = 0) { backend.PushScan(scan, shift); }
    void Char(char32_t ch, uint16_t shift = 0) { backend.PushChar(ch, shift); }

    RecordingBackend backend;
    TempDir c;
    TempDir d;
    std::vector<std::string> messages;

private:
    std::string configDir_;
};

// Resets every program-wide state the file manager keeps.
void ResetAllState();

}  // namespace kesh::test
