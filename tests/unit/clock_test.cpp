#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "common/screen.h"
#include "platform/text.h"
#include "manager/core/clock.h"
#include "manager/dialogs/reports.h"
#include "platform/headless.h"

namespace kesh {
namespace {

using namespace std::chrono_literals;

// A headless screen, a clock that reads a time the test sets, and all clock
// and busy state cleared before and after.
class ClockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScreen(&backend);
        ResetClock();
        Busy().busy = false;
        Busy().cancel = false;
    }
    void TearDown() override {
        ResetClock();
        Busy().busy = false;
        Busy().cancel = false;
        ResetScreen(nullptr);
    }
    // Options whose time is 12:34:ss with the test's second, and whose
    // intervals are a millisecond.
    ClockOptions FakeTime() {
        ClockOptions options;
        options.idleInterval = 1ms;
        options.busyInterval = 1ms;
        options.readTime = [this] {
            ++reads;
            char text[16];
            std::snprintf(text, sizeof text, "12:34:%02d.%02d", second.load() % 60, (hundredths++) % 100);
            return std::string(text);
        };
        return options;
    }
    static std::string Time(int s) {
        char text[16];
        std::snprintf(text, sizeof text, "12:34:%02d", s);
        return text;
    }
    HeadlessBackend backend;
    std::atomic<int> second{0};
    std::atomic<int> hundredths{0};
    std::atomic<int> reads{0};
};

// Single passes of the loop, with no thread running.
class Clock : public ClockFixture {
protected:
    void SetUp() override {
        ClockFixture::SetUp();
        SetClockOptions(FakeTime());
    }
};

TEST_F(Clock, TheTimeAppearsAtTheTopRightKeepingTheColours) {
    FillBox(0, 60, 0, 79, 0x2F);
    second = 5;
    ClockStep();
    EXPECT_EQ(ReadText(0, 68, 8), "12:34:05");
    EXPECT_EQ(ReadText(0, 76, 1), " ");  // hundredths are not shown
    for (int c = 68; c < 76; ++c) EXPECT_EQ(CellAt(0, c).attr, 0x2F);
    EXPECT_EQ(ClockTimeText(), "12:34:05");
    // The thread presents what it drew.
    EXPECT_EQ(backend.RowText(0).substr(68, 8), "12:34:05");
}

TEST_F(Clock, RedrawnOnlyWhenTheSecondChanges) {
    second = 1;
    ClockStep();
    PutText(0, 68, "scribble", 0x07);
    ClockStep();  // same second: nothing drawn
    EXPECT_EQ(ReadText(0, 68, 8), "scribble");
    second = 2;
    ClockStep();
    EXPECT_EQ(ReadText(0, 68, 8), Time(2));
}

TEST_F(Clock, WhereTheTimeGoes) {
    struct Case {
        const char* what;
        bool split;
        bool executeScreen;
        bool atTop;      // row 0, column 68
        bool atExecute;  // row 1, column 21
    } cases[] = {
        {"main screen", false, false, true, false},
        {"execute screen", false, true, false, true},
        {"split screen", true, false, false, false},
        {"split screen under the execute screen", true, true, false, false},
    };
    int s = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutText(0, 68, "--------", 0x07);
        PutText(1, 21, "--------", 0x07);
        ClockShared().hidden = c.split;
        ClockShared().executeScreen = c.executeScreen;
        second = ++s;
        ClockStep();
        EXPECT_EQ(ReadText(0, 68, 8) == Time(s), c.atTop);
        EXPECT_EQ(ReadText(1, 21, 8) == Time(s), c.atExecute);
        // The time is kept either way (the stamp prompt offers it).
        EXPECT_EQ(ClockTimeText(), Time(s));
    }
}

TEST_F(Clock, BusySignTurnsOncePerSecondInTheMenuColour) {
    Screen().colors.lolite = 0x1B;
    Busy().busy = true;
    const std::string expected[] = {"|", "\\", Glyph(0xC4), "/", "|", "\\"};
    for (int i = 0; i < 6; ++i) {
        second = i;
        EXPECT_EQ(ClockStep(), 1ms);
        EXPECT_EQ(ReadText(22, 79, 1), expected[i]) << i;
        EXPECT_EQ(CellAt(22, 79).attr, 0x1B);
        ClockStep();  // the same second again: the sign stands still
        EXPECT_EQ(ReadText(22, 79, 1), expected[i]) << i;
    }
    // After the operation the cell is blank.
    SetBusy(false);
    EXPECT_EQ(ReadText(22, 79, 1), " ");
}

TEST_F(Clock, BusySignFollowsTheLineCount) {
    Busy().busy = true;
    SetVideoLines(43);
    ClockStep();
    EXPECT_EQ(ReadText(40, 79, 1), "|");
    EXPECT_EQ(ReadText(22, 79, 1), " ");
}

