// A file mapped for reading: what it maps, what it refuses, and a file
// that shrinks or grows under its mapping.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/errors.h"
#include "platform/mapped_file.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

class MappedFileTest : public testing::Test {
protected:
    void SetUp() override { drives_.Map('T', dir_.path()); }
    test::TempDir dir_;
    test::DriveMapping drives_;
};

TEST_F(MappedFileTest, MapsRegularFilesAndRefusesEverythingElse) {
    dir_.Write("a.txt", "hello");
    dir_.Dir("sub");
    ASSERT_EQ(::mkfifo(dir_.Host("pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("a.txt", dir_.Host("link").c_str()), 0);
    ASSERT_EQ(::symlink("/etc/passwd", dir_.Host("out").c_str()), 0);
    dir_.Write("empty", "");
    struct Case {
        const char* path;
        int err;
        const char* bytes;
    };
    const Case cases[] = {
        {"T:\\a.txt", kOk, "hello"},
        {"T:\\link", kOk, "hello"},  // a link to a file inside the drive
        {"T:\\empty", kOk, ""},
        {"T:\\sub", kErrAccessDenied, ""},
        {"T:\\pipe", kErrAccessDenied, ""},  // never opened: that would wait for a writer
        {"T:\\out", kErrPathNotFound, ""},   // a link out of the drive
        {"T:\\missing", kErrFileNotFound, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        MappedFile file;
        EXPECT_EQ(file.Open(c.path), c.err);
        EXPECT_EQ(file.Bytes(), c.bytes);
    }
}

// Truncated under the mapping: the lost pages read as zeros instead of
// ending the process, and Refresh maps what is there now.
TEST_F(MappedFileTest, AFileThatShrinksOrGrowsUnderItsMapping) {
    const std::string text(3 * 4096 + 100, 'x');
    dir_.Write("f", text);
    MappedFile file;
    ASSERT_EQ(file.Open("T:\\f"), kOk);
    ASSERT_EQ(file.Size(), text.size());
    ASSERT_EQ(::truncate(dir_.Host("f").c_str(), 10), 0);
    const std::string_view stale = file.Bytes();
    EXPECT_EQ(stale[3 * 4096 + 50], '\0');
    EXPECT_EQ(stale[5000], '\0');
    EXPECT_EQ(stale[5], 'x');
    EXPECT_TRUE(file.Refresh());
    EXPECT_EQ(file.Bytes(), "xxxxxxxxxx");
    dir_.Write("f", "a longer text");
    EXPECT_TRUE(file.Refresh());
    EXPECT_EQ(file.Bytes(), "a longer text");
    EXPECT_FALSE(file.Refresh());
}

// The handler mends only its own mappings: any other SIGBUS still goes to
// the handler that was there before (the default, or a sanitizer's), which
// ends the process.
TEST_F(MappedFileTest, OtherBusErrorsStillEndTheProcess) {
    dir_.Write("f", "bytes");
    const auto endedByTheBusError = [](int status) {
        return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) || (WIFEXITED(status) && WEXITSTATUS(status) != 2);
    };
    EXPECT_EXIT(
        {
            MappedFile file;
            if (file.Open("T:\\f") != kOk) _exit(2);
            raise(SIGBUS);
            _exit(2);
        },
        endedByTheBusError, "");
}

}  // namespace
}  // namespace kesh
