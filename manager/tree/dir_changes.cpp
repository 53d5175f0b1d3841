#include "manager/tree/dir_changes.h"

#include <vector>

#include "manager/files/file_list.h"
#include "manager/tree/tree.h"
#include "platform/errors.h"
#include "platform/fs.h"

namespace kesh {

namespace {

// The longest name a Linux file system takes, in bytes.
constexpr size_t kMaxNameBytes = 255;

// Attributes that protect a file from a prune.
constexpr uint32_t kProtectingAttributes = 0x01 | 0x02 | 0x04;

// The directory's path up to and including its last backslash.
std::string ParentPrefix(const DirNode& dir) { return dir.path.substr(0, dir.nameStart); }

// Gives every directory below `top` the path `top` now has in place of the
// old prefix; views that name the branch follow.
void CarryNewPathBelow(DirNode& top, const std::string& oldPath) {
    const std::string& newPath = top.path;
    for (DirNode* node = NextInTreeOrder(&top); node != nullptr && node->level > top.level;
         node = NextInTreeOrder(node))
        SetDirPath(*node, newPath + node->path.substr(oldPath.size()));
    RenameBranchInViews(oldPath, newPath);
}

// Puts a directory's children in sorted order again after one of them took
// a new name. The threads inside the parent's branch are cleared first:
// SortSiblings keeps a group's old thread where it is given no follower,
// and after a move among the siblings that thread may lead back into the
// branch. Rethread then builds them for the new order.
void ResortChildren(DriveLog& drive, DirNode& parent) {
    std::vector<DirNode*> branch;
    for (DirNode* node = parent.child; node != nullptr && node->level > parent.level; node = NextInTreeOrder(node))
        branch.push_back(node);
    for (DirNode* node : branch)
        if (node->next != nullptr && node->next->level < node->level) node->next = nullptr;
    parent.child = SortSiblings(parent.child, nullptr);
    Rethread(drive);
}

// The parent of a directory, null for a root.
DirNode* ParentOf(DriveLog& drive, const DirNode& dir) {
    if (dir.level == 0 || drive.root == nullptr) return nullptr;
    std::vector<DirNode*> lastAtLevel;
    for (DirNode* node = drive.root; node != nullptr; node = NextInTreeOrder(node)) {
        if (node == &dir) return lastAtLevel.size() >= dir.level ? lastAtLevel[dir.level - 1] : nullptr;
        lastAtLevel.resize(node->level + 1);
        lastAtLevel[node->level] = node;
    }
    return nullptr;
}

// The node above a directory in tree order whose level is not greater (its
// previous sibling or its parent), as RemoveLeaf wants it; null for a root.
DirNode* NodeAbove(DriveLog& drive, const DirNode& dir) {
    DirNode* parent = ParentOf(drive, dir);
    if (parent == nullptr) return nullptr;
    DirNode* above = parent;
    for (DirNode* sibling = parent->child; sibling != nullptr && sibling != &dir && sibling->level == dir.level;
         sibling = sibling->next)
        above = sibling;
    return above;
}

}  // namespace

bool IsUsableDirectoryName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
    bool onlyBlanks = true;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/' || byte < 0x20 || byte == 0x7F) return false;
        if (c != ' ') onlyBlanks = false;
    }
    return !onlyBlanks;
}

int MakeSubdirectory(DriveLog& drive, DirNode& parent, std::string_view name, DirNode*& made) {
    made = nullptr;
    if (!IsUsableDirectoryName(name)) return kErrInvalidName;
    std::string path = ChildPath(parent, name);
    if (int err = CreateDirectory(path)) return err;
    made = InsertChild(drive, parent, std::move(path));
    return kOk;
}

int RenameSubdirectory(DriveLog& drive, DirNode& dir, std::string_view name) {
    if (dir.level == 0) return kErrAccessDenied;
    if (!IsUsableDirectoryName(name)) return kErrInvalidName;
    std::string newPath = ParentPrefix(dir) + std::string(name);
    if (int err = MoveFile(dir.path, newPath)) return err;
    const std::string oldPath = dir.path;
    SetDirPath(dir, std::move(newPath));
    CarryNewPathBelow(dir, oldPath);
    // The new name takes its sorted place among the siblings.
    if (DirNode* parent = ParentOf(drive, dir)) ResortChildren(drive, *parent);
    return kOk;
}

int RemoveSubdirectory(DriveLog& drive, DirNode& dir) {
    DirNode* above = NodeAbove(drive, dir);
    if (above == nullptr) return kErrAccessDenied;
    if (int err = RemoveSubdirectoryBelow(drive, dir, *above)) return err;
    Rethread(drive);
    return kOk;
}

int RemoveSubdirectoryBelow(DriveLog& drive, DirNode& dir, DirNode& above) {
    if (dir.level == 0 || dir.child != nullptr) return kErrAccessDenied;
    if (int err = RemoveDirectory(dir.path)) return err;
    RemoveLeaf(drive, &dir, &above);
    return kOk;
}

int GraftSubdirectory(const DirNode& dir, const std::string& destination, std::string& moved) {
    if (dir.level == 0) return kErrAccessDenied;
    // Into its own branch: C:\A to C:\A or anything below it.
    std::string target = destination;
    if (target.size() > 3 && target.back() == '\\') target.pop_back();
    if (IsInBranch(dir.path, target)) return kErrAccessDenied;
    if (target.back() != '\\') target += '\\';
    target += dir.name();
    if (int err = MoveFile(dir.path, target)) return err;
    moved = std::move(target);
    return kOk;
}

PruneCheck CheckPruneBranch(const DirNode& top) {
    bool protectedFile = false;
    const DirNode* node = &top;
    do {
        if (!node->logged) return PruneCheck::NotFullyLogged;
        for (const FileEntry& entry : node->files)
            if (!IsRemoved(entry) && (entry.attributes & kProtectingAttributes) != 0) protectedFile = true;
        node = NextInTreeOrder(node);
    } while (node != nullptr && node->level > top.level);
    return protectedFile ? PruneCheck::ProtectedFiles : PruneCheck::Ok;
}

int DeleteDirectoryFiles(DirNode& dir) {
    std::vector<FileEntry*> live;
    for (FileEntry& entry : dir.files)
        if (!IsRemoved(entry)) live.push_back(&entry);
    for (FileEntry* entry : live) {
        if (int err = DeleteFile(EntryFullPath(*entry))) return err;
        RemoveEntry(*entry);
    }
    ReleaseFiles(dir);
    return kOk;
}

int ChangeDriveLabel(DriveLog& drive, const std::string& label) {
    if (int err = SetVolumeLabel(drive.letter, label)) return err;
    drive.label = label;
    return kOk;
}

}  // namespace kesh
