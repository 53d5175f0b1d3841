// The archiver definitions: reading ARCHIVER.KCF (good files and each
// error), the signature escapes, identification by the signature at its
// offset, the program search, and the shipped file against archives made by
// the real archivers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "manager/external/archivers.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

// The 21 lines of one definition; `lines` replaces lines by number (1-based).
std::string Definition(const std::string& name, std::vector<std::pair<int, std::string>> lines = {}) {
    std::vector<std::string> def = {name,  "",    "0",  "sh -l", "sh -x", "", "", "sh -a", "", "-r", "",
                                    "",    "sh -d", "SIG", "----", "====", "2", "0", "3",     "1", "4"};
    // Line numbers are 1-based and must lie in 1..21, or the index runs past the vector.
    for (const auto& [number, text] : lines) def[static_cast<size_t>(number - 1)] = text;
    std::string text;
    // Every line, the last included, ends in a newline, so definitions can be joined one after
    // another.
    for (const std::string& line : def) text += line + "\n";
    return text;
}

// Definition names in load order, for comparing against expected lists.
std::vector<std::string> Names(const ArchiverLoad& load) {
    std::vector<std::string> names;
    for (const ArchiverDef& def : load.list) names.push_back(def.archiverName);
    return names;
}

// Most lines lose blanks and a ';' comment, and numbers take only their leading signed digits
// ("18x" gives 18, "abc" 0), while the signature and both markers stay raw; CRLF endings are
// stripped either way.
TEST(ArchiverFile, EveryLineOfADefinitionByItsKind) {
    const std::string text =
        "21 ; lines per definition\r\n"
        "  ZIP\t ; name\r\n"
        "second line ; kept\r\n"
        "  -22 bytes ; offset\r\n"
        "\tunzip -l  ; list\r\n"
        "unzip -o\r\n"
        "six\r\n"
        "seven\r\n"
        "zip -q\r\n"
        "nine\r\n"
        "-r ; recurse\r\n"
        "eleven\r\n"
        "twelve\r\n"
        "     ; no delete command\r\n"
        "PK\\x03\\x04; /*x*/ \r\n"
        "  Length ; Date\r\n"
        "---------\r\n"
        "+7\r\n"
        "18x\r\n"
        "1\r\n"
        "-1\r\n"
        "abc\r\n";
    const ArchiverLoad load = ParseArchivers(text);
    ASSERT_EQ(load.error, kArchiversLoaded);
    ASSERT_EQ(load.list.size(), 1u);
    const ArchiverDef& d = load.list[0];
    EXPECT_EQ(d.archiverName, "ZIP");
    EXPECT_EQ(d.line2, "second line");
    EXPECT_EQ(d.signatureOffset, -22);
    EXPECT_EQ(d.listCommand, "unzip -l");
    EXPECT_EQ(d.extractCommand, "unzip -o");
    EXPECT_EQ(d.line6, "six");
    EXPECT_EQ(d.line7, "seven");
    EXPECT_EQ(d.addCommand, "zip -q");
    EXPECT_EQ(d.line9, "nine");
    EXPECT_EQ(d.recurseOption, "-r");
    EXPECT_EQ(d.line11, "eleven");
    EXPECT_EQ(d.line12, "twelve");
    // A line of blanks and a comment gives an empty delete command.
    EXPECT_EQ(d.deleteCommand, "");
    // Raw lines keep ';', blanks and tabs.
    EXPECT_EQ(d.signatureBytes, std::string("PK\x03\x04; ", 6) + " ");
    EXPECT_EQ(d.listStartMarker, "  Length ; Date");
    EXPECT_EQ(d.listEndMarker, "---------");
    EXPECT_EQ(d.sizeField, 7);
    EXPECT_EQ(d.line18, 18);
    EXPECT_EQ(d.dateField, 1);
    EXPECT_EQ(d.timeAfterDate, -1);
    EXPECT_EQ(d.nameField, 0);
}

