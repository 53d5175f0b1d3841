// The fast listing of the drive log against the ordinary directory listing:
// both must describe an entry the same way, whatever other programs stored
// in its extended attributes.
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dirscan.h"
#include "platform/drives.h"
#include "platform/fs.h"

namespace kesh {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

class DirScanReview : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kesh-scan-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        char canonical[PATH_MAX];
        ASSERT_NE(realpath(pattern, canonical), nullptr);
        root_ = canonical;
        saved_ = Drives();
        DriveMap map;
        map.roots['T' - 'A'] = root_;
        SetDrives(map);
    }
    void TearDown() override {
        SetDrives(saved_);
        nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    std::string root_;
    DriveMap saved_;
};

// Other programs keep more than the bare "0xNN" in user.DOSATTRIB (a file
// server adds a binary record after the text); the leading number counts.
TEST_F(DirScanReview, LongDosAttributeValuesGiveTheSameBitsInBothListings) {
    struct Case {
        const char* name;
        size_t padding;  // bytes after the "0x22" text
    };
    const std::vector<Case> cases = {{"short", 0}, {"record", 60}, {"long", 200}, {"longer", 1000}};
    for (const Case& c : cases) {
        const std::string host = root_ + "/" + c.name;
        const int fd = open(host.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
        std::string value = "0x22";
        value.push_back('\0');
        value.append(c.padding, '\x01');
        if (setxattr(host.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) != 0) {
            GTEST_SKIP() << "no user extended attributes here";
        }
    }

    std::vector<FileInfo> entries;
    ASSERT_EQ(ReadDirectory("T:\\", entries), 0);
    ScanLocation where;
    ASSERT_EQ(LocateDirectory("T:\\", where), 0);
    DirectoryListing listing;
    ASSERT_EQ(ReadDirectoryListing(where, ListFiles::Yes, listing), 0);
    ASSERT_EQ(entries.size(), cases.size());
    ASSERT_EQ(listing.files.size(), cases.size());

    for (const FileInfo& e : entries) EXPECT_EQ(e.attributes, uint32_t{kAttrHidden | kAttrArchive}) << e.name;
    for (const ListedFile& f : listing.files) {
        EXPECT_EQ(f.attributes, uint32_t{kAttrHidden | kAttrArchive}) << listing.Name(f.nameOffset, f.nameLength);
    }

    // A copy keeps them, and they can be changed.
    ASSERT_EQ(CopyFile("T:\\longer", "T:\\copy", CopyMode::NoReplace), 0);
    FileInfo info;
    ASSERT_EQ(QueryPathInfo("T:\\copy", info), 0);
    EXPECT_EQ(info.attributes, uint32_t{kAttrHidden | kAttrArchive});
    ASSERT_EQ(SetPathAttributes("T:\\longer", kAttrSystem), 0);
    ASSERT_EQ(QueryPathInfo("T:\\longer", info), 0);
    EXPECT_EQ(info.attributes, uint32_t{kAttrSystem});
}

}  // namespace
}  // namespace kesh
