// The history file and the exit file: their bytes, what a damaged history
// file still gives, where both are written, and that a shell reading the
// exit file gets back exactly the directory or the arguments.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/settings.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/history_file.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Lists = std::map<std::string, std::vector<std::string>>;  // by file key

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Every non-empty list, slot 0 first, by its file key.
Lists AllLists() {
    Lists lists;
    for (HistoryKind kind : HistoryFileOrder()) {
        const HistoryList* list = HistoryOf(kind);
        if (list->count == 0) continue;
        lists[std::string(HistoryFileKey(kind))] =
            std::vector<std::string>(list->slots.begin(), list->slots.begin() + list->count);
    }
    return lists;
}

// The output of a shell command line.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "<popen failed>";
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

class HistoryFile : public ::testing::Test {
protected:
    void SetUp() override { ResetHistories(); }
    void TearDown() override { ResetHistories(); }
    test::TempDir dir;
};

TEST_F(HistoryFile, ListsAreWrittenInKeyOrderSlotBySlotAndReadBackTheSame) {
    AddToHistory(HistoryKind::BatchLineMask, "copy %s");
    AddToHistory(HistoryKind::FileName, "a");
    AddToHistory(HistoryKind::FileName, "b");
    AddToHistory(HistoryKind::FileName, "c");
    AddToHistory(HistoryKind::Attributes, "+A");
    const std::string expected = "at=+A\0fn=c\0fn=b\0fn=a\0bm=copy %s\0"s;
    const std::vector<uint8_t> bytes = EncodeHistoryFile();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    const Lists before = AllLists();
    ResetHistories();
    DecodeHistoryFile(bytes);
    EXPECT_EQ(AllLists(), before);
}

