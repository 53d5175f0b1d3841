// Archiver runs in the background: each on a thread of its own that only
// runs its command line apart from the terminal (its own copies of the
// command and the directories; no screen, no keyboard, no tree) and, when
// the archiver has ended, leaves what it did in a queue and wakes the main
// thread's wait for a command key (WakeKeyReader). The main thread takes the
// queue at its next key read and does the refresh of the tree and the window
// itself (archive_create.h: ApplyFinishedArchiveRuns).
//
// The runs live outside the session, as the clock thread does: a reset of
// the session (ResetArchiveRuns) stops them first. kesh never ends while one
// of their archivers still runs: start-up's shutdown waits for them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kesh {

// What a background run did, for the main thread.
struct FinishedArchiveRun {
    std::string command;
    std::string workingDirectory;  // program form: where the archiver ran
    std::string archiveDirectory;  // program form: where the archive is expected
    int result = 0;                // the interpreter's result (-1: not started)
};

// Starts the command on a new thread in the host directory
// `hostWorkingDirectory`; `run` (its result aside) is given back as it is
// once the archiver has ended. Returns at once.
void StartArchiveRun(const std::string& command, const std::string& hostWorkingDirectory, FinishedArchiveRun run);

// The runs whose archiver has not ended yet.
size_t ArchiveRunsGoingOn();

// The runs that ended since the last call, in the order they ended; their
// threads are done with.
std::vector<FinishedArchiveRun> TakeFinishedArchiveRuns();

// Waits until every archiver has ended.
void WaitForArchiveRuns();

// Asks every archiver still running (and what it started) to end, waits
// for them, and ends those that have not ended within a few seconds.
void StopArchiveRuns();

// Stops every run and forgets every result (a fresh session).
void ResetArchiveRuns();

}  // namespace kesh
