// The archive root built from listed members, the member names that may be
// extracted, and the command lines given to the archivers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/core/session.h"
#include "manager/external/archive_members.h"
#include "manager/files/file_list.h"
#include "manager/tree/tree.h"

namespace kesh {
namespace {

TEST(ArchiveRoot, MemberFilesBecomeEntriesOfADirectoryOutsideEveryDrive) {
    ResetSession();
    std::vector<ArchiveMember> members(4);
    members[0].name = "DOCS";
    members[0].isDirectory = true;
    members[1].name = "DOCS/README.TXT";
    members[1].size = 14;
    // Day 31 in the low five bits, month 12 shifted by five, year 93 by nine; the entry must keep
    // this packed value.
    members[1].date = static_cast<uint16_t>(31 | 12 << 5 | 93 << 9);
    members[2].name = "abcdefghijklmnopqrst";
    members[2].size = 7;
    members[3].name = "dir/";  // a directory line that kept its separator
    DirNode root;
    std::vector<std::string> names;
    FillArchiveRoot(root, members, names);
    EXPECT_EQ(root.path, "\\");
    EXPECT_EQ(DriveOf(root), nullptr);
    // DOCS is flagged as a directory and "dir/" ends in a separator, so only two of the four
    // members become entries.
    ASSERT_EQ(root.fileCount, 2u);
    // 14 bytes of README.TXT plus 7 of the long-named member.
    EXPECT_EQ(root.fileBytes, 21u);
    EXPECT_EQ(root.matchCount[0], 2u);
    EXPECT_EQ(names, (std::vector<std::string>{"DOCS/README.TXT", "abcdefghijklmnopqrst"}));
    for (const FileEntry& entry : root.files) {
        const std::string_view member = MemberNameOf(entry, names);
        if (member == "DOCS/README.TXT") {
            // The short name is padded to eight characters before its extension.
            EXPECT_EQ(EntryName(entry).view(), "README  .TXT");
            EXPECT_EQ(entry.date, members[1].date);
            EXPECT_EQ(MemberDirectoryPath(member), "\\DOCS");
        } else {
            // Twenty characters do not fit the short form, so the name stays a long name.
            EXPECT_EQ(EntryLongName(entry), "abcdefghijklmnopqrst");
            EXPECT_EQ(MemberDirectoryPath(member), "\\");
        }
        EXPECT_EQ(entry.attributes, 0);
    }
    ReleaseFiles(root);
}

// Empty, absolute, drive-prefixed and backslash names are refused, as is any whole ".." component;
// dots inside a component, as in "..a/b..", pass.
TEST(ArchiveMembers, OnlyNamesInsideTheDestinationMayBeExtracted) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.txt", true},          {"DOCS/README.TXT", true}, {"..a/b..", true},   {"a/.../b", true},
        {"../x", false},          {"/etc/x", false},         {"a/../../x", false}, {"a/..", false},
        {"..", false},            {"\\x", false},            {"a\\..\\x", false}, {"C:x", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeMemberName(c.name), c.safe) << c.name;
}

TEST(ArchiveMembers, CommandLinesQuoteEveryPathAndName) {
    EXPECT_EQ(ListCommandLine("unzip -l", "/d/my arc.zip", "/tmp/kesh-x/listing.txt"),
              "unzip -l '/d/my arc.zip' > /tmp/kesh-x/listing.txt");
    // Single quotes keep the shell from running $(...) or splitting at ';'; an embedded quote is
    // closed, escaped and reopened as '\''.
    EXPECT_EQ(MemberCommandLine("unzip -o", "/d/a.zip", "it's $(rm -rf x);.txt"),
              "unzip -o /d/a.zip 'it'\\''s $(rm -rf x);.txt' > /dev/null");
    EXPECT_EQ(MemberCommandLine("zip -d", "/d/a.zip", "-x"), "zip -d /d/a.zip '-x' > /dev/null");
    // The star is quoted so the archiver, not the shell, expands it.
    EXPECT_EQ(AllMembersCommandLine("7z x -y", "/d/a.7z"), "7z x -y /d/a.7z '*' > /dev/null");
}

}  // namespace
}  // namespace kesh
