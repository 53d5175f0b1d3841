// The floor under a drive log: a plain walk of a tree on two threads, with
// the system calls a log cannot do without (open, getdents64 and a stat per
// entry) and, with "xattr", the extended-attribute read per regular file
// that the DOS attributes take. It keeps compact records (size, time, mode
// and the name) and nothing else: no tree, no screen. process_bench.py runs
// it beside kesh, find and du.
//
//   walk_floor TREE [xattr]     prints the directories and files it found
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The call that reads an attribute relative to an open directory (Linux
// 6.13), where the C library does not name it yet.
#if !defined(SYS_getxattrat) && defined(__x86_64__)
#define SYS_getxattrat 464
#endif

namespace {

struct Record {
    uint64_t size;
    int64_t time;
    uint32_t mode;
    uint32_t nameOffset;
};

struct Walk {
    std::mutex lock;
    std::condition_variable ready;
    std::vector<std::string> jobs;
    int busy = 0;
    bool xattrs = false;
};

struct Found {
    std::vector<Record> records;
    std::vector<char> names;
    uint64_t directories = 0;
};

// One read of the attribute of a directory entry, as a log makes it:
// relative to the open directory where the system allows it.
void ReadAttribute(int dirFd, const std::string& path, const char* name) {
    char value[64];
#ifdef SYS_getxattrat
    struct {
        uint64_t value;
        uint32_t size;
        uint32_t flags;
    } args{reinterpret_cast<uintptr_t>(value), sizeof value, 0};
    const long n = syscall(SYS_getxattrat, dirFd, name, AT_SYMLINK_NOFOLLOW, "user.DOSATTRIB", &args, sizeof args);
    if (n >= 0 || errno != ENOSYS) return;
#else
    (void)dirFd;
#endif
    (void)lgetxattr((path + '/' + name).c_str(), "user.DOSATTRIB", value, sizeof value);
}

void ReadOne(Walk& walk, const std::string& path, Found& found, std::vector<char>& buffer,
             std::vector<std::string>& below) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    ++found.directories;
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (long pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.data() + pos);
            pos += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            struct stat st;
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                below.push_back(path + '/' + name);
                continue;
            }
            if (walk.xattrs && S_ISREG(st.st_mode)) ReadAttribute(fd, path, name);
            const size_t length = std::strlen(name);
            found.records.push_back({static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mode,
                                     static_cast<uint32_t>(found.names.size())});
            found.names.insert(found.names.end(), name, name + length + 1);
        }
    }
    close(fd);
}

void Work(Walk& walk, Found& found) {
    std::vector<char> buffer(64 * 1024);
    std::vector<std::string> below;
    for (;;) {
        std::string path;
        {
            std::unique_lock<std::mutex> guard(walk.lock);
            walk.ready.wait(guard, [&] { return !walk.jobs.empty() || walk.busy == 0; });
            if (walk.jobs.empty()) return;
            path = std::move(walk.jobs.back());
            walk.jobs.pop_back();
            ++walk.busy;
        }
        ReadOne(walk, path, found, buffer, below);
        {
            std::lock_guard<std::mutex> guard(walk.lock);
            for (std::string& dir : below) walk.jobs.push_back(std::move(dir));
            --walk.busy;
        }
        below.clear();
        walk.ready.notify_all();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: walk_floor TREE [xattr]\n");
        return 2;
    }
    Walk walk;
    walk.xattrs = argc > 2 && std::strcmp(argv[2], "xattr") == 0;
    walk.jobs.push_back(argv[1]);
    Found found[2];
    std::thread second(Work, std::ref(walk), std::ref(found[1]));
    Work(walk, found[0]);
    second.join();
    std::printf("%llu directories, %zu other entries\n",
                static_cast<unsigned long long>(found[0].directories + found[1].directories),
                found[0].records.size() + found[1].records.size());
    return 0;
}
