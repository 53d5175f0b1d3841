#include "manager/tree/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/text.h"
#include "manager/dialogs/reports.h"

namespace kesh {
namespace {

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetTrees(); }
    void TearDown() override { ResetTrees(); }

    // A drive in the ring with a logged root and no directories.
    DriveLog* MakeDrive(char letter) {
        DriveLog* drive = nullptr;
        EXPECT_EQ(AddDrive(letter, DriveRecord::Create, drive, nullptr), DriveQueryResult::Read);
        drive->root = NewRootNode(letter);
        drive->root->logged = true;
        return drive;
    }

    // A node as a scan leaves it: appended to its parent's children in the
    // order found, the sibling list ending in null, not yet sorted.
    DirNode* Scanned(DriveLog& drive, DirNode& parent, const std::string& name) {
        std::string path = parent.path;
        if (parent.level > 0) path += '\\';
        DirNode* node = NewDirNode(parent.level + 1, path + name);
        if (!parent.child) {
            parent.child = node;
        } else {
            DirNode* last = parent.child;
            while (last->next) last = last->next;
            last->next = node;
        }
        ++drive.dirCount;
        return node;
    }

    static void SortAndThread(DriveLog& drive) {
        drive.root->child = SortSiblings(drive.root->child, nullptr);
        Rethread(drive);
    }

    // Names of the directories in tree order, as the threads walk them.
    static std::vector<std::string> Walk(const DriveLog& drive) {
        std::vector<std::string> names;
        for (DirNode* node = drive.root->child; node; node = NextInTreeOrder(node)) names.emplace_back(node->name());
        return names;
    }

    // Checks the invariants against the tree's structure (children found
    // through `child` and same-level `next` links, not through threads): the
    // walk visits the structure in preorder, siblings are sorted, dirCount
    // counts them, names end the paths.
    static void ExpectConsistent(const DriveLog& drive) {
        std::vector<const DirNode*> preorder;
        std::vector<const DirNode*> pending;
        // Pushes a node's children so that the first comes out first.
        auto pushChildren = [&pending](const DirNode* first) {
            std::vector<const DirNode*> siblings;
            for (const DirNode* n = first; n && n->level == first->level; n = n->next) siblings.push_back(n);
            for (size_t i = 1; i < siblings.size(); ++i)
                EXPECT_LE(CompareNoCase(siblings[i - 1]->name(), siblings[i]->name()), 0) << siblings[i]->path;
            pending.insert(pending.end(), siblings.rbegin(), siblings.rend());
        };
        if (drive.root->child) pushChildren(drive.root->child);
        while (!pending.empty()) {
            const DirNode* n = pending.back();
            pending.pop_back();
            preorder.push_back(n);
            EXPECT_EQ(n->path.substr(n->path.rfind('\\') + 1), n->name());
            if (n->child) {
                EXPECT_EQ(n->child->level, n->level + 1);
                pushChildren(n->child);
            }
        }
        std::vector<const DirNode*> walked;
        for (const DirNode* n = drive.root->child; n && walked.size() <= preorder.size(); n = NextInTreeOrder(n))
            walked.push_back(n);
        EXPECT_EQ(walked, preorder);
        EXPECT_EQ(drive.dirCount, preorder.size());
    }
};

TEST_F(TreeTest, DrivesFormARingByLetter) {
    for (char letter : {'D', 'C', 'E'}) MakeDrive(letter);
    TreeState& s = Trees();
    ASSERT_EQ(s.driveCount, 3u);
    EXPECT_EQ(s.firstDrive->letter, 'C');
    EXPECT_EQ(s.lastDrive->letter, 'E');
    EXPECT_EQ(s.firstDrive->prev, s.lastDrive);
    EXPECT_EQ(s.lastDrive->next, s.firstDrive);
    EXPECT_EQ(s.firstDrive->next->letter, 'D');
    EXPECT_EQ(s.firstDrive->next->next, s.lastDrive);
    EXPECT_EQ(s.currentDrive->letter, 'E');  // the last one added
    EXPECT_EQ(FindDrive('d'), s.firstDrive->next);
    EXPECT_EQ(FindDrive('d')->driveNumber, 4u);
    EXPECT_EQ(FindDrive('F'), nullptr);

    // A letter between two others goes between them; a lone drive is its own
    // neighbour.
    MakeDrive('A');
    MakeDrive('Z');
    MakeDrive('M');
    std::string order;
    DriveLog* d = s.firstDrive;
    for (uint32_t i = 0; i < s.driveCount; ++i, d = d->next) order += d->letter;
    EXPECT_EQ(order, "ACDEMZ");
    EXPECT_EQ(d, s.firstDrive);
}

