// The viewer's model: the search over a file's bytes, its blocks of lines,
// and lines longer than the longest laid out at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/viewer/pages.h"

namespace kesh {
namespace {

// The text at every position of a buffer, so that both the sixteen-at-once
// scan and the tail find it; ASCII letters match in either case, every
// other byte exactly.
TEST(ViewerSearch, FindsATextAtEveryPositionWithoutRegardToAsciiCase) {
    for (size_t at = 0; at + 5 <= 70; ++at) {
        std::string data(70, '.');
        data.replace(at, 5, "Ab-Cd");
        SCOPED_TRACE(at);
        EXPECT_EQ(FindText(data, 0, data.size(), "aB-cD"), at);
        EXPECT_EQ(FindText(data, 0, data.size(), "ab_cd"), std::nullopt);  // '-' is not '_'
        EXPECT_EQ(FindText(data, at + 1, data.size(), "ab-cd"), std::nullopt);
        EXPECT_EQ(FindText(data, 0, at, "ab-cd"), std::nullopt);  // starts must lie before `to`
    }
    const std::string accented = "caf\xC3\xA9 CAF\xC3\x89";
    EXPECT_EQ(FindText(accented, 0, accented.size(), "CAF\xC3\x89"), 6u);  // non-ASCII bytes exactly
    EXPECT_EQ(FindText("abc", 0, 3, ""), std::nullopt);
    EXPECT_EQ(FindText("ab", 0, 2, "abc"), std::nullopt);
}

// A long search hands back every range it has passed, so that the
// viewer's memory stays bounded whatever the file's size.
TEST(ViewerSearch, ALongSearchHandsBackWhatItPassed) {
    const std::string data(40u << 20, 'z');
    uint64_t covered = 0;
    bool inOrder = true;
    EXPECT_EQ(FindText(data, 0, data.size(), "needle",
                       [&](uint64_t offset, uint64_t length) {
                           inOrder = inOrder && offset == covered;
                           covered = offset + length;
                           return true;
                       }),
              std::nullopt);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(covered, data.size() - 5);  // every possible start
    // Told to stop (Escape), the search ends there, finding nothing.
    std::string withText = data;
    withText.replace(withText.size() - 10, 6, "needle");
    int calls = 0;
    const PassedRange stop = [&](uint64_t, uint64_t) { return ++calls < 2; };
    EXPECT_EQ(FindText(withText, 0, withText.size(), "needle", stop), std::nullopt);
    EXPECT_EQ(calls, 2);
    calls = 0;
    EXPECT_EQ(FindBlockWithText(withText, 0, 19, "needle", stop), std::nullopt);
    EXPECT_EQ(calls, 2);
}

TEST(ViewerSearch, TheBlockOfLinesThatHoldsTheText) {
    std::string data;
    for (int i = 0; i < 20; ++i) data += i == 13 ? "hit\n" : "line\n";
    struct Case {
        uint64_t from;
        int rows;
        std::optional<uint64_t> block;
    };
    const Case cases[] = {
        {0, 5, 10 * 5},       // lines 0-4, 5-9, 10-14: the third block
        {0, 20, 0},           // all in one block
        {3 * 5, 5, 13 * 5},   // blocks from line 3: 3-7, 8-12, 13-17
        {14 * 5 - 1, 5, {}},  // past the hit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(FindBlockWithText(data, c.from, c.rows, "HIT"), c.block);
    }
}

// The block walk over lines of every length, long ones among them, gives
// the block that line-by-line walking gives.
TEST(ViewerSearch, TheBlockWalkAgreesWithWalkingLineByLine) {
    std::string data;
    uint32_t seed = 7;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const size_t length = i == 1500 ? kLongestLine * 2 + 3 : (seed >> 16) % 150;
        data += std::string(length, 'a' + static_cast<char>(i % 26)) + "\n";
    }
    for (int rows : {1, 7, 19, 44}) {
        for (const uint64_t target : {uint64_t{100}, uint64_t{90000}, data.size() / 2, data.size() - 5}) {
            std::string withHit = data;
            withHit.replace(target, 3, "HIT");
            uint64_t block = 0, end = 0;
            do {
                block = end;
                for (int i = 0; i < rows; ++i) end = NextLineStart(withHit, end);
            } while (end <= target);
            SCOPED_TRACE(std::to_string(rows) + " rows, hit at " + std::to_string(target));
            EXPECT_EQ(FindBlockWithText(withHit, 0, rows, "hit"), block);
        }
    }
}

// A line longer than kLongestLine is taken as several, so that no row or
// move reads more than that. Going back gives starts from which going
// forward comes to the same places again (Up then Down is no move).
TEST(ViewerLines, LongLinesAreCutIntoBoundedPieces) {
    const std::string data = "short\n" + std::string(2 * kLongestLine + 10, 'x') + "\nend";
    std::vector<uint64_t> forward;
    for (uint64_t pos = 0; pos < data.size(); pos = NextLineStart(data, pos)) forward.push_back(pos);
    const std::vector<uint64_t> expected = {0, 6, 6 + kLongestLine, 6 + 2 * kLongestLine,
                                            6 + 2 * kLongestLine + 11};
    EXPECT_EQ(forward, expected);
    std::vector<uint64_t> back = {data.size()};
    while (back.front() > 0) back.insert(back.begin(), PreviousLineStart(data, back.front()));
    for (size_t i = 0; i + 1 < back.size(); ++i) {
        SCOPED_TRACE(back[i]);
        EXPECT_EQ(NextLineStart(data, back[i]), back[i + 1]);
        EXPECT_LE(back[i + 1] - back[i], kLongestLine + 1);
    }
    EXPECT_EQ(LastLinesStart(data, 1), expected.back());
    EXPECT_EQ(LastLinesStart(data, 9), 0u);
    EXPECT_EQ(LineStartOf(data, 6 + kLongestLine / 2), 6u);
}

}  // namespace
}  // namespace kesh
