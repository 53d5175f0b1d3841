// The process's surroundings: its own file, its working directory, the
// environment, the local clock, and the few file services the settings
// module needs (looking for files, reading a file's first bytes, replacing a
// file in one step). Paths here are host paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesh {

// A moment of local time, with the fields the clock and the dates need.
struct LocalDateTime {
    int year = 1980;     // four digits
    int month = 1;       // 1..12
    int day = 1;         // 1..31
    int weekday = 0;     // 0 Sunday .. 6 Saturday
    int hour = 0;        // 0..23
    int minute = 0;      // 0..59
    int second = 0;      // 0..59 (60 in a leap second)
    int hundredths = 0;  // 0..99
};

// The local date and time now.
[[nodiscard]] LocalDateTime LocalNow();

// The full path of the running program's file, or empty when the system
// does not say.
[[nodiscard]] std::string ExecutablePath();

// The working directory, or empty when it cannot be read (for instance when
// it was removed).
[[nodiscard]] std::string CurrentDirectory();

// The value of an environment variable; nullopt when it is not set.
[[nodiscard]] std::optional<std::string> GetEnv(std::string_view name);

// The directory of the user's own kesh files: $XDG_CONFIG_HOME/kesh/, or
// ~/.config/kesh/ when that variable is unset, empty or not an absolute
// path. HOME comes from the environment, else from the password database.
// Always ends with '/'; empty only when no home directory is known.
[[nodiscard]] std::string UserConfigDirectory();
// The same rule over given values (for tests).
[[nodiscard]] std::string ConfigDirectoryFor(const std::optional<std::string>& xdgConfigHome,
                               const std::string& home);

// The directories of a ':'-separated search list such as PATH, in order.
// Empty entries are left out.
[[nodiscard]] std::vector<std::string> SplitSearchPath(std::string_view list);

// True for an existing entry that is not a directory (after links).
[[nodiscard]] bool FileExists(const std::string& path);
// True for an existing directory (after links).
[[nodiscard]] bool IsDirectory(const std::string& path);
// True when the path names a plain file (after links) that opens for
// reading. Directories, named pipes, sockets and devices are not such files:
// reading one could wait for ever.
[[nodiscard]] bool IsReadableFile(const std::string& path);

// The first maxBytes bytes of a plain file (fewer when it is shorter), or
// nullopt when it does not open for reading or is no plain file.
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadFileHead(const std::string& path, size_t maxBytes);

// Creates a directory and any missing parents. Returns 0 or the error
// number (platform/errors.h).
[[nodiscard]] int MakeDirectories(const std::string& path);

// Replaces the file at path with the given bytes in one step: they are
// written to a new, uniquely named file beside it, flushed to the disk and
// renamed over the target, so the target is either the old file or the
// complete new one. A link is followed: the file it names is replaced and
// the link stays. The new file keeps the old one's permissions. On failure
// the temporary file is removed. Returns 0 or the error number
// (platform/errors.h).
[[nodiscard]] int ReplaceFileContents(const std::string& path, const void* data, size_t size);

}  // namespace kesh
