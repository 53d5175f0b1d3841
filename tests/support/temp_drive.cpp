/*
 * Host-side test helpers. TempDir owns a uniquely named directory and writes, reads and probes
 * files below it by relative path; DriveMapping swaps the program-wide drive map for its own
 * lifetime. RunAsNobody and ProcessEnds handle child processes. A TempDir whose creation failed
 * has an empty path and removes nothing.
 */
#include "support/temp_drive.h"

#include <stdlib.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace kesh::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = "/tmp/kesh-test-XXXXXX";
    // On failure path_ stays empty, and the destructor then skips removal.
    if (::mkdtemp(pattern.data()) == nullptr) return;
    char canonical[PATH_MAX];
    // realpath resolves any link in the path, and the pattern is kept if it fails. The following
    // chmod widens the 0700 that mkdtemp creates.
    path_ = ::realpath(pattern.c_str(), canonical) ? canonical : pattern;
    ::chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Give back permissions a test took away, so everything can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A directory entry is visited before its contents, so owner permissions are back before
        // the iterator descends into it. Links are skipped so nothing outside the tree is changed.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::string TempDir::Host(std::string_view relative) const {
    // An empty name gives the directory itself; otherwise a '/' joins them, so Host("a/b") is path
    // + "/a/b".
    return relative.empty() ? path_ : path_ + "/" + std::string(relative);
}

void TempDir::Dir(std::string_view relative, mode_t mode) const {
    // Only the last component gets mode; any parents made here keep the default.
    fs::create_directories(Host(relative));
    ::chmod(Host(relative).c_str(), mode);
}

void TempDir::Write(std::string_view relative, std::string_view bytes) const {
    const fs::path p = Host(relative);
    fs::create_directories(p.parent_path());
    // trunc drops any earlier contents, so the file ends up holding exactly bytes.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::File(std::string_view relative, uint64_t size) const { Write(relative, std::string(size, 'x')); }

std::string TempDir::Read(std::string_view relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempDir::Exists(std::string_view relative) const {
    struct stat st;
    // lstat, not stat, so a dangling link still counts as existing.
    return ::lstat(Host(relative).c_str(), &st) == 0;
}

// Saves the live map, then installs the still-empty one at once.
DriveMapping::DriveMapping() : saved_(Drives()) { SetDrives(map_); }

DriveMapping::~DriveMapping() { SetDrives(saved_); }

void DriveMapping::Map(char letter, const std::string& root) {
    // Indexes from 'A', so the letter must be an uppercase A to Z.
    map_.roots[static_cast<size_t>(letter - 'A')] = root;
    SetDrives(map_);
}

int RunAsNobody(const std::function<int()>& child) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // Supplementary groups go first and the group id before the user id, since once the user
        // id is dropped the others can no longer be changed. 255 marks this failure, so a child
        // that itself returns 255 also reads as -1.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(255);
        // _exit keeps the child from running the parent's exit handlers or flushing its copied
        // stdio buffers.
        _exit(child());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

bool ProcessEnds(pid_t pid) {
    const auto ended = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return true;
        const size_t close = text.rfind(')');
        // The state letter sits two characters after the last ')', found with rfind because the
        // command name in parentheses may itself hold ')'.
        return close != std::string::npos && close + 2 < text.size() && (text[close + 2] == 'Z' || text[close + 2] == 'X');
    };
    // 500 tries of 10 ms give the five seconds.
    for (int i = 0; i < 500 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ended();
}

}  // namespace kesh::test
