// The command line of Ctrl+F5: which definitions it offers, where the
// archive goes, the directory the archiver runs in and how each file is
// given to it.
#include "manager/external/archive_create.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_drive.h"

namespace kesh {
namespace {

// Builds a definition with a fixed list command; an empty add command makes it one that cannot
// create archives.
ArchiverDef Def(const std::string& name, const std::string& add, const std::string& recurse = "") {
    ArchiverDef def;
    def.archiverName = name;
    def.listCommand = "list";
    def.addCommand = add;
    def.recurseOption = recurse;
    return def;
}

// Only definitions with an add command are offered. From ZIP the next is 7Z, and from 7Z it wraps
// back to ZIP. With no such definition, or an empty list, there is none.
TEST(ArchiveCreate, TheDefinitionsOfferedGoRoundThoseWithAnAddCommand) {
    const std::vector<ArchiverDef> two = {Def("NONE", ""), Def("ZIP", "zip"), Def("ARC", ""), Def("7Z", "7z a")};
    EXPECT_EQ(FirstAddDefinition(two), &two[1]);
    EXPECT_EQ(NextAddDefinition(two, &two[1]), &two[3]);
    EXPECT_EQ(NextAddDefinition(two, &two[3]), &two[1]) << "round to the head of the list";
    const std::vector<ArchiverDef> one = {Def("NONE", ""), Def("ZIP", "zip")};
    EXPECT_EQ(NextAddDefinition(one, &one[1]), &one[1]) << "the only one stays";
    const std::vector<ArchiverDef> none = {Def("NONE", "")};
    EXPECT_EQ(FirstAddDefinition(none), nullptr);
    EXPECT_EQ(FirstAddDefinition({}), nullptr);
}

// The recurse option goes between the add command and the archive only when recursing and when the
// definition has one. An archive path with a space or ';' is single-quoted as one word.
TEST(ArchiveCreate, TheCommandStartsWithTheAddCommandAndTheQuotedArchive) {
    const ArchiverDef zip = Def("ZIP", "zip -q", "-r");
    const ArchiverDef sevenZip = Def("7Z", "7z a");
    EXPECT_EQ(CreateCommandStart(zip, false, "/w/new"), "zip -q /w/new");
    EXPECT_EQ(CreateCommandStart(zip, true, "/w/new"), "zip -q -r /w/new");
    EXPECT_EQ(CreateCommandStart(sevenZip, true, "/w/new"), "7z a /w/new") << "no recurse option: nothing added";
    EXPECT_EQ(CreateCommandStart(zip, false, "/w/a b;rm x"), "zip -q '/w/a b;rm x'");
}

// Directories are compared whole component by component and case-sensitively, so C:\WORK and
// C:\WORKS share only C:\. A directory on another drive is ignored in favour of the first file's.
TEST(ArchiveCreate, TheArchiverRunsInTheDeepestDirectoryHoldingEveryFile) {
    struct Case {
        std::vector<std::string> directories;
        std::string expected;
    };
    const Case cases[] = {
        {{"C:\\WORK"}, "C:\\WORK"},
        {{"C:\\WORK", "C:\\WORK\\SUB", "C:\\WORK\\SUB\\DEEP"}, "C:\\WORK"},
        {{"C:\\WORK\\A", "C:\\WORK\\B"}, "C:\\WORK"},
        {{"C:\\WORK", "C:\\WORKS"}, "C:\\"},  // whole names only
        {{"C:\\", "C:\\WORK"}, "C:\\"},
        {{"C:\\WORK", "D:\\WORK"}, "C:\\WORK"},  // other drives: the first file's
        {{"C:\\Work", "C:\\WORK"}, "C:\\"},      // names are exact
    };
    for (const Case& c : cases) EXPECT_EQ(CommonDirectory(c.directories), c.expected) << c.directories.back();
}

// A relative name starting with '-' or '@' gets ./ in front, and shell metacharacters are
// single-quoted, with an inner quote written as '\''. A file outside the directory keeps its full
// path, and under / the name is relative to it.
TEST(ArchiveCreate, EachFileIsOneWordThatNoArchiverReadsAsAnOption) {
    struct Case {
        std::string file;
        std::string directory;
        std::string expected;
    };
    const Case cases[] = {
        {"/d/work/a.txt", "/d/work", "a.txt"},
        {"/d/work/sub/b.txt", "/d/work", "sub/b.txt"},
        {"/d/work/-x", "/d/work", "./-x"},
        {"/d/work/@list", "/d/work", "./@list"},
        {"/d/work/it's *.txt", "/d/work", "'it'\\''s *.txt'"},
        {"/d/work/$(rm x)", "/d/work", "'$(rm x)'"},
        {"/d/workshop/a.txt", "/d/work", "/d/workshop/a.txt"},  // not below it: the full path
        {"/a.txt", "/", "a.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileArgument(c.file, c.directory), c.expected) << c.file;
}

// Trailing blanks of the edited command are dropped, the file words are appended in order, and
// output is sent to /dev/null.
TEST(ArchiveCreate, TheEditedCommandGetsTheFilesAndNoOutput) {
    EXPECT_EQ(CompleteCreateCommand("zip -q /w/new -9             ", {"./a", "'./b c'"}),
              "zip -q /w/new -9 ./a './b c' >/dev/null");
}

TEST(ArchiveCreate, TheArchiveNameTypedGivesThePathAndTheDirectory) {
    // Drive C is mapped to a temporary root holding WORK/Sub, so the existing directories can be
    // found on disk.
    test::TempDir root;
    root.Dir("WORK/Sub");
    test::DriveMapping drives;
    drives.Map('C', root.path());
    struct Case {
        std::string typed;
        std::string path;
        std::string directory;
    };
    const Case cases[] = {
        {"NEW", "C:\\WORK\\NEW", "C:\\WORK\\"},
        {"sub\\new", "C:\\WORK\\Sub\\new", "C:\\WORK\\Sub\\"},  // existing directories found as typed paths are
        {"C:\\work\\Arc", "C:\\WORK\\Arc", "C:\\WORK\\"},
        {"\\TOP", "C:\\TOP", "C:\\"},
        {"C:TOP", "C:\\TOP", "C:\\"},
    };
    for (const Case& c : cases) {
        // Names are resolved from C:\WORK on drive C. Existing directories take their on-disk case
        // (work becomes WORK, sub becomes Sub) while the new name keeps what was typed, and C:TOP,
        // like \TOP, lands at the root.
        const std::optional<ArchiveTarget> target = ArchiveTargetFor(c.typed, "C:\\WORK", 'C');
        ASSERT_TRUE(target.has_value()) << c.typed;
        EXPECT_EQ(target->path, c.path) << c.typed;
        EXPECT_EQ(target->directory, c.directory) << c.typed;
    }
    // An unmapped drive, or a path with no file name, gives no target.
    EXPECT_FALSE(ArchiveTargetFor("X:\\NEW", "C:\\WORK", 'C').has_value()) << "no such drive";
    EXPECT_FALSE(ArchiveTargetFor("C:\\", "C:\\WORK", 'C').has_value()) << "no name";
}

}  // namespace
}  // namespace kesh
