#include "manager/files/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/text.h"
#include "manager/core/program.h"
#include "manager/files/sort_dialog.h"
#include "manager/dialogs/menus.h"
#include "manager/tree/tree.h"
#include "platform/headless.h"

namespace kesh {
namespace {

// An array of one directory's entries put into the order OrderEntryArray
// gives it.
void SortEntryArray(EntryArray& files, DirNode& dir) {
    SetArrayOwner(files, &dir);
    std::vector<uint32_t> order;
    OrderEntryArray(files, order);
    EntryArray sorted;
    for (uint32_t position : order) sorted.push_back(files[position]);
    SetArrayOwner(sorted, &dir);
    files.swap(sorted);
}

struct FileSpec {
    std::string name;
    uint64_t size;
    FileTime when;
    uint32_t attributes = 0;
};

// Sort orders are checked against this independent reading of the rules:
// display names (EntryName) compared with CompareNoCase, the marker that ends
// a cut long name taken as the character 0x10 it stands for.
std::string Displayed(const FileEntry& e) {
    const DisplayName name = EntryName(e);
    std::string text(name.view());
    const std::string marker = Glyph(0x10);
    if (text.size() >= marker.size() && text.ends_with(marker) && CellWidth(EntryLongName(e)) > 12)
        text.replace(text.size() - marker.size(), marker.size(), "\x10");
    return text;
}

std::string ExtensionOf(const FileEntry& e) {
    const std::string name = Displayed(e);
    const std::string_view text = name;
    size_t pos = 0;
    for (int i = 0; i < 9 && pos < text.size(); ++i) SkipUtf8(text, pos);
    return std::string(text.substr(pos));
}

int Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int OracleAscending(const FileEntry& a, const FileEntry& b, SortMethod method) {
    auto byName = [&] { return Sign(CompareNoCase(Displayed(a), Displayed(b))); };
    auto byExt = [&] {
        const int c = Sign(CompareNoCase(ExtensionOf(a), ExtensionOf(b)));
        return c != 0 ? c : byName();
    };
    switch (method) {
        case SortMethod::Name: return byName();
        case SortMethod::Extension: return byExt();
        case SortMethod::DateTime: {
            const auto fields = [](const FileEntry& e) {
                return std::array<int, 6>{DateYear(e.date), DateMonth(e.date), DateDay(e.date),
                                          TimeHour(e.time), TimeMinute(e.time), TimeSecond(e.time)};
            };
            const auto fa = fields(a), fb = fields(b);
            if (fa != fb) return fa < fb ? -1 : 1;
            return byExt();
        }
        case SortMethod::Size:
            if (a.size != b.size) return a.size < b.size ? -1 : 1;
            return byExt();
        case SortMethod::Unsorted: return a.index < b.index ? -1 : a.index > b.index ? 1 : 0;
    }
    return 0;
}

int Oracle(const FileEntry& a, const FileEntry& b, const SortState& s) {
    return s.order == SortOrder::Descending ? OracleAscending(b, a, s.method) : OracleAscending(a, b, s.method);
}

class SortingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTrees();
        ResetFileLists();
        ResetFilespecs();
        ResetSorting();
        ResetProgram();
    }
    void TearDown() override {
        ResetTrees();
        ResetFileLists();
        ResetFilespecs();
        ResetSorting();
        ResetProgram();
    }

    DriveLog& MakeDrive(char letter) {
        DriveLog* drive = nullptr;
        EXPECT_EQ(AddDrive(letter, DriveRecord::Create, drive, nullptr), DriveQueryResult::Read);
        drive->root = NewRootNode(letter);
        drive->root->logged = true;
        return *drive;
    }

    // Gives a directory these files, in this read order.
    static void Fill(DirNode& dir, const std::vector<FileSpec>& specs) {
        EntryArray files;
        std::vector<char> names;
        uint32_t index = 0;
        for (const FileSpec& s : specs)
            files.push_back(MakeFileEntry(s.name, s.size, s.attributes, s.when, index++, names));
        AdoptDirectoryFiles(dir, std::move(files), std::move(names));
    }

