// The two files a run leaves behind: the history file KESHNU.HST, which keeps
// the prompt histories (history.h) from one run to the next, and the exit
// file KESHNU.CMD, a few lines for the user's shell.
//
// History file: records with no header and nothing between them, each a
// two-letter key naming the list ("at", "ss", "fn" ...), '=', the text and a
// zero byte. Lists are written in HistoryFileOrder(), each from slot 0 (most
// recent) on, and read back into the same slots. Reading takes what it can
// from a damaged file and never fails: a record with an unknown key, without
// its '=', or whose text holds a control character is skipped; a last record
// without its zero byte (a cut file) is dropped; records beyond a list's 16
// slots are dropped; only the first kMaxHistoryFileBytes bytes are read.
//
// Exit file: one line for a POSIX shell (and fish, whose quoting the texts
// also satisfy). After q it restarts kesh with the arguments it was given:
//     '/usr/local/bin/kesh' 'C' '/4'
// After Alt+Q it changes to the host directory of the highlighted directory:
//     cd '/home/ann/src'
// A shell function sources the file when its first line is a cd (README).
//
// Where the files are: found like the settings file (FindKeshFile), else
// created in the program path, the user's kesh directory by default. The
// environment variable KESH_EXIT_FILE names the exit file instead, so that a
// shell function can give each run a file of its own. Both files are
// replaced in one step (a new file renamed over the old), so two runs ending
// at once leave one complete file each. Failures are silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings.h"

namespace kesh {

inline constexpr std::string_view kExitFileVariable = "KESH_EXIT_FILE";
// A history file holds at most 176 texts of a prompt's width; a larger file
// is damaged, and only its head is read.
inline constexpr size_t kMaxHistoryFileBytes = 1 << 20;

// The bytes of the history file for the lists as they are now.
std::vector<uint8_t> EncodeHistoryFile();
// Appends the records of a history file's bytes to the lists (which are
// normally empty), by the rules above.
void DecodeHistoryFile(std::span<const uint8_t> bytes);

// Where the history and exit files are written: the file found by the
// search, else (and instead of a file of the installed program's data)
// `name` in the program path (a directory ending in '/').
std::string KeshFilePath(std::string_view name, const SettingsSearch& search,
                         const std::string& programPath);

// Start-up: fills the lists from the history file found by the search, when
// there is one.
void LoadHistory(const SettingsSearch& search);
// Exit: writes the history file. Returns 0 or the error number.
int SaveHistory(const std::string& path);

// A text for the shell as one word, quoted so that POSIX shells and fish
// read back exactly its bytes: runs of other characters in single quotes,
// each ' and \ as \' and \\ outside them.
std::string QuoteForShell(std::string_view text);

// The exit file's text: the restart line (the program and its arguments)
// when `directory` is empty, else the cd line to that host directory.
std::string ExitFileText(const std::optional<std::string>& directory, std::string_view program,
                         const std::vector<std::string>& arguments);

// Exit: writes the exit file. Returns 0 or the error number.
int SaveExitFile(const std::string& path, const std::string& text);

}  // namespace kesh