TEST_F(TreeTest, AddDriveQueryResults) {
    DriveLog* target = nullptr;
    // A failed query leaves no record.
    EXPECT_EQ(AddDrive('C', DriveRecord::Create, target, [](DriveLog&) { return DriveQueryResult::Failed; }),
              DriveQueryResult::Failed);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(Trees().driveCount, 0u);

    int queries = 0;
    auto query = [&](DriveLog& d) {
        ++queries;
        d.serial = 7;
        return DriveQueryResult::Read;
    };
    ASSERT_EQ(AddDrive('c', DriveRecord::Create, target, query), DriveQueryResult::Read);
    EXPECT_EQ(target->letter, 'C');
    EXPECT_EQ(target->serial, 7u);
    EXPECT_EQ(target->prev, target);
    EXPECT_EQ(target->next, target);

    // Again on the existing record: its figures and position start over, a
    // changed disk is passed on, a failed query keeps the record as it was.
    target->totalFiles = 5;
    target->dirCount = 3;
    target->savedTop = 9;
    target->tagBytes[1] = 100;
    DriveLog* same = target;
    EXPECT_EQ(AddDrive('C', DriveRecord::Existing, same, [](DriveLog&) { return DriveQueryResult::DiskChanged; }),
              DriveQueryResult::DiskChanged);
    EXPECT_EQ(same, target);
    EXPECT_EQ(target->totalFiles, 0u);
    EXPECT_EQ(target->dirCount, 0u);
    EXPECT_EQ(target->savedTop, 0u);
    EXPECT_EQ(target->tagBytes[1], 0u);
    target->totalFiles = 5;
    EXPECT_EQ(AddDrive('C', DriveRecord::Existing, same, [](DriveLog&) { return DriveQueryResult::Failed; }),
              DriveQueryResult::Failed);
    EXPECT_EQ(target->totalFiles, 5u);
    EXPECT_EQ(Trees().driveCount, 1u);
    EXPECT_EQ(queries, 1);
}

TEST_F(TreeTest, ReleasingDrives) {
    for (char letter : {'C', 'D', 'E'}) MakeDrive(letter);
    TreeState& s = Trees();
    // The current drive E goes: the next in the ring (after the highest, the
    // lowest) becomes current.
    ReleaseDrive(FindDrive('E'));
    EXPECT_EQ(s.driveCount, 2u);
    EXPECT_EQ(s.currentDrive->letter, 'C');
    EXPECT_EQ(s.lastDrive->letter, 'D');
    EXPECT_EQ(s.lastDrive->next, s.firstDrive);
    // Another drive than the current one: the current one stays.
    ReleaseDrive(FindDrive('D'));
    EXPECT_EQ(s.currentDrive->letter, 'C');
    EXPECT_EQ(s.firstDrive, s.lastDrive);
    ReleaseDrive(FindDrive('C'));
    EXPECT_EQ(s.driveCount, 0u);
    EXPECT_EQ(s.currentDrive, nullptr);
    EXPECT_EQ(s.firstDrive, nullptr);
    EXPECT_EQ(FindDrive('C'), nullptr);
}

TEST_F(TreeTest, EmptyRoot) {
    DriveLog& c = *MakeDrive('C');
    Rethread(c);
    EXPECT_EQ(c.root->child, nullptr);
    EXPECT_EQ(c.dirCount, 0u);
    EXPECT_TRUE(Walk(c).empty());
    EXPECT_EQ(c.root->path, "C:\\");
    EXPECT_EQ(c.root->name(), "C:\\");
    EXPECT_EQ(c.root->width(), 14u);
    EXPECT_EQ(FindDirectory(c, "c:\\"), c.root);
    EXPECT_EQ(FindDirectory(c, "C:\\X"), nullptr);
}

