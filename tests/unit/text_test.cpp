#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace kesh {
namespace {

TEST(Text, Cp437GlyphsAreTheirUnicodeEquivalents) {
    struct Case {
        uint8_t byte;
        char32_t expected;
    } cases[] = {{0x00, U' '}, {0x04, U'\u2666'}, {0x10, U'\u25BA'}, {0x11, U'\u25C4'}, {0x41, U'A'},
                 {0x7F, U'\u2302'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
                 {0xD9, U'\u2518'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xFA, U'\u00B7'}};
    for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.expected) << int(c.byte);
    EXPECT_EQ(Glyphs("\xDA\xC4"), "\u250C\u2500");
}

TEST(Text, CellCharKeepsOneColumnCharactersOnly) {
    struct Case {
        char32_t in;
        char32_t out;
    } cases[] = {
        {U'a', U'a'},           {U'\xe9', U'\xe9'},     {U'\u0436', U'\u0436'},  // Latin, Cyrillic
        {0x1B, kSubstituteChar}, {0x07, kSubstituteChar}, {0x7F, kSubstituteChar},
        {0x9B, kSubstituteChar},                          // C1 CSI
        {U'\u65E5', kSubstituteChar},                     // two columns
        {U'\u0301', kSubstituteChar},                     // combining: no column
        {U'\u202E', kSubstituteChar},                     // right-to-left override
        {kInvalidChar, kSubstituteChar},
    };
    for (const Case& c : cases) EXPECT_EQ(CellChar(c.in), c.out) << std::hex << uint32_t(c.in);
}

// What is printed outside the screen shows every character as its cell does:
// no escape sequence, control character or invalid byte reaches the
// terminal, and a message stays one line.
TEST(Text, PrintableTextIsOneLineWithoutControls) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain C=/data", "plain C=/data"},
        {"title \x1b]0;owned\x07 here", "title ?]0;owned? here"},
        {"clear \x1b[2J", "clear ?[2J"},
        {"two\nlines\r", "two?lines?"},
        {"c1 \xC2\x9B" "2J", "c1 ?2J"},                  // CSI as a C1 character
        {"raw \x9B" "2J and \xff", "raw ?2J and ?"},     // invalid bytes
        {"\xE2\x80\xAE" "evil", "?evil"},                 // right-to-left override
        {"caf\xC3\xA9 \xD0\x96", "caf\xC3\xA9 \xD0\x96"},   // letters stay
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.in;
}

TEST(Text, DecodingCountsEveryInvalidByteAsOneCell) {
    const std::string s = "a\xff\xc3" "b\xe2\x82" "\xf0\x9f\x98\x80" "\xc0\xaf";
    EXPECT_EQ(CellWidth(s), 9u);  // a, ff, c3, b, e2, 82, emoji, c0, af
    size_t pos = 0;
    EXPECT_EQ(DecodeUtf8(s, pos), U'a');
    EXPECT_EQ(DecodeUtf8(s, pos), kInvalidChar);
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(CutToCells("h\xc3\xa9llo", 2), "h\xc3\xa9");
    EXPECT_EQ(CutToCells("ab", 5), "ab");
}

TEST(Text, CaseMappingIsUnicodeAndKeepsInvalidBytes) {
    EXPECT_EQ(ToUpper("readme.txt"), "README.TXT");
    EXPECT_EQ(ToUpper("stra\xc3\x9f" "e \xc3\xa9t\xc3\xa9 \xd0\xb6"), "STRA\xc3\x9f" "E \xc3\x89T\xc3\x89 \xd0\x96");
    EXPECT_EQ(ToUpper("a\xff" "b"), "A\xff" "B");
    EXPECT_EQ(ToLower("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9");
}

TEST(Text, ComparisonWithoutRegardToCase) {
    EXPECT_TRUE(EqualNoCase("Read.Me", "READ.ME"));
    EXPECT_TRUE(EqualNoCase("\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"));
    EXPECT_FALSE(EqualNoCase("abc", "abcd"));
    EXPECT_FALSE(EqualNoCase("a\xff", "a\xfe"));
    EXPECT_LT(CompareNoCase("apple", "Banana"), 0);
    EXPECT_GT(CompareNoCase("b", "A"), 0);
    EXPECT_LT(CompareNoCase("z", "\xc3\xa9"), 0);      // code point order after folding
    EXPECT_GT(CompareNoCase("\xff", "\xc3\xa9"), 0);   // invalid bytes after characters
    EXPECT_EQ(CompareNoCase("", ""), 0);
}

TEST(Text, TextLinesDropLineEndsAndKeepEmptyLines) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\ntwo\n", {"one", "two"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {"x\ry\n", {"x\ry"}},  // only a carriage return before the line feed goes
    };
    for (const Case& test : cases) {
        TextLines lines(test.text);
        std::vector<std::string_view> got;
        while (const std::optional<std::string_view> line = lines.Next()) got.push_back(*line);
        EXPECT_EQ(got, test.lines) << test.text;
    }
}

}  // namespace
}  // namespace kesh
