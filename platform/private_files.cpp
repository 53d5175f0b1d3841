/*
 * Makes kesh's private temporary directories, removes host trees, and keeps a fixed table of 16
 * guarded paths that a signal handler can remove. GuardPath copies a path into a free slot, stamps
 * it from a rising counter, then marks the slot used. ReleaseGuard clears that mark, and
 * RemoveGuardedPaths visits the used slots, largest stamp first. PrivateDirectory makes and guards
 * its directory, then removes the tree before releasing its slot.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/posix.h"

namespace kesh {

namespace {

// The guarded paths: fixed buffers written before a slot is marked used, so
// that a handler reads only finished paths.
constexpr int kGuardSlots = 16;
struct GuardSlot {
    char path[PATH_MAX] = {};
    std::atomic<bool> used{false};
};
GuardSlot g_slots[kGuardSlots];
std::atomic<int> g_order{0};
// Written before the slot's used flag is stored, so a handler that sees the flag also reads a
// finished stamp.
int g_stamp[kGuardSlots] = {};  // order in which the slots were taken

// Called by nftw for each entry. unlink fails on a directory, and rmdir then removes it. Returning
// 0 keeps the walk going past failures.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    if (unlink(path) != 0) (void)rmdir(path);
    return 0;
}

}  // namespace

int MakePrivateDirectory(const std::string& parent, std::string& made) {
    std::string pattern = parent.empty() ? std::string("/tmp") : parent;
    while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
    // "/var/tmp//" becomes "/var/tmp/kesh-XXXXXX", while "/" becomes "/kesh-XXXXXX" with no
    // doubled slash.
    if (pattern != "/") pattern += '/';
    pattern += "kesh-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return ErrorFromErrno(errno);
    made = pattern;
    return 0;
}

// nftw with FTW_DEPTH visits contents before their directory, so rmdir finds it empty. FTW_PHYS
// reports links as entries without following them.
void RemoveHostTree(const std::string& path) {
    if (path.empty()) return;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        (void)unlink(path.c_str());
        return;
    }
    (void)nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool HostPathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

int GuardPath(const std::string& path) {
    if (path.empty() || path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kGuardSlots; ++i) {
        GuardSlot& slot = g_slots[i];
        if (slot.used.load()) continue;
        // The +1 copies the terminating NUL, which the length check above keeps inside PATH_MAX.
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        g_stamp[i] = g_order.fetch_add(1);
        slot.used.store(true);
        return i;
    }
    return -1;
}

void ReleaseGuard(int slot) {
    if (slot >= 0 && slot < kGuardSlots) g_slots[slot].used.store(false);
}

void RemoveGuardedPaths() {
    // Newest first: files made in a directory go before the directory.
    bool done[kGuardSlots] = {};
    for (;;) {
        int newest = -1;
        for (int i = 0; i < kGuardSlots; ++i)
            if (!done[i] && g_slots[i].used.load() && (newest < 0 || g_stamp[i] > g_stamp[newest])) newest = i;
        if (newest < 0) return;
        done[newest] = true;
        if (unlink(g_slots[newest].path) != 0) (void)rmdir(g_slots[newest].path);
    }
}

PrivateDirectory::PrivateDirectory(const std::string& parent) {
    error_ = MakePrivateDirectory(parent, path_);
    // A failed make leaves slot_ at -1, which ReleaseGuard ignores.
    if (error_ == 0) slot_ = GuardPath(path_);
}

PrivateDirectory::~PrivateDirectory() {
    // The guard is still held during removal, so a signal arriving now still covers the directory.
    if (error_ == 0) RemoveHostTree(path_);
    ReleaseGuard(slot_);
}

std::string PrivateDirectory::Inside(std::string_view name) const {
    std::string inside = path_;
    inside += '/';
    inside += name;
    return inside;
}

GuardedFile::GuardedFile(std::string path) : path_(std::move(path)) { slot_ = GuardPath(path_); }

GuardedFile::~GuardedFile() { ReleaseGuard(slot_); }

}  // namespace kesh
