// Private working files: a directory of kesh's own under the temporary
// directory (made by mkdtemp with mode 0700, so its name cannot be guessed
// and no other user can reach into it), the files an outside program
// writes there, and their removal, also when kesh is ended by a signal.
//
// Paths here are host paths: the directory lies outside every drive.
//
// Removal on a signal. Signals that end kesh through its normal shutdown
// unwind the stack, and the owners remove their files on the way
// (PrivateDirectory's destructor). Signals that end it at once call
// RemoveGuardedPaths from their handler: it only unlinks and removes the
// paths guarded beforehand, from the newest to the oldest, with calls that
// are safe in a signal handler.
#pragma once

#include <string>
#include <string_view>

namespace kesh {

// Makes a new private directory below `parent` (empty: /tmp). Gives 0 and
// its path in `made`, or the program error number.
[[nodiscard]] int MakePrivateDirectory(const std::string& parent, std::string& made);

// Removes a file, or a directory with everything below it; links are
// removed, never followed.
void RemoveHostTree(const std::string& path);

// Whether a host path names anything (a link counts).
[[nodiscard]] bool HostPathExists(const std::string& path);

// Guards a path for removal from a signal handler; gives its slot (-1 when
// the table is full or the path too long). ReleaseGuard forgets it.
int GuardPath(const std::string& path);
void ReleaseGuard(int slot);
// Async-signal-safe: unlinks, or removes as an empty directory, every
// guarded path, the newest first.
void RemoveGuardedPaths();

// A private directory for the length of a scope: made at once, removed with
// its contents when the scope ends, and guarded meanwhile.
class PrivateDirectory {
public:
    explicit PrivateDirectory(const std::string& parent);
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;
    // 0 when it was made.
    int error() const { return error_; }
    const std::string& path() const { return path_; }
    // The path of a name inside it.
    std::string Inside(std::string_view name) const;

private:
    std::string path_;
    int error_ = 0;
    int slot_ = -1;
};

// A path inside a PrivateDirectory, registered for the length of a scope so
// that a signal handler removes it too (the path may never have been made).
// At the scope's end the directory removes it with everything else.
class GuardedFile {
public:
    explicit GuardedFile(std::string path);
    ~GuardedFile();
    GuardedFile(const GuardedFile&) = delete;
    GuardedFile& operator=(const GuardedFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int slot_ = -1;
};

}  // namespace kesh
