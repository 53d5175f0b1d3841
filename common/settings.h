// The settings file KESHNU.INI: one binary record of 278 bytes that the
// configuration program writes and both programs read at start.
//
// The record is kept as its bytes and read and written through field
// descriptors with fixed offsets, so it is the same byte for byte on every
// machine: words are 16-bit little-endian, texts are NUL-terminated inside a
// fixed width, reserved bytes are carried along unchanged.
//
// Where the files live. The settings file, the history file KESHNU.HST,
// the exit command file KESHNU.CMD and the archiver definitions
// ARCHIVER.KCF are looked for, in this order, in the working directory, in
// the directory of the running program's file, along DPATH, along PATH
// (both ':'-separated lists of host directories), in the user's
// configuration directory ($XDG_CONFIG_HOME/kesh/, by default
// ~/.config/kesh/), and last in the data directory of an installed kesh
// (../share/kesh/ from the program's directory), where the shipped files
// are, so that the user's own copies win. The configuration directory is the
// default programPath: files that do not exist yet are created there.
// programPath is a host path ending in '/'.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/format.h"
#include "common/screen.h"

namespace kesh {

inline constexpr std::string_view kSettingsFileName = "KESHNU.INI";
inline constexpr std::string_view kHistoryFileName = "KESHNU.HST";
inline constexpr std::string_view kExitBatchFileName = "KESHNU.CMD";

constexpr size_t kSettingsRecordSize = 278;

// The record's bytes.
struct SettingsRecord {
    std::array<uint8_t, kSettingsRecordSize> bytes{};
};

// Field descriptors: where each field lies in the record.
struct ByteField { size_t offset; };
struct WordField { size_t offset; };          // 16-bit little-endian
struct TextField { size_t offset; size_t width; };  // NUL-terminated inside width

namespace field {
inline constexpr TextField signature{0, 4};  // "KS", version letter, NUL
inline constexpr WordField screenLines{4};   // 25, 43, 50 or 60
inline constexpr WordField logMethod{6};     // 0 root only, 1 tree only, 2 full disk
inline constexpr WordField dateFormat{8};    // 0 dd-mm-yy, else mm-dd-yy
inline constexpr ByteField scrollBarChar{10};  // 0xB0 scroll bars on, 0xB3 off
// 11..31 reserved
inline constexpr ByteField hiliteColor{32};
inline constexpr ByteField loliteColor{33};
inline constexpr ByteField barColor{34};
inline constexpr ByteField numberSeparator{35};  // ',' or '.'
inline constexpr ByteField globalColor{36};
inline constexpr ByteField disabledColor{37};
// 38..43 reserved
inline constexpr TextField archiveListCommand1{44, 12};
inline constexpr TextField archiveListCommand2{56, 12};
inline constexpr TextField programPath{68, 51};
inline constexpr TextField editorPath{119, 64};
inline constexpr TextField viewerPath{183, 64};
inline constexpr TextField archiveListCommand3{247, 12};
inline constexpr TextField archiveListCommand4{259, 12};
inline constexpr WordField fileColumns{271};   // 1..3
inline constexpr WordField sortMethod{273};    // 0 name, 1 ext, 2 date, 3 size, 4 unsorted
inline constexpr WordField sortOrder{275};     // 0 ascending, else descending
inline constexpr ByteField smallFileWindow{277};  // 0 bypassed, else selectable
}  // namespace field

// Each field follows the one before it, and the last one ends the record.
static_assert(field::screenLines.offset == field::signature.offset + field::signature.width);
static_assert(field::logMethod.offset == field::screenLines.offset + 2);
static_assert(field::dateFormat.offset == field::logMethod.offset + 2);
static_assert(field::scrollBarChar.offset == field::dateFormat.offset + 2);
static_assert(field::hiliteColor.offset == field::scrollBarChar.offset + 1 + 21);
static_assert(field::loliteColor.offset == field::hiliteColor.offset + 1);
static_assert(field::barColor.offset == field::loliteColor.offset + 1);
static_assert(field::numberSeparator.offset == field::barColor.offset + 1);
static_assert(field::globalColor.offset == field::numberSeparator.offset + 1);
static_assert(field::disabledColor.offset == field::globalColor.offset + 1);
static_assert(field::archiveListCommand1.offset == field::disabledColor.offset + 1 + 6);
static_assert(field::archiveListCommand2.offset ==
              field::archiveListCommand1.offset + field::archiveListCommand1.width);
static_assert(field::programPath.offset ==
              field::archiveListCommand2.offset + field::archiveListCommand2.width);
static_assert(field::editorPath.offset == field::programPath.offset + field::programPath.width);
static_assert(field::viewerPath.offset == field::editorPath.offset + field::editorPath.width);
static_assert(field::archiveListCommand3.offset ==
              field::viewerPath.offset + field::viewerPath.width);
static_assert(field::archiveListCommand4.offset ==
              field::archiveListCommand3.offset + field::archiveListCommand3.width);
static_assert(field::fileColumns.offset ==
              field::archiveListCommand4.offset + field::archiveListCommand4.width);
static_assert(field::sortMethod.offset == field::fileColumns.offset + 2);
static_assert(field::sortOrder.offset == field::sortMethod.offset + 2);
static_assert(field::smallFileWindow.offset == field::sortOrder.offset + 2);
static_assert(field::smallFileWindow.offset + 1 == kSettingsRecordSize);

uint8_t Get(const SettingsRecord& record, ByteField f);
uint16_t Get(const SettingsRecord& record, WordField f);
// The text up to its NUL (the whole width when there is none).
std::string Get(const SettingsRecord& record, TextField f);
void Set(SettingsRecord& record, ByteField f, uint8_t value);
void Set(SettingsRecord& record, WordField f, uint16_t value);
// Stores the text and a NUL and zeroes the rest of the field. A text that
// does not fit with its NUL is not cut: the field is left unchanged and the
// result is false.
bool Set(SettingsRecord& record, TextField f, std::string_view text);

// The record begins with "KS".
bool HasSignature(const SettingsRecord& record);
// The version letter, byte 2 (the current one is 'x').
uint8_t SettingsVersion(const SettingsRecord& record);
inline constexpr uint8_t kCurrentSettingsVersion = 'x';
// Versions before this one have no fileColumns, sortMethod, sortOrder.
inline constexpr uint8_t kSettingsVersionWithColumns = 'h';
// Versions before this one have no smallFileWindow.
inline constexpr uint8_t kSettingsVersionWithSmallWindow = 'x';

// A record of the configuration program's defaults: signature "KSx", 25
// lines, root-only logging, day first, scroll bars on, the colours Hilite
// 0x1E, Lolite 0x1B, Bar 0x70, Global 0x1A, Disabled 0x18, separator ',',
// the four archive list texts, editor "E.EXE", no viewer, 3 columns, sort by
// name ascending, small file window bypassed; zero everywhere else.
SettingsRecord DefaultSettingsRecord();

// The editor named when nothing else names one.
inline constexpr std::string_view kDefaultEditor = "E.EXE";

// ---------------------------------------------------------------------------
// Finding the files.

// Everything the search looks at, so tests can give it explicitly.
struct SettingsSearch {
    std::string currentDirectory;           // host path of the working directory
    std::string executablePath;             // host path of the running program's file
    std::optional<std::string> dpath;       // DPATH, ':'-separated
    std::optional<std::string> path;        // PATH, ':'-separated
    std::string configDirectory;            // the user's kesh directory, ends with '/'
};
// The search inputs of this process: working directory, /proc/self/exe,
// DPATH, PATH and the user's configuration directory.
SettingsSearch CurrentSettingsSearch();

enum class FoundIn : uint8_t {
    Nowhere,
    CurrentDirectory,
    ExecutableDirectory,
    Dpath,
    Path,
    ConfigDirectory,
    InstallDataDirectory,
};

struct FoundFile {
    std::string path;  // empty when not found
    FoundIn where = FoundIn::Nowhere;
};

// The first readable file of that name in the search order (working
// directory, program's directory, DPATH, PATH, configuration directory,
// install data directory). Relative entries of DPATH and PATH count from
// search.currentDirectory.
FoundFile FindKeshFile(std::string_view fileName, const SettingsSearch& search);

// The data directory of a kesh installed under a prefix, for the program's
// path PREFIX/bin/kesh: PREFIX/share/kesh/ (empty when the path has no
// parent directory to stand for the prefix).
std::string InstallDataDirectory(std::string_view executablePath);

// The directory part of a path, up to and including its last '/'; empty
// when it has none.
std::string DirectoryOf(std::string_view path);

// ---------------------------------------------------------------------------
// The file manager's working values.

// The values the file manager runs with. The defaults are its built-in
// values, used where the settings file supplies nothing (note: sort by
// extension, not by name as the configuration program's defaults).
struct ManagerSettings {
    int lines = 25;                // 25, 43, 50 or 60
    int logMethod = 0;             // 0 root only, 1 tree only, 2 full disk
    int dateFormat = 0;            // 0 day-month-year, else month-day-year
    ScrollBarPieces scrollBar;
    uint8_t hiliteColor = 0x1E;
    uint8_t loliteColor = 0x1B;
    uint8_t barColor = 0x70;
    uint8_t globalColor = 0x1A;
    uint8_t disabledColor = 0x18;  // always (hiliteColor & 0xF0) + 8
    char numberSeparator = ',';
    std::string programPath;       // host directory ending in '/'
    std::string editorProgram = std::string(kDefaultEditor);  // empty: no editor
    std::string viewerProgram;     // empty: the internal viewer
    int fileColumns = 3;           // 1..3
    int sortMethod = 1;            // 0 name, 1 extension, 2 date, 3 size, 4 unsorted
    int sortOrder = 0;             // 0 ascending, else descending
    int smallFileWindow = 0;       // 0 bypassed, else selectable
    std::string settingsFile;      // the file the values came from; empty if none
};

// What the command line set; empty texts and zero lines mean "not set".
struct CommandLineSettings {
    std::string editor;
    std::string viewer;
    int lines = 0;
};

// The file manager's start-up load: finds and reads the settings file and
// returns the working values, the command line's values winning. A missing
// file, or one that does not begin with "KS", gives the built-in values.
// A short file reads as if zero-filled; bytes past the record are ignored.
// Values outside their ranges (screenLines not 25/43/50/60, logMethod above
// 2, fileColumns outside 1..3, sortMethod above 4) are a damaged file: that
// field keeps its built-in value. An empty programPath becomes the user's
// configuration directory.
//
// This touches neither the screen nor the history: the start-up code applies
// the colours and the display format (DisplayFormatOf) itself, and then
// loads the prompt histories from FindKeshFile(kHistoryFileName, search).
ManagerSettings LoadManagerSettings(const SettingsSearch& search,
                                    const CommandLineSettings& commandLine);
// The same over the file's bytes (nullopt: no file), for tests and tools.
ManagerSettings ManagerSettingsFrom(const std::optional<std::vector<uint8_t>>& fileBytes,
                                    const CommandLineSettings& commandLine,
                                    const std::string& defaultProgramPath);

// The display format the working values ask for.
DisplayFormat DisplayFormatOf(const ManagerSettings& settings);

// ---------------------------------------------------------------------------
// The configuration program's record.

struct ConfigSettings {
    SettingsRecord record;
    // Where the settings are saved: a host directory ending in '/'. It is
    // also in the record's programPath field when it fits there.
    std::string programPath;
    std::string settingsFile;  // the file the record came from; empty if none
};

// The configuration program's load: the record as read, with the fields an
// older version lacked set to the defaults (3 columns, by name, ascending,
// bypassed), a bad separator made ',' and values outside their ranges set to
// the defaults; a missing file or one without "KS" gives
// DefaultSettingsRecord(). An empty programPath becomes the directory where
// the file was found outside the working directory, else the user's
// configuration directory.
ConfigSettings LoadConfigSettings(const SettingsSearch& search);
ConfigSettings ConfigSettingsFrom(const std::optional<std::vector<uint8_t>>& fileBytes,
                                  const FoundFile& found, const std::string& defaultProgramPath);

enum class SaveResult : uint8_t { Saved, Failed };

// Writes the record as KESHNU.INI into programPath (into defaultDirectory
// when programPath is empty), creating the directory if needed, with the
// signature "KSx" and programPath in its field; a programPath longer than
// the field's 50 characters is stored empty (the default location) rather
// than cut. The file is replaced in one step, so it is never left half
// written. Failure is silent: the result may be ignored.
SaveResult SaveSettings(const SettingsRecord& record, std::string_view programPath,
                        std::string_view defaultDirectory);

}  // namespace kesh
