// Every shipped archiver definition against its real programs, with the
// command lines composed as kesh composes them: the archive is recognised,
// listed and read, one member and every member are extracted, members are
// deleted, and a new archive is made from files. The member names include
// ones a careless command would take for options or patterns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "manager/external/archive_members.h"
#include "manager/external/archivers.h"
#include "manager/external/listing.h"
#include "manager/files/file_list.h"
#include "platform/process.h"
#include "support/archive_fixtures.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

using test::FilesUnder;
using test::StoredLzh;
using test::StoredRar;

// The members every test archive holds, with their bytes (sizes differ).
const std::map<std::string, std::string> kMembers = {
    {"plain.txt", "plain\n"},
    {"docs/read me.txt", "a nested file with a blank\n"},
    {"-x", "x\n"},
    {"-d", "dd\n"},
    {"--to-command=sh", "touch pwned\n"},
    {"a[1].txt", "brackets\n"},
    {"a1.txt", "what a[1].txt matches as a pattern\n"},
    {"!list", "a list file to some\n"},
    {"a?.txt", "a question mark\n"},
    {"b\\c", "a backslash\n"},
};
// Names a careless command reads as an option or a pattern.
const std::vector<std::string> kHostile = {"docs/read me.txt", "-x", "-d", "--to-command=sh", "a[1].txt", "!list",
                                           "a?.txt", "b\\c"};

// --- Running the definitions' commands ---------------------------------------

std::string Q(const std::string& text) { return ShellQuote(text); }

