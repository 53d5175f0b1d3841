// Starting programs and the file services the launcher, the search and the
// batch file use: the command interpreter, quoting for the shell, whole-file
// writes and the reader that refuses what is not a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

// Maps drive T to a temporary directory and removes COMSPEC for each test, so CommandInterpreter
// falls back to its default; TearDown puts back the saved value.
class ProcessTest : public testing::Test {
protected:
    void SetUp() override {
        drives_.Map('T', dir_.path());
        const char* comspec = getenv("COMSPEC");
        if (comspec != nullptr) savedComspec_ = comspec;
        unsetenv("COMSPEC");
    }
    void TearDown() override {
        // An empty saved value is handled as if there had been no variable.
        if (savedComspec_.empty()) unsetenv("COMSPEC");
        else setenv("COMSPEC", savedComspec_.c_str(), 1);
    }
    test::TempDir dir_;
    test::DriveMapping drives_;
    std::string savedComspec_;
};

TEST_F(ProcessTest, RunsTheLineInTheDirectoryAndGivesItsResult) {
    dir_.Dir("sub");
    // The line's exit status is returned, and the output of pwd shows the command ran in sub.
    EXPECT_EQ(RunCommandLine("pwd > out; exit 3", dir_.Host("sub")), 3);
    EXPECT_EQ(dir_.Read("sub/out"), dir_.Host("sub") + "\n");
    // A shell ended by a signal is reported as 128 plus the signal number, 128 + 15 = 143 for
    // SIGTERM.
    EXPECT_EQ(RunCommandLine("kill -TERM $$", dir_.path()), 128 + SIGTERM);
}

// A child apart reads nothing from kesh's streams, writes nowhere but
// where its line redirects, and never runs outside its directory.
TEST_F(ProcessTest, AChildApartHasNoStreamsAndStaysInItsDirectory) {
    dir_.Dir("sub");
    const auto run = [](const std::string& command, const std::string& directory) {
        return WaitForCommandApart(StartCommandApart(command, directory), nullptr);
    };
    // read gets no input, so $? is 1 and got starts with "[1]". Neither of the noise lines reaches
    // got.
    EXPECT_EQ(run("read line; echo \"[$?]\" > got; echo noise; echo noise >&2; pwd >> got", dir_.Host("sub")), 0);
    EXPECT_EQ(dir_.Read("sub/got"), "[1]\n" + dir_.Host("sub") + "\n");
    // With a directory that does not exist the result is 126, and the command never runs.
    EXPECT_EQ(run("touch '" + dir_.Host("ran") + "'", dir_.Host("missing")), 126);
    EXPECT_FALSE(dir_.Exists("ran"));
}

TEST_F(ProcessTest, ComspecNamesTheInterpreter) {
    // The script records its first two arguments, which shows the interpreter receives "-c" and
    // then the whole line as one argument.
    dir_.Write("interp", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"" + dir_.Host("seen") + "\"\n");
    ASSERT_EQ(chmod(dir_.Host("interp").c_str(), 0755), 0);
    setenv("COMSPEC", dir_.Host("interp").c_str(), 1);
    EXPECT_EQ(CommandInterpreter(), dir_.Host("interp"));
    EXPECT_EQ(RunCommandLine("echo as typed", dir_.path()), 0);
    EXPECT_EQ(dir_.Read("seen"), "-c|echo as typed");
    // An empty COMSPEC counts as unset.
    setenv("COMSPEC", "", 1);
    EXPECT_EQ(CommandInterpreter(), "/bin/sh");
}

// Every text comes back from the shell exactly, whatever it holds.
TEST_F(ProcessTest, ShellQuoteIsOneWordForTheShell) {
    // Shell metacharacters, blanks, a newline, a leading dash and bytes that are not valid text;
    // each one must come back byte for byte, and nothing may create PWNED.
    const std::string texts[] = {"plain.txt",  "$(touch PWNED)", "a;touch PWNED", "`touch PWNED`", "it's",
                                 "two  blanks", "new\nline",     "-rf",           "\xff\xfe bytes", "*",
                                 "~user",       "a\\b",          "!x",            "%1"};
    for (const std::string& text : texts) {
        dir_.Write("got", "");
        const std::string line = "printf '%s' " + ShellQuote(text) + " > got";
        ASSERT_EQ(RunCommandLine(line, dir_.path()), 0) << text;
        EXPECT_EQ(dir_.Read("got"), text) << line;
    }
    EXPECT_FALSE(dir_.Exists("PWNED"));
    EXPECT_EQ(ShellQuote("/usr/bin/x.txt"), "/usr/bin/x.txt");
    // A text with no special characters stays as it is. A quote closes the single-quoted word, is
    // written as an escaped quote, and then a new quoted word opens.
    EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
}

