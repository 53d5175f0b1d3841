// The file manager's working state set up at start and read by every window:
// the command line's choices, the working settings, the drives named, the
// archiver definitions and the temporary directory. (What only the
// directory window shows, the unlogged mark and the date of the day, lives
// with it: DirWindow().) Part of the session (core/session.h).
#pragma once

#include <string>
#include <vector>

#include "common/settings.h"
#include "manager/external/archivers.h"

namespace kesh {

struct ProgramState {
    // The command line as given (without the program's name): the exit file
    // restarts kesh with it.
    std::vector<std::string> arguments;
    // Drive letters named on the command line, upper case, in order.
    std::string commandDrives;
    // The system's current drive when the program started.
    char systemDrive = 'C';
    // "/XT": '+' and '-' act as '>' and '<', and unlogged directories are
    // marked with a centred dot instead of '+' (DirWindow().unloggedMark).
    bool xtKeys = false;
    // The working settings (colours, columns, sort, editor, viewer ...),
    // the command line's values already in force.
    ManagerSettings settings;
    // Where the settings, history, exit and archiver files are looked for.
    SettingsSearch fileSearch;
    // The archiver definitions read at start, in file order (empty when
    // loading failed), and the loader's error number (0: loaded).
    std::vector<ArchiverDef> archivers;
    int archiverError = kArchiversLoaded;
    // The environment's temporary directory, without a final '/'.
    std::string tempDirectory;
    // Lines in use, and the count the screen had before the program began.
    int lineCount = 25;
    int previousLineCount = 25;
    // Warnings of start-up (drive map entries left out), one line each, as
    // found: shown in a box once the screen is up, and on standard error.
    std::vector<std::string> startWarnings;
};

ProgramState& Program();
void ResetProgram();

}  // namespace kesh