    static std::vector<std::string> Names(const FileView& view) {
        std::vector<std::string> out;
        for (const FileEntry* e : view) out.emplace_back(EntryFileName(*e));
        return out;
    }
    static std::vector<std::string> Names(const DirNode& dir) {
        std::vector<std::string> out;
        for (const FileEntry& e : dir.files) out.emplace_back(EntryFileName(e));
        return out;
    }
    static FileView ViewOf(DirNode& dir) {
        FileView view;
        for (FileEntry& e : dir.files) view.push_back(&e);
        return view;
    }
    // Every neighbour pair in the oracle's order.
    static void ExpectOrdered(const FileView& view, const SortState& s) {
        for (size_t i = 1; i < view.size(); ++i)
            ASSERT_LE(Oracle(*view[i - 1], *view[i], s), 0)
                << EntryFileName(*view[i - 1]) << " before " << EntryFileName(*view[i]);
    }
};

// One list of files whose order differs under every criterion, with the
// tie-breaks each needs: equal stamps (README, abcd.txt, zz.txt), equal
// sizes (MAIN.C / make.c, README / the long name, the three .txt files),
// equal extensions; a long name and one cut with the marker; lower case
// that only folding orders right (abcd.txt before ABCDEFGHI.TX); years on
// both sides of 2000.
const std::vector<FileSpec> kFixture = {
    {"README", 100, {1998, 5, 1, 10, 0, 0}},
    {"ABC.TXT", 300, {2003, 1, 1, 0, 0, 0}},
    {"abcd.txt", 300, {1998, 5, 1, 10, 0, 0}},
    {"MAIN.C", 50, {2017, 7, 7, 7, 7, 8}},
    {"make.c", 50, {2017, 7, 7, 7, 7, 6}},
    {"Zeta.b", 7, {1985, 3, 3, 3, 3, 4}},
    {"A_long_file_name.txt", 100, {1999, 12, 31, 23, 59, 58}},
    {"ABCDEFGHI.TX", 9, {2000, 1, 1, 0, 0, 0}},
    {"zz.txt", 300, {1998, 5, 1, 10, 0, 0}},
};

struct OrderCase {
    SortMethod method;
    std::vector<std::string> ascending;
};

const OrderCase kOrders[] = {
    {SortMethod::Name,
     {"ABC.TXT", "abcd.txt", "ABCDEFGHI.TX", "A_long_file_name.txt", "MAIN.C", "make.c", "README", "Zeta.b", "zz.txt"}},
    // Blank extension, ".TX" (a long name's characters 10-12), B, C, "LE" and
    // the marker, TXT.
    {SortMethod::Extension,
     {"README", "ABCDEFGHI.TX", "Zeta.b", "MAIN.C", "make.c", "A_long_file_name.txt", "ABC.TXT", "abcd.txt", "zz.txt"}},
    // Years 00, 03, 17 (seconds decide), 85, 98 (a tie: blank extension, then
    // TXT by name), 99.
    {SortMethod::DateTime,
     {"ABCDEFGHI.TX", "ABC.TXT", "make.c", "MAIN.C", "Zeta.b", "README", "abcd.txt", "zz.txt", "A_long_file_name.txt"}},
    {SortMethod::Size,
     {"Zeta.b", "ABCDEFGHI.TX", "MAIN.C", "make.c", "README", "A_long_file_name.txt", "ABC.TXT", "abcd.txt", "zz.txt"}},
    {SortMethod::Unsorted,
     {"README", "ABC.TXT", "abcd.txt", "MAIN.C", "make.c", "Zeta.b", "A_long_file_name.txt", "ABCDEFGHI.TX", "zz.txt"}},
};

TEST_F(SortingTest, EveryCriterionBothOrdersOnArraysViewsAndPairs) {
    InstallSorting(Program().settings.sortMethod, Program().settings.sortOrder);
    DriveLog& drive = MakeDrive('C');
    Fill(*drive.root, kFixture);
    for (const OrderCase& c : kOrders) {
        for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
            SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(c.method) << " order "
                                            << static_cast<int>(order));
            Sorting().method = c.method;
            Sorting().order = order;
            std::vector<std::string> expected = c.ascending;
            if (order == SortOrder::Descending) std::reverse(expected.begin(), expected.end());

            SortDirectoryFiles(*drive.root);
            EXPECT_EQ(Names(*drive.root), expected);

            FileView view = ViewOf(*drive.root);
            std::mt19937 rng(7);
            std::shuffle(view.begin(), view.end(), rng);
            SortView(view, SortForce::IfLarge);
            EXPECT_EQ(Names(view), expected);
            std::shuffle(view.begin(), view.end(), rng);
            SortView(view, SortForce::Always);
            EXPECT_EQ(Names(view), expected);

            for (const FileEntry& a : drive.root->files)
                for (const FileEntry& b : drive.root->files)
                    EXPECT_EQ(Sign(CompareEntries(a, b)), Oracle(a, b, Sorting()))
                        << EntryFileName(a) << " / " << EntryFileName(b);
        }
    }
}

