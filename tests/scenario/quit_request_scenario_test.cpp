// A request to end from outside (the terminal hung up, a terminate signal)
// closes whatever is open the way Escape does and quits through the normal
// way out, without another key.
#include <gtest/gtest.h>

#include <string>

#include "common/keys.h"
#include "common/screen.h"
#include "support/scenario.h"

namespace kesh {
namespace {

using test::Scenario;
using QuitRequest = Scenario;

InputEvent Terminate() {
    InputEvent ev;
    ev.kind = InputEvent::Kind::Terminate;
    return ev;
}

TEST_F(QuitRequest, ClosesTheOpenDialogOrWindowAndQuitsWithoutAnotherKey) {
    c.Dir("alpha");
    c.File("alpha/a.txt", 10);
    const struct {
        const char* what;
        const char* keys;    // what is open when the request comes
        const char* shows;   // on that row at that moment
        int row;
    } cases[] = {
        {"the log prompt", "l", "LOG DISK DRIVE", 22},
        {"the file window", "\r", "F7 autoview", 24},
    };
    for (const auto& open : cases) {
        SCOPED_TRACE(open.what);
        test::ResetAllState();
        backend = test::RecordingBackend();
        Keys(open.keys);
        backend.PushEvent(Terminate());
        Keys("x");  // never read: no key is asked for once the request came
        EXPECT_EQ(Run("C=" + c.path()), 'q');
        EXPECT_NE(RowAt(1, open.row).find(open.shows), std::string::npos) << RowAt(1, open.row);
        EXPECT_TRUE(QuitRequested());
        InputEvent left;
        ASSERT_TRUE(backend.ReadEvent(left, -1));  // still waiting in the script
        EXPECT_EQ(left.ch, U'x');
    }
}

TEST_F(QuitRequest, EveryKeyReadAfterTheRequestIsEscape) {
    backend.PushEvent(Terminate());
    backend.PushText("k");
    ResetScreen(&backend);
    EXPECT_EQ(ReadKey(KeyCursor::Hidden, KeyCase::AsTyped), kKeyEscape);
    EXPECT_EQ(ReadCommandKey(), kKeyEscape);
    EXPECT_EQ(PollKey(), kKeyEscape);
    EXPECT_TRUE(QuitRequested());
    InputEvent left;
    ASSERT_TRUE(backend.ReadEvent(left, -1));  // still waiting in the script
    EXPECT_EQ(left.ch, U'k');
    ResetScreen(nullptr);
}

}  // namespace
}  // namespace kesh
