// The search for a text in files, and the command lines and batch lines
// built around file paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "manager/external/launch.h"
#include "manager/operations/file_text_commands.h"
#include "manager/operations/text_search.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

struct MatchCase {
    const char* text;
    std::vector<std::string> blocks;
    bool found;
};

TEST(TextMatcher, FindsTheTextInAnyBlockAndAcrossBlocks) {
    const MatchCase cases[] = {
        {"Hello", {"say hello"}, true},
        {"hello", {"SAY HELLO"}, true},                      // ASCII letters in any case
        {"Hello", {"xxhEL", "LOyy"}, true},                  // straddling two blocks
        {"abc", {"a", "b", "c"}, true},                      // across three blocks
        {"abc", {"ab", "xc"}, false},
        {"\xc3\xa9t\xc3\xa9", {"\xc3\x89T\xc3\x89"}, false},  // bytes beyond ASCII are compared exactly
        {"\xc3\xa9t\xc3\xa9", {"d\xc3\xa9T\xc3\xa9"}, true},
        {"a\x01" "b", {"A\x01", "B"}, true},                   // other bytes as they are
        {"[x]", {"[X]"}, true},
        {"@", {"`"}, false},                                  // '@' and '`' differ by 32 but are not letters
        {"", {"x"}, true},                                    // the empty text: any byte
        {"", {}, false},
    };
    for (const MatchCase& c : cases) {
        TextMatcher matcher(c.text);
        for (const std::string& block : c.blocks) matcher.Feed(block.data(), block.size());
        EXPECT_EQ(matcher.Found(), c.found) << "text \"" << c.text << "\" in " << c.blocks.size() << " blocks";
    }
}

class FileSearchTest : public testing::Test {
protected:
    void SetUp() override { drives_.Map('T', dir_.path()); }
    test::TempDir dir_;
    test::DriveMapping drives_;
    std::atomic<bool> cancel_{false};
};

TEST_F(FileSearchTest, FindsTextAcrossEveryReadBoundary) {
    // The text placed across the old 32,766-byte block end and across the
    // reader's own block end, and at the very end of the file.
    const size_t boundaries[] = {32766, kSearchBlockBytes, kSearchCancelStride, 3 * kSearchBlockBytes};
    for (size_t boundary : boundaries) {
        std::string bytes(boundary - 3, 'x');
        bytes += "NeedLE";
        bytes += std::string(100, 'y');
        dir_.Write("f", bytes);
        EXPECT_EQ(FileContainsText("T:\\f", "needle", cancel_), SearchResult::Found) << boundary;
        EXPECT_EQ(FileContainsText("T:\\f", "needles", cancel_), SearchResult::NotFound) << boundary;
    }
    dir_.Write("tail", std::string(kSearchBlockBytes, 'x') + "end");
    EXPECT_EQ(FileContainsText("T:\\tail", "END", cancel_), SearchResult::Found);
}

TEST_F(FileSearchTest, WhatCannotBeReadDoesNotHoldTheText) {
    dir_.Write("empty", "");
    dir_.Dir("dir");
    ASSERT_EQ(mkfifo(dir_.Host("fifo").c_str(), 0644), 0);
    EXPECT_EQ(FileContainsText("T:\\empty", "", cancel_), SearchResult::NotFound);
    EXPECT_EQ(FileContainsText("T:\\dir", "", cancel_), SearchResult::NotFound);
    EXPECT_EQ(FileContainsText("T:\\fifo", "", cancel_), SearchResult::NotFound);
    EXPECT_EQ(FileContainsText("T:\\missing", "", cancel_), SearchResult::NotFound);
}

TEST_F(FileSearchTest, CancelStopsBeforeTheFileIsSearchedThrough) {
    dir_.Write("big", std::string(2 * kSearchBlockBytes, 'x') + "needle");
    cancel_ = true;
    EXPECT_EQ(FileContainsText("T:\\big", "needle", cancel_), SearchResult::Stopped);
}

// Many files on worker threads: every result arrives on the calling thread,
// in order, and equals the one-file search.
class FileSearchThreads : public FileSearchTest {};

TEST_F(FileSearchThreads, ResultsArriveInOrderOnTheCallingThread) {
    std::vector<std::string> paths;
    std::vector<SearchResult> expected;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i);
        const bool holds = i % 3 == 0;
        dir_.Write(name, std::string(static_cast<size_t>(i) * 5000, 'x') + (holds ? "Text" : "Tex"));
        paths.push_back("T:\\" + name);
        expected.push_back(holds ? SearchResult::Found : SearchResult::NotFound);
    }
    paths.push_back("T:\\missing");
    expected.push_back(SearchResult::NotFound);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<SearchResult> got;
    SearchFiles(paths, "TEXT", cancel_, [&](size_t index, SearchResult result) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(index, got.size());
        got.push_back(result);
    }, 2);
    EXPECT_EQ(got, expected);

    // Cancelled after the fifth result: later files are either searched
    // through (they were under way) or Stopped, never wrongly NotFound.
    got.clear();
    SearchFiles(paths, "TEXT", cancel_, [&](size_t index, SearchResult result) {
        got.push_back(result);
        if (index == 4) cancel_ = true;
    }, 2);
    ASSERT_EQ(got.size(), paths.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != SearchResult::Stopped) {
            EXPECT_EQ(got[i], expected[i]) << i;
        }
    }

    // Cancelled before the start: nothing is searched, every file keeps its tag.
    got.clear();
    SearchFiles(paths, "TEXT", cancel_, [&](size_t, SearchResult result) { got.push_back(result); }, 2);
    EXPECT_EQ(got, std::vector<SearchResult>(paths.size(), SearchResult::Stopped));
}

TEST(BatchLine, ThePlaceholderTakesThePath) {
    struct Case {
        const char* mask;
        const char* line;
    } cases[] = {
        {"COPY %1 A:\\", "COPY '/x/a b' A:\\\n"},
        {"%f", "'/x/a b'\n"},
        {"a%%b", "a'/x/a b'b\n"},       // the first "%" and the character after it
        {"mv %1 %2", "mv '/x/a b' %2\n"},  // a later "%" stays
        {"end %", "end '/x/a b'\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(BatchLine(c.mask, "'/x/a b'"), c.line) << c.mask;
}

TEST(LaunchCommands, EditorAndCommandLines) {
    struct Case {
        const char* configured;
        const char* visual;
        const char* editor;
        const char* run;
    } cases[] = {
        {"E.EXE", "", "", "vi"},        {"e.exe", "code -w", "nano", "code -w"},
        {"", "", "nano", "nano"},       {"myedit --flag", "v", "e", "myedit --flag"},
    };
    for (const Case& c : cases) EXPECT_EQ(EditorCommand(c.configured, c.visual, c.editor), c.run) << c.configured;

    EXPECT_EQ(ConfigurationCommand("/opt/my tools/"), "'/opt/my tools/kesh_cfg'");
    test::TempDir dir;
    test::DriveMapping drives;
    drives.Map('T', dir.path());
    EXPECT_EQ(CommandOnFile("lp", "T:\\a;touch PWNED"), "lp '" + dir.path() + "/a;touch PWNED'");
    EXPECT_EQ(CommandOnFile("", "T:\\PLAIN.TXT"), dir.path() + "/PLAIN.TXT");
    EXPECT_EQ(CommandOnFile("lp", "Q:\\X"), std::nullopt);
}

}  // namespace
}  // namespace kesh
