// Linux side of the process surroundings: /proc/self/exe, getcwd, getenv,
// clock_gettime with localtime_r, and the file calls behind the settings
// search and the one-step file replacement.
#include "platform/system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/errors.h"

namespace kesh {

LocalDateTime LocalNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    LocalDateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.weekday = local.tm_wday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
    return t;
}

std::string ExecutablePath() {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        // The link may have been cut to the buffer: try again with more room.
        buffer.resize(buffer.size() * 2);
    }
}

std::string CurrentDirectory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> GetEnv(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string ConfigDirectoryFor(const std::optional<std::string>& xdgConfigHome,
                               const std::string& home) {
    // A relative or empty XDG_CONFIG_HOME is to be ignored, as the base
    // directory convention says.
    std::string base;
    if (xdgConfigHome && !xdgConfigHome->empty() && xdgConfigHome->front() == '/') {
        base = *xdgConfigHome;
    } else if (!home.empty()) {
        base = home;
        if (base.back() != '/') base += '/';
        base += ".config";
    } else {
        return {};
    }
    if (base.back() != '/') base += '/';
    return base + "kesh/";
}

std::string UserConfigDirectory() {
    std::string home = GetEnv("HOME").value_or("");
    if (home.empty()) {
        passwd entry{};
        passwd* found = nullptr;
        std::string buffer(4096, '\0');
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr) {
            home = found->pw_dir;
        }
    }
    return ConfigDirectoryFor(GetEnv("XDG_CONFIG_HOME"), home);
}

std::vector<std::string> SplitSearchPath(std::string_view list) {
    std::vector<std::string> dirs;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        if (end > start) dirs.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return dirs;
}

bool FileExists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens a plain file for reading. O_NONBLOCK keeps the open itself from
// waiting on a named pipe (for a writer) or a device; anything but a plain
// file is refused, since reading a pipe or a terminal could wait for ever.
static int OpenPlainFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool IsReadableFile(const std::string& path) {
    int fd = OpenPlainFile(path);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::optional<std::vector<uint8_t>> ReadFileHead(const std::string& path, size_t maxBytes) {
    int fd = OpenPlainFile(path);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> bytes(maxBytes);
    size_t got = 0;
    while (got < maxBytes) {
        ssize_t n = read(fd, bytes.data() + got, maxBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of file, or a read error: keep what came
        got += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    return bytes;
}

int MakeDirectories(const std::string& path) {
    if (path.empty()) return kErrPathNotFound;
    // Create each prefix that ends before a '/', then the whole path.
    for (size_t pos = path.find('/', 1); ; pos = path.find('/', pos + 1)) {
        std::string prefix = pos == std::string::npos ? path : path.substr(0, pos);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            return ErrorFromErrno(errno);
        }
        if (pos == std::string::npos) break;
    }
    return IsDirectory(path) ? 0 : kErrPathNotFound;
}

namespace {

// Writes all bytes, going on after short writes and interruptions.
bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Opens a new file beside path whose name no other file has, exclusively.
// Returns the descriptor and sets tempPath, or -1 with errno set.
int CreateUniqueBeside(const std::string& path, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u-%lx", static_cast<long>(getpid()),
                      counter.fetch_add(1), static_cast<unsigned long>(now.tv_nsec));
        tempPath = path + suffix;
        int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int ReplaceFileContents(const std::string& givenPath, const void* data, size_t size) {
    // A link is followed to the file it names, which is the one replaced:
    // renaming over the link itself would cut it off from that file.
    std::string path = givenPath;
    struct stat old{};
    if (lstat(path.c_str(), &old) == 0 && S_ISLNK(old.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            path = real;
            free(real);
        }
    }
    const bool hadFile = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::string tempPath;
    int fd = CreateUniqueBeside(path, tempPath);
    if (fd < 0) return ErrorFromErrno(errno);
    // The new file keeps the permissions the old one had.
    bool ok = (!hadFile || fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, data, size) &&
              fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tempPath.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tempPath.c_str());
        return ErrorFromErrno(err);
    }
    return 0;
}

}  // namespace kesh
