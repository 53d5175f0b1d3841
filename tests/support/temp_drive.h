// Temporary host directories and drive maps for tests: one helper instead of
// a copy per suite. Needs only the platform layer, so tests of every layer
// can use it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/drives.h"

namespace kesh::test {

// A directory under /tmp (canonical path, mode 0755 so that an unprivileged
// child can reach it), removed with everything in it at the end, whatever
// permissions a test took away inside it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The host path of a name below the directory ("" is the directory).
    std::string Host(std::string_view relative) const;
    // Makes a directory and its missing parents.
    void Dir(std::string_view relative, mode_t mode = 0755) const;
    // Makes (or replaces) a file with the given bytes, parents made as needed.
    void Write(std::string_view relative, std::string_view bytes) const;
    // A file of `size` bytes of 'x'.
    void File(std::string_view relative, uint64_t size = 0) const;
    // A file's bytes, or "<missing>" when it cannot be read.
    std::string Read(std::string_view relative) const;
    // Whether a name exists (a link counts, whatever it points to).
    bool Exists(std::string_view relative) const;

private:
    std::string path_;
};

// Installs drive letters for a test and puts the program's drive map back
// at the end. The map starts empty.
class DriveMapping {
public:
    DriveMapping();
    ~DriveMapping();
    DriveMapping(const DriveMapping&) = delete;
    DriveMapping& operator=(const DriveMapping&) = delete;

    // Maps a letter to a host directory.
    void Map(char letter, const std::string& root);

private:
    DriveMap saved_;
    DriveMap map_;
};

// Runs `child` in a forked process as the unprivileged user 65534 (root
// ignores permission bits, so a test of a permission error needs one) and
// gives the exit code it returns, or -1 when the child could not drop its
// privileges or did not end normally.
int RunAsNobody(const std::function<int()>& child);

// Waits up to five seconds for a process to end; true once it has (gone,
// or a zombie nobody reaps: a container's first process may not reap the
// orphans it inherits).
bool ProcessEnds(pid_t pid);

}  // namespace kesh::test
