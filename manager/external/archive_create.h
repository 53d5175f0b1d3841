// Ctrl+F5 in the file window: the tagged files packed into a new or an
// existing archive by an archiver definition that has an add command.
//
// The dialog, on the three bottom rows: the archive name ("ARCHIVE all
// tagged files to:", history list 5); the option form (A: the next
// definition with an add command, round the list; R: recurse, shown "No "
// for a definition without a recurse option; B: background; Enter accepts,
// Escape cancels); the command line, shown and edited in place
// ("Command: ", history list 5), with room after it for more options. Then
// the tagged files are appended and the command runs.
//
// The command line: the definition's add command, its recurse option when
// asked for, the archive's host path, what the user added, each tagged file
// and ">/dev/null". Every path is one word quoted for the shell. The
// archiver runs in the deepest directory that holds every tagged file (the
// directory shown, in the directory view); each file is given by its path
// from there (so the members keep their paths below that directory; see
// FileArgument), a file on another drive by its full host path.
//
// In the foreground the archiver runs apart from the terminal as the
// archive window's archivers do (RunQuietly: the busy sign turns, Escape
// stays kesh's); afterwards the archive's directory is read again when it
// is logged and a result other than 0 is reported. In the background it runs on its
// own thread (archive_runs.h), which wakes the main thread's wait for a
// command key when it ends; the main thread then does the same
// (ApplyFinishedArchiveRuns).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/external/archivers.h"

namespace kesh {

struct FileEntry;

// --- The command line (pure) -------------------------------------------------

// The first definition with an add command, and the one after `current`
// in list order, round to the head, staying on `current` when no other has
// one. Null when none has an add command.
const ArchiverDef* FirstAddDefinition(const std::vector<ArchiverDef>& list);
const ArchiverDef* NextAddDefinition(const std::vector<ArchiverDef>& list, const ArchiverDef* current);

// Where the archive goes, in program form: its path and its directory (with
// a final backslash).
struct ArchiveTarget {
    std::string path;
    std::string directory;
};
// The name typed: a path with a drive ("C:...") or from a drive's root
// ("\...", on `drive`) as it is, anything else below `windowDirectory`.
// Existing directories on the way are found as typed paths are; the last
// name stays as typed. nullopt for a name that names no place.
std::optional<ArchiveTarget> ArchiveTargetFor(std::string_view typed, const std::string& windowDirectory, char drive);

// The start of the command: the add command, a blank, the recurse option
// and a blank when asked for and the definition has one, and the archive's
// host path quoted for the shell.
std::string CreateCommandStart(const ArchiverDef& def, bool recurse, const std::string& archiveHostPath);

// The directory the archiver runs in (program form): the deepest one that
// holds every directory given when they lie on one drive, else the first.
std::string CommonDirectory(const std::vector<std::string>& directories);

// One file as the archiver gets it: its path below the host working
// directory when it lies there ("./" before one that starts with '-' or
// '@', which archivers read as an option or a list file), else its full
// host path; quoted for the shell.
std::string FileArgument(const std::string& fileHostPath, const std::string& hostWorkingDirectory);

// The command as it runs: what the user left of the command (trailing blanks
// dropped), a blank, each file argument followed by a blank, ">/dev/null".
std::string CompleteCreateCommand(std::string edited, const std::vector<std::string>& fileArguments);

// A command line longer than this is refused: the interpreter gets it as one
// argument, which the system limits to 128 KiB.
inline constexpr size_t kLongestCreateCommand = 120 * 1024;

// --- The command -----------------------------------------------------------------

// Ctrl+F5 over the active view. Gives true when an archiver was started
// (the caller draws the page from the top, the selection on its first file).
bool createArchive();

// Runs the command in the foreground, or on a thread of its own and
// returns at once, in hostWorkingDirectory (the host path of the program
// path workingDirectory). workingDirectory and archiveDirectory are program
// paths, read again when the run ends.
void runArchiveCommand(bool background, const std::string& command, const std::string& workingDirectory,
                       const std::string& hostWorkingDirectory, const std::string& archiveDirectory);

// On the main thread, at a key read: for every background run that ended,
// the archive's directory read again (as after a copy to it) and a result
// other than 0 reported. Gives true when a run ended (the caller redraws
// what it shows: a view made stale is built again).
bool ApplyFinishedArchiveRuns();

// Before kesh quits: with archivers still running in the background, asks
// "Archiver still running.  Stop it?": Y stops them, N waits for them,
// anything else stays in kesh (false). When the program is asked to end
// (hang-up, terminate signal) they are stopped without a question.
bool MayQuitWithArchiveRuns();

}  // namespace kesh