// Error 3 marks a bad header, 4 a header with no usable first definition; a later broken or
// list-less definition just ends the list.
TEST(ArchiverFile, GoodFilesAndEachError) {
    // Checks that no line length limit splits a long value into two lines.
    const std::string longLine(10000, 'L');
    struct Case {
        const char* what;
        std::string text;
        int error;
        std::vector<std::string> names;
    };
    // A header above 21 still gives 21-line definitions, and blank or comment lines are skipped
    // only between definitions, not inside one.
    const Case cases[] = {
        {"one definition", "21\n" + Definition("A"), 0, {"A"}},
        {"a larger header still means 21 lines", "99\n" + Definition("A") + Definition("B"), 0, {"A", "B"}},
        {"blank and comment lines between definitions", "21\n\n" + Definition("A") + "  ; note\n\t\n" + Definition("B"),
         0, {"A", "B"}},
        {"a blank line inside a definition is its value",
         "21\n" + Definition("A", {{2, ""}, {5, " ; none"}}) + Definition("B"), 0, {"A", "B"}},
        {"no line end on the last line", "21\n" + Definition("A").substr(0, Definition("A").size() - 1), 0, {"A"}},
        {"a 10,000-character line is one line", "21\n" + Definition("A", {{2, longLine}}) + Definition("B"), 0,
         {"A", "B"}},
        {"empty file", "", 3, {}},
        {"header below 21", "20\n" + Definition("A"), 3, {}},
        {"header only a comment", "   ; 21\n" + Definition("A"), 3, {}},
        {"negative header", "-21\n" + Definition("A"), 3, {}},
        {"header only", "21\n", 4, {}},
        {"truncated inside the first definition", "21\n" + Definition("A").substr(0, 30), 4, {}},
        {"truncated inside the second keeps the first", "21\n" + Definition("A") + "B\nx\n0\n", 0, {"A"}},
        {"empty list command ends loading", "21\n" + Definition("A") + Definition("B", {{4, "  ; none"}}) +
         Definition("C"), 0, {"A"}},
        {"empty list command in the first", "21\n" + Definition("A", {{4, ""}}) + Definition("B"), 4, {}},
        {"binary garbage", std::string("21\n\x01\xff\0\x7f;\n", 9) + "\x1b[2J\n", 4, {}},
    };
    for (const Case& c : cases) {
        const ArchiverLoad load = ParseArchivers(c.text);
        // Both the error code and the names loaded so far are checked for each case.
        EXPECT_EQ(load.error, c.error) << c.what;
        EXPECT_EQ(Names(load), c.names) << c.what;
    }
    // Numbers beyond the 32-bit range stop at its ends.
    const ArchiverLoad huge = ParseArchivers(
        "21\n" + Definition("A", {{3, "-99999999999999999999"}, {17, "99999999999999999999"}, {19, "x12"}}));
    ASSERT_EQ(huge.list.size(), 1u);
    EXPECT_EQ(huge.list[0].signatureOffset, INT32_MIN);
    EXPECT_EQ(huge.list[0].sizeField, INT32_MAX);
    EXPECT_EQ(huge.list[0].dateField, 0);
}

// Numbers after a backslash are decimal, so \65 and \066 give 'A' and 'B', and \300 keeps 300 &
// 0xFF, 44; comments nest, an unclosed one drops the rest, and a slash that opens none is dropped.
TEST(ArchiverFile, SignatureEscapes) {
    const struct {
        const char* raw;
        std::string bytes;
    } cases[] = {
        {"PK\\x03\\x04", std::string("PK\x03\x04", 4)},
        {"\\x1A", "\x1A"},
        {"\\x1a\\X", "\x1AX"},
        {"\\65\\066", "AB"},
        {"\\300", std::string(1, static_cast<char>(300 & 0xFF))},
        {"\\xFD7zXZ", "\xD7zXZ"},  // every hex digit counts; the low eight bits stay
        {"\\x!", "x!"},
        {"a/*comment*/b", "ab"},
        {"a/*out/*nested*/still out*/b", "ab"},
        {"ab/*never closed /* nor this", "ab"},
        {"a/b/", "ab"},
        {"*a*/", "*a*"},
        {"; two  blanks\t", "; two  blanks\t"},
        {"\\\\\\'\\\"\\q", "\\'\"q"},
        {"\\a\\b\\t\\n\\r", "\a\b\t\n\r"},
        {"ab\\0cd", "ab"},  // the signature ends at a zero byte
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeSignature(c.raw), c.bytes) << c.raw;
}