// The keyed array sort gives what the comparator gives, removed entries
// last, equal entries in array order.
TEST_F(SortingTest, KeyedArraySortMatchesTheComparatorSort) {
    InstallSorting(Program().settings.sortMethod, Program().settings.sortOrder);
    DriveLog& drive = MakeDrive('C');
    std::vector<FileSpec> specs = kFixture;
    specs.push_back({"README", 100, {1998, 5, 1, 10, 0, 0}});  // equal to the first under every criterion but Unsorted
    specs.push_back({"GONE.TXT", 1, {1990, 1, 1, 0, 0, 0}});
    Fill(*drive.root, specs);
    FileView view = ViewOf(*drive.root);
    for (size_t i = 0; i < view.size(); ++i)
        if (EntryFileName(*view[i]) == "GONE.TXT") RemoveEntry(view, i);
    for (const OrderCase& c : kOrders) {
        for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
            Sorting().method = c.method;
            Sorting().order = order;
            EntryArray array(drive.root->files.begin(), drive.root->files.end());
            std::reverse(array.begin(), array.end());
            SetArrayOwner(array, drive.root);
            // The comparator's order, over positions (the entries stay in their array).
            std::vector<uint32_t> compared(array.size());
            std::iota(compared.begin(), compared.end(), 0u);
            std::stable_sort(compared.begin(), compared.end(), [&array](uint32_t x, uint32_t y) {
                const FileEntry& a = array[x];
                const FileEntry& b = array[y];
                if (IsRemoved(a) != IsRemoved(b)) return IsRemoved(b);
                return CompareEntries(a, b) < 0;
            });
            EntryArray keyed = array;
            SortEntryArray(keyed, *drive.root);
            ASSERT_EQ(keyed.size(), compared.size());
            for (size_t i = 0; i < keyed.size(); ++i) {
                EXPECT_EQ(keyed[i].index, array[compared[i]].index) << "method " << static_cast<int>(c.method) << " at " << i;
                EXPECT_EQ(keyed[i].nameOffset, array[compared[i]].nameOffset);
            }
            EXPECT_TRUE(IsRemoved(keyed.back()));
        }
    }
}

// A cut long name ends in the marker 0x10, below every printable character:
// it sorts before the names that go on past the same first 11 characters,
// by name and in the extension order (its extension ends in the marker).
TEST_F(SortingTest, CutLongNamesSortBeforeLongerNamesOfTheSameStart) {
    DriveLog& drive = MakeDrive('C');
    const FileTime t{1995, 1, 1, 0, 0, 0};
    Fill(*drive.root, {{"ABCDEFGHIJKL", 1, t},
                       {"\xC3\xA9" "BCDEFGHIJKL", 1, t},
                       {"\xC3\xA9" "BCDEFGHIJKLMN", 1, t},
                       {"ABCDEFGHIJK", 1, t},
                       {"ABCDEFGHIJKLMNO", 1, t}});
    for (SortMethod method : {SortMethod::Name, SortMethod::Extension}) {
        Sorting().method = method;
        Sorting().order = SortOrder::Ascending;
        FileView view = ViewOf(*drive.root);
        SortView(view, SortForce::Always);
        const std::vector<std::string> expected =
            method == SortMethod::Name
                ? std::vector<std::string>{"ABCDEFGHIJKLMNO", "ABCDEFGHIJK", "ABCDEFGHIJKL", "\xC3\xA9" "BCDEFGHIJKLMN",
                                           "\xC3\xA9" "BCDEFGHIJKL"}
                // Extensions "JK\x10", "JK " and "JKL"; equal ones by the whole name.
                : std::vector<std::string>{"ABCDEFGHIJKLMNO", "\xC3\xA9" "BCDEFGHIJKLMN", "ABCDEFGHIJK", "ABCDEFGHIJKL",
                                           "\xC3\xA9" "BCDEFGHIJKL"};
        EXPECT_EQ(Names(view), expected) << static_cast<int>(method);
        SortState state;
        state.method = method;
        for (size_t i = 1; i < view.size(); ++i)
            EXPECT_LT(CompareEntries(*view[i - 1], *view[i], state), 0) << i;
    }
}

