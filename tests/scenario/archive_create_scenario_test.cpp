// Ctrl+F5 as a user drives it on the headless screen: the name prompt, the
// option form and the command line; real archives made in the foreground
// and in the background; quitting while an archiver runs; failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "manager/core/program.h"
#include "manager/core/startup.h"
#include "manager/external/archive_runs.h"
#include "manager/external/archivers.h"
#include "manager/files/sorting.h"
#include "platform/process.h"
#include "support/archive_fixtures.h"
#include "support/scenario.h"

namespace kesh {
namespace {

using test::Cells;
using test::CommandOutput;
using test::Scenario;

constexpr uint8_t kDown = 0x50;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kScanF5Ctrl = 0x62;
constexpr int kFirstMenu = 22;
constexpr int kSecondMenu = 23;
constexpr int kKeyHelp = 24;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ArchiverDef Def(const std::string& name, const std::string& add, const std::string& recurse = "") {
    ArchiverDef def;
    def.archiverName = name;
    def.listCommand = "true";
    def.addCommand = add;
    def.recurseOption = recurse;
    return def;
}

std::vector<ArchiverDef> ShippedDefinitions() {
    std::ifstream in(std::string(KESH_SOURCE_DIR) + "/manager/external/ARCHIVER.KCF", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return ParseArchivers(text.str()).list;
}

class ArchiveCreateTest : public Scenario {
protected:
    // kesh over drive C with these definitions, the whole disk logged.
    void RunWith(std::vector<ArchiverDef> definitions) {
        ::setenv("KESH_DRIVES", ("C=" + c.path()).c_str(), 1);
        ASSERT_LT(PrepareStart({}, messages), 0);
        ManagerSettings& s = Program().settings;
        s.sortMethod = 0;  // by name
        s.logMethod = 2;
        InstallSorting(s.sortMethod, s.sortOrder);
        Program().archivers = std::move(definitions);
        RunWithDisplay(backend);
    }
    // A shell script among the tools; its host path quoted for the shell.
    std::string Tool(const std::string& name, const std::string& body) {
        tools.Write(name, "#!/bin/sh\n" + body);
        chmod(tools.Host(name).c_str(), 0755);
        return ShellQuote(tools.Host(name));
    }
    // An archiver that records its working directory and its arguments.
    std::string Recorder() {
        return Tool("record", "pwd > '" + tools.Host("pwd") + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                  tools.Host("args") + "'; done\n");
    }
    // zip once the file GO exists among the tools; it leaves its process
    // id beside it first.
    std::string SlowZip() {
        return Tool("slowzip", "echo $$ > '" + tools.Host("pid") + "'\nwhile [ ! -e '" + tools.Host("GO") +
                                   "' ]; do sleep 0.02; done\nexec zip -q \"$@\"\n");
    }
    // The WORK directory's file window, every file tagged, and Ctrl+F5.
    void TagAllInWorkAndCreate() {
        Key(kDown);
        Char('\r');
        backend.PushCtrl('T');
        Key(kScanF5Ctrl, kShiftCtrl);
    }
    // From the first key read while an archiver runs in the background:
    // `release` decides at which such read it may end; the test then waits
    // for it. Gives the index of that read.
    void ReleaseWhile(const std::function<bool(size_t index, size_t runningSince)>& release) {
        for (size_t i = 0; i < 80; ++i) {
            backend.beforeKey[i] = [this, i, release] {
                if (released_ != kNone || ArchiveRunsGoingOn() == 0) return;
                if (runningSince_ == kNone) runningSince_ = i;
                if (!release(i, runningSince_)) return;
                tools.Write("GO", "");
                WaitForArchiveRuns();
                released_ = i;
            };
        }
    }
    // The first screen from `from` on whose row starts with the text.
    size_t FindScreen(int row, const std::string& text, size_t from = 0) {
        for (size_t i = from; i <= LastRead(); ++i)
            if (RowAt(i, row).rfind(text, 0) == 0) return i;
        return kNone;
    }
    std::string ListRows(size_t screen) {
        std::string list;
        for (int row = 2; row < 21; ++row) list += RowAt(screen, row) + "\n";
        return list;
    }
    // The row of the cursor bar in the list (its first cell in Bar).
    int BarRow(size_t screen) {
        for (int row = 2; row < 21; ++row)
            if (AttrAt(screen, row, 2) == Screen().colors.bar) return row;
        return -1;
    }

    static constexpr size_t kNone = static_cast<size_t>(-1);
    test::TempDir tools;
    size_t released_ = kNone;
    size_t runningSince_ = kNone;
};

TEST_F(ArchiveCreateTest, TheFormOffersTheDefinitionsWithAnAddCommandAndEscapeRunsNothing) {
    c.Write("WORK/A.TXT", "a");
    const std::string recorder = Recorder();
    TagAllInWorkAndCreate();
    Keys("NEW\r");
    Keys("A");        // SEVEN
    Keys("A");        // round to ZIPPER
    Keys("R");        // ZIPPER has a recurse option: Yes
    Keys("A");        // SEVEN has none: "No "
    Keys("B");
    Char(0x1B);       // Escape in the form
    Key(kScanF5Ctrl, kShiftCtrl);
    Char(0x1B);       // Escape in the name prompt
    Key(kScanF5Ctrl, kShiftCtrl);
    Keys("NEW\r\r");
    Char(0x1B);       // Escape in the command line
    Char(0x1B);
    Keys("q");
    RunWith({Def("NOADD", ""), Def("ZIPPER", recorder, "-r"), Def("NOADD2", ""), Def("SEVEN", recorder)});

    const size_t prompt = FindScreen(kFirstMenu, "ARCHIVE all tagged files to:");
    ASSERT_NE(prompt, kNone);
    EXPECT_EQ(Cells(RowAt(prompt, kKeyHelp), 0, 33), "Enter archive name (no extension)");
    const size_t form = FindScreen(kSecondMenu, "Archiver:");
    ASSERT_NE(form, kNone);
    EXPECT_EQ(Cells(RowAt(form, kFirstMenu), 29, 3), "NEW");
    struct Shown {
        std::string archiver, recurse, background;
    };
    const Shown expected[] = {
        {"ZIPPER", "No ", "No "}, {"SEVEN ", "No ", "No "}, {"ZIPPER", "No ", "No "},
        {"ZIPPER", "Yes", "No "}, {"SEVEN ", "No ", "No "}, {"SEVEN ", "No ", "Yes"},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const size_t at = form + i;
        EXPECT_EQ(Cells(RowAt(at, kSecondMenu), 0, 16), "Archiver: " + expected[i].archiver) << i;
        EXPECT_EQ(Cells(RowAt(at, kSecondMenu), 48, 12), "Recurse: " + expected[i].recurse) << i;
        EXPECT_EQ(Cells(RowAt(at, kKeyHelp), 0, 25), "Background Execution: " + expected[i].background) << i;
    }
    // The key letters stand out.
    EXPECT_NE(AttrAt(form, kSecondMenu, 0), AttrAt(form, kSecondMenu, 1));
    EXPECT_NE(AttrAt(form, kSecondMenu, 48), AttrAt(form, kSecondMenu, 49));
    EXPECT_NE(AttrAt(form, kKeyHelp, 0), AttrAt(form, kKeyHelp, 1));
    const size_t command = FindScreen(kKeyHelp, "Command: ");
    ASSERT_NE(command, kNone);
    EXPECT_EQ(Cells(RowAt(command, kKeyHelp), 9, static_cast<int>(recorder.size())), recorder);
    EXPECT_FALSE(tools.Exists("args")) << "nothing ran";
}

TEST_F(ArchiveCreateTest, WithOneDefinitionAKeepsIt) {
    c.Write("WORK/A.TXT", "a");
    TagAllInWorkAndCreate();
    Keys("NEW\r");
    Keys("A");
    Char(0x1B);
    Char(0x1B);
    Keys("q");
    RunWith({Def("ONLY", "true"), Def("NOADD", "")});
    const size_t form = FindScreen(kSecondMenu, "Archiver:");
    ASSERT_NE(form, kNone);
    EXPECT_EQ(Cells(RowAt(form + 1, kSecondMenu), 0, 14), "Archiver: ONLY");
}

TEST_F(ArchiveCreateTest, WithoutAnAddCommandCtrlF5SaysSoAndAsksNothing) {
    c.Write("WORK/A.TXT", "a");
    TagAllInWorkAndCreate();
    Keys(" ");
    Char(0x1B);
    Keys("q");
    RunWith({Def("LISTONLY", "")});
    EXPECT_NE(FindScreen(kFirstMenu, "Error: no archiver definition can create archives"), kNone);
    EXPECT_EQ(FindScreen(kFirstMenu, "ARCHIVE all tagged files to:"), kNone);
}

TEST_F(ArchiveCreateTest, TheCommandGivesTheArchiveAndTheTaggedFilesQuoted) {
    c.Write("WORK/-x", "1");
    c.Write("WORK/A.TXT", "2");
    c.Write("WORK/C.TXT", "3");
    c.Write("WORK/it's $(touch PWNED).txt", "4");
    const std::string recorder = Recorder();
    TagAllInWorkAndCreate();
    // Files by name: -x, A.TXT, C.TXT, it's...; C.TXT untagged.
    Char(0x1B);
    Key(kDown);
    Key(kDown);
    Keys("u");
    Key(kScanF5Ctrl, kShiftCtrl);
    Keys("NEW\r\r");
    Keys(" -9\r");    // an option added in the room after the command
    Char(0x1B);
    Keys("q");
    RunWith({Def("REC", recorder)});
    EXPECT_EQ(Lines(tools.Read("args")),
              (std::vector<std::string>{c.Host("WORK/NEW"), "-9", "./-x", "A.TXT", "it's $(touch PWNED).txt"}));
    EXPECT_EQ(tools.Read("pwd"), c.Host("WORK") + "\n");
    EXPECT_FALSE(c.Exists("WORK/PWNED"));
}

TEST_F(ArchiveCreateTest, ANameTypedInAViewOfSeveralDirectoriesGoesBesideTheCurrentFile) {
    c.Write("WORK/A.TXT", "a");
    c.Write("WORK/SUB/B.TXT", "b");
    const std::string recorder = Recorder();
    Key(kDown);
    Keys("b");        // the branch of WORK
    backend.PushCtrl('T');
    Key(kDown);       // on SUB's B.TXT
    Key(kScanF5Ctrl, kShiftCtrl);
    Keys("NEW\r\r\r");
    Char(0x1B);
    Keys("q");
    RunWith({Def("REC", recorder)});
    const std::vector<std::string> args = Lines(tools.Read("args"));
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], c.Host("WORK/SUB/NEW"));
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
              (std::vector<std::string>{"A.TXT", "SUB/B.TXT"}));
    EXPECT_EQ(tools.Read("pwd"), c.Host("WORK") + "\n") << "where every tagged file lies";
}

