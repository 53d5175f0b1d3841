// Start-up and shutdown of the file manager: the command line, the drive
// map, the settings, the temporary directory, the screen, the clock, the
// drives named, the directory-window loop, and the way back out.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/keys.h"
#include "platform/backend.h"

namespace kesh {

// The lines of the message that the archiver definitions failed to load.
inline constexpr size_t kArchiverMessageLines = 4;

// Everything before the screen is taken: archiver definitions, command
// line, drive map, settings, date and temporary directory. Texts for the
// user go to `messages`, one line each; the drive map's warnings to
// Program().startWarnings. Gives -1 to go on, or the exit code to end with
// (2 help, 3 bad drive argument, 1 no drive at all). When the archiver
// definitions cannot be loaded (Program().archiverError), the first
// kArchiverMessageLines messages say so and ask for a key; when the
// temporary directory is missing, the last message asks for one. The
// caller waits for each key after printing the message that asks for it.
int PrepareStart(const std::vector<std::string>& args, std::vector<std::string>& messages);

// From the screen on: video mode, frame, clock, the drives named on the
// command line, the start-up warnings in a box the user dismisses with a
// key, then the directory-window loop until the user quits; the
// screen is put back at the end. Gives the quitting key, or 0 when no
// drive could be opened (none named exists, and neither does the system's
// current drive, or every query was cancelled).
int RunWithDisplay(DisplayBackend& display);

// Shutdown after the screen is put back: writes the history file and the
// exit file, which after Alt+Q (quit) changes to the highlighted directory
// and otherwise restarts the program with its arguments.
void SaveRunFiles(KeyCode quit);

// Every text the program prints outside its screen goes through here: one
// line, its control characters, escape sequences and invalid bytes shown as
// '?' (PrintableText), then a line feed.
void PrintOutsideScreen(std::FILE* to, std::string_view line);

// The whole program: what main() calls.
int RunFileManager(int argc, char** argv);

}  // namespace kesh
