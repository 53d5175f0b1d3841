// The mount table's text (as the kernel writes it, with octal escapes in
// paths, or damaged): lines that do not parse are left out, and what parses
// holds no more mounts than lines.
#include <algorithm>
#include <string_view>

#include "fuzz/fuzz_driver.h"
#include "platform/drives.h"

using namespace kesh;

std::vector<std::string> KeshFuzzSeeds() {
    return {"22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
            "40 22 8:17 /data /mnt/my\\040disk rw - xfs /dev/sdb1 rw\n",
            "50 22 0:45 / /home/ann/remote rw shared:9 opt:1 - fuse.sshfs ann@host:/ rw\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    FUZZ_CHECK(mounts.size() <= lines);
    for (const MountEntry& m : mounts) (void)IsRealFileSystem(m);  // must not crash
    return 0;
}
