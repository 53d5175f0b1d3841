// What a run leaves for the next one and for the shell: the texts typed at
// prompts come back in the next run's history box, and the exit file
// follows the quitting key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/keys.h"
#include "common/settings.h"
#include "manager/core/startup.h"
#include "platform/system.h"
#include "support/scenario.h"

namespace kesh {
namespace {

using namespace std::string_literals;
using RunFiles = test::Scenario;

constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50;

TEST_F(RunFiles, TextsTypedInOneRunAreOfferedByTheNext) {
    const std::string history = c.Host(".config-for-test/kesh/KESHNU.HST");
    Keys("f*.txt\r");
    Keys("q");
    ASSERT_EQ(Run("C=" + c.path()), 'q');
    SaveRunFiles('q');
    EXPECT_EQ(c.Read(".config-for-test/kesh/KESHNU.HST"), "fs=*.TXT\0"s);

    // The next run: its filespec prompt offers the text on Up.
    test::ResetAllState();
    backend = test::RecordingBackend();
    Keys("f");
    Key(kScanUp);
    Keys("\x1b\x1bq");
    ASSERT_EQ(Run("C=" + c.path()), 'q');
    const size_t boxShown = 2;  // waiting for the key after Up
    const int bottomRow = 22 - 2;  // slot 0, just above the box's lower border
    EXPECT_NE(RowAt(boxShown, bottomRow).find(" *.TXT "), std::string::npos) << RowAt(boxShown, bottomRow);
}

TEST_F(RunFiles, ExitFileRestartsAfterQAndChangesDirectoryAfterAltQ) {
    c.Dir("alpha");
    c.Dir("beta");
    const std::string exitFile = d.Host("exit-file");
    ::setenv("KESH_EXIT_FILE", exitFile.c_str(), 1);

    Keys("q");
    ASSERT_EQ(Run("C=" + c.path(), {"C", "/4"}), 'q');
    SaveRunFiles('q');
    EXPECT_EQ(d.Read("exit-file"), "'" + ExecutablePath() + "' 'C' '/4'\n");

    test::ResetAllState();
    backend = test::RecordingBackend();
    Key(kScanDown);
    Key(kScanDown);
    backend.PushAlt('q');
    ASSERT_EQ(Run("C=" + c.path()), kKeyAltQ);
    SaveRunFiles(kKeyAltQ);
    EXPECT_EQ(d.Read("exit-file"), "cd '" + c.Host("beta") + "'\n");
    ::unsetenv("KESH_EXIT_FILE");
}

}  // namespace
}  // namespace kesh
