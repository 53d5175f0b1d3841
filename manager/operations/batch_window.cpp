/*
 * Runs a tagged-file walk over the active pane's file-window view with window hooks: a cancel
 * check, a cursor move for each file reached, and a question after a failure. The clock limits
 * keyboard looks to one per 50 ms and cursor moves to one per 100 ms. The time points and
 * first-call flags are locals that the hooks capture by reference, so they live only while
 * WalkTaggedFiles runs. The busy sign is on for the whole walk and off again once it returns.
 */
#include "manager/operations/batch_window.h"

#include <chrono>

#include "common/keys.h"
#include "common/screen.h"
#include "manager/dialogs/reports.h"
#include "manager/files/file_list.h"
#include "manager/files/file_window.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/tree.h"

namespace kesh {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kKeyboardLook = std::chrono::milliseconds(50);
constexpr auto kProgressStep = std::chrono::milliseconds(100);

// Whether the time since `last` reached `step`; if so, `last` becomes now.
bool Due(Clock::time_point& last, Clock::duration step, bool first) {
    const Clock::time_point now = Clock::now();
    // The first call is always due, whatever `last` holds, so the first file gets a keyboard look
    // and a cursor move.
    if (!first && now - last < step) return false;
    last = now;
    return true;
}

char DriveLetterOf(const FileEntry& entry) {
    const DirNode* owner = OwnerOf(entry);
    // Falls back to 'C' when the entry has no owner or the owner's path is empty.
    return owner != nullptr && !owner->path.empty() ? owner->path[0] : 'C';
}

}  // namespace

BatchSummary RunTaggedWalk(const BatchAction& act) {
    Clock::time_point lastLook{};
    Clock::time_point lastShown{};
    bool firstLook = true;
    bool firstShown = true;
    BatchHooks hooks;
    hooks.cancelRequested = [&] {
        // The clock's cancel flag is checked before every file; only the keyboard poll is limited
        // by time.
        if (Busy().cancel) return true;
        const bool look = Due(lastLook, kKeyboardLook, firstLook);
        firstLook = false;
        return look && PollKey() == kKeyEscape;
    };
    hooks.reached = [&](const FileEntry&, uint64_t position) {
        const bool show = Due(lastShown, kProgressStep, firstShown);
        firstShown = false;
        if (show && position != kNoViewPosition) GoToEntry(position);
    };
    hooks.act = act;
    hooks.failed = [](int error, const FileEntry& entry, uint64_t position) {
        if (position != kNoViewPosition) GoToEntry(position);
        const KeyCode answer = ReportFileError(error, DriveLetterOf(entry));
        // The busy sign is turned on again once the report has its key.
        SetBusy(true);
        // For error 21, answer 1 retries the same file and any other answer stops the walk. For
        // any other error, Escape stops and every other key goes on.
        if (error == 21) return answer == 1 ? AfterFailure::Retry : AfterFailure::Stop;
        return answer == kKeyEscape ? AfterFailure::Stop : AfterFailure::GoOn;
    };
    SetBusy(true);
    const BatchSummary summary = WalkTaggedFiles(FileWindow().view, DirWindow().activePane, hooks);
    SetBusy(false);
    return summary;
}

}  // namespace kesh
