#include "common/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/system.h"
#include "support/temp_drive.h"

namespace kesh {
namespace {

using test::TempDir;

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const SettingsRecord& r) { return Bytes(r.bytes.begin(), r.bytes.end()); }

// A record as the configuration program writes it, with every field away
// from its default so that a field taken from the wrong place shows.
SettingsRecord CustomRecord(uint8_t version = 'x') {
    SettingsRecord r = DefaultSettingsRecord();
    r.bytes[2] = version;
    Set(r, field::screenLines, 43);
    Set(r, field::logMethod, 2);
    Set(r, field::dateFormat, 1);
    Set(r, field::scrollBarChar, 0xB3);
    Set(r, field::hiliteColor, 0x4E);
    Set(r, field::loliteColor, 0x47);
    Set(r, field::barColor, 0x2F);
    Set(r, field::numberSeparator, '.');
    Set(r, field::globalColor, 0x4A);
    Set(r, field::disabledColor, 0x77);
    Set(r, field::programPath, "/opt/kesh");
    Set(r, field::editorPath, "vim");
    Set(r, field::viewerPath, "less");
    Set(r, field::fileColumns, 2);
    Set(r, field::sortMethod, 3);
    Set(r, field::sortOrder, 1);
    Set(r, field::smallFileWindow, 1);
    return r;
}

// A scratch directory tree, removed afterwards.
class SettingsFiles : public testing::Test {
protected:

