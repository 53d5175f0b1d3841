// Starting programs and the commands over tagged files, as a user drives
// them on the headless screen: the execute screen, Edit from both windows,
// print, the search in files and the batch file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/keys.h"
#include "manager/core/program.h"
#include "manager/core/startup.h"
#include "manager/viewer/viewer.h"
#include "manager/dialogs/history.h"
#include "manager/files/file_window.h"
#include "manager/files/sorting.h"
#include "manager/operations/file_text_commands.h"
#include "platform/system.h"
#include "support/scenario.h"

namespace kesh {
namespace {

using test::Cells;
using test::Scenario;

constexpr uint8_t kDown = 0x50;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LaunchTest : public Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        savedPath_ = getenv("PATH");
        tools.Write("record", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.args\"; done\n");
        chmod(tools.Host("record").c_str(), 0755);
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        Scenario::TearDown();
    }
    int RunC() {
        ::setenv("KESH_DRIVES", ("C=" + c.path()).c_str(), 1);
        const int code = PrepareStart({}, messages);
        if (code >= 0) return code;
        ManagerSettings& s = Program().settings;
        s.sortMethod = 0;  // by name
        s.logMethod = 2;   // the whole disk at start
        s.editorProgram = tools.Host("record");
        InstallSorting(s.sortMethod, s.sortOrder);
        return RunWithDisplay(backend);
    }
    // A program on PATH that records its arguments (one line each).
    void ToolOnPath(const std::string& name) {
        tools.Write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + tools.Host(name) + ".args\"; done\n");
        chmod(tools.Host(name).c_str(), 0755);
    }
    std::string Recorded(const std::string& name) { return tools.Read(name + ".args"); }
    // The screen without the clock's field (row 0 from column 68).
    std::vector<std::string> WithoutClock(size_t screen) {
        std::vector<std::string> rows = ScreenAt(screen);
        rows.at(0) = Cells(rows[0], 0, 68);
        return rows;
    }
    size_t CountMarks(size_t screen) {
        size_t marks = 0;
        for (int row = 2; row < 21; ++row) {
            const std::string& text = RowAt(screen, row);
            for (size_t at = text.find("\u2666"); at != std::string::npos; at = text.find("\u2666", at + 1)) ++marks;
        }
        return marks;
    }

    test::TempDir tools;
    std::string savedPath_;
};

TEST_F(LaunchTest, ExecuteScreenRunsCommandsBelowItsHeaderAndRestoresTheScreen) {
    c.Dir("SUB");
    Key(kDown);                      // to SUB (screen 1 waits for x)
    Keys("x");                       // the execute screen: screen 2
    Keys("pwd > here.txt\r");
    Char(0x1B);
    Keys("q");
    const std::string workingDirectory = CurrentDirectory();
    RunC();
    EXPECT_EQ(CurrentDirectory(), workingDirectory) << "kesh's own working directory stays";
    const size_t before = 1, shown = 2;
    EXPECT_EQ(Cells(RowAt(shown, 0), 0, 20), "┌──────────────────┬");
    EXPECT_EQ(Cells(RowAt(shown, 1), 35, 19), "??????? Free Memory");
    EXPECT_EQ(Cells(RowAt(shown, 1), 68, 10), "Disk Space");
    EXPECT_EQ(Cells(RowAt(shown, 3), 0, 10), "│ C:\\SUB\\>");
    EXPECT_EQ(Cells(RowAt(shown, 4), 0, 2), "└─");
    EXPECT_EQ(Cells(RowAt(shown, 24), 50, 10), "↑ history ");
    // The command ran in SUB, with its output meant for the rows below the header.
    EXPECT_EQ(c.Read("SUB/here.txt"), c.Host("SUB") + "\n");
    EXPECT_EQ(backend.LastChildArea().firstRow, 5);
    EXPECT_EQ(backend.LastChildArea().lastRow, 23);
    EXPECT_EQ(HistoryOf(HistoryKind::CommandLine)->slots[0], "pwd > here.txt");
    // After Escape the directory window is back as it was.
    EXPECT_EQ(WithoutClock(LastRead()), WithoutClock(before));
}

TEST_F(LaunchTest, AnExecutableFileStartsTheCommandLine) {
    c.Write("data.txt", "x");
    c.Write("prog", "#!/bin/sh\n");
    chmod(c.Host("prog").c_str(), 0755);
    Char('\r');           // the file window, cursor on data.txt
    Keys("x");            // screen 2: the execute screen on data.txt
    Char(0x1B);
    Key(kDown);
    Keys("x");            // screen 5: on prog
    Char(0x1B);
    Char(0x1B);
    Keys("q");
    RunC();
    EXPECT_EQ(Cells(RowAt(2, 3), 2, 12), "C:\\>        ");
    EXPECT_EQ(Cells(RowAt(5, 3), 2, 12), "C:\\> ./prog ");
}

TEST_F(LaunchTest, EditFromTheDirectoryWindowTakesNamesAndFullPaths) {
    c.Dir("SUB");
    c.Write("SUB/notes.txt", "");
    c.Write("ROOT.TXT", "");
    Key(kDown);
    Keys("e");
    Keys("notes.txt\r");      // an existing name in another case
    Keys("e");
    Keys("C:\\ROOT.TXT\r");   // a full path as it is
    Keys("e");
    Keys("new.txt\r");        // a new file in the current directory
    Keys("e");
    Char(0x1B);               // Escape runs nothing
    Keys("q");
    RunC();
    EXPECT_EQ(Lines(Recorded("record")),
              (std::vector<std::string>{c.Host("SUB/notes.txt"), c.Host("ROOT.TXT"), c.Host("SUB/NEW.TXT")}));
    EXPECT_EQ(backend.Suspends(), 3);
    EXPECT_EQ(backend.Resumes(), 3);
}

