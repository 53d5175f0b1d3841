// Starting other programs: the one launcher (runProgram) that hands the
// terminal to a command line run by the command interpreter and takes it
// back, the command line for a program on one file (runOnFile), the execute
// screen, Edit from both windows and the configuration program.
//
// Every path kesh itself puts into a command line is the file's host path,
// quoted for the shell, so that no file name can run anything; what the user
// types on the execute screen runs as typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kesh {

struct FileEntry;

// Runs the command line through the command interpreter in `directory`
// (program form), waits, and gives the interpreter's result (-1 when it
// could not be started). saveScreen keeps the screen and puts it back;
// clearScreen blanks it (light grey on black) with the cursor at the top
// left; showCursor shows the cursor while the child runs; releaseKeyboard
// flushes the keys typed ahead and pauses the clock. The display is handed
// over whatever the flags (the child gets the terminal in its normal modes);
// while the execute screen is up the child's output scrolls in the rows below
// its header. Afterwards the whole screen is shown again. `drive` is the
// drive of the current tree; kesh's own working directory is left alone.
int runProgram(bool saveScreen, bool clearScreen, bool showCursor, bool releaseKeyboard,
               const std::string& command, char drive, const std::string& directory);
// A program path of `name` in `directory`: C:\ and A give C:\A, C:\D and A give C:\D\A.
std::string JoinPath(const std::string& directory, std::string_view name);
// The drive letter of the current tree, 0 when no drive is logged.
char CurrentTreeDrive();
// The host path of a directory of a drive, "" when it lies on no drive (a
// child run there starts in kesh's working directory).
std::string HostDirectory(const std::string& directory);
// runProgram in a host directory outside the drives (kesh's private
// working directory).
int RunProgramInHost(bool saveScreen, bool clearScreen, bool showCursor, bool releaseKeyboard,
                     const std::string& command, const std::string& hostDirectory);
// A run that shows nothing (an archiver's, whose output the command line
// sends to a file or /dev/null): kesh's screen stays with its busy sign,
// the keyboard stays kesh's, the child's standard streams are /dev/null and
// it runs in `hostDirectory` or not at all (result 126).
int RunQuietly(const std::string& command, const std::string& hostDirectory);

// The command line that runs `program` on a file: the program, one blank
// when the program is not empty, and the file's host path quoted for the
// shell. nullopt when the path lies on no drive.
std::optional<std::string> CommandOnFile(std::string_view program, const std::string& programPath);

// runProgram with CommandOnFile for the entry, in the entry's directory;
// `flag` is saveScreen, clearScreen and showCursor. A file whose path
// cannot be given is not run (-1).
int runOnFile(bool flag, std::string_view program, const FileEntry& entry);

// The editor to run: the configured one, unless it is empty or the
// built-in "E.EXE" (any case), which mean the user's VISUAL, else EDITOR,
// else vi.
std::string EditorCommand(std::string_view configured, std::string_view visual, std::string_view editor);
// The same for the program's configured editor and the environment.
std::string EditorToRun();

// The text the execute screen's command line starts with for a file: the
// file's name, as "./name" quoted for the shell when needed, when it is an
// executable regular file; else empty.
std::string ExecutableStart(const FileEntry& entry);

// The execute screen over a working directory (program form): a command
// line at a time until Escape; `initial` is the first command line's text.
void RunExecuteScreen(const std::string& workingDirectory, const std::string& initial);

// x and Alt+X in the directory window: the execute screen in the current
// directory. In the file window: in the file's directory, the command line
// starting with an executable file's name.
void ExecuteFromDirectoryWindow();
void ExecuteOnFile(const FileEntry& entry);

// e and Alt+E in the directory window: "EDIT file:" and the editor on the
// name typed (relative to the current directory, or a full path).
void EditFromDirectoryWindow();
// e in the file window: the editor on the entry.
void EditFile(const FileEntry& entry);

// Alt+F10: kesh_cfg from beside the kesh executable.
void RunConfigurationProgram();

// The command line that starts the configuration program found in
// `programDirectory` (a host directory ending in '/').
std::string ConfigurationCommand(const std::string& programDirectory);

}  // namespace kesh