TEST_F(HistoryFile, ADamagedFileLoadsWhatItCan) {
    std::string seventeen;
    for (int i = 1; i <= 17; ++i) seventeen += "fs=" + std::to_string(i) + '\0';
    std::vector<std::string> sixteen;
    for (int i = 1; i <= 16; ++i) sixteen.push_back(std::to_string(i));
    const struct {
        const char* what;
        std::string bytes;
        Lists lists;
    } cases[] = {
        {"records in file order", "fn=B\0fn=A\0"s, {{"fn", {"B", "A"}}}},
        {"unknown key skipped", "zz=Q\0fn=A\0"s, {{"fn", {"A"}}}},
        {"last record cut", "fn=A\0fn=B"s, {{"fn", {"A"}}}},
        {"record without '='", "fnA\0fn=B\0"s, {{"fn", {"B"}}}},
        {"empty text", "fn=\0dp=/x\0"s, {{"dp", {"/x"}}}},
        {"control bytes in a text", "fn=a\x1b[2J\0fn=\x7f\0ss=ok\0"s, {{"ss", {"ok"}}}},
        {"lone zero bytes and short records", "\0\0f\0fn\0"s, {}},
        {"nothing", std::string(), {}},
        {"seventeen for one key, then another key", seventeen + "dt=1-2-3\0"s,
         {{"fs", sixteen}, {"dt", {"1-2-3"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetHistories();
        DecodeHistoryFile(Bytes(c.bytes));
        EXPECT_EQ(AllLists(), c.lists);
    }
}

// Full lists make a file of several 4096-byte blocks: every record comes
// back whole, wherever it lies.
TEST_F(HistoryFile, SavedFileLoadsEveryRecordWhole) {
    for (HistoryKind kind : HistoryFileOrder())
        for (int i = 0; i < kHistorySlots; ++i)
            AddToHistory(kind, std::string(HistoryFileKey(kind)) + std::to_string(i) + std::string(40, 'x'));
    const Lists saved = AllLists();
    const std::string path = dir.Host("KESHNU.HST");
    ASSERT_EQ(SaveHistory(path), 0);
    ASSERT_GT(fs::file_size(path), 8192u);

    ResetHistories();
    SettingsSearch search;
    search.currentDirectory = dir.path();
    LoadHistory(search);
    EXPECT_EQ(AllLists(), saved);
}

TEST_F(HistoryFile, FilesAreReplacedWhereFoundElseCreatedInTheProgramPath) {
    SettingsSearch search;
    search.currentDirectory = dir.Host("cwd");
    search.executablePath = dir.Host("prefix/bin/kesh");
    dir.Dir("cwd");
    const std::string programPath = dir.Host("config/kesh/");

    // Nowhere: the program path, made when missing.
    AddToHistory(HistoryKind::FileSpec, "*.C");
    std::string path = KeshFilePath(kHistoryFileName, search, programPath);
    EXPECT_EQ(path, programPath + "KESHNU.HST");
    ASSERT_EQ(SaveHistory(path), 0);
    EXPECT_EQ(dir.Read("config/kesh/KESHNU.HST"), "fs=*.C\0"s);

    // Shipped with an installed program: read, but the user's copy is
    // written into the program path.
    dir.Write("prefix/share/kesh/KESHNU.CMD", "shipped\n");
    EXPECT_EQ(KeshFilePath(kExitBatchFileName, search, programPath), programPath + "KESHNU.CMD");

    // Found in the working directory: replaced there.
    dir.Write("cwd/KESHNU.CMD", "old\n");
    path = KeshFilePath(kExitBatchFileName, search, programPath);
    EXPECT_EQ(path, dir.Host("cwd/KESHNU.CMD"));
    ASSERT_EQ(SaveExitFile(path, "cd '/'\n"), 0);
    EXPECT_EQ(dir.Read("cwd/KESHNU.CMD"), "cd '/'\n");
    EXPECT_EQ(dir.Read("prefix/share/kesh/KESHNU.CMD"), "shipped\n");
}

TEST(ExitFile, TextsForTheShell) {
    const struct {
        std::optional<std::string> directory;
        std::vector<std::string> arguments;
        const char* text;
    } cases[] = {
        {std::nullopt, {}, "'/opt/kesh/bin/kesh'\n"},
        {std::nullopt, {"C", "/4", "D"}, "'/opt/kesh/bin/kesh' 'C' '/4' 'D'\n"},
        {std::nullopt, {""}, "'/opt/kesh/bin/kesh' ''\n"},
        {"/home/ann/src", {"C"}, "cd '/home/ann/src'\n"},
        {"/", {}, "cd '/'\n"},
        {"/it's", {}, "cd '/it'\\''s'\n"},
        {"/a\\b'", {}, "cd '/a'\\\\'b'\\'\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExitFileText(c.directory, "/opt/kesh/bin/kesh", c.arguments), c.text);
    }
}

// What a shell does with the exit file: a directory with every awkward
// character is where sourcing the cd line leads, and the restart line gives
// the program exactly its arguments. POSIX shells and fish (zsh and fish
// when installed; scripts/setup.sh installs them).
TEST(ExitFile, ShellsReadBackEveryByte) {
    test::TempDir dir;
    const std::string awkward = "it's a \"dir\" $HOME `x` \\n; *\ttab\nline \xe9";
    dir.Dir(awkward);
    const std::string target = dir.Host(awkward);
    const std::string exitFile = dir.Host("KESHNU.CMD");
    const std::vector<std::string> arguments = {"%s|", "a b", "it's", "back\\\\slash", "$HOME", "new\nline", ""};
    const struct {
        const char* shell;
        const char* sourceAndPrint;  // sources $1 (or $argv[1]), prints the directory and a dot
    } shells[] = {
        {"sh", "sh -c '. \"$1\" && pwd -P && printf .' sh "},
        {"bash", "bash -c '. \"$1\" && pwd -P && printf .' bash "},
        {"zsh", "zsh -c '. \"$1\" && pwd -P && printf .' zsh "},
        {"fish", "fish -c 'source $argv[1]; and pwd -P; and printf .' "},
    };
    for (const auto& s : shells) {
        if (Output(std::string("command -v ") + s.shell).empty()) {
            std::printf("(%s is not installed)\n", s.shell);
            continue;
        }
        SCOPED_TRACE(s.shell);
        ASSERT_EQ(SaveExitFile(exitFile, ExitFileText(target, "kesh", {})), 0);
        EXPECT_EQ(Output(s.sourceAndPrint + exitFile), target + "\n.");

        ASSERT_EQ(SaveExitFile(exitFile, ExitFileText(std::nullopt, "printf", arguments)), 0);
        EXPECT_EQ(Output(std::string(s.shell) + " " + exitFile), "a b|it's|back\\\\slash|$HOME|new\nline||");
    }
}

// Two runs quitting at once: each replaces the history file in one step, so
// whoever reads it (the next run) finds one whole file, never a mix or a cut
// one, and no temporary file stays behind.
TEST_F(HistoryFile, TwoRunsQuittingAtOnceLeaveOneCompleteFile) {
    const std::string path = dir.Host("KESHNU.HST");
    // Each run's lists: sixteen long file names of its own letter.
    auto fill = [](char letter) {
        ResetHistories();
        for (int i = 0; i < kHistorySlots; ++i)
            AddToHistory(HistoryKind::FileName, std::to_string(i) + std::string(2000, letter));
        const std::vector<uint8_t> bytes = EncodeHistoryFile();
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string files[2] = {fill('a'), fill('b')};
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            fill(i == 0 ? 'a' : 'b');
            for (int round = 0; round < 200; ++round)
                if (SaveHistory(path) != 0) ::_exit(1);
            ::_exit(0);
        }
    }
    int reads = 0;
    for (int done = 0; done < 2;) {
        const std::string now = dir.Read("KESHNU.HST");
        if (now != "<missing>") {
            ++reads;
            ASSERT_TRUE(now == files[0] || now == files[1]) << "a file of " << now.size() << " bytes";
        }
        int status = 0;
        for (pid_t& child : children) {
            if (child > 0 && ::waitpid(child, &status, WNOHANG) == child) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                child = 0;
                ++done;
            }
        }
    }
    EXPECT_GT(reads, 0);
    const std::string last = dir.Read("KESHNU.HST");
    EXPECT_TRUE(last == files[0] || last == files[1]);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace kesh
