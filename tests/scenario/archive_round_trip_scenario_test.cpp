// Every shipped archiver definition, driven through kesh's own windows on
// the headless screen: an archive made with the real tool (or built in code
// where no tool here writes the format) is opened with Alt+F5, its members
// are listed, viewed, extracted one by one, tagged and all, and deleted;
// Ctrl+F5 makes a new archive from tagged files in the foreground and in the
// background. The disk and the archiver's own listing, run directly, say
// whether it worked. The definitions are the shipped file, as start-up
// loads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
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
using test::Members;

constexpr uint8_t kAltF5 = 0x6C, kCtrlF5 = 0x62, kHome = 0x47, kEnd = 0x4F, kDown = 0x50;
constexpr int kFirstMenu = 22, kSecondMenu = 23, kKeyHelp = 24;

// The members of every test archive, in the order the window sorts them,
// with the name cells it shows (sizes differ). Names in capitals, as old
// MS-DOS archivers stored them, stand beside names in small letters.
struct Member {
    const char* name;
    const char* shown;
    const char* bytes;
};
const Member kMembers[] = {
    {"-x", "-x      .", "dash x\n"},
    {"DIR/IN.TXT", "IN      .TXT", "in a folder\n"},
    {"read me.txt", "read me .txt", "a blank in the name\n"},
    {"ROOT.TXT", "ROOT    .TXT", "at the root of the archive\n"},
};
constexpr size_t kMemberCount = std::size(kMembers);

Members MembersAt(std::initializer_list<size_t> positions) {
    Members chosen;
    for (size_t at : positions) chosen[kMembers[at].name] = kMembers[at].bytes;
    return chosen;
}
Members AllMembers() { return MembersAt({0, 1, 2, 3}); }

struct Kind {
    const char* archiver;  // the definition's name
    const char* tools;     // what making and using the archive needs
    const char* file;      // the test archive's name on drive C
    // Run among the sources, writes "$ARC"; empty: `build` gives the bytes.
    const char* make;
    std::string (*build)(const Members&);
    // Lists the member names of "$ARC" one a line (the archiver run
    // directly); empty where the definition neither adds nor deletes.
    const char* lister;
    bool deletes;
    const char* created;  // what Ctrl+F5 makes of the name NEW; null: no add command
};

const Kind kKinds[] = {
    {"ZIP", "zip unzip", "T.zip", "zip -qr -nw \"$ARC\" -- *", nullptr, "unzip -Z1 \"$ARC\"", true, "NEW.zip"},
    {"7Z", "7z", "T.7z", "7z a -spd \"$ARC\" -- *", nullptr, "7z l -ba -slt \"$ARC\" | sed -n 's/^Path = //p'", true,
     "NEW.7z"},
    {"TAR.GZ", "tar gzip", "T.tar.gz", "tar -czf \"$ARC\" -- *", nullptr, "tar -tzf \"$ARC\"", false, "NEW.tar.gz"},
    {"TAR.XZ", "tar xz", "T.tar.xz", "tar -cJf \"$ARC\" -- *", nullptr, "tar -tJf \"$ARC\"", false, "NEW.tar.xz"},
    {"ARJ", "arj", "T.arj", "arj a -i -y -r -! \"$ARC\" -- ./ '*'", nullptr,
     "arj v \"$ARC\" | sed -n 's/^[0-9][0-9]*) //p'", true, "NEW.arj"},
    {"LHA", "7z", "T.lzh", "", test::StoredLzh, "", false, nullptr},
    {"RAR", "unrar-free", "T.rar", "", test::StoredRar, "", false, nullptr},
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.archiver; }

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A command with ARC set to a host path.
std::string WithArchive(const std::string& host, const std::string& command) {
    return "ARC=" + ShellQuote(host) + " && " + command;
}