// Drive T maps to the temporary directory, and its bin is put first on PATH so stub programs made
// there are found; TearDown restores PATH.
class ArchiverFiles : public testing::Test {
protected:
    void SetUp() override {
        drives_.Map('T', dir_.path());
        savedPath_ = getenv("PATH");
        dir_.Dir("bin");
        setenv("PATH", (dir_.Host("bin") + ":" + savedPath_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

    // The stub is only a shebang line; the mode decides whether the search accepts it.
    void MakeProgram(const std::string& name, mode_t mode = 0755) {
        dir_.Write("bin/" + name, "#!/bin/sh\n");
        ASSERT_EQ(chmod(dir_.Host("bin/" + name).c_str(), mode), 0);
    }
    // Fills only what identification needs: name, offset, signature, and list and extract commands
    // whose first word is the program.
    static ArchiverDef Def(const std::string& name, int32_t offset, const std::string& signature,
                           const std::string& program = "sh") {
        ArchiverDef def;
        def.archiverName = name;
        def.signatureOffset = offset;
        def.signatureBytes = signature;
        def.listCommand = program + " -l";
        def.extractCommand = program + " -x";
        return def;
    }
    std::string Identify(const std::string& file, const std::vector<ArchiverDef>& list) {
        // The file is named through drive T, so identification goes through the drive mapping.
        const ArchiverDef* def = identifyArchive("T:\\" + file, list);
        return def == nullptr ? "none" : def->archiverName;
    }

    test::TempDir dir_;
    test::DriveMapping drives_;
    std::string savedPath_;
};

// F is 16 bytes; a negative offset counts back from the end, so -4 starts at byte 12, "CDEF".
TEST_F(ArchiverFiles, SignatureAtItsOffsetFromTheStartOrTheEnd) {
    dir_.Write("F", "0123456789ABCDEF");
    const std::string sig100 = "0123456789ABCDEF" + std::string(84, 'z');
    const struct {
        ArchiverDef def;
        const char* expected;
    } cases[] = {
        {Def("START", 0, "0123"), "START"},
        {Def("INSIDE", 4, "456"), "INSIDE"},
        {Def("LAST4", -4, "CDEF"), "LAST4"},
        {Def("END-2", -2, "EF"), "END-2"},
        {Def("WRONG", 1, "0123"), "none"},
        {Def("PAST-END", 14, "EFG"), "none"},      // fewer bytes than the signature
        {Def("BEFORE-START", -17, "0"), "none"},  // before the file's first byte
        {Def("EMPTY", 0, ""), "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(Identify("F", {c.def}), c.expected) << c.def.archiverName;

    // Only the first 79 bytes of a longer signature are compared.
    dir_.Write("LONG", sig100.substr(0, 79));
    EXPECT_EQ(Identify("LONG", {Def("LONG", 0, sig100)}), "LONG");
    dir_.Write("LONG", sig100.substr(0, 78));
    EXPECT_EQ(Identify("LONG", {Def("LONG", 0, sig100)}), "none");

    // The first that fits wins; a file that cannot be read fits none.
    EXPECT_EQ(Identify("F", {Def("NO", 0, "X"), Def("ONE", 0, "01"), Def("TWO", 0, "0")}), "ONE");
    // A file that cannot be opened matches nothing.
    EXPECT_EQ(Identify("MISSING", {Def("ANY", 0, "0")}), "none");
    dir_.Dir("DIR");
    // A directory is not read as an archive.
    EXPECT_EQ(Identify("DIR", {Def("ANY", 0, "0")}), "none");
}

// The programs of both the list and extract commands are looked up on PATH as written, or taken as
// a path when given as one: no extension is added, case is kept, and each must be an executable
// file, not a directory.
TEST_F(ArchiverFiles, BothProgramsMustBeRunnable) {
    dir_.Write("F", "PK\x03\x04");
    MakeProgram("UNZIP.EXE");
    MakeProgram("plain", 0644);
    dir_.Dir("bin/adir");
    ArchiverDef noExtract = Def("NO-EXTRACT", 0, "PK", "UNZIP.EXE");
    noExtract.extractCommand.clear();
    ArchiverDef noList = Def("NO-LIST", 0, "PK", "UNZIP.EXE");
    noList.listCommand = "missing-lister -v";
    const struct {
        ArchiverDef def;
        const char* expected;
    } cases[] = {
        {Def("AS-WRITTEN", 0, "PK", "UNZIP.EXE"), "AS-WRITTEN"},
        {Def("NO-EXTENSION-ADDED", 0, "PK", "UNZIP"), "none"},
        {Def("CASE-KEPT", 0, "PK", "unzip.exe"), "none"},
        {Def("NOT-EXECUTABLE", 0, "PK", "plain"), "none"},
        {Def("DIRECTORY", 0, "PK", "adir"), "none"},
        {Def("BY-PATH", 0, "PK", dir_.Host("bin/UNZIP.EXE")), "BY-PATH"},
        {noExtract, "none"},
        {noList, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(Identify("F", {c.def}), c.expected) << c.def.archiverName;
    // A definition whose program fails is skipped, and the search goes on to the next.
    EXPECT_EQ(Identify("F", {Def("NOT-EXECUTABLE", 0, "PK", "plain"), Def("NEXT", 0, "PK")}), "NEXT");

    EXPECT_EQ(findProgram("UNZIP.EXE"), dir_.Host("bin/UNZIP.EXE"));
    EXPECT_EQ(findProgram("plain"), std::nullopt);
    // The program is the command's text up to its first blank.
    EXPECT_EQ(CommandProgram("sh -c 'x y'"), "sh");
    EXPECT_EQ(CommandProgram("unzip"), "unzip");
}

// The working directory is searched before the config directory, and a bad file there is reported
// rather than falling back.
TEST_F(ArchiverFiles, LoadedFromTheSearchWithItsErrors) {
    SettingsSearch search;
    search.currentDirectory = dir_.Host("work");
    dir_.Dir("work");
    EXPECT_EQ(loadArchivers(search).error, kArchiverFileNotFound);
    // The config directory is given with its trailing slash.
    search.configDirectory = dir_.Host("config") + "/";
    dir_.Write("config/ARCHIVER.KCF", "21\n" + Definition("MINE"));
    EXPECT_EQ(Names(loadArchivers(search)), std::vector<std::string>{"MINE"});
    dir_.Write("work/ARCHIVER.KCF", "20\n" + Definition("HERE"));
    EXPECT_EQ(loadArchivers(search).error, kArchiverBadHeader) << "the working directory's file comes first";
}

// The shipped definitions, against archives the real programs make here.
TEST_F(ArchiverFiles, ShippedDefinitionsIdentifyRealArchives) {
    SettingsSearch search;
    search.currentDirectory = dir_.path();
    search.executablePath = ExecutablePath();  // the build copies the file beside the tests
    const ArchiverLoad load = loadArchivers(search);
    ASSERT_EQ(load.error, kArchiversLoaded);
    // The shipped file lists seven definitions in this order; only the first four are made here.
    EXPECT_EQ(Names(load), (std::vector<std::string>{"ZIP", "7Z", "TAR.GZ", "TAR.XZ", "ARJ", "LHA", "RAR"}));

    dir_.Write("in/member.txt", "a member\n");
    dir_.Write("notes.txt", "plain text, no archive\n");
    const struct {
        const char* archiver;
        const char* programs;  // needed to make and to use the archive
        const char* make;
        const char* file;
    } kinds[] = {
        {"ZIP", "zip unzip", "zip -q ../a.zip member.txt", "a.zip"},
        {"7Z", "7z", "7z a ../a.7z member.txt >/dev/null", "a.7z"},
        {"TAR.GZ", "tar gzip", "tar -czf ../a.tar.gz member.txt", "a.tar.gz"},
        {"TAR.XZ", "tar xz", "tar -cJf ../a.tar.xz member.txt", "a.tar.xz"},
    };
    int made = 0;
    for (const auto& k : kinds) {
        // command -v fails for a program missing from PATH, and the loop exits 1 at the first one.
        const std::string check =
            std::string("for p in ") + k.programs + "; do command -v $p >/dev/null || exit 1; done";
        if (RunCommandLine(check, dir_.path()) != 0) {
            // A missing program skips only that kind; the loop continues.
            std::cout << "[ SKIPPED  ] " << k.archiver << ": " << k.programs << " missing\n";
            continue;
        }
        // Run inside "in", so the archive lands in the temporary directory's root under the name
        // in file.
        ASSERT_EQ(RunCommandLine(k.make, dir_.Host("in")), 0) << k.make;
        EXPECT_EQ(Identify(k.file, load.list), k.archiver);
        ++made;
    }
    // Plain text matches no shipped signature.
    EXPECT_EQ(Identify("notes.txt", load.list), "none");
    // Skips rather than passes when no archiver could be tested.
    if (made == 0) GTEST_SKIP() << "no archiver is installed";
}

}  // namespace
}  // namespace kesh
