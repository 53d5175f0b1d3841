#include "manager/core/startup.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "common/format.h"
#include "common/keys.h"
#include "common/screen.h"
#include "common/settings.h"
#include "platform/text.h"
#include "manager/core/clock.h"
#include "manager/core/command_line.h"
#include "manager/core/dir_loop.h"
#include "manager/core/program.h"
#include "manager/dialogs/history_file.h"
#include "manager/dialogs/menus.h"
#include "manager/dialogs/reports.h"
#include "manager/external/archive_runs.h"
#include "manager/files/filespec.h"
#include "manager/files/sorting.h"
#include "manager/tree/dir_window.h"
#include "manager/tree/log_commands.h"
#include "manager/tree/logging.h"
#include "manager/tree/statistics.h"
#include "manager/tree/tree.h"
#include "platform/drives.h"
#include "platform/system.h"
#include "platform/terminal.h"

namespace kesh {

namespace {

constexpr size_t kProgramNameWidth = 51;

// The temporary directory: TMP, else TMPDIR, else /tmp, the first that
// names an existing directory; empty when none does.
std::string FindTempDirectory() {
    for (const char* name : {"TMP", "TMPDIR"}) {
        std::optional<std::string> value = GetEnv(name);
        if (!value) continue;
        std::string dir = *value;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (IsDirectory(dir)) return dir;
    }
    return IsDirectory("/tmp") ? "/tmp" : "";
}

// Applies the working settings to the screen layer and the other windows.
void ApplySettings(const ManagerSettings& s) {
    WorkingFormat() = DisplayFormatOf(s);
    ScreenColors& colors = Screen().colors;
    colors.hilite = s.hiliteColor;
    colors.lolite = s.loliteColor;
    colors.bar = s.barColor;
    colors.global = s.globalColor;
    colors.disabled = s.disabledColor;
    colors.currentHighlight = s.hiliteColor;
    Screen().scrollBar = s.scrollBar;
    Logging().logMethod = LogMethodFromSetting(s.logMethod);
    InstallSorting(s.sortMethod, s.sortOrder);
    DirWindow().unloggedMark = Program().xtKeys ? kUnloggedMarkXt : kUnloggedMark;
    DirWindow().todayText = TodayText();
    DirWindow().fileColumns = s.fileColumns;
}

// Creates the drives named on the command line: the first without logging
// its tree yet, each further one through the log-drive operation; then the
// first-named drive is logged and the lowest letter shown.
// Creates a drive record for a letter without logging it; null when the
// letter is no drive or its query was cancelled.
DriveLog* CreateDrive(char letter) {
    if (AvailableDrives().find(letter) == std::string::npos) {
        Beep();
        return nullptr;
    }
    DriveLog* created = nullptr;
    return AddDrive(letter, DriveRecord::Create, created, QueryDriveAsking) != DriveQueryResult::Failed ? created
                                                                                               : nullptr;
}

bool OpenCommandDrives() {
    const std::string& named = Program().commandDrives;
    const char systemDrive = Program().systemDrive;
    DriveLog* first = nullptr;
    for (char letter : named) {
        if (first == nullptr) first = CreateDrive(letter);
        else if (FindDrive(letter) == nullptr) LogDriveLetter(letter, Relog::No);
    }
    // When no drive named could be opened, the system's current drive is
    // shown instead, if it was not among them.
    if (first == nullptr && Trees().currentDrive == nullptr && named.find(systemDrive) == std::string::npos)
        first = CreateDrive(systemDrive);
    if (first == nullptr) return Trees().currentDrive != nullptr;
    SetCurrentDrive(first);
    LogCurrentDrive();
    SetCurrentDrive(Trees().firstDrive);
    Menus().facts.loggedDrives = static_cast<int>(Trees().driveCount);
    return true;
}

// Loads the archiver definitions into the program's state; when that
// fails, the message with the loader's error number, its kArchiverMessageLines
// lines asking for a key.
void LoadStartArchivers(std::vector<std::string>& messages) {
    ArchiverLoad load = loadArchivers(Program().fileSearch);
    Program().archivers = std::move(load.list);
    Program().archiverError = load.error;
    if (load.error == kArchiversLoaded) return;
    messages.push_back("");
    messages.push_back("Couldn't load archiver.kcf: (error# ");
    messages.push_back(std::to_string(load.error));
    messages.push_back(" - Press any key to continue...");
}

}  // namespace

int PrepareStart(const std::vector<std::string>& args, std::vector<std::string>& messages) {
    ProgramState& p = Program();
    p.fileSearch = CurrentSettingsSearch();
    LoadStartArchivers(messages);
    CommandLine cl;
    switch (ParseCommandLine(args, cl)) {
        case CommandLineResult::ShowHelp: messages.push_back(kUsageText); return kExitHelp;
        case CommandLineResult::BadDrive: messages.push_back(kUsageText); return kExitBadDrive;
        case CommandLineResult::Run: break;
    }
    p.startWarnings = LoadDrives();
    if (AvailableDrives().empty()) {
        p.startWarnings.push_back("kesh: no drive is mapped, so there is nothing to show.");
        return 1;
    }
    p.systemDrive = CurrentDrive();
    p.xtKeys = cl.xtKeys;
    p.commandDrives = cl.drives.empty() ? std::string(1, p.systemDrive) : cl.drives;
    p.arguments = args;
    p.settings = LoadManagerSettings(p.fileSearch, CommandLineSettings{cl.editor, cl.viewer, cl.lines});
    LoadHistory(p.fileSearch);
    // The editor and viewer names are fields of 51 characters.
    p.settings.editorProgram = CutToCells(p.settings.editorProgram, kProgramNameWidth);
    p.settings.viewerProgram = CutToCells(p.settings.viewerProgram, kProgramNameWidth);
    p.lineCount = p.settings.lines;
    p.tempDirectory = FindTempDirectory();
    if (p.tempDirectory.empty()) {
        messages.push_back("");
        messages.push_back("Please setup a TMP environment variable in order to use archiving functions");
        messages.push_back("");
        messages.push_back("See KESH.DOC for more information...[press any key to continue]");
    }
    return -1;
}

int RunWithDisplay(DisplayBackend& display) {
    ResetScreen(&display);
    ProgramState& p = Program();
    ApplySettings(p.settings);
    InitVideo(p.lineCount);
    p.previousLineCount = Screen().startingLines;
    SetCursorShape(0);
    ResetFilespecs();
    ResetMenus();
    Menus().facts.xtKeys = p.xtKeys;
    InstallMenuHook();
    SetPaneLayout(ScreenSplit::Single, 0);
    DrawFrame();
    SetCurrentAttribute(Screen().colors.hilite);
    StartClock();
    const bool anyDrive = OpenCommandDrives();
    ResetPaneStates();
    KeyCode quit = 0;
    if (anyDrive) {
        RedrawDirectoryWindow();
        if (!p.startWarnings.empty()) ShowMessageBox("Warning", p.startWarnings);
        quit = RunDirectoryWindow();
    }
    // kesh never ends while an archiver it started in the background writes.
    WaitForArchiveRuns();
    StopClock();
    RestoreVideo();
    return quit;
}

void SaveRunFiles(KeyCode quit) {
    const ProgramState& p = Program();
    (void)SaveHistory(KeshFilePath(kHistoryFileName, p.fileSearch, p.settings.programPath));

    // After Alt+Q the shell is to follow the highlighted directory.
    std::optional<std::string> directory;
    std::string host;
    if (quit == kKeyAltQ && Trees().currentDir != nullptr && ToHostPath(Trees().currentDir->path, host) == 0)
        directory = host;
    std::string exitFile = GetEnv(kExitFileVariable).value_or("");
    if (exitFile.empty()) exitFile = KeshFilePath(kExitBatchFileName, p.fileSearch, p.settings.programPath);
    std::string program = ExecutablePath();
    if (program.empty()) program = "kesh";
    (void)SaveExitFile(exitFile, ExitFileText(directory, program, p.arguments));
}

void PrintOutsideScreen(std::FILE* to, std::string_view line) {
    std::fputs((PrintableText(line) + '\n').c_str(), to);
}

int RunFileManager(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> messages;
    const int code = PrepareStart(args, messages);
    size_t printed = 0;
    auto printUpTo = [&](size_t end) {
        for (; printed < end && printed < messages.size(); ++printed) PrintOutsideScreen(stdout, messages[printed]);
        std::fflush(stdout);
    };
    if (Program().archiverError != kArchiversLoaded) {
        printUpTo(kArchiverMessageLines);
        std::getchar();
    }
    printUpTo(messages.size());
    for (const std::string& w : Program().startWarnings) PrintOutsideScreen(stderr, w);
    if (code >= 0) return code;
    if (Program().tempDirectory.empty()) std::getchar();
    std::string error;
    std::unique_ptr<TerminalBackend> terminal = TerminalBackend::Open(error);
    if (!terminal) {
        PrintOutsideScreen(stderr, "kesh: " + error);
        return 1;
    }
    const int quit = RunWithDisplay(*terminal);
    ResetScreen(nullptr);
    terminal.reset();
    if (quit != 0) SaveRunFiles(quit);
    ReraiseTerminatingSignal();
    if (quit == 0) {
        PrintOutsideScreen(stderr, "kesh: none of the drives named could be opened.");
        return 1;
    }
    return 0;
}

}  // namespace kesh