// Awkward plain names, each once where the arena has room behind it to be
// read a word at a time and once as the last name of an arena: every key
// orders as the display names compare.
TEST_F(SortingTest, AwkwardNamesKeyLikeTheirDisplayNames) {
    DriveLog& drive = MakeDrive('C');
    const char* names[] = {"A", "A.B", ".AB", "ABCDEFGH", "ABCDEFGH.TXT", "abcdefgh.txt", "ABCDEFGHI", "ABCDEFGHIJKL",
                           "ABCDEFGHIJKLM", "abcdefghijk.", "A B.C", "READ ME", "x.y.z", "name.abcd", "12345678.1",
                           "~tmp.$$$", "[a].{b}", "`grave`.^", "ab.c ", "del\x7f.c", "abcdefghij\xC3\xA9",
                           "abcdefghijk\xC3\xA9", "abcdefghijkl\xC3\xA9", "\xC3\xA9.c", "a.\xC3\xA9"};
    const FileTime t{1995, 1, 1, 0, 0, 0};
    std::vector<FileSpec> roomy;
    for (const char* n : names) roomy.push_back({n, 1, t});
    roomy.push_back({"FILLER-FILLER-FILLER-FILLER", 1, t});
    roomy.push_back({"HIDDEN.TXT", 1, t, kAttrHidden});
    Fill(*drive.root, roomy);
    std::vector<const FileEntry*> all;
    for (const FileEntry& e : drive.root->files) all.push_back(&e);
    int i = 0;
    for (const char* n : names) {
        DirNode* alone = InsertChild(drive, *drive.root, "C:\\D" + std::to_string(i++));
        Fill(*alone, {{n, 1, t}});
        all.push_back(&alone->files[0]);
    }
    for (SortMethod method : {SortMethod::Name, SortMethod::Extension}) {
        SortState state;
        state.method = method;
        for (const FileEntry* a : all)
            for (const FileEntry* b : all)
                ASSERT_EQ(Sign(CompareEntries(*a, *b, state)), Oracle(*a, *b, state))
                    << "method " << static_cast<int>(method) << ": " << EntryFileName(*a) << " / " << EntryFileName(*b);
    }
}

TEST_F(SortingTest, TwoDigitYearsOrderTwoThousandOnFirst) {
    DriveLog& drive = MakeDrive('C');
    // Each pair: the first stamp sorts before the second.
    const std::pair<FileTime, FileTime> pairs[] = {
        {{2000, 1, 1, 0, 0, 0}, {1999, 12, 31, 23, 59, 58}},
        {{2003, 6, 1, 0, 0, 0}, {1998, 6, 1, 0, 0, 0}},
        {{2079, 12, 31, 0, 0, 0}, {1980, 1, 1, 0, 0, 0}},
        {{2017, 1, 1, 0, 0, 0}, {1999, 1, 1, 0, 0, 0}},
        {{1980, 1, 1, 0, 0, 0}, {1999, 1, 1, 0, 0, 0}},
        {{2000, 1, 1, 0, 0, 0}, {2017, 1, 1, 0, 0, 0}},
        {{1990, 2, 28, 0, 0, 0}, {1990, 3, 1, 0, 0, 0}},
        {{1990, 3, 1, 23, 59, 58}, {1990, 3, 2, 0, 0, 0}},
        {{1990, 3, 1, 9, 59, 58}, {1990, 3, 1, 10, 0, 0}},
        {{1990, 3, 1, 10, 0, 58}, {1990, 3, 1, 10, 1, 0}},
        {{1990, 3, 1, 10, 1, 2}, {1990, 3, 1, 10, 1, 4}},
    };
    std::vector<FileSpec> specs;
    for (const auto& [early, late] : pairs) {
        specs.push_back({"SAME.TXT", 1, early});
        specs.push_back({"SAME.TXT", 1, late});
    }
    Fill(*drive.root, specs);
    std::vector<const FileEntry*> files;
    for (const FileEntry& e : drive.root->files) files.push_back(&e);
    std::sort(files.begin(), files.end(), [](const FileEntry* a, const FileEntry* b) { return a->index < b->index; });
    SortState state;
    state.method = SortMethod::DateTime;
    for (size_t i = 0; i + 1 < files.size(); i += 2) {
        EXPECT_LT(CompareEntries(*files[i], *files[i + 1], state), 0) << "pair " << i / 2;
        EXPECT_GT(CompareEntries(*files[i + 1], *files[i], state), 0) << "pair " << i / 2;
    }
}

