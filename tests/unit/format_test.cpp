#include "common/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kesh {
namespace {

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

struct NumberCase {
    int64_t value;
    const char* picture;
    NumberKind kind;
    char separator;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const NumberCase& c) {
    return os << c.value << " in \"" << c.picture << "\" sep '" << c.separator << "'"
              << (c.kind == NumberKind::Bytes ? " bytes" : " count");
}

constexpr NumberKind C = NumberKind::Count;
constexpr NumberKind B = NumberKind::Bytes;

const NumberCase kNumberCases[] = {
    // The program's pictures, right-aligned behind blanks.
    {0, "###,###,###", C, ',', "          0"},
    {1234, "###,###,###", C, ',', "      1,234"},
    {1234567, "###,###,###", C, ',', "  1,234,567"},
    {123456789, "###,###,###", C, ',', "123,456,789"},
    // A separator is written only with a digit on its left.
    {123456, "###,###,###", C, ',', "    123,456"},
    {999, "###,###", C, ',', "    999"},
    // More digits than digit positions: the separators are given up.
    {1234567890, "###,###,###", C, ',', " 1234567890"},
    {1234567, "####,###", C, ',', "1234,567"},
    {12345678, "####,###", C, ',', "12345678"},
    {1000000, "###,###", C, ',', "1000000"},
    // Still too many: a count shows a row of '*'.
    {123456789, "####,###", C, ',', "********"},
    {12345678, "###,###", C, ',', "*******"},
    // The other separator.
    {1234567, "###,###,###", C, '.', "  1.234.567"},
    {1234, "####,###", C, '.', "   1.234"},
    // A negative value shows without its sign.
    {-1234, "###,###,###", C, ',', "      1,234"},
    {-12345678, "####,###", C, ',', "12345678"},
    {-123456789, "####,###", C, ',', "********"},
    // 64-bit values.
    {5000000000, "###,###,###,###", C, ',', "  5,000,000,000"},
    {kMax64, "###,###,###,###,###,###,###", C, ',', "  9,223,372,036,854,775,807"},
    {kMin64, "###,###,###,###,###,###,###", C, ',', "  9,223,372,036,854,775,808"},
    {kMax64, "###,###,###", C, ',', "***********"},
    // Lead characters and a decimal point (no picture of the program uses
    // them, but the layout rules cover them).
    {42, "$###.##", C, ',', " $42.00"},
    {42, "**####", C, ',', "****42"},
    {1234, "$#,###", C, ',', "$1,234"},
    {12345, "$####", C, ',', "$****"},
    // Byte figures that fit are shown like counts.
    {123456789, "###,###,###", B, ',', "123,456,789"},
    {12345678, "####,###", B, ',', "12345678"},
    {99999999, "####,###", B, ',', "99999999"},
    // Too large: scaled by 1024 to the smallest unit that fits the picture
    // less its first position, the letter last; the value is cut, not rounded.
    {123456789, "####,###", B, ',', "120,563K"},
    {123456789, "####,###", B, '.', "120.563K"},
    {100000000, "####,###", B, ',', " 97,656K"},
    {10000000000, "####,###", B, ',', "9765625K"},
    {1234567890123, "####,###", B, ',', "1177375M"},
    {5497558138880, "###,###", B, ',', " 5,120G"},
    {5497558138879, "###,###", B, ',', " 5,119G"},
    {kMax64, "####,###", B, ',', "8388607T"},
    {kMax64, "###,###,###", B, ',', "8589934591G"},
    // Even tebibytes too large for the field: '*' after all.
    {kMax64, "###,###", B, ',', "*******"},
    {12, "#", B, ',', "*"},
};

class FormatNumberTable : public testing::TestWithParam<NumberCase> {};

TEST_P(FormatNumberTable, LaysTheValueIntoThePicture) {
    const NumberCase& c = GetParam();
    std::string text = FormatNumber(c.value, c.picture, c.kind, c.separator);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(text.size(), std::string(c.picture).size());
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatNumberTable, testing::ValuesIn(kNumberCases));

class WorkingFormatTest : public testing::Test {
protected:
    void TearDown() override { ResetWorkingFormat(); }
};

// Figures of one group in one unit once one of them must be scaled, each
// with the separators where they fit; unscaled groups as FormatNumber.
TEST_F(WorkingFormatTest, ByteGroupsShareOneUnit) {
    const struct {
        std::vector<int64_t> values;
        std::vector<std::string> shown;
    } cases[] = {
        {{1234, 876543211, 0}, {"      1,234", "876,543,211", "          0"}},
        {{1000000000, 5}, {" 1000000000", "          5"}},  // fits without separators: unscaled
        {{270550613504, 83588026368, 186961587136}, {" 264209583K", "81,628,932K", " 182579674K"}},
        {{123456789012345, 1024, 0}, {" 117737568M", "         0M", "         0M"}},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatByteGroup(c.values, "###,###,###"), c.shown) << c.values[0];
    WorkingFormat().numberSeparator = '.';
    EXPECT_EQ(FormatByteGroup({270550613504, 83588026368}, "###,###,###"),
              (std::vector<std::string>{" 264209583K", "81.628.932K"}));
}

TEST_F(WorkingFormatTest, FormatNumberAndDateTextFollowTheWorkingFormat) {
    EXPECT_EQ(FormatNumber(1234567, "###,###,###"), "  1,234,567");
    EXPECT_EQ(DateText(22, 6, 1994), "22-06-94");

    WorkingFormat().numberSeparator = '.';
    WorkingFormat().dateOrder = DateOrder::MonthDayYear;
    EXPECT_EQ(FormatNumber(1234567, "###,###,###"), "  1.234.567");
    EXPECT_EQ(FormatNumber(123456789, "####,###", NumberKind::Bytes), "120.563K");
    EXPECT_EQ(DateText(22, 6, 1994), "06-22-94");

    ResetWorkingFormat();
    EXPECT_EQ(FormatNumber(1234, "###,###"), "  1,234");
    EXPECT_EQ(DateText(22, 6, 1994), "22-06-94");
}

TEST(NamesTest, WeekdaysAndMonths) {
    EXPECT_EQ(WeekdayName(0), "Sun");
    EXPECT_EQ(WeekdayName(3), "Wed");
    EXPECT_EQ(WeekdayName(6), "Sat");
    EXPECT_EQ(MonthName(0), "Jan");
    EXPECT_EQ(MonthName(5), "Jun");
    EXPECT_EQ(MonthName(11), "Dec");
    EXPECT_EQ(WeekdayName(-1), "???");
    EXPECT_EQ(WeekdayName(7), "???");
    EXPECT_EQ(MonthName(-1), "???");
    EXPECT_EQ(MonthName(12), "???");
}

TEST(DateTimeTextTest, FixedWidthTexts) {
    LocalDateTime t;
    t.year = 1994;
    t.month = 6;
    t.day = 22;
    t.weekday = 3;
    t.hour = 9;
    t.minute = 5;
    t.second = 3;
    t.hundredths = 7;
    EXPECT_EQ(TimeText(t), "09:05:03.07");
    EXPECT_EQ(LongDateText(t), "Wed 22 Jun, 1994");

    t = LocalDateTime{2025, 1, 5, 0, 23, 59, 59, 99};
    EXPECT_EQ(TimeText(t), "23:59:59.99");
    EXPECT_EQ(LongDateText(t), "Sun  5 Jan, 2025");

    // Day-month-year and month-day-year, the year's last two digits.
    EXPECT_EQ(DateText(5, 1, 2025, DateOrder::DayMonthYear), "05-01-25");
    EXPECT_EQ(DateText(5, 1, 2025, DateOrder::MonthDayYear), "01-05-25");
    EXPECT_EQ(DateText(31, 12, 1999, DateOrder::DayMonthYear), "31-12-99");
    EXPECT_EQ(DateText(1, 2, 2000, DateOrder::MonthDayYear), "02-01-00");
    EXPECT_EQ(DateText(1, 2, 7, DateOrder::DayMonthYear), "01-02-07");
    EXPECT_EQ(DateOrderOf(0), DateOrder::DayMonthYear);
    EXPECT_EQ(DateOrderOf(1), DateOrder::MonthDayYear);
    EXPECT_EQ(DateOrderOf(255), DateOrder::MonthDayYear);
}

TEST(DateTimeTextTest, ClockWrappersReadTheLocalTime) {
    LocalDateTime before = LocalNow();
    std::string today = TodayText();
    std::string time = TimeText();
    LocalDateTime after = LocalNow();

    EXPECT_GE(before.month, 1);
    EXPECT_LE(before.month, 12);
    EXPECT_GE(before.hundredths, 0);
    EXPECT_LE(before.hundredths, 99);
    // Unless the day changed between the two readings, today is one of them.
    std::string a = DateText(before.day, before.month, before.year, DateOrder::DayMonthYear);
    std::string b = DateText(after.day, after.month, after.year, DateOrder::DayMonthYear);
    EXPECT_TRUE(today == a || today == b) << today;
    ASSERT_EQ(time.size(), 11u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
    EXPECT_EQ(time[8], '.');
    int hour = std::stoi(time.substr(0, 2));
    EXPECT_TRUE(hour == before.hour || hour == after.hour) << time;
}

}  // namespace
}  // namespace kesh