TEST_F(TreeTest, SiblingsSortWithoutRegardToCase) {
    DriveLog& c = *MakeDrive('C');
    for (const char* name : {"beta", "Alpha", "gamma"}) Scanned(c, *c.root, name);
    DirNode* beta = c.root->child;
    for (const char* name : {"z", "B", "a"}) Scanned(c, *beta, name);
    SortAndThread(c);
    EXPECT_EQ(Walk(c), (std::vector<std::string>{"Alpha", "beta", "a", "B", "z", "gamma"}));
    ExpectConsistent(c);
    // The last child of beta continues with beta's next sibling.
    EXPECT_EQ(FindDirectory(c, "C:\\BETA\\Z")->next, FindDirectory(c, "c:\\gamma"));
    EXPECT_EQ(FindDirectory(c, "C:\\gamma")->next, nullptr);
}

TEST_F(TreeTest, NodeNamesAndWidths) {
    struct Case {
        uint32_t level;
        const char* path;
        const char* name;
        uint32_t width;
    } cases[] = {
        {0, "D:\\", "D:\\", 14},
        {1, "C:\\DOS", "DOS", 14},
        {2, "C:\\A\\a rather long directory", "a rather long directory", 24},
        {1, "C:\\\xC3\x84rger-\xC3\xBC\x62\x65r-alles-gut", "\xC3\x84rger-\xC3\xBC\x62\x65r-alles-gut", 21},
        {1, "C:\\bad\xFF\xFE", "bad\xFF\xFE", 14},
    };
    for (const Case& c : cases) {
        DirNode* node = NewDirNode(c.level, c.path);
        EXPECT_EQ(node->name(), c.name) << c.path;
        EXPECT_EQ(node->width(), c.width) << c.path;
        EXPECT_TRUE(node->shown);
        DeleteDirNode(node);
    }
}

TEST_F(TreeTest, FlattenedTreeGivesLevelsAndLastSiblings) {
    DriveLog& c = *MakeDrive('C');
    for (const char* name : {"B", "A"}) Scanned(c, *c.root, name);
    DirNode* a = c.root->child->next;  // "A", found second
    Scanned(c, *a, "A2");
    Scanned(c, *a, "A1");
    Scanned(c, *a->child->next, "deep");  // below A1
    SortAndThread(c);

    auto rows = [](DirNode& top) {
        std::vector<std::string> out;
        for (const TreeRow& r : FlattenTree(top))
            out.push_back(std::string(r.node->name()) + " " + std::to_string(r.level) + (r.lastSibling ? " last" : ""));
        return out;
    };
    EXPECT_EQ(rows(*c.root),
              (std::vector<std::string>{"C:\\ 0 last", "A 1", "A1 2", "deep 3 last", "A2 2 last", "B 1 last"}));
    // From a directory: its branch only.
    EXPECT_EQ(rows(*FindDirectory(c, "C:\\A\\A1")), (std::vector<std::string>{"A1 2", "deep 3 last"}));
    DriveLog& e = *MakeDrive('E');
    EXPECT_EQ(rows(*e.root), (std::vector<std::string>{"E:\\ 0 last"}));
}

TEST_F(TreeTest, InsertIntoAChildlessDirectory) {
    DriveLog& c = *MakeDrive('C');
    for (const char* name : {"A", "B"}) Scanned(c, *c.root, name);
    Scanned(c, *c.root->child, "A1");
    SortAndThread(c);
    DirNode* b = FindDirectory(c, "C:\\B");
    DirNode* a1 = FindDirectory(c, "C:\\A\\A1");
    ASSERT_EQ(a1->next, b);

    DirNode* added = InsertChild(c, *a1, "C:\\A\\A1\\new");
    EXPECT_EQ(added->level, 3u);
    EXPECT_EQ(added->name(), "new");
    EXPECT_TRUE(added->logged && added->shown && added->filesRead);
    EXPECT_FALSE(added->changed);
    EXPECT_EQ(a1->child, added);
    EXPECT_EQ(added->next, b);  // the directory's old next
    EXPECT_EQ(c.dirCount, 4u);
    EXPECT_EQ(Walk(c), (std::vector<std::string>{"A", "A1", "new", "B"}));

    // Among existing children it takes its place by name, threads intact.
    InsertChild(c, *c.root, "C:\\aa");
    InsertChild(c, *c.root, "C:\\0");
    InsertChild(c, *b, "C:\\B\\x");
    Rethread(c);
    EXPECT_EQ(Walk(c), (std::vector<std::string>{"0", "A", "A1", "new", "aa", "B", "x"}));
    ExpectConsistent(c);
}