TEST_F(LaunchTest, EditAndPrintFromTheFileWindowGiveTheHostPath) {
    c.Write("a;touch PWNED", "x");
    ToolOnPath("lp");
    setenv("PATH", (tools.path() + ":" + savedPath_).c_str(), 1);
    Char('\r');
    Keys("e");
    Keys("p");
    Char(0x1B);
    Keys("q");
    RunC();
    EXPECT_EQ(Recorded("record"), c.Host("a;touch PWNED") + "\n");
    EXPECT_EQ(Recorded("lp"), c.Host("a;touch PWNED") + "\n");
    EXPECT_FALSE(c.Exists("PWNED"));
}

TEST_F(LaunchTest, PrintWithoutAPrintCommandIsReported) {
    c.Write("A.TXT", "x");
    setenv("PATH", tools.path().c_str(), 1);  // neither lp nor lpr
    Char('\r');
    Keys("p");
    Keys(" ");  // screen 2: the report waits for a key
    Char(0x1B);
    Keys("q");
    RunC();
    EXPECT_EQ(Cells(RowAt(2, 22), 0, 41), "Error: no print command (lp or lpr) found");
    EXPECT_EQ(backend.Suspends(), 0);
}

// What the interpreter says about a program it cannot find would be covered
// by kesh's screen at once: kesh says it on its bottom rows.
TEST_F(LaunchTest, ProgramsThatCannotRunAreReported) {
    c.Write("A.TXT", "x");
    Char('\r');
    Keys("e");      // an editor that does not exist
    Keys(" ");      // screen 2: the report
    Char(0x1B);
    Key(0x71);      // Alt+F10 without kesh_cfg beside the program
    Keys(" ");      // screen 5: the report
    Keys("q");
    ::setenv("KESH_DRIVES", ("C=" + c.path()).c_str(), 1);
    ASSERT_LT(PrepareStart({}, messages), 0);
    Program().settings.editorProgram = "/nonexistent/editor";
    RunWithDisplay(backend);
    EXPECT_EQ(Cells(RowAt(2, 22), 0, 37), "Error: the program could not be run: ");
    EXPECT_EQ(Cells(RowAt(5, 22), 0, 41), "Error: kesh_cfg was not found beside kesh");
    EXPECT_EQ(Cells(RowAt(LastRead(), 22), 0, 3), "DIR") << "the menu is back";
}

TEST_F(LaunchTest, SearchKeepsTaggedOnlyTheFilesHoldingTheText) {
    c.Write("A.TXT", "a needle here");
    c.Write("B.TXT", "A NEEDLE IN CAPITALS");
    c.Write("C.TXT", std::string(32766 - 3, 'x') + "needle");  // across the old block end
    c.Write("D.TXT", "a need le");
    c.Write("E.TXT", "");
    Char('\r');
    backend.PushCtrl('T');
    backend.PushCtrl('S');
    Keys("Needle\r");
    // While the search runs, the clock looks at the keyboard for Escape and
    // drops other keys: keys without a command keep the Escape after it.
    for (int i = 0; i < 3; ++i) Key(0x86);  // F12
    Char(0x1B);   // the screen after the search waits for this key
    Keys("q");
    RunC();
    const size_t after = LastRead() - 1;
    size_t prompt = 0;
    while (prompt < after && RowAt(prompt, 22).rfind("SEARCH all tagged files for text:", 0) != 0) ++prompt;
    ASSERT_LT(prompt, after);
    EXPECT_EQ(CountMarks(prompt), 5u) << "all five tagged while the prompt waits";
    EXPECT_EQ(CountMarks(after), 3u);
    std::string list;
    for (int row = 2; row < 21; ++row) list += RowAt(after, row);
    for (const char* kept : {"A       .TXT♦", "B       .TXT♦", "C       .TXT♦"})
        EXPECT_NE(list.find(kept), std::string::npos) << kept;
    // The panel's tagged files.
    std::string tagged = Cells(RowAt(after, 16), 59, 21);
    tagged.erase(std::remove(tagged.begin(), tagged.end(), ' '), tagged.end());
    EXPECT_EQ(tagged, "Files3│");
    EXPECT_TRUE(Viewer().searchInFilesDone);
}

TEST_F(LaunchTest, BatchFileLinesAndRefusals) {
    c.Dir("X");
    c.Write("X/A.TXT", "");
    c.Write("B.TXT", "");
    Keys("s");                    // showall: both files
    backend.PushCtrl('T');
    backend.PushCtrl('B');
    Keys("out.bat\r");
    Keys("COPY %1 A:\\\r");
    Key(0x86);                    // F12: a key the clock may take while the file is written
    backend.PushCtrl('B');
    Keys("none.bat\r");
    Keys("COPY\r");               // no placeholder: no file
    backend.PushCtrl('B');
    Keys("NODIR\\x.bat\r");
    Keys("echo %1\r");
    Key(0x86);                    // the report waits for a key
    Keys(" ");
    Char(0x1B);
    Keys("q");
    RunC();
    std::vector<std::string> lines = Lines(c.Read("OUT.BAT"));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"COPY " + c.Host("B.TXT") + " A:\\", "COPY " + c.Host("X/A.TXT") + " A:\\"}));
    EXPECT_FALSE(c.Exists("NONE.BAT"));
    EXPECT_FALSE(c.Exists("NODIR"));
    bool reported = false;
    for (size_t i = 0; i <= LastRead(); ++i) reported = reported || Cells(RowAt(i, 24), 0, 10) == "Error [03]";
    EXPECT_TRUE(reported) << "the batch file that cannot be made";
}

}  // namespace
}  // namespace kesh
