#include "platform/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/errors.h"
#include "platform/posix.h"

namespace kesh {

namespace {

// The mappings the SIGBUS handler may mend: their first byte and the byte
// after the last page, 0 for a free slot. Written by the main thread,
// read by the handler on any thread, so atomic words and no lock.
constexpr int kGuardSlots = 8;
struct GuardSlot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
};
GuardSlot g_slots[kGuardSlots];
int g_mappedCount = 0;  // main thread only
struct sigaction g_previous;

uintptr_t PageSize() {
    static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Hands the signal to the handler that was installed before ours.
void PassOn(int sig, siginfo_t* info, void* context) {
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // The default action: once this handler returns, the faulting access
    // runs again and ends the process as it would have without us.
    sigaction(sig, &g_previous, nullptr);
    if (info == nullptr || info->si_code <= 0) raise(sig);  // sent, not a fault
}

// A page of a mapping whose file shrank: a page of zeros takes its place,
// and the access that faulted runs again. Async-signal-safe.
void OnBusError(int sig, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr);
    for (GuardSlot& slot : g_slots) {
        const uintptr_t begin = slot.begin.load();
        if (begin == 0 || address < begin || address >= slot.end.load()) continue;
        void* page = reinterpret_cast<void*>(address & ~(PageSize() - 1));
        if (mmap(page, PageSize(), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
            return;
        break;
    }
    PassOn(sig, info, context);
}

int Guard(const char* data, uint64_t size) {
    for (int i = 0; i < kGuardSlots; ++i) {
        if (g_slots[i].begin.load() != 0) continue;
        const auto begin = reinterpret_cast<uintptr_t>(data);
        g_slots[i].end.store(begin + ((size + PageSize() - 1) & ~(PageSize() - 1)));
        g_slots[i].begin.store(begin);
        if (g_mappedCount++ == 0) {
            struct sigaction sa {};
            sigemptyset(&sa.sa_mask);
            sa.sa_sigaction = OnBusError;
            sa.sa_flags = SA_SIGINFO | SA_RESTART;
            sigaction(SIGBUS, &sa, &g_previous);
        }
        return i;
    }
    return -1;
}

void Unguard(int slot) {
    if (slot < 0) return;
    g_slots[slot].begin.store(0);
    g_slots[slot].end.store(0);
    if (--g_mappedCount > 0) return;
    // Put the old handler back, unless someone installed another meanwhile.
    struct sigaction current {};
    if (sigaction(SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
        current.sa_sigaction == OnBusError)
        sigaction(SIGBUS, &g_previous, nullptr);
}

}  // namespace

MappedFile::~MappedFile() { Close(); }

int MappedFile::Open(const std::string& programPath) {
    Close();
    UniqueFd file;
    struct stat st;
    if (int err = OpenRegularFile(programPath, file, st)) return err;
    return Adopt(file.Release(), static_cast<uint64_t>(st.st_size));
}

int MappedFile::OpenHost(const std::string& hostPath) {
    Close();
    UniqueFd file(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (!file.Valid()) return ErrorFromErrno(errno);
    struct stat st;
    if (fstat(file.Get(), &st) != 0) return ErrorFromErrno(errno);
    if (!S_ISREG(st.st_mode)) return kErrAccessDenied;
    return Adopt(file.Release(), static_cast<uint64_t>(st.st_size));
}

int MappedFile::Adopt(int fd, uint64_t size) {
    fd_ = fd;
    Map(size);
    if (size_ != size) {
        const int err = errno;
        Close();
        return ErrorFromErrno(err);
    }
    return kOk;
}

void MappedFile::Map(uint64_t size) {
    Unmap();
    if (size == 0 || fd_ < 0) return;
    void* data = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (data == MAP_FAILED) return;
    data_ = static_cast<const char*>(data);
    size_ = size;
    slot_ = Guard(data_, size_);
}

void MappedFile::Unmap() {
    if (data_ != nullptr) {
        Unguard(slot_);
        munmap(const_cast<char*>(data_), static_cast<size_t>(size_));
    }
    data_ = nullptr;
    size_ = 0;
    slot_ = -1;
}

bool MappedFile::Refresh() {
    if (fd_ < 0) return false;
    struct stat st;
    if (fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) == size_) return false;
    Map(static_cast<uint64_t>(st.st_size));
    return true;
}

void MappedFile::Release(uint64_t offset, uint64_t length) const {
    if (data_ == nullptr || offset >= size_) return;
    const uint64_t page = PageSize();
    const uint64_t first = (offset + page - 1) & ~(page - 1);  // whole pages only
    const uint64_t last = std::min(offset + length, size_) & ~(page - 1);
    if (last <= first) return;
    madvise(const_cast<char*>(data_) + first, static_cast<size_t>(last - first), MADV_DONTNEED);
}

void MappedFile::Close() {
    Unmap();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace kesh