class ArchiveRoundTrip : public test::Scenario, public testing::WithParamInterface<Kind> {
protected:
    // Skips when a tool is missing; makes the archive from the members and
    // loads kesh over drive C as start-up does.
    void SetUp() override {
        test::Scenario::SetUp();
        std::istringstream tools(GetParam().tools);
        for (std::string tool; tools >> tool;)
            if (!findProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        MakeArchive();
        if (HasFatalFailure()) return;
        ::setenv("KESH_DRIVES", ("C=" + c.path()).c_str(), 1);
        ASSERT_LT(PrepareStart({}, messages), 0);
        ManagerSettings& s = Program().settings;
        s.sortMethod = 0;  // by name
        s.fileColumns = 3;
        s.logMethod = 2;
        InstallSorting(s.sortMethod, s.sortOrder);
        for (const ArchiverDef& d : Program().archivers)
            if (d.archiverName == GetParam().archiver) def = &d;
        ASSERT_NE(def, nullptr) << "no definition " << GetParam().archiver << " loaded";
    }
    void MakeArchive() {
        for (const Member& m : kMembers) sources.Write(m.name, m.bytes);
        if (GetParam().build != nullptr) {
            c.Write(GetParam().file, GetParam().build(AllMembers()));
            return;
        }
        const std::string line = "cd " + ShellQuote(sources.path()) + " && " +
                                 WithArchive(Archive(), GetParam().make) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(line.c_str()), 0) << GetParam().make;
    }
    std::string Archive() const { return c.Host(GetParam().file); }
    // The archiver's own listing of an archive: its member names, without
    // the "./" tar keeps before a name kesh gave as ./-x.
    std::set<std::string> Listed(const std::string& host) const {
        std::set<std::string> names;
        std::istringstream lines(test::CommandOutput(WithArchive(host, GetParam().lister) + " 2>/dev/null"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) names.insert(line.rfind("./", 0) == 0 ? line.substr(2) : line);
        return names;
    }

    // The file window on C's root, the archive window on its one file.
    void OpenArchive() {
        Char('\r');
        Key(kAltF5, kShiftAlt);
    }
    void To(size_t position) {
        Key(kHome);
        for (size_t i = 0; i < position; ++i) Key(kDown);
    }
    void Line(const std::string& text) {
        Keys(text);
        Char('\r');
    }
    // A destination typed over the one the prompt offers (Ctrl+Backspace
    // blanks the field).
    void Destination(const std::string& path) {
        Char(0x7F);
        Line(path);
    }
    // Out of the archive window and the file window, and quit; then run.
    void LeaveAndRun() {
        Keys("\x1b\x1bq");
        RunWithDisplay(backend);
    }
    // The index of the screen shown while the next key pushed is awaited.
    size_t Next() const { return backend.shown.size() + backend.PendingEvents(); }
    std::string Slot(size_t screen, size_t position) {
        return Trimmed(Cells(RowAt(screen, 2 + static_cast<int>(position)), 2, 12));
    }

    // Ctrl+F5 on the tagged files of WORK (one of them untagged), the
    // archive named NEW, the definition under test chosen in the form.
    void CreateFromTaggedFiles(bool background) {
        if (GetParam().created == nullptr) {
            EXPECT_TRUE(def->addCommand.empty());
            return;
        }
        const Members tagged = {{"-x", "x\n"}, {"A.TXT", "alpha\n"}, {"b c.txt", "with a blank\n"}};
        for (const auto& [name, bytes] : tagged) c.Write("WORK/" + name, bytes);
        c.Write("WORK/ZZ.TXT", "left untagged\n");
        size_t presses = 0;  // of A, from the first definition that adds
        for (const ArchiverDef& d : Program().archivers) {
            if (&d == def) break;
            if (!d.addCommand.empty()) ++presses;
        }
        Key(kDown);  // WORK in the tree
        Char('\r');
        backend.PushCtrl('t');
        Key(kEnd);
        Keys("u");  // ZZ.TXT
        Key(kCtrlF5, kShiftCtrl);
        Line("NEW");
        Keys(std::string(presses, 'A'));
        if (background) Keys("B");
        const size_t form = Next();
        Keys("\r\r");
        Key(kDown);
        Char(0x1b);
        Keys("q");
        // A background run is waited for at the next key read, so that its
        // end is taken in and kesh is not asked to quit while it runs.
        for (size_t i = 0; i < 80; ++i)
            backend.beforeKey[i] = [] {
                if (ArchiveRunsGoingOn() != 0) WaitForArchiveRuns();
            };
        RunWithDisplay(backend);
        EXPECT_EQ(Trimmed(Cells(RowAt(form, kSecondMenu), 0, 20)), std::string("Archiver: ") + def->archiverName);
        EXPECT_EQ(Cells(RowAt(form, kKeyHelp), 0, 25),
                  std::string("Background Execution: ") + (background ? "Yes" : "No "));
        ASSERT_TRUE(c.Exists(std::string("WORK/") + GetParam().created));
        std::set<std::string> expected;
        for (const auto& [name, bytes] : tagged) expected.insert(name);
        EXPECT_EQ(Listed(c.Host(std::string("WORK/") + GetParam().created)), expected);
    }

    test::TempDir sources;
    const ArchiverDef* def = nullptr;
};

TEST_P(ArchiveRoundTrip, TheWindowListsEveryMemberWithItsSize) {
    OpenArchive();
    const size_t shown = Next();
    LeaveAndRun();
    for (size_t i = 0; i < kMemberCount; ++i) {
        SCOPED_TRACE(kMembers[i].name);
        EXPECT_EQ(Slot(shown, i), kMembers[i].shown);
        char size[16];
        std::snprintf(size, sizeof size, "%9zu", std::string(kMembers[i].bytes).size());
        EXPECT_EQ(Cells(RowAt(shown, 2 + static_cast<int>(i)), 14, 9), size);
    }
    EXPECT_EQ(Slot(shown, kMemberCount), "") << "no entry for the folder";
}

TEST_P(ArchiveRoundTrip, ViewShowsEachMemberAndLeavesNoCopy) {
    OpenArchive();
    std::vector<size_t> viewer;
    for (size_t i = 0; i < kMemberCount; ++i) {
        To(i);
        Keys("v");
        viewer.push_back(Next());
        Char(0x1b);
    }
    LeaveAndRun();
    for (size_t i = 0; i < kMemberCount; ++i) {
        std::string text = kMembers[i].bytes;
        text.pop_back();
        EXPECT_EQ(Trimmed(RowAt(viewer[i], 2)), text) << kMembers[i].name;
    }
    EXPECT_TRUE(test::PrivateLeftovers(c.path()).empty());
}

TEST_P(ArchiveRoundTrip, ExtractWritesExactlyTheMember) {
    OpenArchive();
    for (size_t i = 0; i < kMemberCount; ++i) {
        c.Dir("E" + std::to_string(i));
        To(i);
        Keys("e");
        Destination("C:\\E" + std::to_string(i));
    }
    LeaveAndRun();
    for (size_t i = 0; i < kMemberCount; ++i)
        EXPECT_EQ(test::FilesUnder(c.Host("E" + std::to_string(i))), MembersAt({i})) << kMembers[i].name;
}

TEST_P(ArchiveRoundTrip, ExtractTaggedWritesTheTaggedOnesAndAllTaggedEveryMember) {
    c.Dir("SOME");
    c.Dir("ALL");
    OpenArchive();
    Keys("tt");  // -x and DIR/IN.TXT
    backend.PushCtrl('e');
    Destination("C:\\SOME");
    Keys("Y");
    backend.PushCtrl('t');
    backend.PushCtrl('e');
    Destination("C:\\ALL");
    Keys("Y");
    LeaveAndRun();
    EXPECT_EQ(test::FilesUnder(c.Host("SOME")), MembersAt({0, 1}));
    EXPECT_EQ(test::FilesUnder(c.Host("ALL")), AllMembers());
}

TEST_P(ArchiveRoundTrip, DeleteTakesTheMemberOutOrIsRefused) {
    const std::string bytes = c.Read(GetParam().file);
    ASSERT_EQ(def->deleteCommand.empty(), !GetParam().deletes);
    std::set<std::string> kept;
    if (GetParam().deletes) {
        kept = Listed(Archive());
        ASSERT_EQ(kept.erase("-x"), 1u);
    }
    OpenArchive();
    Keys("d");
    const size_t asked = Next();
    Keys(GetParam().deletes ? "Y" : "x");
    const size_t after = Next();
    LeaveAndRun();
    if (GetParam().deletes) {
        EXPECT_EQ(Trimmed(RowAt(asked, kFirstMenu)), "DELETE file: -x");
        EXPECT_EQ(Slot(after, 0), kMembers[1].shown);
        EXPECT_EQ(Listed(Archive()), kept);
    } else {
        EXPECT_EQ(Trimmed(RowAt(asked, kFirstMenu)), "Error: This archiver cannot delete members");
        EXPECT_EQ(Slot(after, 0), kMembers[0].shown);
        EXPECT_EQ(c.Read(GetParam().file), bytes);
    }
}

TEST_P(ArchiveRoundTrip, CreateInTheForegroundHoldsExactlyTheTaggedFiles) { CreateFromTaggedFiles(false); }

// Background runs go on a thread of their own (ThreadSanitizer runs these).
class ArchiveRoundTripThreads : public ArchiveRoundTrip {};

TEST_P(ArchiveRoundTripThreads, CreateInTheBackgroundHoldsExactlyTheTaggedFiles) { CreateFromTaggedFiles(true); }

std::string KindName(const testing::TestParamInfo<Kind>& info) {
    std::string name = info.param.archiver;
    for (char& ch : name)
        if (ch == '.') ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, ArchiveRoundTrip, testing::ValuesIn(kKinds), KindName);
INSTANTIATE_TEST_SUITE_P(Shipped, ArchiveRoundTripThreads, testing::ValuesIn(kKinds), KindName);

}  // namespace
}  // namespace kesh
