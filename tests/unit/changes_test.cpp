// The texts of the attribute and stamp commands: "+/- RASH" changes, the
// stamp text read into a date and time (and refused when it is none), and
// the information line.
#include "manager/operations/changes.h"

#include <gtest/gtest.h>

#include "manager/files/file_list.h"

namespace kesh {
namespace {

TEST(AttributeChanges, SignedLettersSetAndClear) {
    struct Case {
        const char* text;
        uint32_t before;
        uint32_t after;
    };
    const Case cases[] = {
        {"+R-A", kAttrArchive, kAttrReadOnly},               // +R -A on an archived file
        {"-H", kAttrArchive, kAttrArchive},                  // -H on a file not hidden
        {"R", 0, 0},                                         // no sign: nothing
        {"+S+H", kAttrReadOnly, kAttrReadOnly | kAttrSystem | kAttrHidden},
        {"-R+R", kAttrReadOnly, 0},                          // only the first R counts
        {"+X-A", kAttrArchive | kAttrHidden, kAttrHidden},   // other characters do nothing
        {"", kAttrSystem, kAttrSystem},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplyAttributeChanges(c.before, ParseAttributeChanges(c.text)), c.after) << c.text;
}

TEST(StampText, ReadsRealDatesAndRefusesTheOthers) {
    struct Case {
        const char* text;
        DateOrder order;
        std::optional<FileTime> stamp;
    };
    const Case cases[] = {
        {"31-12-99 23:59:58", DateOrder::DayMonthYear, FileTime{1999, 12, 31, 23, 59, 58}},
        {"01-01-05 00:00:01", DateOrder::DayMonthYear, FileTime{2005, 1, 1, 0, 0, 0}},  // two-second steps
        {"12-31-79  9:05:00", DateOrder::MonthDayYear, FileTime{2079, 12, 31, 9, 5, 0}},
        {"29/02/96 12.00.00", DateOrder::DayMonthYear, FileTime{1996, 2, 29, 12, 0, 0}},  // any separators
        {"01-13-99 00:00:00", DateOrder::DayMonthYear, std::nullopt},  // month 13
        {"32-01-99 00:00:00", DateOrder::DayMonthYear, std::nullopt},  // day 32
        {"30-02-00 00:00:00", DateOrder::DayMonthYear, std::nullopt},  // 30 February
        {"29-02-99 00:00:00", DateOrder::DayMonthYear, std::nullopt},  // not a leap year
        {"00-01-99 00:00:00", DateOrder::DayMonthYear, std::nullopt},
        {"01-01-99 25:00:00", DateOrder::DayMonthYear, std::nullopt},  // hour 25
        {"01-01-99 23:60:00", DateOrder::DayMonthYear, std::nullopt},
        {"01-01-99 23:59:60", DateOrder::DayMonthYear, std::nullopt},
        {"01-01-99 2x:00:00", DateOrder::DayMonthYear, std::nullopt},  // not a number
        {"01-01-99", DateOrder::DayMonthYear, std::nullopt},           // cut short
    };
    for (const Case& c : cases) EXPECT_EQ(ParseStampText(c.text, c.order), c.stamp) << c.text;
}

TEST(StampText, ShowsAPackedStampAsTheFieldTakesIt) {
    const FileTime t{1999, 12, 31, 9, 5, 58};
    const uint16_t date = PackFileDate(t);
    const uint16_t time = PackFileTime(t);
    EXPECT_EQ(StampText(date, time, DateOrder::DayMonthYear), "31-12-99  9:05:58");
    EXPECT_EQ(StampText(date, time, DateOrder::MonthDayYear), "12-31-99  9:05:58");
    EXPECT_EQ(ParseStampText(StampText(date, time, DateOrder::MonthDayYear), DateOrder::MonthDayYear), t);
    EXPECT_EQ(InformationLine(1234, kAttrReadOnly | kAttrHidden, date, time), "   1,234 r..h 31-12-99  9:05:58");
}

}  // namespace
}  // namespace kesh