// Names outside ASCII, invalid bytes and hidden (lower-cased) files: the
// keys order exactly as the display names compare without regard to case,
// also where the first 24 key bytes are equal.
TEST_F(SortingTest, NamesOutsideAsciiFollowTheDisplayNameOrder) {
    DriveLog& drive = MakeDrive('C');
    const FileTime t{1995, 1, 1, 0, 0, 0};
    Fill(*drive.root, {
                          {"\xC3\xA9t\xC3\xA9.txt", 5, t},                   // été.txt
                          {"\xC3\x89T\xC3\x89.TXT", 6, t},                   // ÉTÉ.TXT
                          {"ETE.TXT", 7, t},
                          {"\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89.TXA", 1, t},
                          {"\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89.txb", 2, t},
                          {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.TXA", 3, t},
                          {"bad\xFF.c", 4, t},
                          {"bad\xFE.c", 4, t},
                          {"Stra\xC3\x9F" "e.doc", 9, t},
                          {"\xCE\xA9mega-very-long-name.txt", 8, t},
                          {"\xCF\x89mega-very-long-name.txt", 8, t},
                          {"Hidden.Sys", 3, t, kAttrHidden},
                          {"HIDDEN.SYR", 3, t},
                          {"_under.c", 1, t},
                          {"[bracket].c", 1, t},
                      });
    for (SortMethod method : {SortMethod::Name, SortMethod::Extension, SortMethod::Size}) {
        for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
            Sorting().method = method;
            Sorting().order = order;
            FileView view = ViewOf(*drive.root);
            std::reverse(view.begin(), view.end());
            SortView(view, SortForce::Always);
            ExpectOrdered(view, Sorting());
            for (const FileEntry* a : view)
                for (const FileEntry* b : view)
                    ASSERT_EQ(Sign(CompareEntries(*a, *b)), Oracle(*a, *b, Sorting()))
                        << EntryFileName(*a) << " / " << EntryFileName(*b);
        }
    }
}

// Files equal under the criteria (the same name in several directories of a
// showall view): the two-pass order puts them in read order (reversed when
// descending); a short list sorted once keeps their view order.
TEST_F(SortingTest, TiesInTheTwoPassOrderFollowTheReadOrder) {
    DriveLog& drive = MakeDrive('C');
    DirNode* a = InsertChild(drive, *drive.root, "C:\\A");
    DirNode* b = InsertChild(drive, *drive.root, "C:\\B");
    const FileTime t{1995, 1, 1, 0, 0, 0};
    Fill(*drive.root, {{"X.C", 1, t}, {"Y.C", 1, t}, {"SAME.TXT", 1, t}});  // index 2
    Fill(*a, {{"SAME.TXT", 1, t}});                                        // index 0
    Fill(*b, {{"Q.C", 1, t}, {"SAME.TXT", 1, t}});                         // index 1
    FileView same;
    for (DirNode* dir : {drive.root, a, b})
        for (FileEntry& e : dir->files)
            if (EntryFileName(e) == "SAME.TXT") same.push_back(&e);
    auto owners = [](const FileView& view) {
        std::vector<std::string> out;
        for (const FileEntry* e : view) out.push_back(OwnerOf(*e)->path);
        return out;
    };
    Sorting().method = SortMethod::Name;
    FileView view = same;
    SortView(view, SortForce::Always);
    EXPECT_EQ(owners(view), (std::vector<std::string>{"C:\\A", "C:\\B", "C:\\"}));
    Sorting().order = SortOrder::Descending;
    view = same;
    SortView(view, SortForce::Always);
    EXPECT_EQ(owners(view), (std::vector<std::string>{"C:\\", "C:\\B", "C:\\A"}));
    Sorting().order = SortOrder::Ascending;
    view = same;
    SortView(view, SortForce::IfLarge);
    EXPECT_EQ(owners(view), (std::vector<std::string>{"C:\\", "C:\\A", "C:\\B"}));
    // A method number the program does not know makes every pair equal:
    // sorted once the view stays as it is, in two passes it is in read order.
    Sorting().method = static_cast<SortMethod>(9);
    EXPECT_EQ(CompareEntries(*same[0], *same[1]), 0);
    view = {same[2], same[0], same[1]};
    SortView(view, SortForce::IfLarge);
    EXPECT_EQ(view, (FileView{same[2], same[0], same[1]}));
    SortView(view, SortForce::Always);
    EXPECT_EQ(owners(view), (std::vector<std::string>{"C:\\A", "C:\\B", "C:\\"}));
}

