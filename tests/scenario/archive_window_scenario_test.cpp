// The archive window as a user drives it: archives made with the real zip,
// 7z and tar on a temporary drive, opened from the file window with Alt+F5
// (and their listing shown with v), their members listed, filtered,
// deleted, extracted and viewed, with the screen and the disk checked.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/screen.h"
#include "manager/core/program.h"
#include "manager/core/startup.h"
#include "manager/files/sorting.h"
#include "platform/text.h"
#include "support/archive_fixtures.h"
#include "support/scenario.h"

namespace kesh {
namespace {

using test::Cells;

constexpr uint8_t kAltF5 = 0x6C, kDown = 0x50;
constexpr uint16_t kShiftAlt = 0x0008;

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

class ArchiveWindow : public test::Scenario {
protected:
    // A shell command in a directory of drive C ("" for its root).
    void Shell(const std::string& directory, const std::string& command) {
        const std::string line = "cd '" + c.Host(directory) + "' && " + command + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(line.c_str()), 0) << command;
    }
    // The source files of the archives, in SRC, with known stamps.
    void Sources() {
        c.Write("SRC/DOCS/README.TXT", "read me first\n");
        c.Write("SRC/A.TXT", "alpha bytes\n");
        c.Write("SRC/abcdefghijklmnopqrst", "twenty\n");
        Shell("SRC", "touch -d '2023-12-31 13:45' DOCS/README.TXT A.TXT abcdefghijklmnopqrst");
    }
    void Zip(const std::string& name) {
        Sources();
        Shell("SRC", "zip -q -r ../" + name + " DOCS A.TXT abcdefghijklmnopqrst");
    }
    // Opens the file window on C's root and the archive window on the file
    // `downs` entries from the top (sorted by name).
    void OpenArchive(int downs = 0) {
        Char('\r');
        for (int i = 0; i < downs; ++i) Key(kDown);
        Key(kAltF5, kShiftAlt);
    }
    void Line(const std::string& text) {
        Keys(text);
        Char('\r');
    }
    // The index of the next key pushed (the screen shown while it is
    // awaited), counting the screens of the runs before.
    size_t Next() const { return backend.shown.size() + backend.PendingEvents(); }
    void RunC() {
        Keys("\x1b\x1bq");
        ::setenv("KESH_DRIVES", ("C=" + c.path()).c_str(), 1);
        ASSERT_LT(PrepareStart({}, messages), 0);
        ManagerSettings& s = Program().settings;
        s.sortMethod = 0;
        s.fileColumns = 3;
        s.logMethod = 2;
        s.dateFormat = 0;
        InstallSorting(s.sortMethod, s.sortOrder);
        if (changeDefinitions) changeDefinitions();
        RunWithDisplay(backend);
    }
    std::string Row(size_t screen, int row) { return Trimmed(RowAt(screen, row)); }
    // The name cells of a list row of the one-column archive view.
    std::string Slot(size_t screen, int index) { return Trimmed(Cells(RowAt(screen, 2 + index), 2, 12)); }
    // What is left of kesh's private directories in the temporary directory.
    std::vector<std::string> PrivateLeftovers() { return test::PrivateLeftovers(c.path()); }
    std::string ZipMembers(const std::string& archive) {
        const std::string out = c.Host("members.txt");
        const std::string line = "unzip -Z1 '" + c.Host(archive) + "' > '" + out + "' 2>/dev/null";
        (void)std::system(line.c_str());
        return c.Read("members.txt");
    }
    std::function<void()> changeDefinitions;
};

TEST_F(ArchiveWindow, ShowsTheMembersInOneColumnWithTheirNamesAndDates) {
    Zip("A.ZIP");
    OpenArchive();
    const size_t shown = Next();
    Keys("cpZq");  // keys the archive view ignores
    Key(0x4F);     // End: README.TXT
    const size_t filtered = Next();
    RunC();
    // Sorted by name: A.TXT, the 20-character name, README.TXT; DOCS/ gives
    // no entry of its own.
    EXPECT_EQ(Slot(shown, 0), "A       .TXT");
    EXPECT_EQ(Slot(shown, 1), "abcdefghijk" + Glyph(0x10));
    EXPECT_EQ(Slot(shown, 2), "README  .TXT");
    EXPECT_EQ(Slot(shown, 3), "");
    EXPECT_EQ(Trimmed(Cells(RowAt(shown, 4), 14, 40)), "       14 .... 31-12-23 13:45:00");
    EXPECT_EQ(Trimmed(Cells(RowAt(shown, 0), 0, 58)), "  C:\\A.ZIP           \\");
    EXPECT_EQ(Trimmed(Cells(RowAt(filtered, 0), 21, 25)), "\\DOCS");  // README.TXT's folder
    EXPECT_EQ(AttrAt(shown, 22, 10), Screen().colors.global);  // D
    EXPECT_EQ(AttrAt(shown, 22, 37), Screen().colors.disabled);  // P
    EXPECT_EQ(Cells(RowAt(shown, 8), 59, 19), "ARCHIVE Statistics ");
    EXPECT_EQ(Row(shown, 22), "ARCHIVE   Delete  Extract  Filespec  Print  Tag  Untag  View");
    EXPECT_EQ(Trimmed(Cells(RowAt(shown, 10), 67, 11)), "          3");
    EXPECT_EQ(Cells(RowAt(filtered, 2), 2, 78), Cells(RowAt(shown, 2), 2, 78));
    EXPECT_EQ(Row(filtered, 22), Row(shown, 22));
    // Leaving gives the file window back, and the listing's directory is gone.
    EXPECT_EQ(Slot(filtered + 1, 0), "A       .ZIP");
    EXPECT_TRUE(PrivateLeftovers().empty());
}

// In a split screen the archive window keeps to its pane.
TEST_F(ArchiveWindow, InASplitScreenTheWindowKeepsToItsPane) {
    Zip("A.ZIP");
    Key(0x42);  // F8
    OpenArchive();
    const size_t shown = Next();
    RunC();
    EXPECT_EQ(Trimmed(Cells(RowAt(shown, 0), 0, 40)), "  C:\\A.ZIP");
    EXPECT_EQ(Cells(RowAt(shown, 1), 1, 15), "<archive: *.*>" + Glyph(0xC4));
    EXPECT_EQ(Slot(shown, 0), "A       .TXT");
    EXPECT_EQ(Cells(RowAt(shown, 2), 40, 40), Cells(RowAt(shown - 2, 2), 40, 40));  // the other pane
}

TEST_F(ArchiveWindow, NamesWithControlBytesOrInvalidUtf8KeepTheLayout) {
    c.Write("SRC/bad\x01name", "x");
    c.Write("SRC/\xff\xfe.TXT", "y");
    Shell("SRC", "touch -d '2024-01-02 03:04' * && tar -czf ../T.TGZ *");
    OpenArchive();
    const size_t shown = Next();
    RunC();
    for (int row = 2; row < 4; ++row) {
        const std::string text = RowAt(shown, row);
        for (char ch : text) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << row;
        EXPECT_NE(Cells(text, 2, 12).find('?'), std::string::npos) << row;
    }
    // Both lines keep their columns: the same size, attributes and stamp.
    EXPECT_EQ(Cells(RowAt(shown, 2), 14, 44), Cells(RowAt(shown, 3), 14, 44));
    EXPECT_EQ(Trimmed(Cells(RowAt(shown, 2), 14, 44)), "        1 .... 02-01-24  3:04:00");
}

TEST_F(ArchiveWindow, AnArchiveTheArchiverCannotReadShowsTheBox) {
    c.Write("BAD.ZIP", std::string("PK\x03\x04", 4) + "not really a zip archive");
    OpenArchive();
    const size_t box = Next();
    RunC();
    EXPECT_EQ(Cells(RowAt(box, 10), 26, 26), "Archive Cannot be Accessed");
    EXPECT_EQ(Cells(RowAt(box, 11), 28, 12), "Return Code:");
    EXPECT_EQ(Cells(RowAt(box, 11), 42, 3), "[9]");
    EXPECT_EQ(Cells(RowAt(box, 9), 19, 2), Glyph(0xDB) + Glyph(0xDF));
    EXPECT_TRUE(PrivateLeftovers().empty());
}

// v shows a file no definition fits in the viewer, and an archive's listing.
TEST_F(ArchiveWindow, ViewShowsPlainFilesAndTheListingOfArchives) {
    Zip("A.ZIP");
    c.Write("PLAIN.TXT", "just text\n");
    Char('\r');
    Keys("v");
    const size_t listing = Next();
    Char(0x1b);
    Key(kDown);
    Keys("v");
    const size_t plain = Next();
    Char(0x1b);
    RunC();
    EXPECT_NE(Row(listing, 0).find("listing.txt"), std::string::npos);
    EXPECT_NE(Row(listing, 2).find("Archive:"), std::string::npos);
    EXPECT_NE(Row(listing, 3).find("Length"), std::string::npos);
    EXPECT_EQ(Cells(RowAt(plain, 0), 0, 18), "FILE: C:\\PLAIN.TXT");
    EXPECT_EQ(Row(plain, 2), "just text");
    EXPECT_TRUE(PrivateLeftovers().empty());
}

TEST_F(ArchiveWindow, DeleteTakesTheMemberOutOfTheArchive) {
    Zip("A.ZIP");
    OpenArchive();
    Keys("d");
    const size_t question = Next();
    Keys("Y");
    const size_t after = Next();
    RunC();
    EXPECT_EQ(Row(question, 22), "DELETE file: A.TXT");
    EXPECT_EQ(Slot(after, 0), "abcdefghijk" + Glyph(0x10));
    EXPECT_EQ(ZipMembers("A.ZIP"), "DOCS/\nDOCS/README.TXT\nabcdefghijklmnopqrst\n");
}

// A failing delete command keeps the member, in the archive and on screen,
// and says so; an archiver without one refuses before anything runs.
TEST_F(ArchiveWindow, DeleteThatFailsOrCannotRunKeepsTheMember) {
    Zip("A.ZIP");
    changeDefinitions = [] { Program().archivers.at(0).deleteCommand = "false"; };
    OpenArchive();
    Keys("dY");
    const size_t failed = Next();
    Keys("x");
    RunC();
    EXPECT_EQ(Cells(RowAt(failed, 24), 0, 10), "Error [31]");
    EXPECT_EQ(Slot(failed + 1, 0), "A       .TXT");
    EXPECT_NE(ZipMembers("A.ZIP").find("A.TXT"), std::string::npos);
}

TEST_F(ArchiveWindow, AnArchiverWithoutDeleteCommandRefuses) {
    Sources();
    Shell("SRC", "tar -czf ../T.TGZ A.TXT");
    const std::string before = c.Read("T.TGZ");
    OpenArchive();
    Keys("d");
    const size_t refused = Next();
    Keys("x");
    RunC();
    EXPECT_EQ(Row(refused, 22), "Error: This archiver cannot delete members");
    EXPECT_EQ(Slot(refused + 1, 0), "A       .TXT");
    EXPECT_EQ(c.Read("T.TGZ"), before);
}

// After the archive window, the file window reads its directory again when
// members were extracted: one extracted beside the archive is listed.
TEST_F(ArchiveWindow, ExtractingBesideTheArchiveShowsTheMemberAfterwards) {
    Zip("A.ZIP");
    OpenArchive();
    Keys("e");
    Line("C:\\");
    Char(0x1b);
    const size_t reread = Next();
    RunC();
    EXPECT_EQ(c.Read("A.TXT"), c.Read("SRC/A.TXT"));
    EXPECT_EQ(Slot(reread, 0), "A       .TXT");
    EXPECT_EQ(Slot(reread, 1), "A       .ZIP");
}

TEST_F(ArchiveWindow, ExtractOneWritesTheMemberIntoTheDestination) {
    Zip("A.ZIP");
    c.Dir("OUT");
    OpenArchive();
    Key(kDown);
    Key(kDown);
    Keys("e");
    const size_t prompt = Next();
    Line("C:\\OUT");
    RunC();
    EXPECT_EQ(Row(prompt, 22), "EXTRACT file");
    EXPECT_EQ(Cells(RowAt(prompt, 23), 7, 3), "to:");
    EXPECT_EQ(Cells(RowAt(prompt, 24), 0, 37), "Enter destination path       F2 point");
    EXPECT_EQ(c.Read("OUT/DOCS/README.TXT"), c.Read("SRC/DOCS/README.TXT"));
    EXPECT_FALSE(c.Exists("OUT/A.TXT"));
}

// Ctrl+E over some tagged members extracts those; over every member, all.
TEST_F(ArchiveWindow, ExtractTaggedAndAll) {
    struct Case {
        const char* archiver;
        bool tagAll;
    };
    int run = 0;
    for (const Case& t : {Case{"zip -q -r", false}, Case{"zip -q -r", true}, Case{"7z a", true}, Case{"7z a", false}}) {
        SCOPED_TRACE(std::string(t.archiver) + (t.tagAll ? " all" : " some"));
        TearDown();
        SetUp();
        const std::string out = "OUT" + std::to_string(++run);
        Sources();
        Shell("SRC", std::string(t.archiver) + " ../" + out + ".ARC DOCS A.TXT abcdefghijklmnopqrst");
        c.Dir(out);
        OpenArchive(run - 1);  // the archives made before sort first
        if (t.tagAll) {
            backend.PushCtrl('t');
        } else {
            Keys("t");  // A.TXT
            Key(kDown);
            Keys("t");  // README.TXT
        }
        backend.PushCtrl('e');
        const size_t prompt = Next();
        Line("C:\\" + out);
        const size_t question = Next();
        Keys("Y");
        RunC();
        EXPECT_EQ(Row(prompt, 22), "EXTRACT All tagged files");
        EXPECT_EQ(Cells(RowAt(question, 24), 0, 43), "Existing files WILL be replaced.  Continue?");
        EXPECT_EQ(c.Read(out + "/A.TXT"), c.Read("SRC/A.TXT"));
        EXPECT_EQ(c.Read(out + "/DOCS/README.TXT"), c.Read("SRC/DOCS/README.TXT"));
        EXPECT_EQ(c.Exists(out + "/abcdefghijklmnopqrst"), t.tagAll);
    }
}

TEST_F(ArchiveWindow, EscapeStopsExtractTaggedBetweenMembers) {
    Zip("A.ZIP");
    c.Dir("OUT");
    OpenArchive();
    Keys("tt");
    backend.PushCtrl('e');
    Line("C:\\OUT");
    Keys("Y");
    backend.PushTypedAhead(0x1B);  // pressed while the first member is extracted
    RunC();
    EXPECT_EQ(c.Read("OUT/A.TXT"), c.Read("SRC/A.TXT"));
    EXPECT_FALSE(c.Exists("OUT/abcdefghijklmnopqrst"));
}

TEST_F(ArchiveWindow, ViewShowsTheMemberAndRemovesTheCopy) {
    Zip("A.ZIP");
    OpenArchive();
    Key(kDown);
    Key(kDown);
    Keys("v");
    const size_t viewer = Next();
    Char(0x1b);
    const size_t back = Next();
    RunC();
    EXPECT_EQ(Row(viewer, 2), "read me first");
    EXPECT_NE(Row(viewer, 0).find("DOCS/README.TXT"), std::string::npos);
    EXPECT_EQ(Slot(back, 2), "README  .TXT");
    EXPECT_TRUE(PrivateLeftovers().empty());
}

// With a viewer program configured, v runs it on the copy (and on the
// listing): it sees the member's bytes; the copy is gone afterwards.
TEST_F(ArchiveWindow, AViewerProgramGetsTheCopy) {
    Zip("A.ZIP");
    c.Write("seen.sh", "#!/bin/sh\ncat \"$1\" >> \"" + c.Host("seen.txt") + "\"\n");
    ASSERT_EQ(::chmod(c.Host("seen.sh").c_str(), 0755), 0);
    const std::string viewer = c.Host("seen.sh");
    changeDefinitions = [viewer] { Program().settings.viewerProgram = viewer; };
    OpenArchive();
    Key(kDown);
    Key(kDown);
    Keys("v");
    RunC();
    EXPECT_EQ(c.Read("seen.txt"), "read me first\n");
    EXPECT_TRUE(PrivateLeftovers().empty());
}

// A member named ../evil is listed but never written outside the
// destination: e refuses it, Ctrl+E over every member skips it.
TEST_F(ArchiveWindow, AMemberLeadingOutsideIsNeverExtracted) {
    c.Dir("OUT");
    Shell("", "python3 -c \"import zipfile; z = zipfile.ZipFile('EVIL.ZIP', 'w'); "
              "z.writestr('../evil', 'outside'); z.writestr('good', 'inside'); z.close()\"");
    OpenArchive();
    Keys("e");
    const size_t refused = Next();
    Keys("x");
    backend.PushCtrl('t');
    backend.PushCtrl('e');
    Line("C:\\OUT");
    Keys("Y");
    const size_t skipped = Next();
    Keys("x");
    RunC();
    EXPECT_EQ(Slot(refused, 0), "evil    .");
    EXPECT_EQ(Row(refused, 22), "Error: Member path leads outside the destination");
    EXPECT_EQ(Row(skipped, 22), "Error: Members with paths leading outside were not extracted");
    EXPECT_EQ(c.Read("OUT/good"), "inside");
    EXPECT_FALSE(c.Exists("evil"));
    EXPECT_FALSE(c.Exists("OUT/evil"));
}

}  // namespace
}  // namespace kesh
