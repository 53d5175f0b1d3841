/*
 * Parses the file manager's arguments into a freshly reset CommandLine. Empty and '.' arguments
 * are skipped, '/' arguments set options, and any other argument adds a drive letter.
 */
#include "manager/core/command_line.h"

namespace kesh {

namespace {

bool AsksForHelp(const std::string& arg) {
    if (arg.empty()) return false;
    if (arg[0] == '?') return true;
    // "/help" or "/Hx" asks for help too, as does any argument beginning with '?'.
    return arg.size() >= 2 && arg[0] == '/' && (arg[1] == '?' || arg[1] == 'h' || arg[1] == 'H');
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void ApplyOption(const std::string& arg, CommandLine& out) {
    if (arg.size() < 2) return;
    switch (arg[1]) {
        case '2': out.lines = 25; break;
        case '4': out.lines = 43; break;
        case '5': out.lines = 50; break;
        case '6': out.lines = 60; break;
        case 'X':
            // Only an argument beginning "/XT" turns on the XT keys; "/X" alone or "/Xt" does
            // nothing.
            if (arg.size() >= 3 && arg[2] == 'T') out.xtKeys = true;
            break;
        case 'E': out.editor = arg.substr(2); break;
        case 'V': out.viewer = arg.substr(2); break;
        default: break;
    }
}

}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& args, CommandLine& out) {
    out = CommandLine{};
    if (!args.empty() && AsksForHelp(args[0])) return CommandLineResult::ShowHelp;
    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] == '.') continue;
        if (arg[0] == '/') {
            ApplyOption(arg, out);
            continue;
        }
        // A non-letter returns at once, keeping the options already read in out. Clearing bit 0x20
        // below upper-cases the letter: 'd' (0x64) becomes 'D' (0x44).
        if (!IsLetter(arg[0])) return CommandLineResult::BadDrive;
        // More than 26 drive arguments can only repeat letters: the extra
        // ones are ignored.
        if (out.drives.size() < 26) out.drives.push_back(static_cast<char>(arg[0] & ~0x20));
    }
    return CommandLineResult::Run;
}

}  // namespace kesh