// The shipped definitions make real archives; the lister reads them back.
struct RealArchive {
    int pressesOfA;  // to reach the definition in the form
    std::string file;
    std::string lister;
};

class RealArchiveTest : public ArchiveCreateTest, public ::testing::WithParamInterface<RealArchive> {};

TEST_P(RealArchiveTest, TaggedFilesArePackedInTheForegroundAndTheWindowShowsTheArchive) {
    c.Write("WORK/A.TXT", "alpha");
    c.Write("WORK/.hidden", "hidden");
    c.Write("WORK/name with blanks", "b");
    TagAllInWorkAndCreate();
    Keys("NEW\r");
    Keys(std::string(static_cast<size_t>(GetParam().pressesOfA), 'A'));
    Keys("\r\r");
    Key(kDown);
    Char(0x1B);
    Keys("q");
    RunWith(ShippedDefinitions());
    ASSERT_TRUE(c.Exists("WORK/" + GetParam().file));
    const std::string listing = CommandOutput(GetParam().lister + " " + ShellQuote(c.Host("WORK/" + GetParam().file)));
    for (const char* member : {"A.TXT", ".hidden", "name with blanks"})
        EXPECT_NE(listing.find(std::string(" ") + member + "\n"), std::string::npos) << member << "\n" << listing;
    // The window after the run: the archive listed, the bar on the first file.
    const size_t command = FindScreen(kKeyHelp, "Command: ");
    ASSERT_NE(command, kNone);
    EXPECT_NE(ListRows(command + 1).find("NEW"), std::string::npos) << ListRows(command + 1);
    EXPECT_EQ(BarRow(command + 1), 2);
}

