// Reading archive listings: the date and time words, listing texts of
// every layout a definition can describe, and the listings the real
// archivers write, read with the shipped definitions.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "manager/external/listing.h"
#include "manager/files/file_list.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

// Holds a day as the tests expect it back from DateDay, DateMonth and DateYear, with a two-digit
// year: 2026 and 93 give 26 and 93, and 2000 gives 0.
struct Day {
    int day, month, year;
};

// A packed date of 0 means no date could be read, so it becomes nullopt and the cases can state
// "no date" directly instead of naming a packed value.
std::optional<Day> DayOf(uint16_t date) {
    if (date == 0) return std::nullopt;
    return Day{DateDay(date), DateMonth(date), DateYear(date)};
}

// EXPECT_TRUE on this field-by-field comparison stands in for EXPECT_EQ, and the failure message
// prints the three fields of the day that was read.
bool operator==(const Day& a, const Day& b) { return a.day == b.day && a.month == b.month && a.year == b.year; }

// The same day written year-first, month-first or day-first, with two- or four-digit years and '-'
// or '.' between fields, must come back alike. "03-04-93", where either of the first two fields
// could be a month, is expected as day 3, month 4. A year field too long for any integer is
// expected to give year 99, not a failure.
TEST(ListingDates, EveryOrderAndYearWidthGivesTheSameDay) {
    const struct {
        const char* word;
        std::optional<Day> day;
    } cases[] = {
        {"93-12-31", Day{31, 12, 93}},    {"12-31-93", Day{31, 12, 93}},   {"31-12-93", Day{31, 12, 93}},
        {"03-04-93", Day{3, 4, 93}},      {"2026-12-13", Day{13, 12, 26}}, {"12-13-2026", Day{13, 12, 26}},
        {"13.12.2026", Day{13, 12, 26}},  {"1-2-03", Day{1, 2, 3}},        {"2000-01-01", Day{1, 1, 0}},
        {"00-00-00", std::nullopt},       {"45-45-45", std::nullopt},      {"12-13", std::nullopt},
        {"Dec-13-26", std::nullopt},      {"", std::nullopt},              {"99999999999999999999-1-1", Day{1, 1, 99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::optional<Day> got = DayOf(MemberDate(c.word));
        // Presence is asserted before the comparison, so *c.day is only read when a day was
        // expected and one was found.
        ASSERT_EQ(got.has_value(), c.day.has_value());
        if (got) {
            EXPECT_TRUE(*got == *c.day) << got->day << "-" << got->month << "-" << got->year;
        }
    }
}

// A valid word is checked field by field, with seconds expected as 0 even for "23:59:58". A word
// that is out of range (24:00, 12:60) or not a time at all must give the value 0 as a whole.
TEST(ListingDates, TimesAreHoursAndMinutesOfADay) {
    const struct {
        const char* word;
        int hour, minute;  // -1: no time
    } cases[] = {
        {"05:02", 5, 2}, {"23:59:58", 23, 59}, {"0:07", 0, 7}, {"24:00", -1, 0}, {"12:60", -1, 0}, {"noon", -1, 0}, {"", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const uint16_t time = MemberTime(c.word);
        if (c.hour < 0) {
            EXPECT_EQ(time, 0);
        } else {
            EXPECT_EQ(TimeHour(time), c.hour);
            EXPECT_EQ(TimeMinute(time), c.minute);
            EXPECT_EQ(TimeSecond(time), 0);
        }
    }
}

// A member as the tests write it: name, size, "dd-mm-yy hh:mm" or "" for
// no date, directory or not.
struct Expected {
    std::string name;
    // Compared with the member's size exactly; the largest case here, 1234567890, already needs
    // more than 16 bits.
    uint64_t size;
    std::string stamp;
    bool isDirectory = false;
    // Compared as a raw byte with the member's attributes; the attribute-word case expects 0x22
    // and 0x21, and every other case expects 0.
    uint8_t attributes = 0;
};

// Formats "dd-mm-yy hh:mm", e.g. 13 Dec 2026 05:02 gives "13-12-26 05:02". A zero date gives ""
// whatever the time holds, which is how Expected writes "no date".
std::string StampOf(const ArchiveMember& m) {
    if (m.date == 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d", DateDay(m.date), DateMonth(m.date), DateYear(m.date),
                  TimeHour(m.time), TimeMinute(m.time));
    return text;
}

// Status and count are asserted first, so the loop never indexes past the members read. Members
// are compared in listing order, not sorted.
void ExpectMembers(const Listing& listing, const std::vector<Expected>& expected) {
    ASSERT_EQ(listing.status, ListingStatus::kRead);
    ASSERT_EQ(listing.members.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ArchiveMember& got = listing.members[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(got.name, expected[i].name);
        EXPECT_EQ(got.size, expected[i].size);
        EXPECT_EQ(StampOf(got), expected[i].stamp);
        EXPECT_EQ(got.isDirectory, expected[i].isDirectory);
        EXPECT_EQ(got.attributes, expected[i].attributes);
    }
}

// Each case gives a layout, a listing text and the members expected, in order. The header line and
// any lines after the end marker are never members ("AFTER.END" is absent). A name ending in '/'
// becomes a directory without the separator. Trailing blanks stay part of a name, a CR before LF
// does not, and lines with no name are dropped.
TEST(ListingTexts, EachLayoutReadsItsMembers) {
    const struct {
        const char* what;
        ListingLayout layout;
        std::string text;
        std::vector<Expected> members;
    } cases[] = {
        {"names from the first column only, ended by the end marker",
         {"Name", "----", 1, 0, 2, 1, 0},
         "Archive: OLD.ARC\n"
         "Name          Length  Date     Time\n"
         "README.TXT        12  12-31-93 23:59\n"
         "LONG NAME.DOC    300  31-12-93 00:01\n"
         "----\n"
         "AFTER.END          1  01-01-93 00:00\n",
         {{"README.TXT", 12, "31-12-93 23:59"}, {"LONG NAME.DOC", 300, "31-12-93 00:01"}}},
        {"names run to the end of the line and keep their blanks",
         {"  Length", "--------", 0, 0, 1, 1, 3},
         "  Length      Date    Time    Name\n"
         "       12  2026-12-13 05:02   docs/read me.txt  \n"
         "        0  2026-12-13 05:02   docs/\n"
         "--------\n",
         {{"docs/read me.txt  ", 12, "13-12-26 05:02"}, {"docs", 0, "13-12-26 05:02", true}}},
        {"an empty start marker takes the first line; no end marker reads to the end",
         {"", "", 0, 0, 1, 0, 2},
         "SIZE DATE     NAME\n"
         "   5 93-12-31 A.TXT\n"
         "   7 12-31-93 B.TXT",
         {{"A.TXT", 5, "31-12-93 00:00"}, {"B.TXT", 7, "31-12-93 00:00"}}},
        {"right-aligned sizes either side of the header's column; CRLF lines",
         {"MODE", "", 1, 0, 2, 1, 4},
         "MODE      SIZE DATE       TIME  NAME\r\n"
         "-rw 1234567890 2026-12-13 05:02 big.bin\r\n"
         "-rw          3 2026-12-13 05:02 small\r\n",
         {{"big.bin", 1234567890, "13-12-26 05:02"}, {"small", 3, "13-12-26 05:02"}}},
        {"an attribute word: D marks a directory without a final separator, RHSA are attributes",
         {"-------------------", "-------------------", 2, 1, 0, 1, 4},
         "   Date      Time    Attr         Size   Compressed  Name\n"
         "------------------- ----- ------------ ------------  ------------------------\n"
         "2026-12-13 05:02:40 D....            0            0  docs\n"
         "2026-12-13 05:02:40 ..H.A           12       123480  docs/readme.txt\n"
         "2026-12-13 05:02:40 .R..A       123456               docs/big.bin\n"
         "------------------- ----- ------------ ------------  ------------------------\n"
         "2026-12-13 05:02:40             123468       123480  2 files, 1 folders\n",
         {{"docs", 0, "13-12-26 05:02", true},
          {"docs/readme.txt", 12, "13-12-26 05:02", false, 0x22},
          {"docs/big.bin", 123456, "13-12-26 05:02", false, 0x21}}},
        {"names keep escape sequences, invalid UTF-8 and any length, byte for byte",
         {"S", "", 0, 0, 1, 1, 3},
         "S D        T     N\n"
         "1 93-12-31 10:00 \x1b[2J\x1b]0;title\x07x\n"
         "2 93-12-31 10:00 bad\xff\xfe\xc3(utf8\n"
         "3 93-12-31 10:00 " + std::string(10000, 'n') + "\n",
         {{"\x1b[2J\x1b]0;title\x07x", 1, "31-12-93 10:00"},
          {"bad\xff\xfe\xc3(utf8", 2, "31-12-93 10:00"},
          {std::string(10000, 'n'), 3, "31-12-93 10:00"}}},
        {"blank and short lines, separators only, no date, no size: nothing or zeros",
         {"S", "", 0, 0, 1, 1, 3},
         "S D        T     N\n"
         "\n"
         "x\n"
         "- 93-12-31 10:00 /\n"
         "- bad-date 99:99 ../escape\n"
         "  93-12-31 10:00 2024\n",
         {{"../escape", 0, ""}, {"2024", 0, "31-12-93 10:00"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // ReadListing is given only the text and the layout, so each case stands alone.
        ExpectMembers(ReadListing(c.text, c.layout), c.members);
    }
}

// The first two texts have no start-marker line. The third finds its header, but its name field
// lies past it. All three must report kNoHeader with no members.
TEST(ListingTexts, NoHeaderShowsNothing) {
    const ListingLayout zipLike{"----", "----", 0, 0, 1, 1, 3};
    const ListingLayout nameFieldPastHeader{"Name", "", 0, 0, 0, 0, 9};
    for (const auto& [text, layout] : {std::pair{"", zipLike}, std::pair{"no header\n  12 x\n", zipLike},
                                        std::pair{"Name Size\nx 1\n", nameFieldPastHeader}}) {
        const Listing listing = ReadListing(text, layout);
        EXPECT_EQ(listing.status, ListingStatus::kNoHeader) << text;
        EXPECT_TRUE(listing.members.empty());
    }
    // A header and nothing else is a read listing that is empty, which keeps "archive has no
    // members" apart from "text is not a listing".
    const Listing headerOnly = ReadListing("---- ---- ---- ----\n", zipLike);
    EXPECT_EQ(headerOnly.status, ListingStatus::kRead);
    EXPECT_TRUE(headerOnly.members.empty());
}

// The split is at the last '/': a backslash before it stays in the folder ("a\\b"), a leading '/'
// stays ("/etc"), and with no '/' the folder is empty.
TEST(ListingTexts, FolderAndBaseNameSplitAtTheLastSeparator) {
    const struct {
        const char* name;
        const char* folder;
        const char* base;
    } cases[] = {
        {"README.TXT", "", "README.TXT"},
        {"DOCS/README.TXT", "DOCS", "README.TXT"},
        {"a\\b/c.txt", "a\\b", "c.txt"},
        {"/etc/passwd", "/etc", "passwd"},
    };
    for (const auto& c : cases) {
        ArchiveMember m;
        m.name = c.name;
        EXPECT_EQ(MemberFolder(m), c.folder) << c.name;
        EXPECT_EQ(MemberBaseName(m), c.base) << c.name;
    }
}

// --- The real archivers, with the shipped definitions ------------------------

std::string ShellQuoted(const std::string& text) {
    // Each embedded quote closes the quoted run, adds an escaped quote and reopens it, so it's
    // becomes 'it'\''s' and any text reaches the shell as one word.
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command; its standard output, or nullopt when it failed.
std::optional<std::string> RunShell(const std::string& command) {
    // Standard error goes to /dev/null, so only the command's own output is captured and later
    // parsed.
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int status = pclose(pipe);
    // A non-zero exit or a signal discards whatever output was read, so callers see only complete,
    // successful runs.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// `command -v` exits non-zero when the name is not found, so the captured text itself is not
// looked at.
bool HasProgram(const std::string& name) { return RunShell("command -v " + ShellQuoted(name)).has_value(); }

// The list command and layout of a definition of the shipped definitions
// file, read line by line: after the header line, blank and comment-only
// lines are skipped, then a definition is 21 lines.
struct ShippedDefinition {
    std::string listCommand;
    ListingLayout layout;
};

// Drops everything from the first ';', then trims blanks and tabs: "  ZIP  ; name" gives "ZIP". A
// blank or comment-only line gives "".
std::string ValueOf(std::string line) {
    line = line.substr(0, line.find(';'));
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(" \t") + 1 - first);
}

// The first line is skipped as the header. Blank and comment-only lines are skipped only between
// definitions: once one starts, the next 20 lines are taken whatever they hold. A file ending
// mid-definition gives nullopt even if a later name would have matched.
std::optional<ShippedDefinition> ShippedDefinitionNamed(const std::string& archiverName) {
    std::ifstream file(std::string(KESH_SOURCE_DIR) + "/manager/external/ARCHIVER.KCF");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    while (std::getline(file, line)) {
        if (ValueOf(line).empty()) continue;
        std::vector<std::string> lines{line};
        while (lines.size() < 21 && std::getline(file, line)) lines.push_back(line);
        if (lines.size() < 21) return std::nullopt;
        if (ValueOf(lines[0]) != archiverName) continue;
        // n counts from 1, as the definition's lines are numbered; a value that is no number gives
        // 0 through atoi.
        auto number = [&](int n) { return std::atoi(ValueOf(lines[n - 1]).c_str()); };
        return ShippedDefinition{ValueOf(lines[3]),
                                 {lines[14], lines[15], number(17), number(18), number(19), number(20), number(21)}};
    }
    return std::nullopt;
}

// Builds a small tree, packs it with each real archiver present and reads that archiver's own
// listing with the shipped definition. An archiver whose program is missing is skipped with a
// note.
TEST(ListingArchivers, ShippedDefinitionsReadWhatTheProgramsList) {
    test::TempDir dir;
    dir.Write("src/docs/readme.txt", "hello world\n");
    dir.File("src/docs/sub/big.bin", 1234567);
    dir.Write("src/with space.txt", "x\n");
    dir.Dir("src/empty");
    // Every member stamped 1993-12-31 23:58 local time, as the tools show it.
    const std::string src = ShellQuoted(dir.Host("src"));
    // `find .` includes the top directory itself, and '+' hands touch many paths at once, so every
    // file and directory gets the same stamp.
    ASSERT_TRUE(RunShell("cd " + src + " && find . -exec touch -t 199312312358.00 {} +"));
    // Already shell-quoted where needed, so "with space.txt" reaches the archiver as one argument.
    const std::string members = "docs empty 'with space.txt'";
    // The sizes follow from the data written: "hello world\n" is 12 bytes, "x\n" is 2, and big.bin
    // was made 1234567 bytes long.
    const std::vector<Expected> files{
        {"docs/readme.txt", 12, "31-12-93 23:58"},
        {"docs/sub/big.bin", 1234567, "31-12-93 23:58"},
        {"with space.txt", 2, "31-12-93 23:58"},
    };
    // Sorted, as gotDirectories will be. docs/sub appears only as part of docs, and empty must
    // come through although it holds nothing.
    const std::vector<std::string> directories{"docs", "docs/sub", "empty"};

    const struct {
        const char* archiverName;
        const char* program;
        std::string archive;
        std::string create;  // run in src
    } kinds[] = {
        {"ZIP", "zip", "t.zip", "zip -qr ../t.zip " + members},
        {"7Z", "7z", "t.7z", "7z a -bd ../t.7z " + members},
        {"TAR.GZ", "tar", "t.tar.gz", "tar -czf ../t.tar.gz " + members},
        {"TAR.XZ", "tar", "t.tar.xz", "tar -cJf ../t.tar.xz " + members},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.archiverName);
        if (!HasProgram(kind.program)) {
            std::printf("skipped %s: no %s here\n", kind.archiverName, kind.program);
            continue;
        }
        const std::optional<ShippedDefinition> def = ShippedDefinitionNamed(kind.archiverName);
        ASSERT_TRUE(def) << "no definition " << kind.archiverName << " in ARCHIVER.KCF";
        ASSERT_TRUE(RunShell("cd " + src + " && " + kind.create + " >/dev/null"));
        // The listing runs from the temporary directory's top, where the create step put the
        // archive through "../".
        const std::optional<std::string> text =
            RunShell("cd " + ShellQuoted(dir.path()) + " && " + def->listCommand + " " + ShellQuoted(dir.Host(kind.archive)));
        ASSERT_TRUE(text);
        const Listing listing = ReadListing(*text, def->layout);
        ASSERT_EQ(listing.status, ListingStatus::kRead) << *text;

        std::vector<Expected> gotFiles;
        std::vector<std::string> gotDirectories;
        // Every member, directory or file, must carry the stamp. Directories are then compared by
        // name only, files by name and size.
        for (const ArchiveMember& m : listing.members) {
            EXPECT_EQ(StampOf(m), "31-12-93 23:58") << m.name;
            if (m.isDirectory) {
                gotDirectories.push_back(m.name);
            } else {
                gotFiles.push_back({m.name, m.size, StampOf(m)});
            }
        }
        // Archivers list members in their own order, so both sides are sorted by name before
        // comparing.
        auto byName = [](const auto& a, const auto& b) { return a.name < b.name; };
        std::sort(gotFiles.begin(), gotFiles.end(), byName);
        std::sort(gotDirectories.begin(), gotDirectories.end());
        // The count is asserted before the index loop, so gotFiles is never read past its end.
        ASSERT_EQ(gotFiles.size(), files.size()) << *text;
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(gotFiles[i].name, files[i].name);
            EXPECT_EQ(gotFiles[i].size, files[i].size) << files[i].name;
        }
        EXPECT_EQ(gotDirectories, directories) << *text;
    }
}

}  // namespace
}  // namespace kesh