// Runs a command line through the shell in a directory; its exit status.
int Shell(const std::string& command, const std::string& directory) {
    return RunCommandLine(command + " 2>/dev/null", directory);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::set<std::string> EntriesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

struct Archivers : testing::Test {
    void SetUp() override {
        load = ParseArchivers(ReadFile(std::string(KESH_SOURCE_DIR) + "/manager/external/ARCHIVER.KCF"));
        drives.Map('T', dir.path());
    }
    // The listing of an archive as the archive window reads it: the list
    // command with the archive and the listing file.
    Listing List(const ArchiverDef& def, const std::string& archive) {
        const std::string listing = dir.Host("listing");
        EXPECT_EQ(Shell(def.listCommand + " " + Q(archive) + " > " + Q(listing), dir.path()), 0) << def.listCommand;
        return ReadListing(ReadFile(listing), LayoutOf(def));
    }
    static std::set<std::string> Files(const Listing& listing) {
        std::set<std::string> names;
        for (const ArchiveMember& m : listing.members) {
            if (!m.isDirectory) names.insert(m.name);
        }
        return names;
    }
    const ArchiverDef* Named(const std::string& name) const {
        for (const ArchiverDef& def : load.list) {
            if (def.archiverName == name) return &def;
        }
        return nullptr;
    }

    test::TempDir dir;
    test::DriveMapping drives;
    ArchiverLoad load;
};

TEST_F(Archivers, EveryShippedDefinitionRoundTrips) {
    ASSERT_EQ(load.error, kArchiversLoaded);
    for (const auto& [name, data] : kMembers) dir.Write("src/" + name, data);
    ASSERT_EQ(Shell("find . -exec touch -t 199312312358.00 {} +", dir.Host("src")), 0);

    const struct {
        const char* archiver;
        const char* programs;          // what making and using the archive needs
        const char* extension;
        std::string make;              // run in src, writes ../made.<extension>
        std::function<std::string()> bytes;  // or the archive's bytes
        const char* created;           // the archive the add command makes of "new"
        bool addsToExisting;           // false: the add command refuses an existing archive
        const char* cannotHold;        // a member name the format cannot hold, or null
    } kinds[] = {
        {"ZIP", "zip unzip", "zip", "zip -qr -nw ../made.zip -- *", nullptr, "new.zip", true, nullptr},
        {"7Z", "7z", "7z", "7z a -spd ../made.7z -- *", nullptr, "new.7z", true, nullptr},
        {"TAR.GZ", "tar gzip", "tar.gz", "tar -czf ../made.tar.gz -- *", nullptr, "new.tar.gz", false, nullptr},
        {"TAR.XZ", "tar xz", "tar.xz", "tar -cJf ../made.tar.xz -- *", nullptr, "new.tar.xz", false, nullptr},
        {"ARJ", "arj", "arj", "arj a -i -y -r -! ../made.arj -- ./ '*'", nullptr, "new.arj", true, nullptr},
        {"LHA", "7z", "lzh", "", [] { return StoredLzh(kMembers); }, "", false, "b\\c"},
        {"RAR", "unrar-free", "rar", "", [] { return StoredRar(kMembers); }, "", false, "b\\c"},
    };
    std::set<std::string> tested;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.archiver);
        const ArchiverDef* def = Named(kind.archiver);
        ASSERT_NE(def, nullptr) << "no definition " << kind.archiver;
        tested.insert(kind.archiver);
        if (Shell(std::string("for p in ") + kind.programs + "; do command -v $p >/dev/null || exit 1; done", dir.path()) !=
            0) {
            std::cout << "[ SKIPPED  ] " << kind.archiver << ": " << kind.programs << " missing\n";
            continue;
        }
        // The archive lies in a directory and under a name that a command
        // reading either as a pattern would miss, beside a decoy.
        const std::string folder = std::string("arc [") + kind.archiver + "]";
        const std::string base = folder + "/t[1]." + kind.extension;
        dir.Dir(folder);
        dir.Write(folder + "/t1." + kind.extension, "not an archive\n");
        if (kind.bytes) {
            dir.Write(base, kind.bytes());
        } else {
            ASSERT_EQ(Shell(kind.make + " > /dev/null", dir.Host("src")), 0) << kind.make;
            ASSERT_EQ(Shell("mv ../made." + std::string(kind.extension) + " " + Q(dir.Host(base)), dir.Host("src")), 0);
        }
        const std::string archive = dir.Host(base);
        std::map<std::string, std::string> members = kMembers;
        if (kind.cannotHold != nullptr) members.erase(kind.cannotHold);

        const ArchiverDef* identified = identifyArchive("T:\\" + folder + "\\t[1]." + kind.extension, load.list);
        ASSERT_NE(identified, nullptr);
        EXPECT_EQ(identified->archiverName, kind.archiver);

        // The listing: every file with its size and stamp; directories only
        // as "docs".
        const Listing listing = List(*def, archive);
        ASSERT_EQ(listing.status, ListingStatus::kRead);
        std::set<std::string> files;
        for (const ArchiveMember& m : listing.members) {
            SCOPED_TRACE(m.name);
            EXPECT_EQ(DateDay(m.date), 31);
            EXPECT_EQ(DateMonth(m.date), 12);
            EXPECT_EQ(DateYear(m.date), 93);
            EXPECT_EQ(TimeHour(m.time), 23);
            EXPECT_EQ(TimeMinute(m.time), 58);
            if (m.isDirectory) {
                EXPECT_EQ(m.name, "docs");
                continue;
            }
            files.insert(m.name);
            ASSERT_TRUE(members.count(m.name));
            EXPECT_EQ(m.size, members.at(m.name).size());
        }
        EXPECT_EQ(files.size(), members.size());

        // One member: exactly that file; every member: all of them.
        for (const std::string& member : kHostile) {
            if (!members.count(member)) continue;
            SCOPED_TRACE(member);
            const std::string out = "out/" + std::string(kind.archiver) + "/" + member.substr(member.find('/') + 1);
            dir.Dir(out);
            ASSERT_EQ(Shell(def->extractCommand + " " + Q(archive) + " " + Q(member) + " > /dev/null", dir.Host(out)), 0);
            const std::map<std::string, std::string> got = FilesUnder(dir.Host(out));
            EXPECT_EQ(got, (std::map<std::string, std::string>{{member, members.at(member)}}));
        }
        const std::string all = "out/" + std::string(kind.archiver) + "/all";
        dir.Dir(all);
        ASSERT_EQ(Shell(def->extractCommand + " " + Q(archive) + " '*' > /dev/null", dir.Host(all)), 0);
        EXPECT_EQ(FilesUnder(dir.Host(all)), members);

        // Deleting members one at a time removes each and nothing else.
        if (!def->deleteCommand.empty()) {
            std::set<std::string> kept;
            for (const auto& [name, data] : members) kept.insert(name);
            for (const char* member : {"-d", "a[1].txt", "--to-command=sh", "!list"}) {
                EXPECT_EQ(Shell(def->deleteCommand + " " + Q(archive) + " " + Q(member) + " > /dev/null", dir.path()), 0);
                kept.erase(member);
            }
            EXPECT_EQ(Files(List(*def, archive)), kept);
        }

        // A new archive from files given by their full paths, a directory
        // with the recurse option; nothing else is left beside it.
        if (!def->addCommand.empty()) {
            const std::string target = dir.Host(folder + "/new");
            const std::set<std::string> before = EntriesIn(dir.Host(folder));
            std::string add = def->addCommand + " " + (def->recurseOption.empty() ? "" : def->recurseOption + " ") + Q(target);
            for (const char* file : {"-x", "a[1].txt", "--to-command=sh", "docs"}) add += " " + Q(dir.Host("src/") + file);
            ASSERT_EQ(Shell(add + " > /dev/null", dir.Host("src")), 0) << add;
            std::set<std::string> after = EntriesIn(dir.Host(folder));
            EXPECT_EQ(after.erase(kind.created), 1u);
            EXPECT_EQ(after, before);
            const std::string created = dir.Host(folder + "/" + kind.created);
            ASSERT_EQ(identifyArchive("T:\\" + folder + "\\" + kind.created, load.list), identified);
            // Members are stored from the root (zip, tar, arj) or from the
            // directory given (7z): compared from src on.
            std::set<std::string> baseNames;
            for (const std::string& member : Files(List(*def, created))) {
                baseNames.insert(member.substr(member.rfind("/src/") == std::string::npos ? 0 : member.rfind("/src/") + 5));
            }
            EXPECT_EQ(baseNames, (std::set<std::string>{"-x", "a[1].txt", "--to-command=sh", "docs/read me.txt"}));

            // Adding to the archive keeps what it held, or is refused and
            // leaves it as it was.
            const std::string again = def->addCommand + " " + Q(target) + " " + Q(dir.Host("src/plain.txt"));
            const size_t before2 = Files(List(*def, created)).size();
            EXPECT_EQ(Shell(again + " > /dev/null", dir.Host("src")) == 0, kind.addsToExisting);
            EXPECT_EQ(Files(List(*def, created)).size(), before2 + (kind.addsToExisting ? 1 : 0));

            // '*' alone adds every file of the working directory.
            const std::string star = "star" + std::string(kind.created).substr(3);
            ASSERT_EQ(Shell(def->addCommand + " " + Q(dir.Host(folder + "/star")) + " '*' > /dev/null", dir.Host("src")), 0);
            std::set<std::string> topLevel;
            for (const auto& [name, data] : members) {
                if (name.find('/') == std::string::npos) topLevel.insert(name);
            }
            std::set<std::string> starred = Files(List(*def, dir.Host(folder + "/" + star)));
            starred.erase("docs/read me.txt");  // there when the program descends by itself
            EXPECT_EQ(starred, topLevel);
            std::filesystem::remove(dir.Host(folder + "/" + star));

            // A failing run leaves no archive and no temporary file.
            EXPECT_NE(Shell(def->addCommand + " " + Q(dir.Host(folder + "/bad")) + " " + Q(dir.Host("src/missing")) +
                              " > /dev/null",
                          dir.Host("src")),
                      0);
            after = EntriesIn(dir.Host(folder));
            EXPECT_EQ(after.erase(kind.created), 1u);
            EXPECT_EQ(after, before);
        }
    }
    // Every shipped definition is in the table.
    for (const ArchiverDef& def : load.list) EXPECT_TRUE(tested.count(def.archiverName)) << def.archiverName;
}

}  // namespace
}  // namespace kesh
