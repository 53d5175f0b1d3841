// A headless screen over a fresh model: every program-wide state reset, and
// directory listings served from `listings` (program path to entries) instead
// of the disk.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/headless_screen.h"

namespace kesh {
struct DriveLog;
}

namespace kesh::test {

// Recounts every figure of a drive and its directories from the entries and
// expects the counters to say the same.
void ExpectFiguresConsistent(const DriveLog& drive);

class ModelScreenTest : public HeadlessScreenTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A current drive with a logged root whose files are read.
    DriveLog& MakeDrive(char letter = 'C');
    std::map<std::string, std::vector<FileInfo>> listings;
};

}  // namespace kesh::test
