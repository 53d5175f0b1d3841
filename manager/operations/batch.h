// The walk of a tagged-file command (Ctrl-C, Ctrl-M, Ctrl-D, Ctrl-A,
// Ctrl-N): every entry of a view whose kTagged and kMatched flags for the
// pane are set, in view order, one action per file.
//
// The walk is model code: it draws nothing and reads no key. What the user
// sees and answers comes through the hooks its caller passes (the window
// part, operations/batch_window.h, wires them to the screen): a look for
// Escape before each file, the progress, the report of a failure, which
// decides whether the walk goes on.
//
// What the walk promises:
//  - Files done stay done: a stop (Escape, a report answered with Escape, an
//    action that asks to stop) ends the walk before the next file.
//  - The action changes the lists through the change calls of
//    files/file_list.h only, so the counters of directories and drives and
//    every view stay right. An entry the action removed leaves the view; the
//    walk then looks at the same position again.
//  - The walk does not depend on the view staying usable: it takes the
//    tagged files as (directory, array position) pairs before the first
//    action, and entries never move while their list lives. So a file added
//    to a directory the view covers (a copy into the directory shown), which
//    makes the view stale, neither ends the walk nor sends it to freed
//    memory. The positions it hands to the hooks are view positions while
//    the view holds the entry, kNoViewPosition otherwise.
//  - Actions must not read a list again or release one during the walk.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace kesh {

struct FileEntry;
class FileView;

// A file the view does not show (any more): no position to show.
constexpr uint64_t kNoViewPosition = std::numeric_limits<uint64_t>::max();

// What the action did with one file.
struct BatchFileResult {
    int error = 0;      // a platform error number to report; 0: done, or skipped as the user chose
    bool stop = false;  // end the walk after this file (the user said so)
};

// What the report of a failure decided.
enum class AfterFailure : uint8_t { GoOn, Stop, Retry };

struct BatchHooks {
    // Looked at before each file; true ends the walk there.
    std::function<bool()> cancelRequested;
    // The walk reached a file (to move the cursor onto it).
    std::function<void(const FileEntry& entry, uint64_t position)> reached;
    // Acts on one file.
    std::function<BatchFileResult(FileEntry& entry, uint64_t position)> act;
    // A file failed (act gave an error): reports it and says how to go on
    // (Retry runs the action on the same file again).
    std::function<AfterFailure(int error, const FileEntry& entry, uint64_t position)> failed;
};

enum class BatchEnd : uint8_t {
    Finished,   // every tagged file was visited
    Cancelled,  // cancelRequested said so before a file
    Stopped,    // a report or the action ended it
};

struct BatchSummary {
    uint64_t visited = 0;  // files the action ran on
    uint64_t failed = 0;   // of them, those that gave an error (at the last try)
    uint64_t removed = 0;  // of them, those that left their list
    BatchEnd end = BatchEnd::Finished;
};

// Walks the tagged and matched entries of `view` for the pane. `act` is
// required; the other hooks may be left empty (no cancel, no progress, a
// failure goes on).
BatchSummary WalkTaggedFiles(FileView& view, int pane, const BatchHooks& hooks);

}  // namespace kesh
