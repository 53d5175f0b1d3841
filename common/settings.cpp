/*
 * Reads and writes the settings record through fixed-offset field descriptors, finds the settings
 * file along a fixed search order, and turns the record into either the file manager's working
 * values or the configuration program's repaired record. Both loaders follow the same path:
 * FindKeshFile, then ReadFileHead on the path it found, then their ...From function, where all
 * checking happens. ManagerSettingsFrom leaves a built-in value in place wherever a field is out
 * of range, and only afterwards lets the command line override. ConfigSettingsFrom repairs the
 * record itself, so the form only shows values it can display. SaveSettings stamps the current
 * signature and writes the whole record into programPath.
 */
#include "common/settings.h"

#include <algorithm>
#include <cstring>

#include "platform/system.h"

namespace kesh {

uint8_t Get(const SettingsRecord& record, ByteField f) { return record.bytes[f.offset]; }

uint16_t Get(const SettingsRecord& record, WordField f) {
    // Low byte first: the bytes 0x19, 0x00 give 25.
    return static_cast<uint16_t>(record.bytes[f.offset] | (record.bytes[f.offset + 1] << 8));
}

std::string Get(const SettingsRecord& record, TextField f) {
    const auto* begin = reinterpret_cast<const char*>(record.bytes.data() + f.offset);
    // The search for a NUL stays within the field's width, so a 12-byte field filled with text and
    // no NUL returns all 12 characters.
    const auto* nul = static_cast<const char*>(std::memchr(begin, 0, f.width));
    return std::string(begin, nul != nullptr ? static_cast<size_t>(nul - begin) : f.width);
}

void Set(SettingsRecord& record, ByteField f, uint8_t value) { record.bytes[f.offset] = value; }

void Set(SettingsRecord& record, WordField f, uint16_t value) {
    record.bytes[f.offset] = static_cast<uint8_t>(value & 0xFF);
    record.bytes[f.offset + 1] = static_cast<uint8_t>(value >> 8);
}

bool Set(SettingsRecord& record, TextField f, std::string_view text) {
    // The NUL needs room too, so the 51-byte programPath field holds at most 50 characters; on
    // failure nothing is written.
    if (text.size() + 1 > f.width) return false;
    uint8_t* dest = record.bytes.data() + f.offset;
    // The whole field is zeroed first, so a shorter new text leaves no tail of the old one behind
    // it.
    std::fill(dest, dest + f.width, uint8_t{0});
    std::memcpy(dest, text.data(), text.size());
    return true;
}

bool HasSignature(const SettingsRecord& record) {
    // Only the two letters are checked; any version byte is accepted here.
    return record.bytes[0] == 'K' && record.bytes[1] == 'S';
}

uint8_t SettingsVersion(const SettingsRecord& record) { return record.bytes[2]; }

namespace {

void SetCurrentSignature(SettingsRecord& record) {
    record.bytes[0] = 'K';
    record.bytes[1] = 'S';
    record.bytes[2] = kCurrentSettingsVersion;
    // Byte 3 is the signature field's terminating NUL.
    record.bytes[3] = 0;
}

bool ValidScreenLines(int lines) {
    return lines == 25 || lines == 43 || lines == 50 || lines == 60;
}
bool ValidLogMethod(int method) { return method >= 0 && method <= 2; }
bool ValidFileColumns(int columns) { return columns >= 1 && columns <= 3; }
bool ValidSortMethod(int method) { return method >= 0 && method <= 4; }
bool ValidSeparator(uint8_t c) { return c == ',' || c == '.'; }

// The record from a file's first bytes: zero-filled where the file is short.
SettingsRecord RecordFromBytes(const std::vector<uint8_t>& bytes) {
    SettingsRecord record;
    // At most kSettingsRecordSize bytes are copied: bytes past the record are dropped, and a short
    // file leaves the rest of the value-initialised array at zero.
    std::copy_n(bytes.begin(), std::min(bytes.size(), kSettingsRecordSize), record.bytes.begin());
    return record;
}

// A directory path as programPath keeps it: ending in '/'.
std::string WithFinalSlash(std::string path) {
    // An empty path stays empty, so JoinPath with an empty directory yields the bare name.
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// A path joined from a directory and a name; a relative directory counts
// from base.
std::string JoinPath(const std::string& base, const std::string& dir, std::string_view name) {
    std::string full;
    // Only a relative directory gets the base in front: base "/home/u", dir "bin", name "X" gives
    // "/home/u/bin/X", while dir "/etc" gives "/etc/X".
    if (!dir.empty() && dir.front() != '/' && !base.empty()) full = WithFinalSlash(base);
    full += WithFinalSlash(dir);
    full += name;
    return full;
}

}  // namespace

// The program path and the viewer are not set here, so they stay zero, that is, empty texts.
SettingsRecord DefaultSettingsRecord() {
    SettingsRecord r;
    SetCurrentSignature(r);
    Set(r, field::screenLines, 25);
    Set(r, field::logMethod, 0);
    Set(r, field::dateFormat, 0);
    Set(r, field::scrollBarChar, 0xB0);
    Set(r, field::hiliteColor, 0x1E);
    Set(r, field::loliteColor, 0x1B);
    Set(r, field::barColor, 0x70);
    Set(r, field::numberSeparator, ',');
    Set(r, field::globalColor, 0x1A);
    Set(r, field::disabledColor, 0x18);
    Set(r, field::archiveListCommand1, "UNARJ -v");
    Set(r, field::archiveListCommand2, "LH32 L /v");
    Set(r, field::editorPath, kDefaultEditor);
    Set(r, field::archiveListCommand3, "UNZIP -v");
    Set(r, field::archiveListCommand4, "ZOO -v");
    Set(r, field::fileColumns, 3);
    Set(r, field::sortMethod, 0);
    Set(r, field::sortOrder, 0);
    Set(r, field::smallFileWindow, 0);
    return r;
}

SettingsSearch CurrentSettingsSearch() {
    SettingsSearch search;
    search.currentDirectory = CurrentDirectory();
    search.executablePath = ExecutablePath();
    search.dpath = GetEnv("DPATH");
    search.path = GetEnv("PATH");
    search.configDirectory = UserConfigDirectory();
    return search;
}

std::string DirectoryOf(std::string_view path) {
    size_t slash = path.rfind('/');
    // The slash is kept: "/usr/bin/kesh" gives "/usr/bin/", and "kesh" gives "".
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

FoundFile FindKeshFile(std::string_view fileName, const SettingsSearch& search) {
    auto found = [&](const std::string& path, FoundIn where) -> std::optional<FoundFile> {
        if (IsReadableFile(path)) return FoundFile{path, where};
        return std::nullopt;
    };
    const std::string& cwd = search.currentDirectory;
    // The working directory serves as both base and directory; when it is absolute, the base is
    // not used.
    if (auto f = found(JoinPath(cwd, cwd, fileName), FoundIn::CurrentDirectory)) return *f;
    std::string exeDir = DirectoryOf(search.executablePath);
    if (!exeDir.empty()) {
        if (auto f = found(JoinPath(cwd, exeDir, fileName), FoundIn::ExecutableDirectory)) return *f;
    }
    if (search.dpath) {
        for (const std::string& dir : SplitSearchPath(*search.dpath)) {
            if (auto f = found(JoinPath(cwd, dir, fileName), FoundIn::Dpath)) return *f;
        }
    }
    if (search.path) {
        for (const std::string& dir : SplitSearchPath(*search.path)) {
            if (auto f = found(JoinPath(cwd, dir, fileName), FoundIn::Path)) return *f;
        }
    }
    if (!search.configDirectory.empty()) {
        if (auto f = found(JoinPath(cwd, search.configDirectory, fileName), FoundIn::ConfigDirectory)) {
            return *f;
        }
    }
    // The installed data directory is tried last, so a copy anywhere earlier in the search wins
    // over the shipped file.
    const std::string dataDir = InstallDataDirectory(search.executablePath);
    if (!dataDir.empty()) {
        if (auto f = found(JoinPath(cwd, dataDir, fileName), FoundIn::InstallDataDirectory)) return *f;
    }
    // A default FoundFile: an empty path and FoundIn::Nowhere.
    return {};
}

std::string InstallDataDirectory(std::string_view executablePath) {
    std::string binDir = DirectoryOf(executablePath);
    // An empty binDir or "/" has no parent to serve as the prefix.
    if (binDir.size() < 2) return {};  // no directory, or the program is in "/"
    // The trailing slash is dropped so DirectoryOf finds the parent: "/usr/bin/" becomes
    // "/usr/bin", then "/usr/", which gives "/usr/share/kesh/". "bin/kesh" gives "bin", whose
    // parent is empty, so the result is empty.
    binDir.pop_back();
    const std::string prefix = DirectoryOf(binDir);
    if (prefix.empty()) return {};
    return prefix + "share/kesh/";
}


ManagerSettings ManagerSettingsFrom(const std::optional<std::vector<uint8_t>>& fileBytes,
                                    const CommandLineSettings& commandLine,
                                    const std::string& defaultProgramPath) {
    ManagerSettings s;  // the built-in values
    std::optional<SettingsRecord> record;
    if (fileBytes) {
        SettingsRecord r = RecordFromBytes(*fileBytes);
        // A file without "KS" counts as no file at all: every field keeps its built-in value.
        if (HasSignature(r)) record = r;
    }

    if (record) {
        const SettingsRecord& r = *record;
        const uint8_t version = SettingsVersion(r);
        // An empty field stays empty here and is filled from defaultProgramPath at the end.
        s.programPath = WithFinalSlash(Get(r, field::programPath));
        if (ValidLogMethod(Get(r, field::logMethod))) s.logMethod = Get(r, field::logMethod);
        s.dateFormat = Get(r, field::dateFormat);
        // The byte is not range-checked; ScrollBarPiecesFor maps any value to one of its two piece
        // sets.
        s.scrollBar = ScrollBarPiecesFor(Get(r, field::scrollBarChar));
        // The version letters are compared as bytes: a 'g' record has no columns or sort fields,
        // so the built-ins (3 columns, sort by extension, ascending) stay.
        if (version >= kSettingsVersionWithColumns) {
            if (ValidFileColumns(Get(r, field::fileColumns))) s.fileColumns = Get(r, field::fileColumns);
            if (ValidSortMethod(Get(r, field::sortMethod))) s.sortMethod = Get(r, field::sortMethod);
            s.sortOrder = Get(r, field::sortOrder);
        }
        if (version >= kSettingsVersionWithSmallWindow) {
            s.smallFileWindow = Get(r, field::smallFileWindow);
        }
        // The record's editor is taken even when empty: then there is none.
        s.editorProgram = Get(r, field::editorPath);
        s.viewerProgram = Get(r, field::viewerPath);
        // Read as a word and checked against 25/43/50/60: a stored 24 keeps the built-in 25.
        if (ValidScreenLines(Get(r, field::screenLines))) s.lines = Get(r, field::screenLines);
        s.hiliteColor = Get(r, field::hiliteColor);
        s.loliteColor = Get(r, field::loliteColor);
        s.barColor = Get(r, field::barColor);
        s.globalColor = Get(r, field::globalColor);
        uint8_t separator = Get(r, field::numberSeparator);
        s.numberSeparator = ValidSeparator(separator) ? static_cast<char>(separator) : ',';
    }
    // The disabled attribute is dark grey on the highlight's background;
    // the record's disabledColor byte is not used.
    s.disabledColor = static_cast<uint8_t>((s.hiliteColor & 0xF0) + 8);

    // The command line is applied after the record, so it wins over the file; empty texts and zero
    // lines leave the file's values.
    if (!commandLine.editor.empty()) s.editorProgram = commandLine.editor;
    if (!commandLine.viewer.empty()) s.viewerProgram = commandLine.viewer;
    if (commandLine.lines != 0) s.lines = commandLine.lines;
    if (s.programPath.empty()) s.programPath = WithFinalSlash(defaultProgramPath);
    return s;
}

ManagerSettings LoadManagerSettings(const SettingsSearch& search,
                                    const CommandLineSettings& commandLine) {
    FoundFile found = FindKeshFile(kSettingsFileName, search);
    std::optional<std::vector<uint8_t>> bytes;
    if (!found.path.empty()) bytes = ReadFileHead(found.path, kSettingsRecordSize);
    ManagerSettings s = ManagerSettingsFrom(bytes, commandLine, search.configDirectory);
    // The file counts as the source only if reading it produced bytes.
    if (bytes) s.settingsFile = found.path;
    return s;
}

DisplayFormat DisplayFormatOf(const ManagerSettings& settings) {
    return DisplayFormat{settings.numberSeparator, DateOrderOf(settings.dateFormat)};
}

ConfigSettings ConfigSettingsFrom(const std::optional<std::vector<uint8_t>>& fileBytes,
                                  const FoundFile& found, const std::string& defaultProgramPath) {
    ConfigSettings c;
    SettingsRecord r;
    bool valid = false;
    if (fileBytes) {
        r = RecordFromBytes(*fileBytes);
        valid = HasSignature(r);
    }
    if (valid) {
        const SettingsRecord defaults = DefaultSettingsRecord();
        const uint8_t version = SettingsVersion(r);
        // The fields missing from older versions are filled in before the range checks below, so
        // those checks see valid values.
        if (version < kSettingsVersionWithColumns) {
            Set(r, field::fileColumns, 3);
            Set(r, field::sortMethod, 0);
            Set(r, field::sortOrder, 0);
        }
        if (version < kSettingsVersionWithSmallWindow) Set(r, field::smallFileWindow, 0);
        // Unlike screenLines and the other range checks, a bad separator is fixed to ',' directly
        // rather than taken from the defaults.
        if (!ValidSeparator(Get(r, field::numberSeparator))) Set(r, field::numberSeparator, ',');
        // Values the form cannot show are a damaged file: use the defaults.
        if (!ValidScreenLines(Get(r, field::screenLines))) {
            Set(r, field::screenLines, Get(defaults, field::screenLines));
        }
        if (!ValidLogMethod(Get(r, field::logMethod))) {
            Set(r, field::logMethod, Get(defaults, field::logMethod));
        }
        if (!ValidFileColumns(Get(r, field::fileColumns))) {
            Set(r, field::fileColumns, Get(defaults, field::fileColumns));
        }
        if (!ValidSortMethod(Get(r, field::sortMethod))) {
            Set(r, field::sortMethod, Get(defaults, field::sortMethod));
        }
    } else {
        // The invalid branch also covers a file that was read but lacks "KS"; settingsFile is
        // still set for it below.
        r = DefaultSettingsRecord();
    }
    c.record = r;
    if (fileBytes) c.settingsFile = found.path;

    // The path stored in an invalid file is ignored.
    c.programPath = valid ? WithFinalSlash(Get(r, field::programPath)) : std::string();
    if (c.programPath.empty()) {
        // Where the file was found, unless that was the working directory
        // or the installed data, which are not the user's to change.
        if (found.where != FoundIn::Nowhere && found.where != FoundIn::CurrentDirectory &&
            found.where != FoundIn::InstallDataDirectory) {
            // Worked example: a file found in PATH at "/opt/tools/KESHNU.INI" gives "/opt/tools/".
            c.programPath = DirectoryOf(found.path);
        }
        if (c.programPath.empty()) c.programPath = WithFinalSlash(defaultProgramPath);
        // A path longer than 50 characters is stored as empty, which means the default location,
        // rather than being cut.
        if (!Set(c.record, field::programPath, c.programPath)) Set(c.record, field::programPath, "");
    }
    return c;
}

ConfigSettings LoadConfigSettings(const SettingsSearch& search) {
    FoundFile found = FindKeshFile(kSettingsFileName, search);
    std::optional<std::vector<uint8_t>> bytes;
    if (!found.path.empty()) bytes = ReadFileHead(found.path, kSettingsRecordSize);
    return ConfigSettingsFrom(bytes, found, search.configDirectory);
}

SaveResult SaveSettings(const SettingsRecord& record, std::string_view programPath,
                        std::string_view defaultDirectory) {
    // An empty programPath falls back to defaultDirectory; both end up ending in '/'.
    std::string directory = WithFinalSlash(std::string(programPath.empty() ? defaultDirectory
                                                                           : programPath));
    SettingsRecord out = record;
    // Whatever version the input carried, the output is stamped "KSx" with byte 3 zero.
    SetCurrentSignature(out);
    // A path too long for its field is stored empty, meaning the default
    // location, rather than cut into a path that names something else.
    if (!Set(out, field::programPath, programPath)) Set(out, field::programPath, "");

    // The directory is created only when it does not already exist; a nonzero result from
    // MakeDirectories is a failure.
    if (!directory.empty() && !IsDirectory(directory) && MakeDirectories(directory) != 0) {
        return SaveResult::Failed;
    }
    std::string target = directory + std::string(kSettingsFileName);
    // A nonzero result from ReplaceFileContents is a failure; otherwise the whole record of
    // kSettingsRecordSize bytes has been written.
    if (ReplaceFileContents(target, out.bytes.data(), out.bytes.size()) != 0) return SaveResult::Failed;
    return SaveResult::Saved;
}

}  // namespace kesh
