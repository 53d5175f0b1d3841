// The file manager's command line:
//   kesh [/2 | /4 | /5 | /6] [/Eeditor] [/Vviewer] [/XT] [C D .. Z]
#pragma once

#include <string>
#include <vector>

namespace kesh {

inline constexpr const char* kUsageText =
    "Usage: KESH [/2 | /4 | /5 | /6] [/Eeditor.EXE] [/Vviewer.EXE] [/XT] [C D .. Z]";

// What the command line asks for. Empty texts and zero lines mean "not set".
struct CommandLine {
    std::string drives;  // upper-case letters in the order given, at most 26
    int lines = 0;
    bool xtKeys = false;
    std::string editor;
    std::string viewer;
};

enum class CommandLineResult { Run, ShowHelp, BadDrive };

// Exit codes after the usage text was shown.
inline constexpr int kExitHelp = 2;
inline constexpr int kExitBadDrive = 3;

// Reads the arguments (without the program name). Only the first argument
// can ask for help ("/?", "/h", "/H", or one beginning with '?'); options are
// recognised by their second character, in upper case only; arguments
// beginning with '.' are ignored; any other argument names a drive by its
// first character, which must be a letter.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args, CommandLine& out);

}  // namespace kesh
