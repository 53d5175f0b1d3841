#include "manager/operations/batch.h"

#include <vector>

#include "manager/files/file_list.h"
#include "manager/tree/tree.h"

namespace kesh {

namespace {

// A tagged file as the walk keeps it: its directory and its place in the
// directory's array, which stays good when the array grows.
struct TaggedFile {
    DirNode* dir;
    size_t index;
};

bool IsTaggedAndMatched(const FileEntry& entry, int pane) {
    const uint8_t flags = entry.flags[static_cast<size_t>(pane)];
    return !IsRemoved(entry) && (flags & kTagged) && (flags & kMatched);
}

std::vector<TaggedFile> CollectTaggedFiles(const FileView& view, int pane) {
    std::vector<TaggedFile> files;
    for (FileEntry* entry : view) {
        if (!IsTaggedAndMatched(*entry, pane)) continue;
        DirNode* dir = OwnerOf(*entry);
        files.push_back({dir, static_cast<size_t>(entry - dir->files.entries().data())});
    }
    return files;
}

// The view position of an entry, looked for from `from` on (the walk goes
// in view order, so the whole walk looks at each position about once).
uint64_t FindInView(const FileView& view, const FileEntry* entry, uint64_t from) {
    for (uint64_t position = from; position < view.size(); ++position)
        if (view[position] == entry) return position;
    return kNoViewPosition;
}

}  // namespace

BatchSummary WalkTaggedFiles(FileView& view, int pane, const BatchHooks& hooks) {
    BatchSummary summary;
    uint64_t next = 0;  // where the next tagged file lies in the view, or later
    for (const TaggedFile& file : CollectTaggedFiles(view, pane)) {
        // Looked up again after every action: an entry added meanwhile may
        // have moved the array.
        const auto entry = [&file]() -> FileEntry& { return file.dir->files.entries()[file.index]; };
        // An earlier action may have untagged or removed it.
        if (!IsTaggedAndMatched(entry(), pane)) continue;
        if (hooks.cancelRequested && hooks.cancelRequested()) {
            summary.end = BatchEnd::Cancelled;
            return summary;
        }
        uint64_t position = view.stale() ? kNoViewPosition : FindInView(view, &entry(), next);
        if (hooks.reached) hooks.reached(entry(), position);
        BatchFileResult result;
        AfterFailure after = AfterFailure::GoOn;
        do {
            result = hooks.act(entry(), position);
            // The next tagged file lies after this one, or at its place when
            // this one left the view.
            if (position != kNoViewPosition) {
                if (IsRemoved(entry())) {
                    next = position;
                    position = kNoViewPosition;
                } else {
                    next = position + 1;
                }
            }
            if (result.error == 0) break;
            if (view.stale()) position = kNoViewPosition;
            after = hooks.failed ? hooks.failed(result.error, entry(), position) : AfterFailure::GoOn;
        } while (after == AfterFailure::Retry && !IsRemoved(entry()));
        ++summary.visited;
        if (IsRemoved(entry())) ++summary.removed;
        if (result.error != 0) ++summary.failed;
        if (after == AfterFailure::Stop || result.stop) {
            summary.end = BatchEnd::Stopped;
            return summary;
        }
    }
    return summary;
}

}  // namespace kesh
