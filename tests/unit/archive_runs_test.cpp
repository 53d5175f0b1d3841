// Archiver runs in the background: several at once, each on its own
// thread, handed over when they end; stopped with everything they started.
#include "manager/external/archive_runs.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_drive.h"

namespace kesh {
namespace {

// TearDown resets the run registry so runs started by one test do not show up in the next.
class ArchiveRunsThreads : public ::testing::Test {
protected:
    void TearDown() override { ResetArchiveRuns(); }
    test::TempDir dir;
};

// Builds the record a run hands back; archiveDirectory here serves as a label telling which run
// ended.
FinishedArchiveRun Named(const std::string& archiveDirectory) {
    FinishedArchiveRun run;
    run.workingDirectory = "C:\\WORK";
    run.archiveDirectory = archiveDirectory;
    return run;
}

// Waits (a few seconds at most) until `done` holds.
template <typename Done>
bool WaitUntil(Done done) {
    // 500 polls of 10 ms bound the wait at five seconds; the last check decides the result.
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST_F(ArchiveRunsThreads, SeveralRunAtOnceAndEachIsHandedOverWhenItEnds) {
    // Each run waits for its own go file, so the test decides the order in
    // which they end.
    for (const char* name : {"first", "second", "third"}) {
        const std::string go = dir.Host(std::string(name) + ".go");
        // The .out file is written relative to the run's directory, and exit 3 gives a result
        // other than zero to check.
        StartArchiveRun("while [ ! -e " + go + " ]; do sleep 0.01; done; pwd > " + name + ".out; exit 3",
                        dir.path(), Named(name));
    }
    EXPECT_EQ(ArchiveRunsGoingOn(), 3u);
    EXPECT_TRUE(TakeFinishedArchiveRuns().empty());
    std::vector<std::string> order;
    for (const char* name : {"second", "third", "first"}) {
        dir.Write(std::string(name) + ".go", "");
        // The .out file appears before the run exits, so the count must also drop: with no run yet
        // taken it must fall below 3, after one below 2, and so on.
        ASSERT_TRUE(WaitUntil([&] { return !dir.Read(std::string(name) + ".out").empty() && ArchiveRunsGoingOn() < 3u - order.size(); }));
        for (const FinishedArchiveRun& run : TakeFinishedArchiveRuns()) {
            EXPECT_EQ(run.result, 3);
            EXPECT_EQ(run.workingDirectory, "C:\\WORK");
            order.push_back(run.archiveDirectory);
        }
    }
    // Runs are handed over in the order they ended, not the order they started.
    EXPECT_EQ(order, (std::vector<std::string>{"second", "third", "first"}));
    EXPECT_EQ(dir.Read("first.out"), dir.path() + "\n") << "each ran in its directory";
    EXPECT_EQ(ArchiveRunsGoingOn(), 0u);
}

TEST_F(ArchiveRunsThreads, StoppingEndsTheArchiverAndWhatItStarted) {
    // The run starts a program of its own that would write after a while.
    StartArchiveRun("(sleep 30; touch late) & echo $! > child; wait", dir.path(), Named("stopped"));
    // Waiting for the closing newline avoids reading a half-written pid.
    ASSERT_TRUE(WaitUntil([&] { return dir.Exists("child") && dir.Read("child").back() == '\n'; }));
    const pid_t child = static_cast<pid_t>(std::stol(dir.Read("child")));
    const auto before = std::chrono::steady_clock::now();
    StopArchiveRuns();
    // Well under the 30-second sleep, so the runs were ended rather than outlived.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << "asked, not waited out";
    EXPECT_EQ(ArchiveRunsGoingOn(), 0u);
    const std::vector<FinishedArchiveRun> finished = TakeFinishedArchiveRuns();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_NE(finished[0].result, 0);
    // The background subshell, whose pid the run wrote, must be gone too, and its late file never
    // written.
    EXPECT_TRUE(test::ProcessEnds(child)) << "the archiver's own child ended too";
    EXPECT_FALSE(dir.Exists("late"));
}

TEST_F(ArchiveRunsThreads, WaitingReturnsOnceEveryArchiverHasEnded) {
    StartArchiveRun("sleep 0.2; touch a", dir.path(), Named("a"));
    StartArchiveRun("sleep 0.3; touch b", dir.path(), Named("b"));
    WaitForArchiveRuns();
    EXPECT_TRUE(dir.Exists("a"));
    EXPECT_TRUE(dir.Exists("b"));
    EXPECT_EQ(TakeFinishedArchiveRuns().size(), 2u);
}

// A working directory that does not exist still yields one finished run, with result 126.
TEST_F(ArchiveRunsThreads, AnArchiverThatCannotStartGivesItsResult) {
    StartArchiveRun("true", dir.Host("no such directory"), Named("x"));
    WaitForArchiveRuns();
    const std::vector<FinishedArchiveRun> finished = TakeFinishedArchiveRuns();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].result, 126);
}

}  // namespace
}  // namespace kesh