// Path on: a showall view comes out directory by directory in tree order,
// each directory in the chosen order; a global view starts with the current
// drive. Path off: one order over all of them.
TEST_F(SortingTest, PathOptionGroupsCollectedViewsByDirectoryInTreeOrder) {
    DriveLog& c = MakeDrive('C');
    DriveLog& d = MakeDrive('D');
    DirNode* cb = InsertChild(c, *c.root, "C:\\B");
    DirNode* ca = InsertChild(c, *c.root, "C:\\A");
    DirNode* cas = InsertChild(c, *ca, "C:\\A\\SUB");
    const FileTime t{1995, 1, 1, 0, 0, 0};
    Fill(*c.root, {{"M.TXT", 3, t}, {"B.TXT", 1, t}});
    Fill(*ca, {{"Z.C", 5, t}, {"A.C", 9, t}});
    Fill(*cas, {{"K.H", 2, t}});
    Fill(*cb, {{"C.C", 4, t}, {"A.H", 8, t}});
    Fill(*d.root, {{"AA.A", 6, t}});

    FileView showall;
    for (DirNode* dir = c.root; dir; dir = NextInTreeOrder(dir))
        for (FileEntry& e : dir->files) showall.push_back(&e);
    std::reverse(showall.begin(), showall.end());
    Sorting().method = SortMethod::Size;
    Sorting().order = SortOrder::Descending;

    Sorting().byPath = true;
    FileView view = showall;
    SortCollectedView(view, SortForce::IfLarge);
    EXPECT_EQ(Names(view), (std::vector<std::string>{"M.TXT", "B.TXT", "A.C", "Z.C", "K.H", "A.H", "C.C"}));

    Sorting().byPath = false;
    view = showall;
    SortCollectedView(view, SortForce::IfLarge);
    EXPECT_EQ(Names(view), (std::vector<std::string>{"A.C", "A.H", "Z.C", "C.C", "M.TXT", "K.H", "B.TXT"}));

    // Global view with D current: D's files first.
    Sorting().byPath = true;
    Sorting().method = SortMethod::Name;
    Sorting().order = SortOrder::Ascending;
    SetCurrentDrive(&d);
    view = showall;
    view.push_back(&d.root->files[0]);
    SortCollectedView(view, SortForce::Always);
    EXPECT_EQ(Names(view), (std::vector<std::string>{"AA.A", "B.TXT", "M.TXT", "A.C", "Z.C", "K.H", "A.H", "C.C"}));
}

// A 20,000-entry view over 40 directories, random names (with duplicates,
// long and lower-case ones), sizes and stamps: every criterion in both
// orders gives a permutation of the view in the oracle's order (a list this
// long is sorted in two halves on two threads and merged).
// A list read in any order lies in its sorted order in the array itself,
// every entry once and whole (its read position and its own figures).
TEST_F(SortingTest, ReadListsLieSortedInTheirArrayEveryEntryOnce) {
    InstallSorting(0, 0);  // by name, ascending
    DriveLog& drive = MakeDrive('C');
    std::mt19937 rng(7);
    for (size_t count : {1u, 2u, 3u, 64u, 501u}) {
        SCOPED_TRACE(count);
        std::vector<FileSpec> specs;
        for (size_t i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "F%04zu.DAT", i);
            specs.push_back({name, i, FileTime{}, 0u});
        }
        std::shuffle(specs.begin(), specs.end(), rng);
        DirNode* dir = InsertChild(drive, *drive.root, "C:\\N" + std::to_string(count));
        Fill(*dir, specs);
        EXPECT_FALSE(dir->files.HasOrderArray());
        FileView view;
        std::vector<bool> seen(count, false);
        for (FileEntry& e : dir->files.entries()) {
            view.push_back(&e);
            ASSERT_LT(e.index, count);
            EXPECT_FALSE(seen[e.index]) << e.index;
            seen[e.index] = true;
            EXPECT_EQ(EntryFileName(e), specs[e.index].name);
            EXPECT_EQ(e.size, specs[e.index].size);
        }
        ExpectOrdered(view, Sorting());
    }
}

