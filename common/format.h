// Numbers in fixed-width fields, and the small date and time texts.
//
// Numbers are laid into a picture such as "###,###,###": '#' is a digit
// position, ',' a separator position (written as the working thousands
// separator, ',' or '.'), '.' the decimal point; any other first character is
// a lead character that fills the room left of the digits. The result is
// always exactly as wide as the picture.
//
// The separator and the order of day and month come from the working display
// format, one program-wide record set once at start from the settings (and
// reset by tests). Each function that reads it also has a form that takes
// the value as an argument.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace kesh {

// How dates show day and month: settings value dateFormat 0 is day first,
// any other value month first.
enum class DateOrder : uint8_t { DayMonthYear, MonthDayYear };
constexpr DateOrder DateOrderOf(int dateFormat) {
    return dateFormat == 0 ? DateOrder::DayMonthYear : DateOrder::MonthDayYear;
}

// The working display format every number and date shown uses.
struct DisplayFormat {
    char numberSeparator = ',';
    DateOrder dateOrder = DateOrder::DayMonthYear;
};
DisplayFormat& WorkingFormat();
// Back to the built-in values (',' and day first).
void ResetWorkingFormat();

// What a number counts. Counts that do not fit their field show as a row of
// '*'; byte figures (sizes, free space, byte totals) are shown scaled
// instead: see FormatNumber.
enum class NumberKind : uint8_t { Count, Bytes };

// The value laid into the picture, using the working separator.
//
// A byte figure whose digits do not fit even with the separators given up
// is shown in kibibytes, mebibytes, gibibytes or tebibytes instead: the
// smallest of these units whose value (cut down to a whole number, never
// rounded up) fits the picture less its first position, followed by the
// letter K, M, G or T in the last position ("####,###" with 123456789 bytes
// gives "120,563K"). When even tebibytes do not fit, the field shows '*'.
std::string FormatNumber(int64_t value, std::string_view picture,
                         NumberKind kind = NumberKind::Count);
// The same with the separator given.
std::string FormatNumber(int64_t value, std::string_view picture, NumberKind kind,
                         char separator);

// Byte figures of one group, laid into the same picture so that they can be
// compared at a glance: when one of them must be scaled (see FormatNumber),
// every one is shown in the unit the largest needs, each with its
// separators where they fit; otherwise each as FormatNumber shows it.
std::vector<std::string> FormatByteGroup(const std::vector<int64_t>& values, std::string_view picture);

// "Sun".."Sat" for 0..6 and "Jan".."Dec" for 0..11; "???" out of range.
std::string_view WeekdayName(int index);
std::string_view MonthName(int index);

// "hh:mm:ss.hh" (hours, minutes, seconds, hundredths). The clock shows the
// first eight characters.
std::string TimeText(const LocalDateTime& t);
// The same for the local time now.
std::string TimeText();

// "dd-mm-yy" or "mm-dd-yy" in the working order, two digits each, the year
// given by its last two digits (a full year or a year of the century both
// work: 1994 and 94 both give 94).
std::string DateText(int day, int month, int year);
std::string DateText(int day, int month, int year, DateOrder order);

// The date of today in the working order (the start-up's todayText).
std::string TodayText();

// The execute screen's date: "Wed 22 Jun, 1994".
std::string LongDateText(const LocalDateTime& t);

}  // namespace kesh
