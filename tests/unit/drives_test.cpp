// Drive map loading and the translation between program and host paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "platform/drives.h"
#include "platform/errors.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

// "C=/;D=/home/ann" for the drives of a map, in letter order.
std::string Describe(const DriveMap& map) {
    std::string out;
    for (int i = 0; i < kDriveLetters; ++i) {
        if (map.roots[i].empty()) continue;
        if (!out.empty()) out += ';';
        out += static_cast<char>('A' + i);
        out += '=';
        out += map.roots[i];
    }
    return out;
}

// A pretend file system: the directories that exist and what links resolve to.
bool FakeProbe(const std::string& path, std::string& canonical) {
    static const std::map<std::string, std::string> kDirectories = {
        {"/", "/"},
        {"/home/ann", "/home/ann"},
        {"/home/ann/", "/home/ann"},
        {"/mnt/usb", "/mnt/usb"},
        {"/link", "/real/target"},
        {"/home", "/home"},
        {"/media/my disk", "/media/my disk"},
        {"/net/share", "/net/share"},
        {"/srv/ann", "/srv/ann"},
        {"/mnt/again", "/mnt/again"},
    };
    auto it = kDirectories.find(path);
    if (it == kDirectories.end()) return false;
    canonical = it->second;
    return true;
}

TEST(DriveMapTest, KeshDrivesVariable) {
    struct Case {
        const char* text;
        const char* drives;
        size_t messages;
    };
    const Case cases[] = {
        {"C=/;D=/home/ann;E=/mnt/usb", "C=/;D=/home/ann;E=/mnt/usb", 0},
        {"c=/;d=/home/ann", "C=/;D=/home/ann", 0},                 // lower-case letters
        {" C=/ ; D:=/home/ann/ ;;", "C=/;D=/home/ann", 0},         // blanks, "D:=", trailing '/', empty entries
        {"E=/link", "E=/real/target", 0},                          // the root is kept canonical
        {"C=/;D", "C=/", 1},                                       // no '='
        {"C=/;CD=/home/ann;1=/mnt/usb;=/home", "C=/", 3},          // not a single letter
        {"C=/;D=/missing", "C=/", 1},                              // no such directory
        {"C=/;D=home/ann", "C=/", 1},                              // not absolute
        {"C=/;D=", "C=/", 1},                                      // empty directory
        {"D=/home/ann;d=/mnt/usb;C=/", "C=/;D=/home/ann", 1},      // a letter twice: the first stays
    };
    for (const Case& c : cases) {
        std::vector<std::string> messages;
        const DriveMap map = BuildDriveMap(std::string(c.text), "", FakeProbe, messages);
        EXPECT_EQ(Describe(map), c.drives) << c.text;
        EXPECT_EQ(messages.size(), c.messages) << c.text;
    }
}

TEST(DriveMapTest, VariableWithoutUsableDriveGivesNoDrives) {
    std::vector<std::string> messages;
    const DriveMap map = BuildDriveMap(std::string("X=/missing"), "", FakeProbe, messages);
    EXPECT_EQ(Describe(map), "");
    EXPECT_EQ(messages.size(), 2u);  // the bad entry, and that none is left
}

// A mount table with the awkward cases: pseudo file systems, a bind
// duplicate of the root, a bind of a sub-directory, stacked mounts, a file
// mounted over a file, a name with a blank, network and fuse file systems.
const char kMountInfo[] =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "30 28 8:17 / /mnt/usb rw shared:5 - vfat /dev/sdb1 rw\n"
    "31 28 254:0 / /mnt/again rw - ext4 /dev/vda rw\n"
    "32 28 254:0 /home/ann /srv/ann rw master:2 - ext4 /dev/vda rw\n"
    "33 28 0:40 / /home rw - btrfs /dev/sda2 rw\n"
    "34 28 0:50 / /net/share rw - nfs4 server:/export rw\n"
    "35 28 0:60 / /run/user/1000/doc rw - fuse.portal portal rw\n"
    "36 28 0:61 / /dev/shm rw - tmpfs tmpfs rw\n"
    "37 28 0:62 / /media/my\\040disk rw - fuse.sshfs ann@host: rw\n"
    "38 28 8:1 /hosts /etc/hosts rw - ext4 /dev/sda1 rw\n"
    "39 30 8:33 / /mnt/usb rw - ext4 /dev/sdc1 rw\n"
    "40 28 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "41 28 0:70 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
    "42 23 0:29 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "garbage line\n";