    // A directory under the scratch root, ending in '/'.
    std::string Dir(const std::string& name) {
        std::string path = root_ + "/" + name + "/";
        fs::create_directories(path);
        return path;
    }
    static void WriteFile(const std::string& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::vector<std::string> Entries(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A search that finds nothing but what a test puts into its directories.
    SettingsSearch EmptySearch() {
        SettingsSearch s;
        s.currentDirectory = Dir("cwd");
        s.executablePath = Dir("bin") + "kesh";
        s.configDirectory = root_ + "/config/kesh/";
        return s;
    }

    TempDir scratch_;  // reachable by the unprivileged child
    const std::string& root_ = scratch_.path();
};

// --- The record ------------------------------------------------------------

TEST(SettingsRecordTest, DefaultsLieAtTheirOffsets) {
    const SettingsRecord r = DefaultSettingsRecord();
    const auto& b = r.bytes;
    auto text = [&](size_t offset, size_t width) {
        return std::string(reinterpret_cast<const char*>(b.data() + offset), width);
    };
    EXPECT_EQ(text(0, 4), std::string("KSx\0", 4));
    EXPECT_EQ(b[4], 25);
    EXPECT_EQ(b[5], 0);
    for (size_t i = 6; i < 10; ++i) EXPECT_EQ(b[i], 0) << i;  // log method, date format
    EXPECT_EQ(b[10], 0xB0);
    for (size_t i = 11; i < 32; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(text(32, 6), "\x1E\x1B\x70,\x1A\x18");
    for (size_t i = 38; i < 44; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(text(44, 12), std::string("UNARJ -v\0\0\0\0", 12));
    EXPECT_EQ(text(56, 12), std::string("LH32 L /v\0\0\0", 12));
    EXPECT_EQ(text(68, 51), std::string(51, '\0'));
    EXPECT_EQ(text(119, 6), std::string("E.EXE\0", 6));
    EXPECT_EQ(text(183, 64), std::string(64, '\0'));
    EXPECT_EQ(text(247, 12), std::string("UNZIP -v\0\0\0\0", 12));
    EXPECT_EQ(text(259, 12), std::string("ZOO -v\0\0\0\0\0\0", 12));
    EXPECT_EQ(text(271, 7), std::string("\x03\0\0\0\0\0\0", 7));
}

TEST(SettingsRecordTest, FieldsAreLittleEndianAndTextsNeverCut) {
    SettingsRecord r;
    Set(r, field::sortOrder, 0x1234);
    EXPECT_EQ(r.bytes[275], 0x34);
    EXPECT_EQ(r.bytes[276], 0x12);
    EXPECT_EQ(Get(r, field::sortOrder), 0x1234);

    EXPECT_TRUE(Set(r, field::programPath, std::string(50, 'a')));
    EXPECT_EQ(Get(r, field::programPath), std::string(50, 'a'));
    EXPECT_FALSE(Set(r, field::programPath, std::string(51, 'b')));
    EXPECT_EQ(Get(r, field::programPath), std::string(50, 'a'));
    EXPECT_TRUE(Set(r, field::programPath, "/x/"));
    EXPECT_EQ(Get(r, field::programPath), "/x/");
    EXPECT_EQ(r.bytes[68 + 4], 0);  // the rest of the old text is cleared

    // A text without its NUL reads to the end of its field, not beyond.
    std::fill_n(r.bytes.begin() + 44, 12, uint8_t{'z'});
    EXPECT_EQ(Get(r, field::archiveListCommand1), std::string(12, 'z'));
}

// --- Loading: versions -----------------------------------------------------

struct VersionCase {
    uint8_t version;
    // fileColumns, sortMethod, sortOrder, smallFileWindow seen by the file
    // manager, then by the configuration program.
    int manager[4];
    int config[4];
};

std::ostream& operator<<(std::ostream& os, const VersionCase& c) {
    return os << "version '" << static_cast<char>(c.version) << "'";
}

const VersionCase kVersionCases[] = {
    // Before 'h': no columns or sort; the file manager sorts by extension,
    // the configuration program's default is by name.
    {'g', {3, 1, 0, 0}, {3, 0, 0, 0}},
    // 'X' (0x58) is below 'h': only the byte value counts.
    {'X', {3, 1, 0, 0}, {3, 0, 0, 0}},
    // Before 'x': columns and sort kept, no small file window.
    {'w', {2, 3, 1, 0}, {2, 3, 1, 0}},
    {'h', {2, 3, 1, 0}, {2, 3, 1, 0}},
    {'x', {2, 3, 1, 1}, {2, 3, 1, 1}},
    {'y', {2, 3, 1, 1}, {2, 3, 1, 1}},
};

class SettingsVersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(SettingsVersionTest, FieldsAddedLaterAreTakenOnlyFromNewerRecords) {
    const VersionCase& c = GetParam();
    const Bytes file = BytesOf(CustomRecord(c.version));

    ManagerSettings m = ManagerSettingsFrom(file, {}, "/home/u/.config/kesh/");
    EXPECT_EQ(m.fileColumns, c.manager[0]);
    EXPECT_EQ(m.sortMethod, c.manager[1]);
    EXPECT_EQ(m.sortOrder, c.manager[2]);
    EXPECT_EQ(m.smallFileWindow, c.manager[3]);

    ConfigSettings cfg = ConfigSettingsFrom(file, FoundFile{"/etc/KESHNU.INI", FoundIn::Path}, "/d/");
    EXPECT_EQ(Get(cfg.record, field::fileColumns), c.config[0]);
    EXPECT_EQ(Get(cfg.record, field::sortMethod), c.config[1]);
    EXPECT_EQ(Get(cfg.record, field::sortOrder), c.config[2]);
    EXPECT_EQ(Get(cfg.record, field::smallFileWindow), c.config[3]);
    EXPECT_EQ(SettingsVersion(cfg.record), c.version);  // upgraded only when saved

    // Every version gives the fields that were always there.
    EXPECT_EQ(m.lines, 43);
    EXPECT_EQ(m.logMethod, 2);
    EXPECT_EQ(m.dateFormat, 1);
    EXPECT_EQ(m.editorProgram, "vim");
    EXPECT_EQ(m.viewerProgram, "less");
    EXPECT_EQ(m.numberSeparator, '.');
}

INSTANTIATE_TEST_SUITE_P(Versions, SettingsVersionTest, testing::ValuesIn(kVersionCases));

// --- Loading: the file manager's values ------------------------------------

TEST(ManagerSettingsTest, TakesEveryValueOfAValidRecord) {
    ManagerSettings m = ManagerSettingsFrom(BytesOf(CustomRecord()), {}, "/dflt/");
    EXPECT_EQ(m.lines, 43);
    EXPECT_EQ(m.logMethod, 2);
    EXPECT_EQ(m.dateFormat, 1);
    EXPECT_EQ(m.scrollBar, (ScrollBarPieces{0xB3, 0x12, 0x19, 0x18}));
    EXPECT_EQ(m.hiliteColor, 0x4E);
    EXPECT_EQ(m.loliteColor, 0x47);
    EXPECT_EQ(m.barColor, 0x2F);
    EXPECT_EQ(m.globalColor, 0x4A);
    EXPECT_EQ(m.disabledColor, 0x48);  // dark grey on Hilite's background, not the 0x77 stored
    EXPECT_EQ(m.numberSeparator, '.');
    EXPECT_EQ(m.programPath, "/opt/kesh/");
    EXPECT_EQ(m.editorProgram, "vim");
    EXPECT_EQ(m.viewerProgram, "less");

    DisplayFormat f = DisplayFormatOf(m);
    EXPECT_EQ(f.numberSeparator, '.');
    EXPECT_EQ(f.dateOrder, DateOrder::MonthDayYear);

    // The configuration program's defaults differ from the built-in values
    // only in the sort method.
    ManagerSettings d = ManagerSettingsFrom(BytesOf(DefaultSettingsRecord()), {}, "/dflt/");
    ManagerSettings builtIn = ManagerSettingsFrom(std::nullopt, {}, "/dflt/");
    EXPECT_EQ(d.sortMethod, 0);
    EXPECT_EQ(builtIn.sortMethod, 1);
    EXPECT_EQ(d.scrollBar, (ScrollBarPieces{0xB0, 0xB2, 0xB2, 0xB2}));
    EXPECT_EQ(builtIn.scrollBar, d.scrollBar);
    for (const ManagerSettings* s : {&d, &builtIn}) {
        EXPECT_EQ(s->lines, 25);
        EXPECT_EQ(s->logMethod, 0);
        EXPECT_EQ(s->dateFormat, 0);
        EXPECT_EQ(s->hiliteColor, 0x1E);
        EXPECT_EQ(s->loliteColor, 0x1B);
        EXPECT_EQ(s->barColor, 0x70);
        EXPECT_EQ(s->globalColor, 0x1A);
        EXPECT_EQ(s->disabledColor, 0x18);
        EXPECT_EQ(s->numberSeparator, ',');
        EXPECT_EQ(s->editorProgram, "E.EXE");
        EXPECT_EQ(s->viewerProgram, "");
        EXPECT_EQ(s->fileColumns, 3);
        EXPECT_EQ(s->sortOrder, 0);
        EXPECT_EQ(s->smallFileWindow, 0);
        EXPECT_EQ(s->programPath, "/dflt/");  // empty in the record: the default place
    }
}

TEST(ManagerSettingsTest, CommandLineWins) {
    const CommandLineSettings commandLine{"nano", "most", 60};
    for (const std::optional<Bytes>& file : {std::optional<Bytes>(BytesOf(CustomRecord())),
                                            std::optional<Bytes>()}) {
        ManagerSettings m = ManagerSettingsFrom(file, commandLine, "/d/");
        EXPECT_EQ(m.editorProgram, "nano");
        EXPECT_EQ(m.viewerProgram, "most");
        EXPECT_EQ(m.lines, 60);
    }
    // Unset values leave the record's, even an empty editor: then there is none.
    SettingsRecord noEditor = CustomRecord();
    Set(noEditor, field::editorPath, "");
    ManagerSettings m = ManagerSettingsFrom(BytesOf(noEditor), CommandLineSettings{"", "", 0}, "/d/");
    EXPECT_EQ(m.editorProgram, "");
    EXPECT_EQ(m.viewerProgram, "less");
    EXPECT_EQ(m.lines, 43);
}

TEST(ManagerSettingsTest, ValuesOutOfRangeFallBackFieldByField) {
    SettingsRecord r = CustomRecord();
    Set(r, field::screenLines, 30);
    Set(r, field::logMethod, 3);
    Set(r, field::fileColumns, 4);
    Set(r, field::sortMethod, 5);
    Set(r, field::numberSeparator, ';');
    ManagerSettings m = ManagerSettingsFrom(BytesOf(r), {}, "/d/");
    EXPECT_EQ(m.lines, 25);
    EXPECT_EQ(m.logMethod, 0);
    EXPECT_EQ(m.fileColumns, 3);
    EXPECT_EQ(m.sortMethod, 1);
    EXPECT_EQ(m.numberSeparator, ',');
    EXPECT_EQ(m.sortOrder, 1);  // the fields in range are still taken
    EXPECT_EQ(m.editorProgram, "vim");

    ConfigSettings c = ConfigSettingsFrom(BytesOf(r), {}, "/d/");
    EXPECT_EQ(Get(c.record, field::screenLines), 25);
    EXPECT_EQ(Get(c.record, field::logMethod), 0);
    EXPECT_EQ(Get(c.record, field::fileColumns), 3);
    EXPECT_EQ(Get(c.record, field::sortMethod), 0);
    EXPECT_EQ(Get(c.record, field::numberSeparator), ',');
    Set(r, field::fileColumns, 0);
    EXPECT_EQ(ManagerSettingsFrom(BytesOf(r), {}, "/d/").fileColumns, 3);
}

TEST(ManagerSettingsTest, ShortLongAndGarbageFiles) {
    const Bytes full = BytesOf(CustomRecord());

    // Longer than a record: the rest is ignored.
    Bytes longer = full;
    longer.insert(longer.end(), 500, 0xEE);
    ManagerSettings fromLonger = ManagerSettingsFrom(longer, {}, "/d/");
    EXPECT_EQ(fromLonger.smallFileWindow, 1);
    EXPECT_EQ(fromLonger.editorProgram, "vim");

    // Cut after the colours: the rest reads as zero.
    Bytes shorter(full.begin(), full.begin() + 40);
    ManagerSettings m = ManagerSettingsFrom(shorter, {}, "/d/");
    EXPECT_EQ(m.lines, 43);
    EXPECT_EQ(m.hiliteColor, 0x4E);
    EXPECT_EQ(m.editorProgram, "");  // an empty editor field, taken as it is
    EXPECT_EQ(m.fileColumns, 3);     // 0 is out of range
    EXPECT_EQ(m.sortMethod, 0);
    EXPECT_EQ(m.smallFileWindow, 0);
    EXPECT_EQ(m.programPath, "/d/");

    // Without "KS" (empty, one byte, text): the built-in values.
    const ManagerSettings builtIn = ManagerSettingsFrom(std::nullopt, {}, "/d/");
    for (const Bytes& junk : {Bytes{}, Bytes{'K'}, Bytes{'k', 's', 'x', 0, 43, 0},
                              Bytes(300, 'A')}) {
        ManagerSettings g = ManagerSettingsFrom(junk, {}, "/d/");
        EXPECT_EQ(g.lines, builtIn.lines);
        EXPECT_EQ(g.hiliteColor, builtIn.hiliteColor);
        EXPECT_EQ(g.numberSeparator, builtIn.numberSeparator);
        EXPECT_EQ(g.editorProgram, builtIn.editorProgram);
        EXPECT_EQ(g.sortMethod, builtIn.sortMethod);
        ConfigSettings c = ConfigSettingsFrom(junk, {}, "/d/");
        EXPECT_EQ(Get(c.record, field::editorPath), "E.EXE");
        EXPECT_EQ(SettingsVersion(c.record), 'x');
    }
}

TEST(ManagerSettingsTest, RandomRecordsAlwaysGiveUsableValues) {
    std::mt19937 random(12345);
    for (int round = 0; round < 500; ++round) {
        Bytes file(random() % 400);
        for (uint8_t& b : file) b = static_cast<uint8_t>(random());
        if (file.size() >= 2 && round % 2 == 0) {
            file[0] = 'K';
            file[1] = 'S';
        }
        ManagerSettings m = ManagerSettingsFrom(file, {}, "/d/");
        EXPECT_TRUE(m.lines == 25 || m.lines == 43 || m.lines == 50 || m.lines == 60);
        EXPECT_LE(m.logMethod, 2);
        EXPECT_GE(m.fileColumns, 1);
        EXPECT_LE(m.fileColumns, 3);
        EXPECT_LE(m.sortMethod, 4);
        EXPECT_TRUE(m.numberSeparator == ',' || m.numberSeparator == '.');
        EXPECT_EQ(m.disabledColor, (m.hiliteColor & 0xF0) + 8);
        EXPECT_EQ(m.programPath.back(), '/');

        ConfigSettings c = ConfigSettingsFrom(file, {}, "/d/");
        uint16_t lines = Get(c.record, field::screenLines);
        EXPECT_TRUE(lines == 25 || lines == 43 || lines == 50 || lines == 60);
        EXPECT_LE(Get(c.record, field::logMethod), 2);
        EXPECT_GE(Get(c.record, field::fileColumns), 1);
        EXPECT_LE(Get(c.record, field::fileColumns), 3);
        EXPECT_LE(Get(c.record, field::sortMethod), 4);
        uint8_t separator = Get(c.record, field::numberSeparator);
        EXPECT_TRUE(separator == ',' || separator == '.');
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round << ", " << file.size() << " bytes";
            break;
        }
    }
}

// --- Finding the files -----------------------------------------------------

TEST(SearchInputsTest, SearchListsAndConfigDirectory) {
    EXPECT_EQ(SplitSearchPath("/a:/b/c::rel:"), (std::vector<std::string>{"/a", "/b/c", "rel"}));
    EXPECT_TRUE(SplitSearchPath("").empty());
    EXPECT_EQ(ConfigDirectoryFor(std::string("/x/cfg"), "/home/u"), "/x/cfg/kesh/");
    EXPECT_EQ(ConfigDirectoryFor(std::string("/x/cfg/"), "/home/u"), "/x/cfg/kesh/");
    EXPECT_EQ(ConfigDirectoryFor(std::nullopt, "/home/u"), "/home/u/.config/kesh/");
    EXPECT_EQ(ConfigDirectoryFor(std::string(""), "/home/u/"), "/home/u/.config/kesh/");
    EXPECT_EQ(ConfigDirectoryFor(std::string("relative"), "/home/u"), "/home/u/.config/kesh/");
    EXPECT_EQ(ConfigDirectoryFor(std::nullopt, ""), "");
    EXPECT_EQ(DirectoryOf("/usr/bin/kesh"), "/usr/bin/");
    EXPECT_EQ(DirectoryOf("kesh"), "");
}

TEST(SearchInputsTest, ThisProcessSurroundings) {
    EXPECT_EQ(ExecutablePath(), fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(fs::path(ExecutablePath()).filename(), "settings_test");
    EXPECT_EQ(CurrentDirectory(), fs::current_path().string());

    setenv("KESH_TEST_VALUE", "a:b", 1);
    EXPECT_EQ(GetEnv("KESH_TEST_VALUE"), std::optional<std::string>("a:b"));
    unsetenv("KESH_TEST_VALUE");
    EXPECT_EQ(GetEnv("KESH_TEST_VALUE"), std::nullopt);

    SettingsSearch s = CurrentSettingsSearch();
    EXPECT_EQ(s.executablePath, ExecutablePath());
    EXPECT_EQ(s.path, GetEnv("PATH"));
    EXPECT_EQ(s.configDirectory, UserConfigDirectory());
    EXPECT_TRUE(s.configDirectory.ends_with("/kesh/")) << s.configDirectory;
}

TEST_F(SettingsFiles, SearchOrderFromWorkingDirectoryToInstalledData) {
    SettingsSearch s = EmptySearch();
    fs::create_directories(s.configDirectory);
    const std::string dpath1 = Dir("dpath1"), dpath2 = Dir("dpath2");
    const std::string path1 = Dir("path1"), path2 = Dir("path2");
    s.dpath = dpath1 + ":" + dpath2;
    s.path = path1 + "::" + path2;

    struct Place {
        std::string dir;
        FoundIn where;
    };
    // In search order; dpath1 and path1 stay empty, so the search must go on
    // to the next entry of the same list.
    const std::vector<Place> places = {
        {s.currentDirectory, FoundIn::CurrentDirectory},
        {DirectoryOf(s.executablePath), FoundIn::ExecutableDirectory},
        {dpath2, FoundIn::Dpath},
        {path2, FoundIn::Path},
        {s.configDirectory, FoundIn::ConfigDirectory},
        // The program is root/bin/kesh: an install's data is root/share/kesh.
        {Dir("share/kesh"), FoundIn::InstallDataDirectory},
    };
    for (size_t i = 0; i < places.size(); ++i) {
        SettingsRecord r = CustomRecord();
        Set(r, field::editorPath, "editor-" + std::to_string(i));
        WriteFile(places[i].dir + "KESHNU.INI", BytesOf(r));
    }
    // A directory of that name is not a settings file.
    fs::create_directory(dpath1 + "KESHNU.INI");

    for (size_t i = 0; i < places.size(); ++i) {
        FoundFile found = FindKeshFile(kSettingsFileName, s);
        EXPECT_EQ(found.where, places[i].where) << i;
        EXPECT_EQ(found.path, places[i].dir + "KESHNU.INI") << i;
        ManagerSettings m = LoadManagerSettings(s, {});
        EXPECT_EQ(m.editorProgram, "editor-" + std::to_string(i));
        EXPECT_EQ(m.settingsFile, found.path);
        fs::remove(found.path);
    }
    FoundFile none = FindKeshFile(kSettingsFileName, s);
    EXPECT_EQ(none.where, FoundIn::Nowhere);
    EXPECT_EQ(none.path, "");

    // Missing everywhere: built-in values, files created in the config directory.
    ManagerSettings m = LoadManagerSettings(s, CommandLineSettings{"", "", 50});
    EXPECT_EQ(m.settingsFile, "");
    EXPECT_EQ(m.editorProgram, "E.EXE");
    EXPECT_EQ(m.lines, 50);
    EXPECT_EQ(m.sortMethod, 1);
    EXPECT_EQ(m.programPath, s.configDirectory);

    // The same search serves the other files; relative list entries count
    // from the working directory.
    Dir("cwd/sub");
    s.dpath.reset();
    s.path = "sub";
    WriteFile(s.currentDirectory + "sub/KESHNU.HST", Bytes{'f', 'n', '=', 'A', 0});
    FoundFile history = FindKeshFile(kHistoryFileName, s);
    EXPECT_EQ(history.where, FoundIn::Path);
    EXPECT_EQ(history.path, s.currentDirectory + "sub/KESHNU.HST");
}

TEST(InstallData, IsShareKeshBesideTheProgramsDirectory) {
    const struct {
        const char* program;
        const char* data;
    } cases[] = {
        {"/usr/local/bin/kesh", "/usr/local/share/kesh/"},
        {"/opt/k/bin/kesh", "/opt/k/share/kesh/"},
        {"/bin/kesh", "/share/kesh/"},
        {"/kesh", ""},
        {"kesh", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(InstallDataDirectory(c.program), c.data) << c.program;
}

TEST_F(SettingsFiles, ConfigProgramPathComesFromWhereTheFileWasFound) {
    SettingsSearch s = EmptySearch();
    const std::string dpathDir = Dir("shared");
    s.dpath = dpathDir;
    SettingsRecord noPath = CustomRecord();
    Set(noPath, field::programPath, "");

    // Missing: the defaults, saved into the configuration directory.
    ConfigSettings c = LoadConfigSettings(s);
    EXPECT_EQ(c.settingsFile, "");
    EXPECT_EQ(c.programPath, s.configDirectory);
    EXPECT_EQ(Get(c.record, field::programPath), s.configDirectory);
    EXPECT_EQ(Get(c.record, field::sortMethod), 0);

    // Found along DPATH with an empty programPath: that directory.
    WriteFile(dpathDir + "KESHNU.INI", BytesOf(noPath));
    c = LoadConfigSettings(s);
    EXPECT_EQ(c.settingsFile, dpathDir + "KESHNU.INI");
    EXPECT_EQ(c.programPath, dpathDir);
    EXPECT_EQ(Get(c.record, field::editorPath), "vim");

    // Shipped with an installed program: read, but saved in the config
    // directory.
    fs::remove(dpathDir + "KESHNU.INI");
    WriteFile(Dir("share/kesh") + "KESHNU.INI", BytesOf(noPath));
    c = LoadConfigSettings(s);
    EXPECT_EQ(c.settingsFile, Dir("share/kesh") + "KESHNU.INI");
    EXPECT_EQ(c.programPath, s.configDirectory);
    WriteFile(dpathDir + "KESHNU.INI", BytesOf(noPath));

    // Found in the working directory: not remembered, the config directory.
    WriteFile(s.currentDirectory + "KESHNU.INI", BytesOf(noPath));
    EXPECT_EQ(LoadConfigSettings(s).programPath, s.configDirectory);

    // A programPath in the record is kept, with its final '/'.
    WriteFile(s.currentDirectory + "KESHNU.INI", BytesOf(CustomRecord()));
    EXPECT_EQ(LoadConfigSettings(s).programPath, "/opt/kesh/");
}

// --- Saving ----------------------------------------------------------------

TEST_F(SettingsFiles, SaveThenLoadRoundTrip) {
    SettingsSearch s = EmptySearch();
    ConfigSettings c = LoadConfigSettings(s);  // nothing there yet
    SettingsRecord r = c.record;
    r.bytes[2] = 'g';  // an old record is upgraded by the save
    Set(r, field::screenLines, 50);
    Set(r, field::sortMethod, 2);
    Set(r, field::smallFileWindow, 1);
    Set(r, field::viewerPath, "less -R");
    r.bytes[20] = 0x5A;  // reserved bytes travel unchanged

    // The configuration directory does not exist yet: the save makes it.
    ASSERT_FALSE(IsDirectory(s.configDirectory));
    ASSERT_EQ(SaveSettings(r, c.programPath, s.configDirectory), SaveResult::Saved);
    EXPECT_EQ(Entries(s.configDirectory), std::vector<std::string>{"KESHNU.INI"});
    Bytes saved = ReadAll(s.configDirectory + "KESHNU.INI");
    ASSERT_EQ(saved.size(), kSettingsRecordSize);
    EXPECT_EQ(saved[2], 'x');

    ConfigSettings again = LoadConfigSettings(s);
    EXPECT_EQ(again.settingsFile, s.configDirectory + "KESHNU.INI");
    SettingsRecord expected = r;
    expected.bytes[2] = 'x';
    EXPECT_EQ(BytesOf(again.record), BytesOf(expected));

    ManagerSettings m = LoadManagerSettings(s, {});
    EXPECT_EQ(m.lines, 50);
    EXPECT_EQ(m.sortMethod, 2);
    EXPECT_EQ(m.smallFileWindow, 1);
    EXPECT_EQ(m.viewerProgram, "less -R");
    EXPECT_EQ(m.programPath, s.configDirectory);

    // Saving over the file replaces it whole, still without leftovers.
    Set(r, field::screenLines, 60);
    ASSERT_EQ(SaveSettings(r, c.programPath, s.configDirectory), SaveResult::Saved);
    EXPECT_EQ(Entries(s.configDirectory), std::vector<std::string>{"KESHNU.INI"});
    EXPECT_EQ(LoadManagerSettings(s, {}).lines, 60);
}

TEST_F(SettingsFiles, ProgramPathTooLongIsStoredEmpty) {
    const std::string defaultDir = Dir("default");
    std::string longDir = Dir(std::string(60, 'p'));
    ASSERT_GT(longDir.size(), 50u);
    ASSERT_EQ(SaveSettings(CustomRecord(), longDir, defaultDir), SaveResult::Saved);
    Bytes saved = ReadAll(longDir + "KESHNU.INI");
    ASSERT_EQ(saved.size(), kSettingsRecordSize);
    EXPECT_EQ(saved[68], 0);

    const std::string shortDir = Dir("s");
    ASSERT_EQ(SaveSettings(CustomRecord(), shortDir, defaultDir), SaveResult::Saved);
    SettingsRecord r;
    Bytes shortSaved = ReadAll(shortDir + "KESHNU.INI");
    std::copy(shortSaved.begin(), shortSaved.end(), r.bytes.begin());
    EXPECT_EQ(Get(r, field::programPath), shortDir);

    // Empty programPath: the default directory.
    ASSERT_EQ(SaveSettings(CustomRecord(), "", defaultDir), SaveResult::Saved);
    EXPECT_TRUE(FileExists(defaultDir + "KESHNU.INI"));
}

// Runs fn in a child process and returns its exit code (-1 if it died).
template <typename Fn>
int InChild(Fn fn) {
    pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SettingsFiles, FailedSaveLeavesTheOldFileWhole) {
    const std::string dir = Dir("target");
    const Bytes old = BytesOf(DefaultSettingsRecord());
    WriteFile(dir + "KESHNU.INI", old);

    // The disk fills up after 100 bytes: the new record cannot be written.
    int code = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        return SaveSettings(CustomRecord(), dir, dir) == SaveResult::Failed ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadAll(dir + "KESHNU.INI"), old);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"KESHNU.INI"});

    // A user who may not write there: nothing changes, nothing is left.
    code = InChild([&] {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) return 2;
        return SaveSettings(CustomRecord(), dir, dir) == SaveResult::Failed ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadAll(dir + "KESHNU.INI"), old);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"KESHNU.INI"});

    // The target is a directory: the rename fails and the new file goes.
    const std::string blocked = Dir("blocked");
    fs::create_directory(blocked + "KESHNU.INI");
    EXPECT_EQ(SaveSettings(CustomRecord(), blocked, blocked), SaveResult::Failed);
    EXPECT_EQ(Entries(blocked), std::vector<std::string>{"KESHNU.INI"});
    EXPECT_TRUE(IsDirectory(blocked + "KESHNU.INI"));
}

// A named pipe (or another file that is not a plain file) in a place the
// search looks at must not hold the start-up: nobody writes to it, so
// opening or reading it would wait for ever. It is passed over and the
// search goes on.
TEST_F(SettingsFiles, ANamedPipeOnTheSearchPathIsPassedOver) {
    SettingsSearch s = EmptySearch();
    const std::string dpathDir = Dir("dpath");
    s.dpath = dpathDir;
    ASSERT_EQ(mkfifo((s.currentDirectory + "KESHNU.INI").c_str(), 0644), 0);
    SettingsRecord r = CustomRecord();
    Set(r, field::editorPath, "from-dpath");
    WriteFile(dpathDir + "KESHNU.INI", BytesOf(r));

    const int code = InChild([&] {
        alarm(5);  // a wait on the pipe ends the child by the alarm signal
        const FoundFile found = FindKeshFile(kSettingsFileName, s);
        if (found.where != FoundIn::Dpath) return 1;
        if (LoadManagerSettings(s, {}).editorProgram != "from-dpath") return 2;
        if (ReadFileHead(s.currentDirectory + "KESHNU.INI", kSettingsRecordSize)) return 3;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

// A settings file kept elsewhere and linked into place (as tools that
// manage a user's configuration files do) is saved where it really lives:
// the link stays a link and its file gets the new record, with the mode it
// had.
TEST_F(SettingsFiles, SaveThroughALinkUpdatesTheLinkedFile) {
    const std::string dir = Dir("target");
    const std::string kept = Dir("dotfiles") + "KESHNU.INI";
    WriteFile(kept, BytesOf(DefaultSettingsRecord()));
    ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
    ASSERT_EQ(symlink(kept.c_str(), (dir + "KESHNU.INI").c_str()), 0);

    ASSERT_EQ(SaveSettings(CustomRecord(), dir, dir), SaveResult::Saved);
    EXPECT_TRUE(fs::is_symlink(dir + "KESHNU.INI"));
    SettingsRecord expected = CustomRecord();
    Set(expected, field::programPath, dir);
    EXPECT_EQ(ReadAll(kept), BytesOf(expected));
    struct stat st{};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"KESHNU.INI"});
    EXPECT_EQ(Entries(Dir("dotfiles")), std::vector<std::string>{"KESHNU.INI"});
}

}  // namespace
}  // namespace kesh
