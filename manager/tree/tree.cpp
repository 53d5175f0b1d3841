/*
 * Keeps the drive records and their directory trees. Drives form a circular, doubly linked ring
 * sorted by letter, and TreeState holds its first and last records and its count. Each tree is
 * made of DirNodes linked by `child` and `next`: a `next` of the same level points to the next
 * sibling, while one of a lower level is a thread to the node that follows the whole branch in
 * tree order. Insertion and sorting relink siblings and set these threads, Rethread rebuilds them,
 * and removal redirects any thread that points at the removed node. Nodes are built in memory from
 * a pooled allocator, and every removal clears currentDir when it points at the node being
 * removed.
 */
#include "manager/tree/tree.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "platform/text.h"

namespace kesh {

namespace {


// Clears only the file figures; AddDrive resets dirCount itself.
void ZeroFileFigures(DriveLog& drive) {
    drive.totalFiles = 0;
    drive.totalBytes = 0;
    drive.matchCount = drive.matchBytes = drive.tagCount = drive.tagBytes = PaneFigures{};
}

// Puts a new record into the ring before the first one whose letter is
// higher (or at the end).
void LinkIntoRing(TreeState& state, DriveLog* drive) {
    // The first record forms a ring of one that points at itself.
    if (!state.firstDrive) {
        state.firstDrive = state.lastDrive = drive;
        drive->prev = drive->next = drive;
        return;
    }
    DriveLog* before = state.firstDrive;
    // A new lowest letter goes in before the old first record, which in the ring is also right
    // after the last one.
    if (drive->letter < state.firstDrive->letter) {
        state.firstDrive = drive;
    } else if (drive->letter > state.lastDrive->letter) {
        state.lastDrive = drive;  // after the last is before the first
    } else {
        while (before->letter < drive->letter) before = before->next;
    }
    drive->next = before;
    drive->prev = before->prev;
    before->prev->next = drive;
    before->prev = drive;
}

void UnlinkFromRing(TreeState& state, DriveLog* drive) {
    // The count still includes this record when the function is called, so 1 means it was the only
    // one; this function does the decrement.
    if (state.driveCount <= 1) {
        state.firstDrive = state.lastDrive = nullptr;
    } else {
        if (state.firstDrive == drive) state.firstDrive = drive->next;
        if (state.lastDrive == drive) state.lastDrive = drive->prev;
        drive->prev->next = drive->next;
        drive->next->prev = drive->prev;
    }
    drive->prev = drive->next = nullptr;
    if (state.driveCount > 0) --state.driveCount;
}

// Nodes are carved from blocks of many: a node costs its own size, not a
// heap block with its header and rounding. Freed nodes wait on a list for the
// next ones; when the last node is freed the blocks go back to the heap.
// Under AddressSanitizer every node is its own heap block, so that a node
// used after it was freed is still caught.
class NodePool {
public:
    void* Take() {
        // Each call holds the pool's lock, so the live count, the free list and the blocks change
        // together.
        const std::lock_guard<std::mutex> lock(guard_);
        ++live_;
        // A freed slot is reused before a fresh one; its free-list link is read before a node is
        // built over it.
        if (free_ != nullptr) return std::exchange(free_, free_->nextFree);
        if (blocks_.empty() || usedInLast_ == kNodesPerBlock) {
            // The memory is left uninitialised because NewDirNode constructs the node in place;
            // blocks are held through unique_ptr, so growing the vector never moves a node.
            blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(kNodesPerBlock));
            usedInLast_ = 0;
        }
        return &blocks_.back()[usedInLast_++];
    }
    void Give(void* node) {
        const std::lock_guard<std::mutex> lock(guard_);
        auto* slot = static_cast<Slot*>(node);
        slot->nextFree = free_;
        free_ = slot;
        // Once no node is alive, every block goes back to the heap, and the free list, which
        // points into those blocks, is dropped with them.
        if (--live_ == 0) {
            blocks_.clear();
            free_ = nullptr;
            usedInLast_ = 0;
        }
    }

private:
    static constexpr size_t kNodesPerBlock = 512;
    // A free slot holds the free-list link and a live one holds the node's bytes, sized and
    // aligned for DirNode.
    union Slot {
        Slot* nextFree;
        alignas(DirNode) std::byte bytes[sizeof(DirNode)];
    };
    std::mutex guard_;
    std::vector<std::unique_ptr<Slot[]>> blocks_;
    size_t usedInLast_ = 0;
    Slot* free_ = nullptr;
    size_t live_ = 0;
};

#if defined(__SANITIZE_ADDRESS__)
void* TakeNodeMemory() { return ::operator new(sizeof(DirNode)); }
void GiveNodeMemory(void* node) { ::operator delete(node); }
#else
NodePool& Nodes() {
    static NodePool pool;
    return pool;
}
void* TakeNodeMemory() { return Nodes().Take(); }
void GiveNodeMemory(void* node) { Nodes().Give(node); }
#endif

}  // namespace

