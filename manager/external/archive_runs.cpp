#include "manager/external/archive_runs.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/process.h"
#include "platform/terminal.h"

namespace kesh {

namespace {

// How long an archiver asked to end may take before it is ended at once.
constexpr std::chrono::seconds kStopGrace{5};

struct Run {
    std::thread thread;
    int pid = -1;            // the archiver's interpreter while it runs
    bool stopAsked = false;  // ask it to end as soon as it is started
    bool ended = false;
};

struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::list<Run> runs;  // a run keeps its place while its thread lives
    std::vector<FinishedArchiveRun> finished;
};

// Never destroyed: a thread still running at an unusual exit must not meet
// a destroyed registry (or end the program as a joinable thread would).
Registry& Runs() {
    static Registry* registry = new Registry;
    return *registry;
}

bool AllEnded(const Registry& r) {
    for (const Run& run : r.runs)
        if (!run.ended) return false;
    return true;
}

// The thread's whole work: start, wait, hand over.
void RunOnThread(Run* run, const std::string command, const std::string hostDirectory, FinishedArchiveRun done) {
    Registry& r = Runs();
    const int pid = StartCommandApart(command, hostDirectory);
    {
        std::lock_guard<std::mutex> guard(r.lock);
        run->pid = pid;
        if (run->stopAsked) StopCommandApart(pid, StopHow::Ask);
    }
    done.result = WaitForCommandApart(pid, [&] {
        std::lock_guard<std::mutex> guard(r.lock);
        run->pid = -1;
    });
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.finished.push_back(std::move(done));
    }
    // The main thread, waiting for a key, looks at the queue now. Woken
    // before the run counts as ended, so that kesh cannot have ended (and
    // given up its terminal) meanwhile.
    WakeKeyReader();
    std::lock_guard<std::mutex> guard(r.lock);
    run->ended = true;
    r.changed.notify_all();
}

// Joins and forgets the runs whose thread is done.
void JoinEnded() {
    Registry& r = Runs();
    std::list<Run> ended;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        for (auto it = r.runs.begin(); it != r.runs.end();) {
            auto next = std::next(it);
            if (it->ended) ended.splice(ended.end(), r.runs, it);
            it = next;
        }
    }
    for (Run& run : ended) run.thread.join();
}

void SignalAll(StopHow how) {
    Registry& r = Runs();
    std::lock_guard<std::mutex> guard(r.lock);
    for (Run& run : r.runs) {
        if (run.ended) continue;
        run.stopAsked = true;
        StopCommandApart(run.pid, how);
    }
}

}  // namespace

void StartArchiveRun(const std::string& command, const std::string& hostWorkingDirectory, FinishedArchiveRun run) {
    JoinEnded();
    Registry& r = Runs();
    std::lock_guard<std::mutex> guard(r.lock);
    Run& slot = r.runs.emplace_back();
    slot.thread = std::thread(RunOnThread, &slot, command, hostWorkingDirectory, std::move(run));
}

size_t ArchiveRunsGoingOn() {
    Registry& r = Runs();
    std::lock_guard<std::mutex> guard(r.lock);
    size_t going = 0;
    for (const Run& run : r.runs) going += run.ended ? 0 : 1;
    return going;
}

std::vector<FinishedArchiveRun> TakeFinishedArchiveRuns() {
    std::vector<FinishedArchiveRun> taken;
    {
        Registry& r = Runs();
        std::lock_guard<std::mutex> guard(r.lock);
        taken.swap(r.finished);
    }
    JoinEnded();
    return taken;
}

void WaitForArchiveRuns() {
    Registry& r = Runs();
    {
        std::unique_lock<std::mutex> guard(r.lock);
        r.changed.wait(guard, [&] { return AllEnded(r); });
    }
    JoinEnded();
}

void StopArchiveRuns() {
    SignalAll(StopHow::Ask);
    Registry& r = Runs();
    bool ended = false;
    {
        std::unique_lock<std::mutex> guard(r.lock);
        ended = r.changed.wait_for(guard, kStopGrace, [&] { return AllEnded(r); });
    }
    if (!ended) SignalAll(StopHow::Now);
    WaitForArchiveRuns();
}

void ResetArchiveRuns() {
    StopArchiveRuns();
    Registry& r = Runs();
    std::lock_guard<std::mutex> guard(r.lock);
    r.finished.clear();
}

}  // namespace kesh
