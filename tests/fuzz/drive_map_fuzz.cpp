// KESH_DRIVES and the mount table together: whatever the variable holds, the
// map has only absolute, canonical roots, and every entry left out is
// described on a line of its own.
#include <string_view>

#include "fuzz/fuzz_driver.h"
#include "platform/drives.h"

using namespace kesh;

std::vector<std::string> KeshFuzzSeeds() {
    return {"C=/;D=/home/ann;E=/mnt/usb\x01"
            "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n",
            "c=/tmp;;C=/x;Q=relative;D=\x1b]0;title\x07;Z=/a/../b/\x01",
            "\x01" "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n40 22 8:17 / /mnt/b rw - xfs /dev/sdb1 rw\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The variable's text up to the first 0x01 byte (none: unset), the mount
    // table after it.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\x01');
    std::optional<std::string> keshDrives;
    std::string_view mountInfo = input;
    if (split != std::string_view::npos) {
        keshDrives = std::string(input.substr(0, split));
        mountInfo = input.substr(split + 1);
    }
    // Every absolute path is a directory here, its own canonical form.
    const DirectoryProbe probe = [](const std::string& path, std::string& canonical) {
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
        canonical = path;
        while (canonical.size() > 1 && canonical.back() == '/') canonical.pop_back();
        return true;
    };
    std::vector<std::string> messages;
    const DriveMap map = BuildDriveMap(keshDrives, mountInfo, probe, messages);
    for (const std::string& root : map.roots) {
        if (root.empty()) continue;
        FUZZ_CHECK(root[0] == '/');
        FUZZ_CHECK(root == "/" || root.back() != '/');
    }
    for (const std::string& line : messages) FUZZ_CHECK(line.find('\n') == std::string::npos);
    return 0;
}