char UpperDriveLetter(char letter) {
    // Only the ASCII letters a to z are changed; anything else comes back as it is.
    return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
}

void ResetTrees() {
    TreeState& state = Trees();
    while (state.firstDrive) ReleaseDrive(state.firstDrive);
    state = TreeState{};
}

void SetCurrentDrive(DriveLog* drive) {
    Trees().currentDrive = drive;
}

// --- Nodes ------------------------------------------------------------------

void SetDirPath(DirNode& node, std::string path) {
    // For example, "C:\DOS\UTIL" gets nameStart 7, just after its last backslash. A root such as
    // "C:\" ends in its backslash and so gets 0, making its name the whole path.
    node.path = std::move(path);
    node.path.shrink_to_fit();
    const size_t slash = node.path.rfind('\\');
    node.nameStart = (slash != std::string::npos && slash + 1 < node.path.size())
                         ? static_cast<uint32_t>(slash + 1)
                         : 0;
}

// At least 14 cells; otherwise the name's width plus one, so a 20-cell name gives 21.
uint32_t DirNode::width() const { return static_cast<uint32_t>(std::max<size_t>(14, CellWidth(name()) + 1)); }

DirNode* NewDirNode(uint32_t level, std::string path) {
    // The node is constructed in pooled memory, so it must be freed with DeleteDirNode, which runs
    // the destructor and returns the memory.
    auto* node = new (TakeNodeMemory()) DirNode;
    node->level = level;
    node->shown = true;
    SetDirPath(*node, std::move(path));
    return node;
}

DirNode* NewRootNode(char letter) {
    // A root is level 0 and its path is the uppercase letter, a colon and a backslash.
    const char path[] = {UpperDriveLetter(letter), ':', '\\', '\0'};
    return NewDirNode(0, path);
}

void DeleteDirNode(DirNode* node) {
    if (node == nullptr) return;
    // Views of the node are dropped before it is destroyed.
    DropViewsOf(*node);
    node->~DirNode();
    GiveNodeMemory(node);
}

std::vector<TreeRow> FlattenTree(DirNode& top) {
    std::vector<TreeRow> rows;
    ForEachTreeRow(top, [&rows](const TreeRow& row) { rows.push_back(row); });
    return rows;
}

DriveLog* DriveOf(const DirNode& node) { return node.path.empty() ? nullptr : FindDrive(node.path[0]); }

std::string ChildPath(const DirNode& parent, std::string_view name) {
    std::string path;
    path.reserve(parent.path.size() + 1 + name.size());
    path = parent.path;
    // A root's path already ends in a backslash: "C:\" plus "DOS" gives "C:\DOS", and "C:\DOS"
    // plus "UTIL" gives "C:\DOS\UTIL".
    if (parent.level != 0) path += '\\';
    path += name;
    return path;
}

bool IsInBranch(std::string_view top, std::string_view path) {
    // The prefix comparison is byte for byte, so it is case-sensitive. An empty top matches
    // nothing.
    if (top.empty() || path.substr(0, top.size()) != top) return false;
    // The match must end on a path boundary. With top "C:\DOS", the path "C:\DOS\UTIL" is in the
    // branch but "C:\DOSX" is not; top "C:\" takes the whole drive.
    return path.size() == top.size() || top.back() == '\\' || path[top.size()] == '\\';
}

bool MovePathIntoBranch(std::string& path, std::string_view oldTop, std::string_view newTop) {
    if (!IsInBranch(oldTop, path)) return false;
    // For example, with oldTop "C:\A" and newTop "C:\B\A", the path "C:\A\X" becomes "C:\B\A\X".
    path = std::string(newTop) + path.substr(oldTop.size());
    return true;
}

// --- Drives -----------------------------------------------------------------

DriveLog* FindDrive(char letter) {
    letter = UpperDriveLetter(letter);
    DriveLog* drive = Trees().firstDrive;
    // The walk is bounded by driveCount, so it stops after one round of the ring.
    for (uint32_t i = 0; i < Trees().driveCount && drive; ++i, drive = drive->next)
        if (drive->letter == letter) return drive;
    return nullptr;
}

