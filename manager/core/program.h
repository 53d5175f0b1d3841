// The file manager's working state set up at start and read by every window:
// the command line's choices, the working settings, the drives named, the
// temporary directory and the date of the day. One instance for the run;
// tests reset it.
#pragma once

#include <string>

#include "common/settings.h"

namespace kesh {

struct ProgramState {
    // Drive letters named on the command line, upper case, in order.
    std::string commandDrives;
    // The drive letter being worked on; at start the system's current drive.
    char currentLetter = 'C';
    // "/XT": '+' and '-' act as '>' and '<', and unlogged directories are
    // marked with a centred dot instead of '+'.
    bool xtKeys = false;
    // Code-page-437 byte that marks directories whose files were not read.
    uint8_t unloggedMark = '+';
    // The working settings (colours, columns, sort, editor, viewer ...),
    // the command line's values already in force.
    ManagerSettings settings;
    // The environment's temporary directory, without a final '/'.
    std::string tempDirectory;
    // The date the program started, "dd-mm-yy" or "mm-dd-yy".
    std::string todayText;
    // Lines in use, and the count the screen had before the program began.
    int lineCount = 25;
    int previousLineCount = 25;
};

ProgramState& Program();
void ResetProgram();

}  // namespace kesh