TEST_F(TreeTest, RemovingLeaves) {
    DriveLog& c = *MakeDrive('C');
    for (const char* name : {"A", "B", "C", "D"}) Scanned(c, *c.root, name);
    DirNode* a = c.root->child;
    Scanned(c, *a, "only");
    DirNode* b = a->next;
    for (const char* name : {"b1", "b2"}) Scanned(c, *b, name);
    Scanned(c, *b->child, "deep");
    SortAndThread(c);
    ASSERT_EQ(Walk(c), (std::vector<std::string>{"A", "only", "B", "b1", "deep", "b2", "C", "D"}));

    // The only child: its directory has no child left.
    RemoveLeaf(c, a->child, a);
    Rethread(c);
    EXPECT_EQ(a->child, nullptr);
    EXPECT_EQ(a->next, b);
    // The last of several siblings: the previous one continues with what
    // followed the removed one; the threads out of the previous sibling's
    // branch are redirected too.
    DirNode* b1 = b->child;
    DirNode* deep = b1->child;
    DirNode* cDir = FindDirectory(c, "C:\\C");
    RemoveLeaf(c, b1->next, b1);
    Rethread(c);
    EXPECT_EQ(b1->next, cDir);
    EXPECT_EQ(deep->next, cDir);
    // A first child with a following sibling: the parent's child moves on.
    Scanned(c, *cDir, "c2");  // unsorted append is fine: one child
    InsertChild(c, *cDir, "C:\\C\\c1");
    DirNode* c1 = cDir->child;
    ASSERT_EQ(c1->name(), "c1");
    RemoveLeaf(c, c1, cDir);
    Rethread(c);
    EXPECT_EQ(cDir->child->name(), "c2");
    // The very last directory of the drive.
    DirNode* d = FindDirectory(c, "C:\\D");
    RemoveLeaf(c, d, cDir);
    Rethread(c);
    EXPECT_EQ(cDir->next, nullptr);
    EXPECT_EQ(cDir->child->next, nullptr);
    EXPECT_EQ(Walk(c), (std::vector<std::string>{"A", "B", "b1", "deep", "C", "c2"}));
    ExpectConsistent(c);
}

TEST_F(TreeTest, ReplaceNextStaysInItsBranch) {
    DriveLog& c = *MakeDrive('C');
    for (const char* name : {"A", "B"}) Scanned(c, *c.root, name);
    Scanned(c, *c.root->child, "a1");
    Scanned(c, *c.root->child->next, "b1");
    SortAndThread(c);
    DirNode* a = c.root->child;
    DirNode* b = a->next;
    // From a1 (level 2) the walk stops at B (level 1): B's child keeps its
    // null thread, a1's thread to B is changed.
    DirNode marker;
    ReplaceNext(a->child, b, &marker);
    EXPECT_EQ(a->child->next, &marker);
    a->child->next = b;
    // From A it reaches B and B's branch as well.
    ReplaceNext(a, nullptr, &marker);
    EXPECT_EQ(b->child->next, &marker);
    EXPECT_EQ(b->next, &marker);
    b->child->next = nullptr;
    b->next = nullptr;
}

// A chain `depth` levels deep below "a", with a leaf "Z<k>" beside the chain
// at every level and a last top-level directory "zz". The scan finds the
// leaves first, so sorting must move every chain node in front.
void BuildChain(DriveLog& drive, uint32_t depth) {
    DirNode* parent = drive.root;
    std::string path = "C:";
    for (uint32_t level = 1; level <= depth; ++level) {
        DirNode* leaf = NewDirNode(level, path + "\\Z" + std::to_string(level));
        DirNode* chain = NewDirNode(level, path + "\\a");
        path += "\\a";
        leaf->next = chain;
        parent->child = leaf;
        drive.dirCount += 2;
        if (level == 1) {
            chain->next = NewDirNode(1, "C:\\zz");
            ++drive.dirCount;
        }
        parent = chain;
    }
}