DriveQueryResult AddDrive(char letter, DriveRecord mode, DriveLog*& target, const DriveQuery& query) {
    TreeState& state = Trees();
    letter = UpperDriveLetter(letter);
    DriveQueryResult result;
    if (mode == DriveRecord::Create) {
        // The new record is queried before it is linked; on failure it is deleted, and neither the
        // ring nor target changes.
        auto* drive = new DriveLog;
        drive->letter = letter;
        // The letter A gives 1, so C gives 3.
        drive->driveNumber = static_cast<uint32_t>(letter - 'A' + 1);
        result = query ? query(*drive) : DriveQueryResult::Read;
        if (result == DriveQueryResult::Failed) {
            delete drive;
            return result;
        }
        LinkIntoRing(state, drive);
        ++state.driveCount;
        target = drive;
    } else {
        // Reuse mode works on the record target points at, which must be set. A failed query
        // leaves that record in the ring, its figures untouched.
        if (!target) return DriveQueryResult::Failed;
        target->letter = letter;
        target->driveNumber = static_cast<uint32_t>(letter - 'A' + 1);
        result = query ? query(*target) : DriveQueryResult::Read;
        if (result == DriveQueryResult::Failed) return result;
    }
    // After a successful query the counts and saved positions are reset, and the drive becomes
    // current with its filespecs applied.
    DriveLog& drive = *target;
    drive.dirCount = 0;
    ZeroFileFigures(drive);
    drive.savedTop = 0;
    drive.savedRow = 0;
    SetCurrentDrive(&drive);
    ApplyFilespecsToDrive(drive);
    return result;
}

void ReleaseDrive(DriveLog* drive) {
    if (!drive) return;
    TreeState& state = Trees();
    // The following record is taken before unlinking, because UnlinkFromRing clears the links.
    DriveLog* following = drive->next;
    UnlinkFromRing(state, drive);
    if (state.currentDrive == drive) {
        state.currentDir = nullptr;
        // driveCount has already been decremented, so 0 here means the ring is now empty.
        SetCurrentDrive(state.driveCount > 0 ? following : nullptr);
    }
    FreeTree(*drive);
    delete drive;
}

// --- Tree operations ----------------------------------------------------------

DirNode* FindDirectory(const DriveLog& drive, std::string_view path) {
    // A linear walk in tree order with a case-insensitive comparison of whole paths.
    for (DirNode* node = drive.root; node; node = NextInTreeOrder(node))
        if (EqualNoCase(node->path, path)) return node;
    return nullptr;
}

DirNode* InsertChild(DriveLog& drive, DirNode& parent, std::string path) {
    DirNode* node = NewDirNode(parent.level + 1, std::move(path));
    // The new node counts as already logged with its files read.
    node->logged = true;
    node->filesRead = true;
    node->changed = false;
    ++drive.dirCount;
    // The node is put at the front of the child group; a parent with no children gives it the
    // parent's `next` as its follower.
    node->next = parent.child ? parent.child : parent.next;
    // SortSiblings places the new node by name; it also re-sorts every group below the siblings.
    parent.child = SortSiblings(node, nullptr);
    return node;
}

// Sorts a sibling group and every group beneath it by name, case-insensitively. Equal names keep
// their order because the sort is stable. A group is the run of same-level nodes reached through
// `next`. Its last member is linked to `follower`, or, when that is null, to whatever followed the
// run. Returns the new first node of the top group.
DirNode* SortSiblings(DirNode* first, DirNode* follower) {
    // One task per sibling group; a group's children become tasks of their
    // own, so the depth of the tree costs heap, not stack.
    struct Task {
        DirNode* first;
        DirNode* follower;
        DirNode* parent;  // whose `child` receives the sorted group; null at the top
    };
    DirNode* result = nullptr;
    std::vector<Task> tasks{{first, follower, nullptr}};
    std::vector<DirNode*> group;
    while (!tasks.empty()) {
        const Task task = tasks.back();
        tasks.pop_back();
        if (!task.first) continue;
        group.clear();
        const uint32_t level = task.first->level;
        DirNode* after = task.first;
        while (after && after->level == level) {
            group.push_back(after);
            after = after->next;
        }
        // A given follower overrides the node found after the group.
        DirNode* const follow = task.follower ? task.follower : after;
        std::stable_sort(group.begin(), group.end(),
                         [](const DirNode* a, const DirNode* b) { return CompareNoCase(a->name(), b->name()) < 0; });
        // Relinks the group in sorted order, its last member pointing at the follower.
        for (size_t i = 0; i < group.size(); ++i) group[i]->next = i + 1 < group.size() ? group[i + 1] : follow;
        if (task.parent) {
            task.parent->child = group.front();
        } else {
            result = group.front();
        }
        // Child groups are queued only after their parent's group is relinked, so each child
        // group's follower is its parent's new next sibling.
        for (DirNode* sibling : group)
            if (sibling->child) tasks.push_back({sibling->child, sibling->next, sibling});
    }
    return result;
}