TEST_F(ProcessTest, ProgramOnPathLooksForExecutables) {
    dir_.Write("tool", "#!/bin/sh\n");
    dir_.Write("plain", "");
    ASSERT_EQ(chmod(dir_.Host("tool").c_str(), 0755), 0);
    const std::string savedPath = getenv("PATH");
    // The leading empty entry and the directory that does not exist must be skipped, and a file
    // without execute permission does not count.
    setenv("PATH", (":" + dir_.path() + ":/nonexistent").c_str(), 1);
    EXPECT_TRUE(ProgramOnPath("tool"));
    EXPECT_FALSE(ProgramOnPath("plain"));
    EXPECT_FALSE(ProgramOnPath("missing"));
    setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(ProcessTest, WriteWholeFileReplacesAtOnceOrNotAtAll) {
    EXPECT_EQ(WriteWholeFile("T:\\NEW.SH", "one\n"), 0);
    EXPECT_EQ(dir_.Read("NEW.SH"), "one\n");
    ASSERT_EQ(chmod(dir_.Host("NEW.SH").c_str(), 0750), 0);
    // A second write replaces the contents, yet the 0750 set in between survives.
    EXPECT_EQ(WriteWholeFile("T:\\NEW.SH", "two\n"), 0);
    EXPECT_EQ(dir_.Read("NEW.SH"), "two\n");
    struct stat st {};
    ASSERT_EQ(stat(dir_.Host("NEW.SH").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u) << "an existing file keeps its permissions";

    dir_.Dir("adir");
    dir_.Write("ro", "keep");
    ASSERT_EQ(chmod(dir_.Host("ro").c_str(), 0444), 0);
    // Directories, read-only files, paths whose parent is missing and symbolic links are all
    // refused; the read-only file and the link's target keep their contents.
    EXPECT_EQ(WriteWholeFile("T:\\adir", "x"), kErrAccessDenied);
    EXPECT_EQ(WriteWholeFile("T:\\ro", "x"), kErrAccessDenied);
    EXPECT_EQ(dir_.Read("ro"), "keep");
    EXPECT_EQ(WriteWholeFile("T:\\MISSING\\X.SH", "x"), kErrPathNotFound);
    ASSERT_EQ(symlink("NEW.SH", dir_.Host("link").c_str()), 0);
    EXPECT_EQ(WriteWholeFile("T:\\link", "x"), kErrAccessDenied);
    EXPECT_EQ(dir_.Read("NEW.SH"), "two\n");
    // No temporary file is left anywhere.
    EXPECT_EQ(RunCommandLine("ls -A | grep -q kesh-copy && exit 1; exit 0", dir_.path()), 0);
}

TEST_F(ProcessTest, FileReaderReadsRegularFilesOnly) {
    dir_.Write("data", "abc");
    ASSERT_EQ(mkfifo(dir_.Host("fifo").c_str(), 0644), 0);
    dir_.Dir("dir");
    ASSERT_EQ(symlink("data", dir_.Host("link").c_str()), 0);
    ASSERT_EQ(symlink("/etc/passwd", dir_.Host("outside").c_str()), 0);
    {
        FileReader reader;
        ASSERT_EQ(reader.Open("T:\\link"), 0) << "a link inside the drive is followed";
        char buf[8];
        // All three bytes come in one read, and 0 marks the end of the file.
        EXPECT_EQ(reader.Read(buf, sizeof buf), 3);
        EXPECT_EQ(reader.Read(buf, sizeof buf), 0);
    }
    // One reader is reused for each failing Open, and none of them blocks or succeeds.
    FileReader reader;
    EXPECT_EQ(reader.Open("T:\\fifo"), kErrAccessDenied) << "a pipe would wait forever";
    EXPECT_EQ(reader.Open("T:\\dir"), kErrAccessDenied);
    EXPECT_EQ(reader.Open("T:\\outside"), kErrPathNotFound);
    EXPECT_EQ(reader.Open("T:\\missing"), kErrFileNotFound);
}

}  // namespace
}  // namespace kesh