TEST_F(TreeTest, DeepChainSortsThreadsAndWalks) {
    for (uint32_t depth : {20u, 21u, 1000u, 5000u}) {
        ResetTrees();
        DriveLog& c = *MakeDrive('C');
        BuildChain(c, depth);
        c.root->child = SortSiblings(c.root->child, nullptr);
        Rethread(c);
        // The walk: every chain node going down, then the leaves coming back
        // up, then the last top-level directory.
        std::vector<DirNode*> walked;
        for (DirNode* n = c.root->child; n; n = NextInTreeOrder(n)) walked.push_back(n);
        ASSERT_EQ(walked.size(), 2 * depth + 1) << depth;
        for (uint32_t i = 0; i < depth; ++i) {
            EXPECT_EQ(walked[i]->name(), "a");
            EXPECT_EQ(walked[i]->level, i + 1);
            EXPECT_EQ(walked[depth + i]->name(), "Z" + std::to_string(depth - i));
        }
        EXPECT_EQ(walked.back()->name(), "zz");
        if (depth == 1000) ExpectConsistent(c);
        // Found by path at the very bottom.
        std::string deepest = "c:";
        for (uint32_t i = 0; i < depth; ++i) deepest += "\\A";
        EXPECT_EQ(FindDirectory(c, deepest), walked[depth - 1]);
        // Inserting at the bottom keeps the walk going.
        InsertChild(c, *walked[depth - 1], deepest + "\\new");
        Rethread(c);
        size_t count = 0;
        for (DirNode* n = c.root->child; n; n = NextInTreeOrder(n)) ++count;
        EXPECT_EQ(count, 2 * depth + 2);
    }
}

TEST_F(TreeTest, TwentyThousandSiblingsSortStably) {
    DriveLog& c = *MakeDrive('C');
    std::mt19937 random(42);
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) {
        std::string name;
        for (int k = 0; k < 4; ++k) name += static_cast<char>((random() % 2 ? 'a' : 'A') + random() % 6);
        names.push_back(name);
    }
    for (const std::string& name : names) Scanned(c, *c.root, name);
    SortAndThread(c);
    std::vector<DirNode*> sorted;
    for (DirNode* n = c.root->child; n; n = n->next) sorted.push_back(n);
    ASSERT_EQ(sorted.size(), names.size());
    // Ordered by name without regard to case; names equal but for case keep
    // the order they were found in (the sort is stable).
    std::vector<std::string> seen;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0) {
            ASSERT_LE(CompareNoCase(sorted[i - 1]->name(), sorted[i]->name()), 0);
        }
        seen.emplace_back(sorted[i]->name());
    }
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const std::string& name : names) keyed.emplace_back(ToUpper(name), name);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> expected;
    for (const auto& k : keyed) expected.push_back(k.second);
    EXPECT_EQ(seen, expected);
}

TEST_F(TreeTest, FindDirectoryWithoutRegardToCase) {
    DriveLog& c = *MakeDrive('C');
    Scanned(c, *c.root, "Projects");
    Scanned(c, *c.root->child, "\xC3\x84rger");
    Scanned(c, *c.root, "odd\xFF");
    SortAndThread(c);
    struct Case {
        const char* path;
        const char* found;  // null: not found
    } cases[] = {
        {"c:\\projects", "C:\\Projects"},
        {"C:\\PROJECTS\\\xC3\xA4RGER", "C:\\Projects\\\xC3\x84rger"},
        {"C:\\ODD\xFF", "C:\\odd\xFF"},
        {"C:\\Projects\\", nullptr},
        {"C:\\Project", nullptr},
        {"D:\\Projects", nullptr},
    };
    for (const Case& k : cases) {
        DirNode* node = FindDirectory(c, k.path);
        if (k.found) {
            ASSERT_NE(node, nullptr) << k.path;
            EXPECT_EQ(node->path, k.found);
        } else {
            EXPECT_EQ(node, nullptr) << k.path;
        }
    }
}

TEST_F(TreeTest, FreeTreeReleasesEverything) {
    DriveLog& c = *MakeDrive('C');
    BuildChain(c, 50);
    // Unthreaded as a scan leaves it, and then threaded: both free whole
    // (the leak checker of the sanitizer build sees any node left).
    FreeTree(c);
    EXPECT_EQ(c.root, nullptr);
    c.root = NewRootNode('C');
    BuildChain(c, 50);
    SortAndThread(c);
    c.totalFiles = 3;
    c.matchBytes[0] = 9;
    Trees().currentDir = FindDirectory(c, "C:\\a\\a");
    FreeTree(c);
    EXPECT_EQ(c.root, nullptr);
    EXPECT_EQ(c.totalFiles, 0u);
    EXPECT_EQ(c.matchBytes[0], 0u);
    EXPECT_EQ(Trees().currentDir, nullptr);
}

}  // namespace
}  // namespace kesh
