// The clock thread: keeps the time of day on screen, turns the busy sign
// while a long operation runs (Busy().busy, switched by SetBusy), and during
// such an operation watches the keyboard for Escape, which it turns into a
// cancel request (Busy().cancel) that the operation reads between files.
//
// The thread loop, from an interval of 950 ms and no time shown:
//  1. read the time of day, "hh:mm:ss" (ClockTimeText() gives it);
//  2. when those 8 characters differ from the ones last shown: show them
//     (unless the screen is split) at row 0, column 68, or at row 1,
//     column 21 while the execute screen is up, keeping the cells' colours;
//     then, while busy, draw the next busy sign character at the first menu
//     row, column 79, and poll one key (Escape sets cancel, any other key is
//     dropped), the interval becoming 250 ms; while not busy, 950 ms;
//  3. present the screen when anything was drawn, sleep the interval, and
//     start again.
// So the clock moves once a second and, during a long operation, the sign
// turns and Escape is looked for once a second.
//
// Everything the thread shares with the main thread is either atomic
// (ClockShared(), Busy()) or goes through the screen layer, which holds its
// own lock; the thread's own state is guarded by a lock of its own.
//
// Life: start-up calls StartClock() after the frame is drawn. Around a child
// program and the internal viewer the main thread calls SuspendClock() and
// ResumeClock(). Shutdown calls StopClock() before it gives the terminal back
// (a std::thread runs on the default stack; the thread needs very little).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace kesh {

// Flags the main thread sets and the clock thread reads.
struct ClockFlags {
    // The window shown has no clock field (the split screen): no clock is
    // drawn (the time is still kept).
    std::atomic<bool> hidden{false};
    // The execute screen is shown: the clock goes to its time field.
    std::atomic<bool> executeScreen{false};
};
ClockFlags& ClockShared();

// How the clock runs. Tests give short intervals and their own time.
struct ClockOptions {
    std::chrono::milliseconds idleInterval{950};
    std::chrono::milliseconds busyInterval{250};
    // The time of day as "hh:mm:ss.hh" (only the first 8 characters are
    // used); empty means the local time (TimeText()).
    std::function<std::string()> readTime;
};

// Starts the thread with the options (a second call while it runs does
// nothing).
void StartClock(const ClockOptions& options = {});
// The options the following passes use (for stepping without a thread).
void SetClockOptions(const ClockOptions& options);
// Ends the thread and waits for it; the clock may be started again.
void StopClock();
// Pauses the thread. On return it draws nothing and reads no key until
// ResumeClock. Without a running thread it does nothing.
void SuspendClock();
// Lets a paused thread go on; the time is drawn again at once (before this
// returns), whether or not it changed.
void ResumeClock();
bool ClockRunning();

// One pass of the loop body (steps 1 and 2 above, and the present); returns
// the interval to sleep. The thread runs it; tests call it directly with the
// thread stopped to step the clock one tick at a time.
std::chrono::milliseconds ClockStep();

// The time the clock last read, "hh:mm:ss" (empty before the first pass).
std::string ClockTimeText();

// Stops the thread and forgets everything: no time shown, the busy sign back
// at its first character, the flags clear, default options.
void ResetClock();

}  // namespace kesh
