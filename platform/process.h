// Starting other programs: the command interpreter runs a command line in a
// directory, on the terminal, and kesh waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kesh {

// The command interpreter: COMSPEC when it is set and not empty, else
// /bin/sh. It is started as `interpreter -c command`.
[[nodiscard]] std::string CommandInterpreter();

// Runs the command line, unchanged, through the command interpreter with
// `hostDirectory` as its working directory (kesh's own stays as it is; an
// empty or unusable directory leaves the child in kesh's), and waits until
// it ends. The child has the terminal kesh took as its standard streams
// (kesh's own streams without one), stays in kesh's process group, which
// holds the terminal's foreground, and has every signal at its default:
// Ctrl-C and Ctrl-\ reach it alone, since kesh ignores them while it waits;
// Ctrl-Z stops both, and both go on together. Returns the exit status, 128
// plus the signal that ended the child, or -1 when it could not be started.
int RunCommandLine(const std::string& command, const std::string& hostDirectory);

// Starts the command line through the command interpreter apart from the
// terminal, for a run that goes on while kesh keeps the screen and the
// keyboard: in `hostDirectory` (as RunCommandLine), with its standard
// streams on /dev/null, in a process group of its own (no key typed at the
// terminal reaches it; StopCommandApart reaches it and everything it
// started), every signal at its default. Touches nothing of the process
// (signal actions, working directory), so any thread may call it. Gives the
// child's process id, or -1 when it could not be started. A working
// directory that cannot be entered ends the child with 126 before it runs
// anything.
[[nodiscard]] int StartCommandApart(const std::string& command, const std::string& hostDirectory);

// Waits until a child of StartCommandApart ends, calls `ended` while its
// process id still names it (a stop sent before `ended` returns reaches it
// and nothing else), then gives its result as RunCommandLine gives it (-1
// when it cannot be waited for).
int WaitForCommandApart(int pid, const std::function<void()>& ended);

// Asks a child of StartCommandApart, and every program it started, to end
// (SIGTERM to its process group); `now` sends SIGKILL instead.
enum class StopHow : uint8_t { Ask, Now };
void StopCommandApart(int pid, StopHow how);

// A text as one word for the shell: as it is when it holds only letters,
// digits and _-./+,:@%= (and does not begin with '-'), else in single
// quotes, each single quote written as '\'' so that nothing in it (blanks,
// $, `, ;, quotes, line ends) is interpreted.
[[nodiscard]] std::string ShellQuote(std::string_view text);

// The directory of the running program's file, with a final '/' (empty when
// it cannot be found).
[[nodiscard]] std::string ProgramFileDirectory();

// The path of the program the command interpreter would start for this
// name: the first regular file of that name the user may execute along PATH
// (a name holding a '/' is looked at where it is); nullopt when there is
// none.
[[nodiscard]] std::optional<std::string> FindProgramOnPath(std::string_view name);

// Whether a program of this name is found, executable, along PATH (a name
// holding a '/' is looked at where it is).
[[nodiscard]] bool ProgramOnPath(std::string_view name);

}  // namespace kesh