TEST_F(SortingTest, TwentyThousandEntries) {
    DriveLog& drive = MakeDrive('C');
    std::mt19937 rng(20000);
    std::vector<DirNode*> dirs{drive.root};
    for (int i = 0; i < 39; ++i) dirs.push_back(InsertChild(drive, *drive.root, "C:\\D" + std::to_string(i)));
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (DirNode* dir : dirs) {
        std::vector<FileSpec> specs;
        for (int i = 0; i < 500; ++i) {
            std::string name;
            const int baseLength = 1 + pick(pick(4) == 0 ? 16 : 8);
            for (int k = 0; k < baseLength; ++k) name += alphabet[pick(sizeof alphabet - 1)];
            const int extLength = pick(4);
            if (extLength) {
                name += '.';
                for (int k = 0; k < extLength; ++k) name += alphabet[pick(10)];
            }
            FileTime when{1980 + pick(60), 1 + pick(12), 1 + pick(28), pick(24), pick(60), pick(60)};
            specs.push_back({name, static_cast<uint64_t>(pick(50)), when, pick(8) == 0 ? kAttrHidden : 0u});
        }
        Fill(*dir, specs);
    }
    FileView all;
    for (DirNode* dir : dirs)
        for (FileEntry& e : dir->files) all.push_back(&e);
    ASSERT_EQ(all.size(), 20000u);
    FileView sortedInput = all;
    std::sort(sortedInput.begin(), sortedInput.end());
    for (SortMethod method : {SortMethod::Name, SortMethod::Extension, SortMethod::DateTime, SortMethod::Size,
                              SortMethod::Unsorted}) {
        for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
            SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(method));
            Sorting().method = method;
            Sorting().order = order;
            FileView view = all;
            SortView(view, SortForce::IfLarge);
            ExpectOrdered(view, Sorting());
            FileView check = view;
            std::sort(check.begin(), check.end());
            EXPECT_EQ(check, sortedInput);

            // The same entries as arrays (one a directory, as lists hold
            // them): ordered, equal ones in array order.
            if (method == SortMethod::Unsorted) continue;
            for (DirNode* dir : dirs) {
                EntryArray array(dir->files.begin(), dir->files.end());
                for (size_t i = 0; i < array.size(); ++i) array[i].index = static_cast<uint32_t>(i);  // array order
                SortEntryArray(array, *dir);
                for (size_t i = 1; i < array.size(); ++i) {
                    const int c = Oracle(array[i - 1], array[i], Sorting());
                    ASSERT_LE(c, 0) << i;
                    if (c == 0) {
                        ASSERT_LT(array[i - 1].index, array[i].index) << i;
                    }
                }
            }
        }
    }
}

TEST_F(SortingTest, CriteriaComeFromTheSettingsAndTheComparatorIsInstalled) {
    EXPECT_EQ(Sorting().method, SortMethod::Extension);
    Program().settings.sortMethod = 3;
    Program().settings.sortOrder = 0x1234;
    Sorting().byPath = true;
    InstallSorting(Program().settings.sortMethod, Program().settings.sortOrder);
    EXPECT_EQ(Sorting().method, SortMethod::Size);
    EXPECT_EQ(Sorting().order, SortOrder::Descending);
    EXPECT_FALSE(Sorting().byPath);
    ASSERT_TRUE(FileLists().compare);
    DriveLog& drive = MakeDrive('C');
    Fill(*drive.root, {{"SMALL.C", 1, {}}, {"BIG.C", 100, {}}, {"MID.C", 50, {}}});
    EXPECT_EQ(Names(*drive.root), (std::vector<std::string>{"BIG.C", "MID.C", "SMALL.C"}));
    EXPECT_EQ(SortStateFromSettings(0, 0).order, SortOrder::Ascending);
    EXPECT_EQ(SortStateFromSettings(2, 1).method, SortMethod::DateTime);
}

// --- The dialog ------------------------------------------------------------------

// Keeps the bottom rows of every frame presented.
class RecordingBackend : public HeadlessBackend {
public:
    void Present(const Frame& frame) override {
        HeadlessBackend::Present(frame);
        frames.push_back({RowText(22), RowText(23), RowText(24)});
    }
    std::vector<std::array<std::string, 3>> frames;
};

class SortDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScreen(&backend);
        ResetMenus();
        ResetSorting();
        Screen().colors.currentHighlight = 0x1A;  // differs from Hilite
    }
    void TearDown() override {
        ResetScreen(nullptr);
        ResetMenus();
        ResetSorting();
    }
    RecordingBackend backend;
};

