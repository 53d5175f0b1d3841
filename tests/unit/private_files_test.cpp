// kesh's private working directory: made unreachable for other users, and
// removed with what an archiver wrote into it, also from a signal handler.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/private_files.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

TEST(PrivateFiles, ADirectoryOfItsOwnRemovedWithItsContents) {
    test::TempDir parent;
    std::string path;
    {
        PrivateDirectory work(parent.path());
        ASSERT_EQ(work.error(), 0);
        path = work.path();
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(path.rfind(parent.path() + "/kesh-", 0), 0u);
        ASSERT_EQ(::mkdir(work.Inside("DOCS").c_str(), 0755), 0);
        std::ofstream(work.Inside("DOCS/README.TXT")) << "member";
        ASSERT_EQ(::symlink(parent.path().c_str(), work.Inside("link").c_str()), 0);
        PrivateDirectory second(parent.path());
        EXPECT_NE(second.path(), path);
    }
    EXPECT_FALSE(HostPathExists(path));
    EXPECT_TRUE(HostPathExists(parent.path()));  // the link was not followed
}

// A crash: the handler removes the guarded files, the newest first, so the
// directory they were made in goes last.
TEST(PrivateFiles, GuardedPathsGoWhenASignalEndsTheProcess) {
    test::TempDir parent;
    const std::string dir = parent.Host("work");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::mkdir(dir.c_str(), 0700) != 0) _exit(2);
        GuardPath(dir);
        if (::mkdir((dir + "/DOCS").c_str(), 0700) != 0) _exit(2);
        GuardPath(dir + "/DOCS");
        std::ofstream(dir + "/DOCS/README.TXT") << "copy";
        GuardPath(dir + "/DOCS/README.TXT");
        signal(SIGABRT, [](int sig) {
            RemoveGuardedPaths();
            signal(sig, SIG_DFL);
            raise(sig);
        });
        abort();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(HostPathExists(dir));
}

}  // namespace
}  // namespace kesh
