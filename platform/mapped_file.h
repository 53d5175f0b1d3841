// A regular file mapped into memory for reading: the viewer reads files of
// any size through it without copying them, and its memory does not grow
// with the file (pages come from the system's cache as they are read, and a
// long pass over the file gives them back as it goes: Release).
//
// A file may shrink while it is mapped (another program truncates it).
// Reading a page past its new end would end the process with SIGBUS; here
// such a page reads as zeros instead: while any file is mapped, a SIGBUS
// handler puts a zero page in place of a page of a mapping that lost its
// file, and hands every other SIGBUS on to the handler that was there
// before. Refresh then maps the file at its new size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesh {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens a regular file by its exact program path (a link is followed to
    // a file inside its drive) and maps it. Directories, devices, pipes and
    // sockets are refused with kErrAccessDenied and never read. An empty
    // file opens with nothing mapped. Returns an error number (0: opened).
    [[nodiscard]] int Open(const std::string& programPath);
    // The same for a host path outside the drives (kesh's private working
    // files); a link is not followed.
    [[nodiscard]] int OpenHost(const std::string& hostPath);
    // The file's bytes as mapped.
    [[nodiscard]] std::string_view Bytes() const {
        return {data_ == nullptr ? "" : data_, static_cast<size_t>(size_)};
    }
    [[nodiscard]] uint64_t Size() const { return size_; }
    // Looks at the file's size again and maps it anew when it changed: gives
    // true when it did (Bytes() then has the new size).
    bool Refresh();
    // Hands the pages of a range back to the system; reading them later
    // brings them in again.
    void Release(uint64_t offset, uint64_t length) const;
    void Close();

private:
    // Takes an open regular file of `size` bytes and maps it.
    int Adopt(int fd, uint64_t size);
    void Map(uint64_t size);
    void Unmap();

    int fd_ = -1;
    const char* data_ = nullptr;
    uint64_t size_ = 0;
    int slot_ = -1;  // the mapping's place in the SIGBUS guard's table
};

}  // namespace kesh