TEST(DriveMapTest, ParseMountInfoFields) {
    const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
    ASSERT_EQ(mounts.size(), 16u);  // the garbage line is left out
    const MountEntry& usb = mounts[3];
    EXPECT_EQ(usb.id, 30);
    EXPECT_EQ(usb.parentId, 28);
    EXPECT_EQ(usb.devMajor, 8u);
    EXPECT_EQ(usb.devMinor, 17u);
    EXPECT_EQ(usb.root, "/");
    EXPECT_EQ(usb.mountPoint, "/mnt/usb");
    EXPECT_EQ(usb.fsType, "vfat");
    EXPECT_EQ(usb.source, "/dev/sdb1");
    EXPECT_EQ(mounts[5].root, "/home/ann");
    EXPECT_EQ(mounts[10].mountPoint, "/media/my disk");
}

TEST(DriveMapTest, DrivesFromMountTable) {
    std::vector<std::string> messages;
    const DriveMap map = BuildDriveMap(std::nullopt, kMountInfo, FakeProbe, messages);
    // Mount-path order from D:; /mnt/again repeats the root file system, the
    // top mount on /mnt/usb is the ext4 one, /etc/hosts is not a directory.
    EXPECT_EQ(Describe(map), "C=/;D=/home;E=/media/my disk;F=/mnt/usb;G=/net/share;H=/srv/ann");
    EXPECT_TRUE(messages.empty());
}

TEST(DriveMapTest, RealFileSystems) {
    struct Case {
        const char* type;
        const char* source;
        bool real;
    };
    const Case cases[] = {
        {"ext4", "/dev/sda1", true},   {"vfat", "/dev/sdb1", true},   {"nfs", "srv:/x", true},
        {"fuse.sshfs", "a@b:", true},  {"zfs", "pool/home", true},    {"tmpfs", "tmpfs", false},
        {"proc", "proc", false},       {"overlay", "overlay", false}, {"squashfs", "/dev/loop3", false},
        {"fuse.lxcfs", "lxcfs", false}, {"unknownfs", "none", false},
    };
    for (const Case& c : cases) {
        MountEntry m;
        m.fsType = c.type;
        m.source = c.source;
        EXPECT_EQ(IsRealFileSystem(m), c.real) << c.type;
    }
}

TEST(DriveNamesTest, HostAndProgramNamesRoundTrip) {
    const std::string names[] = {
        "plain.txt", "back\\slash", "\\lead and trail\\", "\x1b[31mred\x1b[0m", "bad\xff\xfe utf8",
        "ctrl\x01\x7f", "\xc3\xbc" "ber", "a/b-looks-like-a-separator-in-neither",
    };
    for (const std::string& host : names) {
        if (host.find('/') != std::string::npos) {
            // Program names holding '/' stand for host names holding '\'.
            EXPECT_EQ(HostNameToProgram(ProgramNameToHost(host)), host);
            continue;
        }
        const std::string program = HostNameToProgram(host);
        EXPECT_EQ(program.find('\\'), std::string::npos) << host;
        EXPECT_EQ(ProgramNameToHost(program), host);
    }
    EXPECT_EQ(HostNameToProgram("a\\b"), "a/b");
    EXPECT_EQ(ProgramNameToHost("a/b"), "a\\b");
}