INSTANTIATE_TEST_SUITE_P(Shipped, RealArchiveTest,
                         ::testing::Values(RealArchive{0, "NEW.zip", "unzip -l"}, RealArchive{1, "NEW.7z", "7z l"}));

// The runs on a thread of their own (these also run under ThreadSanitizer).
class BackgroundArchiveThreads : public ArchiveCreateTest {};

TEST_F(BackgroundArchiveThreads, ARunEndsWhileTheUserTypesAndTheNextKeyShowsTheArchive) {
    c.Write("WORK/A.TXT", "a");
    c.Write("WORK/B.TXT", "b");
    c.Write("WORK/C.TXT", "c");
    const std::string slow = SlowZip();
    TagAllInWorkAndCreate();
    Keys("NEW\r");
    Keys("B\r\r");
    Key(kDown);
    Key(kDown);
    Key(kDown);       // the archiver ends while kesh waits for this key
    Key(kUp);
    Char(0x1B);
    Keys("q");
    ReleaseWhile([](size_t index, size_t since) { return index == since + 2; });
    RunWith({Def("SLOW", slow)});
    ASSERT_NE(released_, kNone);
    EXPECT_EQ(ListRows(released_).find("NEW"), std::string::npos) << "not yet";
    EXPECT_EQ(BarRow(released_), 4) << "the keys typed meanwhile moved the cursor";
    EXPECT_NE(ListRows(released_ + 1).find("NEW"), std::string::npos) << ListRows(released_ + 1);
    EXPECT_EQ(BarRow(released_ + 1), 2) << "redrawn with the bar on the first file";
    const std::string listing = CommandOutput("unzip -l " + ShellQuote(c.Host("WORK/NEW.zip")));
    for (const char* member : {"A.TXT", "B.TXT", "C.TXT"}) EXPECT_NE(listing.find(member), std::string::npos);
}

