#include "manager/core/clock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/format.h"
#include "common/keys.h"
#include "common/screen.h"
#include "platform/text.h"
#include "manager/dialogs/menus.h"
#include "manager/dialogs/reports.h"

namespace kesh {

namespace {


struct ClockState {
    ClockState() {
        // The thread draws through the screen layer and reads the shared
        // flags: make sure they exist before this state, so that they are
        // destroyed after it (its destructor stops the thread).
        Screen();
        Busy();
        ClockShared();
    }
    ~ClockState();

    // Guards the fields from here to textLock; held for a whole pass of the
    // loop, so that a pass never overlaps a suspend, a resume or another pass.
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
    bool running = false;
    bool paused = false;
    bool stopping = false;
    ClockOptions options;
    std::string lastShown;
    int signIndex = 0;
    std::chrono::milliseconds interval{950};

    // The time last read, for the main thread; a lock of its own so that
    // reading it never waits for a pass that polls the keyboard.
    std::mutex textLock;
    std::string timeText;
};

ClockState& State() {
    static ClockState state;
    return state;
}

// One pass of the loop body; the caller holds s.lock.
std::chrono::milliseconds StepLocked(ClockState& s) {
    std::string now = s.options.readTime ? s.options.readTime() : TimeText();
    if (now.size() > 8) now.resize(8);
    {
        std::lock_guard<std::mutex> guard(s.textLock);
        s.timeText = now;
    }
    if (now == s.lastShown) return s.interval;
    s.lastShown = now;

    bool drew = false;
    if (!ClockShared().hidden) {
        if (ClockShared().executeScreen) PutChars(1, 21, now);
        else PutChars(0, 68, now);
        drew = true;
    }
    if (Busy().busy) {
        DrawSpinner(CurrentLayout().firstMenuRow, s.signIndex);
        s.signIndex = (s.signIndex + 1) % 4;
        FlushScreen();
        // Keys other than Escape typed during a long operation are dropped.
        if (PollKey() == kKeyEscape) Busy().cancel = true;
        s.interval = s.options.busyInterval;
    } else {
        if (drew) FlushScreen();
        s.interval = s.options.idleInterval;
    }
    return s.interval;
}

void ThreadBody(ClockState& s) {
    std::unique_lock<std::mutex> lk(s.lock);
    while (!s.stopping) {
        if (s.paused) {
            s.wake.wait(lk, [&] { return !s.paused || s.stopping; });
            continue;
        }
        const std::chrono::milliseconds interval = StepLocked(s);
        s.wake.wait_for(lk, interval, [&] { return s.stopping || s.paused; });
    }
}

// Ends the thread and waits for it.
void Stop(ClockState& s) {
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.running) return;
        s.stopping = true;
    }
    s.wake.notify_all();
    if (s.thread.joinable()) s.thread.join();
    std::lock_guard<std::mutex> guard(s.lock);
    s.running = false;
    s.stopping = false;
    s.paused = false;
}

// A program that leaves without StopClock still ends the thread cleanly.
ClockState::~ClockState() { Stop(*this); }

}  // namespace

ClockFlags& ClockShared() {
    static ClockFlags flags;
    return flags;
}

void StartClock(const ClockOptions& options) {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.running) return;
    s.options = options;
    s.interval = options.idleInterval;
    s.lastShown.clear();
    s.paused = false;
    s.stopping = false;
    s.running = true;
    s.thread = std::thread(ThreadBody, std::ref(s));
}

void SetClockOptions(const ClockOptions& options) {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.options = options;
    s.interval = options.idleInterval;
}

void StopClock() { Stop(State()); }

void SuspendClock() {
    ClockState& s = State();
    {
        // Taking the lock waits for a pass under way to end.
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.running) return;
        s.paused = true;
    }
    s.wake.notify_all();
}

void ResumeClock() {
    ClockState& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.running) return;
        // The screen was someone else's meanwhile: show the time again now.
        s.lastShown.clear();
        StepLocked(s);
        s.paused = false;
    }
    s.wake.notify_all();
}

bool ClockRunning() {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.running;
}

std::chrono::milliseconds ClockStep() {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return StepLocked(s);
}

std::string ClockTimeText() {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.textLock);
    return s.timeText;
}

void ResetClock() {
    StopClock();
    ClockState& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.options = ClockOptions{};
        s.interval = s.options.idleInterval;
        s.lastShown.clear();
        s.signIndex = 0;
    }
    {
        std::lock_guard<std::mutex> guard(s.textLock);
        s.timeText.clear();
    }
    ClockShared().hidden = false;
    ClockShared().executeScreen = false;
}

}  // namespace kesh
