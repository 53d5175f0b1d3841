/*
 * Builds command lines and lends the terminal to child programs run by the command interpreter,
 * then takes the terminal back. runProgram turns a tree directory into a host directory and passes
 * the work to RunProgramInHost. RunProgramInHost releases the keyboard and clock, saves or clears
 * the screen, picks the child's area, runs the command and undoes those steps in reverse. The
 * execute screen loops over a header, a command field and the run of each entered line. It keeps
 * ClockShared().executeScreen set so that each run writes below the header. Edit and the
 * configuration program build quoted command lines and go through runProgram.
 */
#include "manager/external/launch.h"

#include <algorithm>

#include "common/format.h"
#include "common/keys.h"
#include "common/screen.h"
#include "manager/core/clock.h"
#include "manager/core/program.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/line_editor.h"
#include "manager/dialogs/menus.h"
#include "manager/dialogs/reports.h"
#include "manager/files/file_list.h"
#include "manager/tree/tree.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/text.h"

namespace kesh {

namespace {

// The execute screen: the header box takes rows 0 to 4, the child's output
// the rows below it down to the last but one.
constexpr int kHeaderRows = 5;
// The command field sits on row 3, between the frame rows 2 and 4 that DrawExecuteHeader draws.
constexpr int kCommandRow = 3;

// The interpreter's results for a command it could not find or not run.
constexpr int kNotFound = 127;
// These are the usual shell exit statuses for a command not found and for one found but not
// runnable. RunProgramInHost treats them, and any negative result, as a failed start.
constexpr int kNotExecutable = 126;

// Screen cells of a text as an int, so that it mixes with the signed column arithmetic of the
// layout.
int CellsOf(std::string_view text) { return static_cast<int>(CellWidth(text)); }

// A root is exactly three characters with ':' second and '\' third, as in C:\, and the first
// character is not checked. C:\D is not a root.
bool IsRootPath(std::string_view path) { return path.size() == 3 && path[1] == ':' && path[2] == '\\'; }

}  // namespace

// The separator is added for any non-root directory, even when the name is empty: C:\D with an
// empty name gives C:\D\.
std::string JoinPath(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (!IsRootPath(directory)) path += '\\';
    path += name;
    return path;
}

// An empty directory, or a ToHostPath that returns non-zero, gives "". That value is passed on as
// the child's directory.
std::string HostDirectory(const std::string& directory) {
    std::string host;
    if (directory.empty() || ToHostPath(directory, host) != 0) return "";
    return host;
}

char CurrentTreeDrive() {
    const DriveLog* drive = Trees().currentDrive;
    return drive != nullptr ? drive->letter : 0;
}

int runProgram(bool saveScreen, bool clearScreen, bool showCursor, bool releaseKeyboard,
               const std::string& command, char drive, const std::string& directory) {
    (void)drive;  // the directory names its drive; kesh's own working directory stays
    return RunProgramInHost(saveScreen, clearScreen, showCursor, releaseKeyboard, command, HostDirectory(directory));
}

// The steps are undone in reverse order. The cursor is hidden, the saved screen is put back and
// the display is taken back before the clock resumes and the keyboard reopens last.
int RunProgramInHost(bool saveScreen, bool clearScreen, bool showCursor, bool releaseKeyboard,
                     const std::string& command, const std::string& hostDirectory) {
    if (releaseKeyboard) {
        CloseKeyboard();
        SuspendClock();
    }
    // saved stays empty when saveScreen is false, and it is restored only under the same flag.
    std::vector<Cell> saved;
    if (saveScreen) saved = SaveScreen();
    if (clearScreen) {
        FillBox(0, 0, LineCount() - 1, kScreenColumns - 1, 0x07);
        SetCursor(0, 0);
    }
    // The execute screen keeps its header: the child writes below it.
    ChildArea area;
    if (ClockShared().executeScreen.load()) {
        area.firstRow = kHeaderRows;
        area.lastRow = LineCount() - 2;
        area.attr = Screen().colors.lolite;
    }
    // Shape 1 shows the cursor for the child. After the run the shape goes back to 0 whatever
    // showCursor was.
    SetCursorShape(showCursor ? 1 : 0);
    HandDisplayToChild(area);
    const int result = RunCommandLine(command, hostDirectory);
    SetCursorShape(0);
    if (saveScreen) RestoreScreen(std::move(saved));
    TakeDisplayBack();
    if (releaseKeyboard) {
        ResumeClock();
        OpenKeyboard();
    }
    FlushScreen();
    // What the interpreter said about a program it could not find or run was
    // covered at once by kesh's screen (the execute screen keeps it in view).
    if (!area.IsBand() && (result == kNotFound || result == kNotExecutable || result < 0))
        ReportCommandError("Error: the program could not be run: " + CutToCells(command, 40));
    return result;
}

// Starts the command and waits for it in one step. Unlike RunProgramInHost, it touches neither the
// screen, the keyboard nor the clock.
int RunQuietly(const std::string& command, const std::string& hostDirectory) {
    return WaitForCommandApart(StartCommandApart(command, hostDirectory), nullptr);
}

// Fails only when the path cannot be turned into a host path. With an empty program the quoted
// path stands alone, so the file itself is run.
std::optional<std::string> CommandOnFile(std::string_view program, const std::string& programPath) {
    std::string host;
    if (ToHostPath(programPath, host) != 0) return std::nullopt;
    std::string command(program);
    if (!command.empty()) command += ' ';
    command += ShellQuote(host);
    return command;
}

// The entry's owner gives the child's directory, and EntryFullPath gives the file. If either the
// host path or the owner is missing, the result is -1 and nothing runs. The keyboard is always
// released.
int runOnFile(bool flag, std::string_view program, const FileEntry& entry) {
    const std::optional<std::string> command = CommandOnFile(program, EntryFullPath(entry));
    const DirNode* owner = OwnerOf(entry);
    if (!command || owner == nullptr) return -1;
    return runProgram(flag, flag, flag, true, *command, CurrentTreeDrive(), owner->path);
}

// kDefaultEditor is compared without regard to case, so e.exe also falls through to the
// environment. Example: configured empty, VISUAL empty and EDITOR nano give nano.
std::string EditorCommand(std::string_view configured, std::string_view visual, std::string_view editor) {
    if (!configured.empty() && !EqualNoCase(configured, kDefaultEditor)) return std::string(configured);
    if (!visual.empty()) return std::string(visual);
    if (!editor.empty()) return std::string(editor);
    return "vi";
}

std::string EditorToRun() {
    return EditorCommand(Program().settings.editorProgram, GetEnv("VISUAL").value_or(""),
                         GetEnv("EDITOR").value_or(""));
}

// The execute screen works in the entry's owner directory, hence the ./ prefix on the bare name. A
// non-executable file gives an empty start.
std::string ExecutableStart(const FileEntry& entry) {
    const std::string path = EntryFullPath(entry);
    if (!IsExecutableFile(path)) return "";
    return ShellQuote("./" + std::string(EntryFileName(entry)));
}

// --- The execute screen -----------------------------------------------------------

namespace {

// Draws one frame line across the screen. A corner goes at column 0, a junction at columns 19, 33
// and 55 where the row 1 separators stand, fill everywhere else, and the other corner at the last
// column.
void DrawFrameRow(int row, uint8_t left, uint8_t middle, uint8_t right, uint8_t fill, uint8_t attr) {
    std::string line = Glyph(left);
    for (int column = 1; column < kScreenColumns - 1; ++column)
        line += Glyph(column == 19 || column == 33 || column == 55 ? middle : fill);
    line += Glyph(right);
    PutText(row, 0, line, attr);
}

// The working directory, a backslash unless it is a root, and ">".
std::string PromptOf(const std::string& workingDirectory) {
    std::string prompt = workingDirectory;
    if (!IsRootPath(workingDirectory)) prompt += '\\';
    prompt += '>';
    return prompt;
}

// The whole header is drawn again before every command, so the date, time and drive space are read
// afresh after each run. The last row carries the key help.
void DrawExecuteHeader(std::string_view prompt) {
    const uint8_t lolite = Screen().colors.lolite;
    DrawFrameRow(0, 0xDA, 0xC2, 0xBF, 0xC4, lolite);
    FillBox(1, 0, 1, kScreenColumns - 1, lolite);
    for (int column : {0, 19, 33, 55, 79}) PutText(1, column, Glyph(0xB3), lolite);
    PutText(1, 2, LongDateText(LocalNow()), lolite);
    // The clock fills the time field; until it does, its colons.
    const std::string time = ClockTimeText();
    // Any clock text that is not exactly eight characters shows as blanks and colons, so a partial
    // time never appears.
    PutText(1, 21, time.size() == 8 ? time : "  :  :  ", lolite);
    PutText(1, 35, "??????? Free Memory", lolite);
    const DriveLog* drive = Trees().currentDrive;
    // With no logged drive, 0 bytes are shown.
    const uint64_t freeBytes = drive != nullptr ? drive->available : 0;
    PutText(1, 56, FormatNumber(static_cast<int64_t>(freeBytes), "###,###,###", NumberKind::Bytes), lolite);
    PutText(1, 68, "Disk Space", lolite);
    DrawFrameRow(2, 0xC3, 0xC1, 0xB4, 0xC4, lolite);
    FillBox(3, 0, 3, kScreenColumns - 1, lolite);
    PutText(3, 0, Glyph(0xB3), lolite);
    PutText(3, 79, Glyph(0xB3), lolite);
    PutText(3, 2, prompt, lolite);
    DrawFrameRow(4, 0xC0, 0xC4, 0xD9, 0xC4, lolite);
    const int last = LineCount() - 1;
    PutText(last, 50, Glyph(0x18) + " ", Screen().colors.hilite);
    PutText(last, 52, "history  " + Glyphs("\x11\xC4\xD9") + " ok  ESC cancel", Screen().colors.currentHighlight);
}

// The prompt as shown: a directory too long to leave room for a command
// shows its last part after "...".
constexpr int kLongestPrompt = 50;

// Example: a 60-cell prompt loses characters from the front until at most 47 cells remain. Any
// UTF-8 continuation bytes then left at the front are dropped so that the tail starts on a whole
// character. "..." then brings it to at most 50 cells.
std::string ShownPrompt(const std::string& prompt) {
    if (CellsOf(prompt) <= kLongestPrompt) return prompt;
    std::string tail = prompt;
    while (CellsOf(tail) > kLongestPrompt - 3) tail.erase(0, 1);
    while (!tail.empty() && (static_cast<unsigned char>(tail[0]) & 0xC0) == 0x80) tail.erase(0, 1);
    return "..." + tail;
}

}  // namespace

// The field starts one blank after a prompt drawn at column 2 and ends two columns short of the
// right edge, never less than one cell wide. Example: the 6-cell prompt C:\D\> gives fieldColumn 9
// and width kScreenColumns - 11.
void RunExecuteScreen(const std::string& workingDirectory, const std::string& initial) {
    const std::string prompt = ShownPrompt(PromptOf(workingDirectory));
    const int promptWidth = CellsOf(prompt);
    const int fieldColumn = 2 + promptWidth + 1;
    const int width = std::max(1, kScreenColumns - 2 - fieldColumn);
    // An initial text wider than the field is dropped, not cut.
    std::string command = CellsOf(initial) <= width ? initial : "";
    std::vector<Cell> saved = SaveScreen();
    // Set before the screen is filled and kept while commands run, so RunProgramInHost gives each
    // child the band under the header.
    ClockShared().executeScreen = true;
    FillBox(0, 0, LineCount() - 1, kScreenColumns - 1, Screen().colors.lolite);
    for (;;) {
        DrawExecuteHeader(prompt);
        // EditLine edits the blank-padded field in place. Only after Enter does the edited text
        // become the command kept for the next round.
        std::string field = command;
        field.append(static_cast<size_t>(std::max(0, width - CellsOf(command))), ' ');
        const KeyCode key = EditLine(kCommandRow, fieldColumn, field, CaseMode::AsTyped, HistoryKind::CommandLine);
        if (key == kKeyEscape) break;
        // Any other key redraws the header and offers the last entered command again, not the
        // abandoned edit.
        if (key != kKeyEnter) continue;
        command = field;
        // The output band is cleared and the cursor is put at its top before each run. runProgram
        // then neither saves nor clears the screen, so the header stays; it shows the cursor and
        // releases the keyboard.
        SetCursor(kHeaderRows, 0);
        FillBox(kHeaderRows, 0, LineCount() - 2, kScreenColumns - 1, Screen().colors.lolite);
        runProgram(false, false, true, true, command, CurrentTreeDrive(), workingDirectory);
    }
    // The flag is cleared before the screen saved on entry is restored, so later runs get the
    // whole screen again.
    SetCursorShape(0);
    ClockShared().executeScreen = false;
    RestoreScreen(std::move(saved));
    FlushScreen();
}

void ExecuteFromDirectoryWindow() {
    const DirNode* dir = Trees().currentDir;
    if (dir == nullptr) return;
    RunExecuteScreen(dir->path, "");
}

void ExecuteOnFile(const FileEntry& entry) {
    const DirNode* owner = OwnerOf(entry);
    if (owner == nullptr) return;
    RunExecuteScreen(owner->path, ExecutableStart(entry));
}

// --- Edit ----------------------------------------------------------------------------

void EditFromDirectoryWindow() {
    const DirNode* dir = Trees().currentDir;
    if (dir == nullptr) return;
    const uint8_t lolite = Screen().colors.lolite;
    // The menu and key-help rows become the prompt. The command menu is drawn again right after
    // editing, whatever key ended the edit.
    FillBox(FirstMenuRow(), 0, KeyHelpRow(), kScreenColumns - 1, lolite);
    PutText(FirstMenuRow(), 0, "EDIT file:", lolite);
    PutText(KeyHelpRow(), 0, "Enter name of file to edit", lolite);
    ShowHistoryKeyHelp();
    std::string field = BlankString(51);
    const KeyCode key = EditLine(FirstMenuRow(), 11, field, CaseMode::Upper, HistoryKind::FileName);
    ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
    if (key != kKeyEnter || field.empty()) return;
    // A name is taken in the current directory; a full path as it is.
    const bool fullPath = field.size() >= 2 && (field[1] == ':' || field[0] == '\\');
    std::string path;
    if (const int err = ResolveTypedPath(fullPath ? field : JoinPath(dir->path, field), path)) {
        (void)ReportFileError(err, fullPath && field[1] == ':' ? field[0] : dir->path[0]);
        ShowCommandMenu(MenuVariant::Plain, MenuRedraw::Always);
        return;
    }
    const std::optional<std::string> command = CommandOnFile(EditorToRun(), path);
    if (!command) return;
    // The editor runs in the current directory with the screen saved and cleared and the cursor
    // shown.
    runProgram(true, true, true, true, *command, CurrentTreeDrive(), dir->path);
}

void EditFile(const FileEntry& entry) { runOnFile(true, EditorToRun(), entry); }

// --- The configuration program ------------------------------------------------------

std::string ConfigurationCommand(const std::string& programDirectory) {
    // The name is appended straight to programDirectory, which ends in '/', and the whole path is
    // quoted as one word.
    return ShellQuote(programDirectory + "kesh_cfg");
}

void RunConfigurationProgram() {
    const std::string directory = ProgramFileDirectory();
    // Existence is checked first, so a missing kesh_cfg gives kesh's own message and not an
    // interpreter error.
    if (!ProgramOnPath(directory + "kesh_cfg")) {
        ReportCommandError("Error: kesh_cfg was not found beside kesh");
        return;
    }
    const char drive = CurrentTreeDrive();
    // The child starts at the current drive's root. With no logged drive it gets "", which
    // HostDirectory passes through as "".
    const std::string root = drive != 0 ? std::string(1, drive) + ":\\" : "";
    runProgram(false, false, false, true, ConfigurationCommand(directory), drive, root);
}

}  // namespace kesh