TEST_F(BackgroundArchiveThreads, QuittingWhileAnArchiverRunsAsksThenStaysOrWaits) {
    c.Write("WORK/A.TXT", "a");
    const std::string slow = SlowZip();
    TagAllInWorkAndCreate();
    Keys("NEW\r");
    Keys("B\r\r");
    Keys("q");
    Char(0x1B);       // stay
    Keys("q");
    Keys("N");        // wait for the archiver, then quit
    // The archiver may end once the question has been asked twice.
    size_t asked = 0;
    for (size_t i = 0; i < 60; ++i)
        backend.beforeKey[i] = [this, i, &asked] {
            if (RowAt(i, kKeyHelp).rfind("Archiver still running.  Stop it?", 0) == 0 && ++asked == 2)
                tools.Write("GO", "");
        };
    RunWith({Def("SLOW", slow)});
    EXPECT_EQ(asked, 2u);
    const size_t first = FindScreen(kKeyHelp, "Archiver still running.  Stop it?");
    ASSERT_NE(first, kNone);
    EXPECT_EQ(Cells(RowAt(first + 1, kFirstMenu), 0, 3), "DIR") << "Escape: back to the directory window";
    EXPECT_EQ(Cells(RowAt(first + 1, 3), 2, 7), "└──WORK") << "its tree drawn again";
    EXPECT_EQ(ArchiveRunsGoingOn(), 0u);
    EXPECT_NE(CommandOutput("unzip -l " + ShellQuote(c.Host("WORK/NEW.zip"))).find("A.TXT"), std::string::npos)
        << "kesh left after the archiver had written the archive";
}

TEST_F(BackgroundArchiveThreads, QuittingWithYesStopsTheArchiver) {
    c.Write("WORK/A.TXT", "a");
    const std::string slow = SlowZip();
    TagAllInWorkAndCreate();
    Keys("NEW\r");
    Keys("B\r\r");
    Keys("q");
    Keys("Y");
    // The answer comes once the archiver has started.
    for (size_t i = 0; i < 60; ++i)
        backend.beforeKey[i] = [this, i] {
            if (RowAt(i, kKeyHelp).rfind("Archiver still running.  Stop it?", 0) != 0) return;
            for (int wait = 0; wait < 500 && tools.Read("pid").find('\n') == std::string::npos; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
    RunWith({Def("SLOW", slow)});
    EXPECT_EQ(ArchiveRunsGoingOn(), 0u);
    EXPECT_FALSE(c.Exists("WORK/NEW.zip"));
    const std::string pid = tools.Read("pid");
    ASSERT_NE(pid.find('\n'), std::string::npos);
    EXPECT_TRUE(test::ProcessEnds(static_cast<pid_t>(std::stol(pid)))) << "the archiver is gone";
}

TEST_F(BackgroundArchiveThreads, AFailingArchiverIsReportedInTheForegroundAndInTheBackground) {
    c.Write("WORK/A.TXT", "a");
    TagAllInWorkAndCreate();
    Keys("NEW\r\r\r");
    Keys(" ");        // the report of the foreground run waits for a key
    backend.PushCtrl('T');  // the directory was read again: tagged anew
    Key(kScanF5Ctrl, kShiftCtrl);
    Keys("NEW\rB\r\r");
    Key(kDown);       // the background run has ended by now
    Keys(" ");        // its report
    Char(0x1B);
    Keys("q");
    ReleaseWhile([](size_t, size_t) { return true; });
    RunWith({Def("FAIL", "sh -c 'exit 3'")});
    const std::string text = "Error: the archiver ended with result 3";
    const size_t foreground = FindScreen(kFirstMenu, text);
    ASSERT_NE(foreground, kNone);
    const size_t background = FindScreen(kFirstMenu, text, foreground + 1);
    ASSERT_NE(background, kNone);
    EXPECT_GT(background, foreground + 4) << "a report of its own, after the second Ctrl+F5";
}

}  // namespace
}  // namespace kesh