void Rethread(DriveLog& drive) {
    // With fewer than two directories there are no threads to set.
    if (!drive.root || !drive.root->child || drive.dirCount < 2) return;
    // The follower of the branch being walked at each level; grows with the
    // depth of the tree.
    std::vector<DirNode*> followers;
    // followers[k] holds the node that comes after the branch currently being walked at level k.
    auto entry = [&followers](uint32_t level) -> DirNode*& {
        if (level >= followers.size()) followers.resize(level + 1, nullptr);
        return followers[level];
    };
    DirNode* node = drive.root->child;
    while (node) {
        const uint32_t level = node->level;
        if (node->child) {
            if (node->next) {
                entry(level) = node->next;
            } else {
                // A parent without a next sibling takes the follower from the level above as its
                // thread, and passes it down.
                DirNode* inherited = level > 0 ? entry(level - 1) : nullptr;
                node->next = inherited;
                entry(level) = inherited;
            }
            entry(level + 1) = nullptr;
            node = node->child;
        } else if (node->next) {
            node = node->next;
        } else {
            DirNode* follower = nullptr;
            // A last leaf looks for the nearest recorded follower from level - 1 up to level 1.
            // For example, with root children A{A1, A2} and B, leaf A2 finds followers[1] = B and
            // threads to it. B then finds none, and the walk ends.
            for (uint32_t above = level; above-- > 1;) {
                if (entry(above)) {
                    follower = entry(above);
                    break;
                }
            }
            if (!follower) break;
            node->next = follower;
            node = follower;
        }
    }
}

// Walks the group at `start` and every group beneath it, with a stack instead of recursion. Any
// `next` pointing at `from` is repointed to `to`, whether it is a sibling link or a thread.
void ReplaceNext(DirNode* start, const DirNode* from, DirNode* to) {
    std::vector<DirNode*> starts;
    if (start) starts.push_back(start);
    while (!starts.empty()) {
        DirNode* const first = starts.back();
        starts.pop_back();
        const uint32_t level = first->level;
        for (DirNode* node = first; node && node->level >= level; node = node->next) {
            if (node->next == from) node->next = to;
            if (node->child) starts.push_back(node->child);
        }
    }
}

// `above` is the node whose `child` or `next` reaches the leaf: its parent or its previous
// sibling.
void RemoveLeaf(DriveLog& drive, DirNode* node, DirNode* above) {
    DirNode* const after = node->next;
    // When the leaf was the first child, its parent gets the next sibling, or no children when the
    // leaf's `next` was a thread.
    if (above->child == node) above->child = (after && after->level == node->level) ? after : nullptr;
    if (above->next == node) above->next = after;
    // Threads anywhere under `above` that led to the leaf now lead to what followed it.
    ReplaceNext(above, node, after);
    if (Trees().currentDir == node) Trees().currentDir = nullptr;
    ReleaseFiles(*node);
    DeleteDirNode(node);
    // The directory count never goes below zero.
    if (drive.dirCount > 0) --drive.dirCount;
}

void FreeTree(DriveLog& drive) {
    TreeState& state = Trees();
    DirNode* const root = drive.root;
    drive.root = nullptr;
    ZeroFileFigures(drive);
    // Found by structure rather than by threads, so that a tree whose
    // threads are not yet complete is freed whole too: a `next` of the same
    // level is a sibling, one of a lower level a thread. Nothing is freed
    // before all are found, since threads lead back to nodes already seen.
    std::vector<DirNode*> nodes;
    // The root is detached first, so the drive has no tree even while the nodes are being freed.
    if (root) nodes.push_back(root);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const DirNode* node = nodes[i];
        if (node->child) nodes.push_back(node->child);
        // Each node is reached only once, either as its parent's first child or as the same-level
        // next of its previous sibling; threads are skipped.
        if (node->next && node->next->level == node->level) nodes.push_back(node->next);
    }
    for (DirNode* node : nodes) {
        // currentDir is cleared before its node is destroyed.
        if (state.currentDir == node) state.currentDir = nullptr;
        DeleteDirNode(node);
    }
}

}  // namespace kesh