TEST_F(SortDialogTest, DrawsItsRowsAndKeys) {
    backend.PushText("O");
    backend.PushText("P");
    backend.PushChar(0x1B);
    EXPECT_TRUE(SortCriteriaDialog());
    FlushScreen();
    std::vector<std::array<std::string, 3>> dialog;
    for (const auto& f : backend.frames)
        if (f[0].rfind("SORT", 0) == 0) dialog.push_back(f);
    ASSERT_EQ(dialog.size(), 3u);  // drawn, and drawn again after O and after P
    EXPECT_EQ(dialog[0][0], "SORT FILE DISPLAY BY: Name  Ext  Date & Time  Size  Unsorted" + std::string(20, ' '));
    EXPECT_EQ(dialog[0][1], std::string(22, ' ') + "Order (ascending)   Path (off)" + std::string(28, ' '));
    EXPECT_EQ(dialog[0][2], "Enter sort option" + std::string(35, ' ') + "\u25C4\u2500\u2518" +
                                " ok  F1 help  ESC cancel ");
    EXPECT_EQ(dialog[1][1], std::string(22, ' ') + "Order (descending)  Path (off)" + std::string(28, ' '));
    EXPECT_EQ(dialog[2][1], std::string(22, ' ') + "Order (descending)  Path (on) " + std::string(28, ' '));
    // Afterwards the plain command menu is back.
    EXPECT_EQ(backend.frames.back()[0].substr(0, 4), "DIR ");
}

// Reads the attributes of the dialog's first frame.
class AttributeBackend : public HeadlessBackend {
public:
    void Present(const Frame& frame) override {
        HeadlessBackend::Present(frame);
        if (taken || RowText(22).rfind("SORT", 0) != 0) return;
        taken = true;
        for (int col : {22, 28, 33, 46, 52}) hot.push_back(CellAt(22, col).attr);
        for (int col : {22, 42}) hot.push_back(CellAt(23, col).attr);
        hot.push_back(CellAt(24, 52).attr);
        hot.push_back(CellAt(24, 69).attr);
        f1 = CellAt(24, 60).attr;
        plain = CellAt(22, 23).attr;
    }
    bool taken = false;
    std::vector<uint8_t> hot;
    uint8_t f1 = 0, plain = 0;
};

TEST_F(SortDialogTest, HotLettersInTheCurrentHighlightAndF1Disabled) {
    AttributeBackend attrs;
    ResetScreen(&attrs);
    Screen().colors.currentHighlight = 0x1A;
    const ScreenColors colors = Screen().colors;
    attrs.PushChar(0x1B);
    EXPECT_FALSE(SortCriteriaDialog());
    ASSERT_TRUE(attrs.taken);
    EXPECT_EQ(attrs.hot, std::vector<uint8_t>(9, 0x1A));
    EXPECT_EQ(attrs.f1, colors.disabled);
    EXPECT_EQ(attrs.plain, colors.lolite);
}

struct DialogCase {
    const char* keys;  // typed characters; '\x1b' Escape, '\r' Enter
    SortMethod method;
    SortOrder order;
    bool byPath;
    bool changed;
};

TEST_F(SortDialogTest, KeysAndTheirResult) {
    const DialogCase cases[] = {
        {"D", SortMethod::DateTime, SortOrder::Ascending, false, true},
        {"n", SortMethod::Name, SortOrder::Ascending, false, true},    // folded to N
        {"s", SortMethod::Size, SortOrder::Ascending, false, true},
        {"U", SortMethod::Unsorted, SortOrder::Ascending, false, true},
        {"E", SortMethod::Extension, SortOrder::Ascending, false, false},  // the same method
        {"\x1b", SortMethod::Extension, SortOrder::Ascending, false, false},
        {"\r", SortMethod::Extension, SortOrder::Ascending, false, false},
        {"x", SortMethod::Extension, SortOrder::Ascending, false, false},
        {"OO\r", SortMethod::Extension, SortOrder::Ascending, false, true},  // toggled back: still a change
        {"o\x1b", SortMethod::Extension, SortOrder::Descending, false, true},
        {"P\x1b", SortMethod::Extension, SortOrder::Ascending, true, true},
        {"OPd", SortMethod::DateTime, SortOrder::Descending, true, true},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.keys);
        ResetSorting();
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '\x1b' || *k == '\r') backend.PushChar(static_cast<char32_t>(*k));
            else backend.PushText(std::string(1, *k));
        }
        EXPECT_EQ(SortCriteriaDialog(), c.changed);
        EXPECT_EQ(Sorting().method, c.method);
        EXPECT_EQ(Sorting().order, c.order);
        EXPECT_EQ(Sorting().byPath, c.byPath);
        EXPECT_EQ(backend.PendingEvents(), 0u);
    }
}

}  // namespace
}  // namespace kesh
