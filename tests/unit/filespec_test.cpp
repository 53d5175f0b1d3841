/*
 * Checks how typed filespec text compiles into a PaneFilespec and which file names the result lets
 * through. Shows compiles and matches in one step, so the tables read as typed text against a name
 * on disk. Other tests look at the compiled items, the active flag and item count, the shortened
 * display text, and the per-pane state set by SetFilespec and ResetFilespecs. That pane state is
 * global behind Filespecs(), so the pane test resets it first and again at its end.
 */
#include "manager/files/filespec.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "manager/files/file_list.h"

namespace kesh {
namespace {

// Whether a filespec shows a file, given the file's name on disk.
bool Shows(std::string_view typed, std::string_view fileName) {
    // The name passes through MakeDisplayName before matching, so each pattern is compared with
    // the displayed form of the name rather than the raw bytes on disk.
    return MatchFilespec(CompileFilespec(typed), MakeDisplayName(fileName));
}

TEST(FilespecMatch, WhichFilesEachFilespecShows) {
    struct Case {
        const char* filespec;
        const char* file;
        bool shown;
    } cases[] = {
        {"*.C", "README.C", true},
        {"*.C", "MAIN.C", true},
        {"*.C", "MAKEFILE", false},
        {"*.C", "main.c", true},  // case never matters
        {"*.c", "MAIN.C", true},
        {"*.C", "MAIN.CC", false},
        {"M*.*", "MAIN.C", true},
        {"M*.*", "MAKEFILE", true},
        {"M*.*", "README.C", false},
        {"README", "README", false},  // no dot: matches nothing
        {"README", "README.TXT", false},
        {"README.", "README", true},  // empty extension pattern: no extension
        {"README.", "README.C", false},
        {"*.C,-*.BAK", "FOO.BAK", false},
        {"*.C,-*.BAK", "FOO.TXT", true},
        {"*.C,-*.BAK", "MAIN.C", true},
        {"*.*,-*.BAK", "FOO.BAK", false},
        {"*.*,-*.BAK", "FOO.TXT", true},
        {"-*.BAK,*.C", "FOO.TXT", true},  // the exclusion lets everything through first
        {"-*.BAK,*.C", "FOO.BAK", false},
        {"-*.*", "ANY.THG", false},  // the matcher rejects, but the pane does not match (below)
        {"AB*.*", "ABC.D", true},
        {"AB*.*", "AB.D", true},
        {"AB*.*", "A.D", false},
        {"A*B.*", "AXB.C", false},  // compares "A*": a prefix with a star in it
        {"A*B.*", "A*XY.C", true},
        {"*.T*", "X.TXT", true},
        {"*.T*", "X.", false},
        {"?.C", "A.C", false},  // '?' is an ordinary character
        {"?.C", "?.C", true},
        {"**.**", "ANY.THG", true},
        {"ABCDEFGHI.*", "ABCDEFGHI.TX", false},  // longer than any name part
        {"ABCDEFGH.*", "ABCDEFGHI.TX", true},  // pieces of the shown text
        {"*.C,*.H,*.X,*.Y,*.Z,*.Q", "A.Q", false},  // only five items count
        {"*.C,*.H,*.X,*.Y,*.Z,*.Q", "A.Z", true},
        {"*.C,", "A.C", true},
        {"*.C,", "A.D", false},
        {"\xC3\x84*.*", "\xC3\xA4rger.txt", true},  // non-ASCII, case folded
        {"*.\xC3\xA9", "caf\xC3\xA9.\xC3\x89", true},
        {"-", "A.C", true},
        {",,,,", "A.C", false},
    };
    // Each row compiles its text afresh, so nothing carries from one case to the next; the message
    // names the failing pair.
    for (const Case& c : cases) EXPECT_EQ(Shows(c.filespec, c.file), c.shown) << c.filespec << " / " << c.file;
}

// The count is never below 1: empty text compiles to one item, and a trailing comma adds an empty
// second item, as "*.C," gives 2.
TEST(FilespecMatch, ActiveOnlyWhenTheLastItemIsNotStarDotStar) {
    struct Case {
        const char* typed;
        bool active;
        int count;
    } cases[] = {
        {"", false, 1},         {"*.*", false, 1},     {"-*.*", false, 1},  {"*.C", true, 1},
        {"*.C,*.*", false, 2},  {"*.*,-*.BAK", true, 2}, {"*.C,", true, 2}, {"a,b,c,d,e,f,g", true, 5},
        {"**.*x", false, 1},    {"x*.*", true, 1},
    };
    for (const Case& c : cases) {
        const PaneFilespec filespec = CompileFilespec(c.typed);
        EXPECT_EQ(filespec.active, c.active) << c.typed;
        EXPECT_EQ(filespec.count, c.count) << c.typed;
        // Unused slots are the match-everything form.
        for (int i = filespec.count; i < kMaxFilespecItems; ++i) {
            EXPECT_TRUE(filespec.items[i].nameWild && filespec.items[i].extWild);
            // Both lengths are zero, so a spare slot holds no text to compare against a name.
            EXPECT_EQ(filespec.items[i].nameLength + filespec.items[i].extLength, 0u);
        }
    }
    // -*.* lets every file through: it is not active, so nothing is matched.
    EXPECT_FALSE(CompileFilespec("-*.*").active);
}

// A wild pattern's length is one less than its character count, and that many leading characters
// are compared literally. For example, "A*B" gets length 2, so the compared prefix is "A*". That
// is why AXB.C fails and A*XY.C matches in the match table. Lengths count characters, not bytes,
// so "ÄÖ" is 2.
TEST(FilespecMatch, CompiledItems) {
    struct Case {
        const char* text;
        const char* name;
        uint32_t nameLength;
        bool nameWild;
        const char* ext;
        uint32_t extLength;
        bool extWild;
        bool exclude;
    } cases[] = {
        {"*.C", "*", 0, true, "C", 1, false, false},
        {"-AB*.C*", "AB*", 2, true, "C*", 1, true, true},
        {"A*B.TXT,rest", "A*B", 2, true, "TXT", 3, false, false},
        {"--X.Y", "-X", 2, false, "Y", 1, false, true},
        {"A.B.C", "A", 1, false, "B.C", 3, false, false},
        {"\xC3\x84\xC3\x96.\xE2\x82\xAC", "\xC3\x84\xC3\x96", 2, false, "\xE2\x82\xAC", 1, false, false},
        {"*", "", 0, false, "", 0, false, false},
    };
    // Only the first '-' marks an exclusion, as "--X.Y" keeps "-X" as its name. The text splits at
    // the first dot, so "A.B.C" has the extension "B.C".
    for (const Case& c : cases) {
        const FilespecItem item = CompileFilespecItem(c.text);
        EXPECT_EQ(item.namePattern, c.name) << c.text;
        EXPECT_EQ(item.nameLength, c.nameLength) << c.text;
        EXPECT_EQ(item.nameWild, c.nameWild) << c.text;
        EXPECT_EQ(item.extPattern, c.ext) << c.text;
        EXPECT_EQ(item.extLength, c.extLength) << c.text;
        EXPECT_EQ(item.extWild, c.extWild) << c.text;
        EXPECT_EQ(item.exclude, c.exclude) << c.text;
    }
    // A text without a dot sets noDot; the match table shows such an item matching no file.
    EXPECT_TRUE(CompileFilespecItem("*").noDot);
}

// Text wider than 14 cells keeps its first 13 cells plus the marker glyph, measured in cells
// rather than bytes. For example, eight "Ä" plus ".TXT," is 13 cells even though it takes 21
// bytes.
TEST(FilespecMatch, DisplayTextAndOddTexts) {
    const std::string marker = Glyph(0x10);
    EXPECT_EQ(FilespecDisplayText("*.C,-*.BAK"), "*.C,-*.BAK");
    EXPECT_EQ(FilespecDisplayText("ABCDEFGHIJKLMN"), "ABCDEFGHIJKLMN");  // 14: as typed
    EXPECT_EQ(FilespecDisplayText("*.C,*.H,*.CPP,*.HPP,*.TXT,*.XY"), "*.C,*.H,*.CPP" + marker);  // 30 characters
    EXPECT_EQ(FilespecDisplayText("\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84.TXT,*.C"),
              "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84.TXT," + marker);
    EXPECT_EQ(CompileFilespec("").text, "*.*");

    // Any text compiles and matches without fault: long, all commas, all
    // minus signs, stars everywhere, control and invalid bytes.
    const std::string texts[] = {
        std::string(5000, 'A') + ".C",
        std::string(300, ','),
        std::string(300, '-'),
        std::string(300, '*') + "." + std::string(300, '*'),
        "\xFF\xFE.\x01\x1B[2J,-\x80*.*",
        "-.-,.,-",
    };
    // The match results are not checked here; each text only has to compile and match without
    // failing, and stay within the item limit and the 14-cell width.
    for (const std::string& text : texts) {
        const PaneFilespec filespec = CompileFilespec(text);
        EXPECT_LE(filespec.count, kMaxFilespecItems);
        EXPECT_LE(CellWidth(filespec.text), 14u);
        for (const char* file : {"A.C", "README", "\xFF.\xFE", "a-very-long-file-name.txt"})
            MatchFilespec(filespec, MakeDisplayName(file));
    }
    EXPECT_TRUE(Shows(std::string(300, '*') + "." + std::string(300, '*'), "ANY.THG"));
    // The 5000-character name pattern is longer than any displayed name, so even a name made only
    // of As misses it.
    EXPECT_FALSE(Shows(std::string(5000, 'A') + ".C", "AAAAAAAA.C"));
}

// SetFilespec changes only the pane it names, so pane 0 stays at the inactive "*.*" and still
// shows A.H.
TEST(FilespecMatch, PaneStateStartsAndResetsAsStarDotStar) {
    ResetFilespecs();
    SetFilespec(1, "*.C");
    EXPECT_TRUE(Filespecs().panes[1].active);
    EXPECT_FALSE(Filespecs().panes[0].active);
    EXPECT_TRUE(MatchFilespec(1, MakeDisplayName("A.C")));
    EXPECT_FALSE(MatchFilespec(1, MakeDisplayName("A.H")));
    EXPECT_TRUE(MatchFilespec(0, MakeDisplayName("A.H")));
    ResetFilespecs();
    for (const PaneFilespec& pane : Filespecs().panes) {
        EXPECT_EQ(pane.text, "*.*");
        EXPECT_FALSE(pane.active);
        EXPECT_EQ(pane.count, 1);
    }
}

}  // namespace
}  // namespace kesh