TEST_F(Clock, IntervalIsShortWhileBusy) {
    ClockOptions options = FakeTime();
    options.idleInterval = 950ms;
    options.busyInterval = 250ms;
    SetClockOptions(options);
    second = 1;
    EXPECT_EQ(ClockStep(), 950ms);
    Busy().busy = true;
    EXPECT_EQ(ClockStep(), 950ms);  // same second: the interval stays
    second = 2;
    EXPECT_EQ(ClockStep(), 250ms);
    Busy().busy = false;
    second = 3;
    EXPECT_EQ(ClockStep(), 950ms);
}

TEST_F(Clock, EscapeWhileBusySetsCancelAndOtherKeysAreDropped) {
    // Not busy: the keyboard is left alone.
    backend.PushTypedAhead(0x1B);
    second = 1;
    ClockStep();
    EXPECT_EQ(backend.PendingEvents(), 1u);
    EXPECT_FALSE(Busy().cancel);
    EXPECT_EQ(PollKey(), kKeyEscape);

    SetBusy(true);
    backend.PushTypedAhead(U'x');
    backend.PushTypedAhead(0x1B);
    second = 2;
    ClockStep();
    EXPECT_EQ(backend.PendingEvents(), 1u);  // 'x' was taken and dropped
    EXPECT_FALSE(Busy().cancel);
    ClockStep();  // same second: no key is looked for
    EXPECT_EQ(backend.PendingEvents(), 1u);
    second = 3;
    ClockStep();
    EXPECT_EQ(backend.PendingEvents(), 0u);
    EXPECT_TRUE(Busy().cancel);
    // Starting the next operation clears the request.
    SetBusy(true);
    EXPECT_FALSE(Busy().cancel);
}

// The thread itself. (ThreadSanitizer runs the suites named ...Threads.)
using ClockThreads = ClockFixture;

// Waits up to five seconds for a condition the clock thread brings about.
bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST_F(ClockThreads, KeepsTheTimeOnScreen) {
    second = 7;
    StartClock(FakeTime());
    EXPECT_TRUE(ClockRunning());
    EXPECT_TRUE(WaitFor([] { return ReadText(0, 68, 8) == "12:34:07"; }));
    second = 8;
    EXPECT_TRUE(WaitFor([] { return ReadText(0, 68, 8) == "12:34:08"; }));
    EXPECT_TRUE(WaitFor([] { return ClockTimeText() == "12:34:08"; }));
    StopClock();
    EXPECT_FALSE(ClockRunning());
}

TEST_F(ClockThreads, TurnsTheBusySignAndTakesEscapeAsCancel) {
    // The keys are typed before the thread runs, so that only it reads them.
    backend.PushTypedAhead(U'a');
    backend.PushTypedAhead(0x1B);
    SetBusy(true);
    second = 1;
    StartClock(FakeTime());
    // One turn per second: each second is set once the last one is shown.
    for (int s = 1; s <= 4; ++s) {
        second = s;
        const std::string sign = s == 1 ? "|" : s == 2 ? "\\" : s == 3 ? Glyph(0xC4) : "/";
        EXPECT_TRUE(WaitFor([&] { return ReadText(22, 79, 1) == sign; })) << s;
    }
    EXPECT_TRUE(WaitFor([] { return Busy().cancel.load(); }));
    StopClock();
}

TEST_F(ClockThreads, SuspendPausesTheThreadAndResumeRedrawsAtOnce) {
    StartClock(FakeTime());
    ASSERT_TRUE(WaitFor([] { return ReadText(0, 68, 8) == "12:34:00"; }));

    SuspendClock();
    const int readsWhenPaused = reads;
    PutText(0, 68, "viewer..", 0x07);
    second = 1;
    std::this_thread::sleep_for(30ms);  // thirty intervals
    EXPECT_EQ(reads, readsWhenPaused);
    EXPECT_EQ(ReadText(0, 68, 8), "viewer..");

    // Resume draws before it returns, even when the second is the same.
    ResumeClock();
    EXPECT_EQ(ReadText(0, 68, 8), "12:34:01");
    SuspendClock();
    PutText(0, 68, "child...", 0x07);
    ResumeClock();
    EXPECT_EQ(ReadText(0, 68, 8), "12:34:01");
    // And the thread goes on by itself.
    second = 2;
    EXPECT_TRUE(WaitFor([] { return ReadText(0, 68, 8) == "12:34:02"; }));
    StopClock();
}

TEST_F(ClockThreads, StopsCleanlyAndStartsAgain) {
    // Stopping, suspending or resuming a clock that does not run does nothing.
    StopClock();
    SuspendClock();
    ResumeClock();
    EXPECT_FALSE(ClockRunning());
    for (int round = 0; round < 3; ++round) {
        second = round;
        StartClock(FakeTime());
        StartClock(FakeTime());  // already running: no second thread
        EXPECT_TRUE(WaitFor([&] { return ReadText(0, 68, 8) == Time(round); })) << round;
        if (round == 1) SuspendClock();  // a paused thread stops too
        StopClock();
        EXPECT_FALSE(ClockRunning());
        const int after = reads;
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(reads, after);
    }
}

}  // namespace
}  // namespace kesh
