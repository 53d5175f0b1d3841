// Every shipped archiver definition against its real programs, with the
// command lines composed as kesh composes them: the archive is recognised,
// listed and read, one member and every member are extracted, members are
// deleted, and a new archive is made from files. The member names include
// ones a careless command would take for options or patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "manager/external/archivers.h"
#include "manager/external/listing.h"
#include "manager/files/file_list.h"
#include "platform/process.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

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

// --- Archives no Debian tool writes: stored members, built here ------------

void Put16(std::string& out, uint32_t v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8 & 0xFF); }
void Put32(std::string& out, uint32_t v) { Put16(out, v & 0xFFFF), Put16(out, v >> 16); }

uint32_t Crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320 : 0);
    }
    return ~crc;
}
uint16_t Crc16(std::string_view bytes) {
    uint16_t crc = 0;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>((crc >> 1) ^ (crc & 1 ? 0xA001 : 0));
    }
    return crc;
}
// 1993-12-31 23:58:00 as a DOS date and time.
constexpr uint32_t kDosStamp = (13u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (58u << 5);

// An lha archive of level-0 headers, method -lh0- (stored), '\' separators
// (so it cannot hold a name with a backslash).
std::string StoredLzh() {
    std::string out;
    for (const auto& [name, data] : kMembers) {
        if (name.find('\\') != std::string::npos) continue;
        std::string dosName = name;
        std::replace(dosName.begin(), dosName.end(), '/', '\\');
        std::string body = "-lh0-";
        Put32(body, static_cast<uint32_t>(data.size()));
        Put32(body, static_cast<uint32_t>(data.size()));
        Put32(body, kDosStamp);
        body += '\x20', body += '\0', body += static_cast<char>(dosName.size());
        body += dosName;
        Put16(body, Crc16(data));
        uint8_t sum = 0;
        for (unsigned char c : body) sum = static_cast<uint8_t>(sum + c);
        out += static_cast<char>(body.size()), out += static_cast<char>(sum);
        out += body + data;
    }
    return out + '\0';
}

// A rar archive (the format of rar 2.9 to 4) of stored members; its readers
// take a backslash for a separator too.
std::string StoredRar() {
    auto block = [](uint8_t type, uint16_t flags, const std::string& rest) {
        std::string head(1, static_cast<char>(type));
        Put16(head, flags);
        Put16(head, static_cast<uint32_t>(7 + rest.size()));
        head += rest;
        std::string out;
        Put16(out, Crc32(head) & 0xFFFF);
        return out + head;
    };
    std::string out = std::string("Rar!\x1A\x07\x00", 7) + block(0x73, 0, std::string(6, '\0'));
    for (const auto& [name, data] : kMembers) {
        if (name.find('\\') != std::string::npos) continue;
        std::string rest;
        Put32(rest, static_cast<uint32_t>(data.size()));
        Put32(rest, static_cast<uint32_t>(data.size()));
        rest += '\x03';  // made on Unix
        Put32(rest, Crc32(data));
        Put32(rest, kDosStamp);
        rest += '\x14', rest += '\x30';  // version 2.0, stored
        Put16(rest, static_cast<uint32_t>(name.size()));
        Put32(rest, 0100644);
        out += block(0x74, 0x8000, rest + name) + data;
    }
    return out + block(0x7B, 0x4000, "");
}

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

// The regular files under a directory, by relative path, with their bytes.
std::map<std::string, std::string> FilesUnder(const std::string& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); it != std::filesystem::end(it);
         it.increment(ec)) {
        if (it->is_regular_file()) {
            files[std::filesystem::relative(it->path(), dir).string()] = ReadFile(it->path().string());
        }
    }
    return files;
}

std::set<std::string> EntriesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

ListingLayout LayoutOf(const ArchiverDef& def) {
    return {def.listStartMarker, def.listEndMarker, def.sizeField, def.line18, def.dateField, def.timeAfterDate,
            def.nameField};
}

struct Archivers : testing::Test {
    void SetUp() override {
        std::ifstream file(std::string(KESH_SOURCE_DIR) + "/manager/external/ARCHIVER.KCF", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        load = ParseArchivers(text.str());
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
        const char* readAsPattern;     // a member name the extract program reads as a pattern, or null
    } kinds[] = {
        {"ZIP", "zip unzip", "zip", "zip -qr -nw ../made.zip -- *", nullptr, "new.zip", true, nullptr, nullptr},
        {"7Z", "7z", "7z", "7z a -spd ../made.7z -- *", nullptr, "new.7z", true, nullptr, nullptr},
        {"TAR.GZ", "tar gzip", "tar.gz", "tar -czf ../made.tar.gz -- *", nullptr, "new.tar.gz", false, nullptr, nullptr},
        {"TAR.XZ", "tar xz", "tar.xz", "tar -cJf ../made.tar.xz -- *", nullptr, "new.tar.xz", false, nullptr, nullptr},
        {"ARJ", "arj", "arj", "arj a -i -y -r -! ../made.arj -- ./ '*'", nullptr, "new.arj", true, nullptr, nullptr},
        {"LHA", "7z lhasa", "lzh", "", StoredLzh, "", false, "b\\c", "a?.txt"},
        {"RAR", "unrar-free", "rar", "", StoredRar, "", false, "b\\c", nullptr},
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
            if (kind.readAsPattern != nullptr && member == kind.readAsPattern) {
                EXPECT_EQ(got.count(member), 1u) << "with what else it matches";
            } else {
                EXPECT_EQ(got, (std::map<std::string, std::string>{{member, members.at(member)}}));
            }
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