// A temporary directory mapped as drive T: (and "/" as C:), with the
// working directory put back afterwards.
class DrivePathTest : public testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        savedCwd_ = cwd;
        drives_.Map('C', "/");
        drives_.Map('T', root_);
    }
    void TearDown() override {
        if (!savedCwd_.empty()) {
            EXPECT_EQ(chdir(savedCwd_.c_str()), 0);
        }
    }
    void MakeDir(const std::string& name) { ASSERT_EQ(mkdir((root_ + "/" + name).c_str(), 0755), 0) << name; }
    void MakeFile(const std::string& name) {
        const int fd = open((root_ + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    // The host path of what a typed path resolves to.
    std::string Host(const std::string& typed, LastName last = LastName::Entry) {
        std::string program, host;
        int err = ResolveTypedPath(typed, program, last);
        if (err == 0) err = ToHostPath(program, host);
        return err ? "error " + std::to_string(err) : host;
    }

    test::TempDir dir_;
    test::DriveMapping drives_;
    const std::string& root_ = dir_.path();
    std::string savedCwd_;
};

TEST_F(DrivePathTest, NamesResolveWithoutRegardToCase) {
    MakeDir("Docs");
    MakeFile("Docs/ReadMe.txt");
    MakeDir("abc");
    MakeDir("ABC");
    MakeDir("Abc");
    const struct {
        const char* program;
        std::string host;
    } cases[] = {
        {"T:\\DOCS\\README.TXT", root_ + "/Docs/ReadMe.txt"},
        {"t:\\docs\\readme.txt", root_ + "/Docs/ReadMe.txt"},
        {"T:\\Docs\\ReadMe.txt", root_ + "/Docs/ReadMe.txt"},
        {"T:\\abc", root_ + "/abc"},                  // the exact name wins
        {"T:\\aBC", root_ + "/ABC"},                  // else the byte-wise smallest match
        {"T:\\docs\\New\\File.TXT", root_ + "/Docs/New/File.TXT"},  // new names as given
        {"T:\\docs\\\\readme.txt\\", root_ + "/Docs/ReadMe.txt"},    // doubled and trailing '\'
        {"T:", root_},
        {"T:\\", root_},
        {"Q:\\x", "error 15"},
    };
    for (const auto& c : cases) EXPECT_EQ(Host(c.program), c.host) << c.program;
    // The new name of a rename keeps the case the user typed.
    EXPECT_EQ(Host("T:\\docs\\README.TXT", LastName::AsGiven), root_ + "/Docs/README.TXT");
    EXPECT_EQ(Host(std::string("T:\\a\0b", 6)), "error 123");
    // Without the typed-path step a name is taken exactly as written.
    std::string host;
    ASSERT_EQ(ToHostPath("T:\\DOCS\\README.TXT", host), 0);
    EXPECT_EQ(host, root_ + "/DOCS/README.TXT");
}

TEST_F(DrivePathTest, TypedPathsPassOnlyThroughLinksInsideTheDrive) {
    MakeDir("usr");
    MakeDir("usr/Bin");
    MakeFile("usr/Bin/Tool");
    ASSERT_EQ(symlink("usr/Bin", (root_ + "/bin").c_str()), 0);         // relative, inside
    ASSERT_EQ(symlink((root_ + "/usr").c_str(), (root_ + "/abs").c_str()), 0);  // absolute, inside
    ASSERT_EQ(symlink("/etc", (root_ + "/etc").c_str()), 0);            // leads out of the drive
    ASSERT_EQ(symlink("../../..", (root_ + "/usr/Bin/up").c_str()), 0);  // above the root
    ASSERT_EQ(symlink("loop", (root_ + "/loop").c_str()), 0);
    const struct {
        const char* typed;
        LastName last;
        std::string host;
    } cases[] = {
        {"T:\\BIN\\tool", LastName::Entry, root_ + "/usr/Bin/Tool"},
        {"T:\\abs\\bin\\new.txt", LastName::Entry, root_ + "/usr/Bin/new.txt"},
        {"T:\\bin", LastName::Entry, root_ + "/bin"},  // the link itself
        {"T:\\bin", LastName::Directory, root_ + "/usr/Bin"},
        {"T:\\etc\\passwd", LastName::Entry, "error 3"},
        {"T:\\etc", LastName::Directory, "error 3"},
        {"T:\\etc", LastName::Entry, root_ + "/etc"},
        {"T:\\usr\\bin\\up\\x", LastName::Entry, "error 3"},
        {"T:\\loop\\x", LastName::Entry, "error 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Host(c.typed, c.last), c.host) << c.typed;
}

TEST_F(DrivePathTest, DotDotNeverLeavesTheDrive) {
    MakeDir("Docs");
    const struct {
        const char* program;
        std::string host;
    } cases[] = {
        {"T:\\..", root_},
        {"T:\\..\\..\\etc", root_ + "/etc"},
        {"T:\\Docs\\..\\..\\..\\x", root_ + "/x"},
        {"T:\\Docs\\.\\..\\Docs\\.", root_ + "/Docs"},
        {"T:..\\Docs", root_ + "/Docs"},
    };
    for (const auto& c : cases) EXPECT_EQ(Host(c.program), c.host) << c.program;
}

TEST_F(DrivePathTest, HostPathsBackToProgramForm) {
    MakeDir("Docs");
    const struct {
        std::string host;
        const char* program;
    } cases[] = {
        {root_, "T:\\"},
        {root_ + "/Docs", "T:\\Docs"},
        {root_ + "//Docs/./sub/../x\\y", "T:\\Docs\\x/y"},
        {"/etc/passwd", "C:\\etc\\passwd"},
        {root_ + "-sibling/f", nullptr},  // not below T:'s root, so on C:
    };
    for (const auto& c : cases) {
        std::string program;
        ASSERT_EQ(FromHostPath(c.host, program), 0) << c.host;
        if (c.program) {
            EXPECT_EQ(program, c.program) << c.host;
        } else {
            EXPECT_EQ(program[0], 'C') << c.host;
        }
    }
    std::string program;
    EXPECT_EQ(FromHostPath("relative/path", program), kErrPathNotFound);
}

TEST_F(DrivePathTest, OddHostNameRoundTripsThroughTheDrive) {
    const std::string hostName = "x\\y\x1b[7m\xff\xfe.txt";
    MakeFile(hostName);
    std::string program;
    ASSERT_EQ(FromHostPath(root_ + "/" + hostName, program), 0);
    EXPECT_EQ(program, "T:\\x/y\x1b[7m\xff\xfe.txt");
    EXPECT_EQ(Host(program), root_ + "/" + hostName);
    struct stat st;
    EXPECT_EQ(stat(Host(program).c_str(), &st), 0);
}

TEST_F(DrivePathTest, CurrentDriveAndDirectory) {
    MakeDir("Docs");
    ASSERT_EQ(chdir((root_ + "/Docs").c_str()), 0);
    EXPECT_EQ(CurrentDrive(), 'T');  // T:'s root is longer than C:'s
    std::string cwd;
    ASSERT_EQ(QueryCurrentDirectory(cwd), 0);
    EXPECT_EQ(cwd, "T:\\Docs");
    EXPECT_EQ(Host("sub\\f"), root_ + "/Docs/sub/f");
    EXPECT_EQ(Host("\\f"), root_ + "/f");
    ASSERT_EQ(SetCurrentDirectory("T:\\"), 0);
    ASSERT_EQ(QueryCurrentDirectory(cwd), 0);
    EXPECT_EQ(cwd, "T:\\");
    EXPECT_EQ(SetCurrentDirectory("T:\\missing"), kErrPathNotFound);
    EXPECT_EQ(AvailableDrives(), "CT");
    EXPECT_EQ(AvailableDriveMask(), (1u << 2) | (1u << ('T' - 'A')));
}

}  // namespace
}  // namespace kesh
