#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/terminal.h"

namespace kesh {

namespace {

// The result of a child that ended with `status`: its exit code, or 128 plus
// the signal that ended it.
int ResultOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Waits for the child and reaps it; its result, or -1 when it could not be
// waited for.
int ReapChild(pid_t pid) {
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done == pid ? ResultOf(status) : -1;
}

}  // namespace

std::string CommandInterpreter() {
    const char* comspec = getenv("COMSPEC");
    if (comspec != nullptr && *comspec != '\0') return comspec;
    return "/bin/sh";
}

int RunCommandLine(const std::string& command, const std::string& hostDirectory) {
    // Everything the child needs is ready before the fork: after it, only
    // async-signal-safe calls.
    const std::string interpreter = CommandInterpreter();
    const char* argv[] = {interpreter.c_str(), "-c", command.c_str(), nullptr};
    const int terminal = TerminalDescriptor();
    static constexpr char kCannotStart[] = "kesh: the command interpreter could not be started\n";

    // As system() does: kesh ignores the keyboard's interrupt and quit while
    // the child runs, the child gets them at their defaults.
    struct sigaction ignore {}, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigset_t blockChild, oldMask;
    sigemptyset(&blockChild);
    sigaddset(&blockChild, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &blockChild, &oldMask);

    const pid_t pid = fork();
    if (pid == 0) {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        // A signal kesh found ignored at its start (nohup) stays ignored.
        if (oldInt.sa_handler != SIG_IGN) sigaction(SIGINT, &byDefault, nullptr);
        if (oldQuit.sa_handler != SIG_IGN) sigaction(SIGQUIT, &byDefault, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (terminal >= 0) {
            dup2(terminal, 0);
            dup2(terminal, 1);
            dup2(terminal, 2);
        }
        if (!hostDirectory.empty()) (void)!chdir(hostDirectory.c_str());
        execvp(argv[0], const_cast<char* const*>(argv));
        (void)!write(2, kCannotStart, sizeof kCannotStart - 1);
        _exit(127);
    }
    const int result = pid > 0 ? ReapChild(pid) : -1;
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return result;
}

int StartCommandApart(const std::string& command, const std::string& hostDirectory) {
    // Everything the child needs is ready before the fork: after it, only
    // async-signal-safe calls (another thread may hold any lock).
    const std::string interpreter = CommandInterpreter();
    const char* argv[] = {interpreter.c_str(), "-c", command.c_str(), nullptr};
    static constexpr char kNull[] = "/dev/null";
    const pid_t pid = fork();
    if (pid != 0) {
        if (pid < 0) return -1;
        // Both sides set the group, so that a stop sent at once finds it.
        (void)setpgid(pid, pid);
        return static_cast<int>(pid);
    }
    setpgid(0, 0);
    // A foreground run may have kesh ignore the keyboard's signals just now.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int sig : {SIGINT, SIGQUIT}) sigaction(sig, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = open(kNull, O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2) close(null);
    }
    // It never runs anywhere but where it was sent.
    if (!hostDirectory.empty() && chdir(hostDirectory.c_str()) != 0) _exit(126);
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
}

int WaitForCommandApart(int pid, const std::function<void()>& ended) {
    if (pid <= 0) return -1;
    // Waited for without reaping first: until it is reaped the process id
    // cannot be given to another process, so a stop sent before `ended`
    // returns reaches no stranger.
    siginfo_t info{};
    int waited;
    do {
        waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    } while (waited < 0 && errno == EINTR);
    if (ended) ended();
    return ReapChild(static_cast<pid_t>(pid));
}

void StopCommandApart(int pid, StopHow how) {
    if (pid <= 0) return;
    (void)kill(-static_cast<pid_t>(pid), how == StopHow::Now ? SIGKILL : SIGTERM);
}

std::string ShellQuote(std::string_view text) {
    // A word of these characters alone means itself to the shell.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) {
        const unsigned char c = static_cast<unsigned char>(ch);
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-./+,:@%=").find(ch) != std::string_view::npos;
    });
    if (plain && text[0] != '-') return std::string(text);
    std::string out = "'";
    for (char ch : text) {
        if (ch == '\'') out += "'\\''";
        else out += ch;
    }
    out += '\'';
    return out;
}

std::string ProgramFileDirectory() {
    const std::string self = ExecutablePath();
    const size_t slash = self.rfind('/');
    if (slash == std::string::npos) return "";
    return self.substr(0, slash + 1);
}

namespace {

// A regular file (after links) with an execute permission the user has.
bool IsRunnableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> FindProgramOnPath(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const std::string program(name);
    if (program.find('/') != std::string::npos) {
        if (IsRunnableFile(program)) return program;
        return std::nullopt;
    }
    const char* path = getenv("PATH");
    const std::string list = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (const std::string& dir : SplitSearchPath(list)) {
        std::string candidate = dir;
        if (candidate.back() != '/') candidate += '/';
        candidate += program;
        if (IsRunnableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

bool ProgramOnPath(std::string_view name) { return FindProgramOnPath(name).has_value(); }

}  // namespace kesh
