#include "common/format.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kesh {

namespace {

DisplayFormat g_workingFormat;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The index of a number's or picture's decimal point: the first '.' from
// index 1 on, else the length; 0 for an empty text or one that starts with '.'.
size_t PointIndex(const std::string& s) {
    if (s.empty() || s[0] == '.') return 0;
    size_t k = s.find('.', 1);
    return k == std::string::npos ? s.size() : k;
}

struct LaidNumber {
    std::string text;
    bool overflow = false;  // the digits did not fit: the field shows '*'
};

// Lays the decimal text of a number into a picture (see format.h).
LaidNumber LayNumber(const std::string& number, std::string picture, char separator) {
    // Too many digits for the digit positions: give up the separators.
    size_t separators = static_cast<size_t>(std::count(picture.begin(), picture.end(), ','));
    if (picture.size() - separators < number.size()) {
        std::fill(picture.begin(), picture.end(), '#');
    }
    LaidNumber laid;
    laid.text.assign(picture.size(), ' ');
    if (picture.empty()) {
        laid.overflow = !number.empty();
        return laid;
    }
    std::string& out = laid.text;
    const long nd = static_cast<long>(PointIndex(number));
    const long pd = static_cast<long>(PointIndex(picture));

    // A picture that starts with anything but '#' keeps its first position for
    // that lead character; a doubled lead character fills all the room left.
    char lead = ' ';
    long start = 0;
    bool leadRepeats = true;
    if (picture[0] != '#') {
        lead = picture[0];
        start = 1;
        leadRepeats = picture.size() > 1 && picture[1] == picture[0];
    }

    // Digits from the right; a separator position is filled only while
    // digits remain on its left. A minus sign ends the digits.
    long i = nd - 1;
    long j = pd - 1;
    while (i >= 0 && j >= start && IsDigit(number[i])) {
        if (picture[j] == '#') {
            out[j--] = number[i--];
        } else {
            out[j--] = separator;
        }
    }

    if (i >= 0 && IsDigit(number[i])) {
        laid.overflow = true;
        out[0] = lead;
        for (long k = start; k < pd; ++k) out[k] = '*';
    } else {
        for (long k = j; k >= 0; --k) out[k] = (leadRepeats || k == j) ? lead : ' ';
    }

    // Fraction: the point, the number's decimals, then zeros to the end.
    size_t fi = static_cast<size_t>(nd);
    size_t fj = static_cast<size_t>(pd);
    bool numberPoint = fi < number.size() && number[fi] == '.';
    bool picturePoint = fj < picture.size() && picture[fj] == '.';
    if (numberPoint || picturePoint) {
        if (fj < out.size()) out[fj] = '.';
        ++fi;
        ++fj;
        while (fi < number.size() && fj < picture.size()) out[fj++] = number[fi++];
        while (fj < picture.size()) out[fj++] = '0';
    }
    return laid;
}

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr",
                                                      "May", "Jun", "Jul", "Aug",
                                                      "Sep", "Oct", "Nov", "Dec"};

}  // namespace

DisplayFormat& WorkingFormat() { return g_workingFormat; }

void ResetWorkingFormat() { g_workingFormat = DisplayFormat{}; }

std::string FormatNumber(int64_t value, std::string_view picture, NumberKind kind) {
    return FormatNumber(value, picture, kind, g_workingFormat.numberSeparator);
}

std::string FormatNumber(int64_t value, std::string_view picture, NumberKind kind,
                         char separator) {
    LaidNumber whole = LayNumber(std::to_string(value), std::string(picture), separator);
    if (!whole.overflow || kind != NumberKind::Bytes || picture.size() < 2) return whole.text;

    // A byte figure too large for its field: the smallest binary unit whose
    // whole number fits the field less one position, which takes the letter.
    const std::string smaller(picture.substr(1));
    int64_t scaled = value;
    for (char unit : {'K', 'M', 'G', 'T'}) {
        scaled /= 1024;
        LaidNumber part = LayNumber(std::to_string(scaled), smaller, separator);
        if (!part.overflow) return part.text + unit;
    }
    return whole.text;
}

std::vector<std::string> FormatByteGroup(const std::vector<int64_t>& values, std::string_view picture) {
    constexpr std::string_view kUnits = "KMGT";
    const char separator = g_workingFormat.numberSeparator;
    // The unit each figure needs: 0 for none, 1 for K and so on, 5 when
    // not even tebibytes fit.
    auto unitOf = [&](int64_t value) -> size_t {
        if (!LayNumber(std::to_string(value), std::string(picture), separator).overflow || picture.size() < 2) return 0;
        const std::string smaller(picture.substr(1));
        for (size_t u = 1; u <= kUnits.size(); ++u) {
            value /= 1024;
            if (!LayNumber(std::to_string(value), smaller, separator).overflow) return u;
        }
        return kUnits.size() + 1;
    };
    size_t unit = 0;
    for (int64_t value : values) unit = std::max(unit, unitOf(value));
    std::vector<std::string> out;
    for (int64_t value : values) {
        if (unit == 0 || unit > kUnits.size()) {
            out.push_back(FormatNumber(value, picture, NumberKind::Bytes, separator));
            continue;
        }
        int64_t scaled = value;
        for (size_t u = 0; u < unit; ++u) scaled /= 1024;
        out.push_back(LayNumber(std::to_string(scaled), std::string(picture.substr(1)), separator).text +
                      kUnits[unit - 1]);
    }
    return out;
}

std::string_view WeekdayName(int index) {
    return index >= 0 && index < 7 ? kWeekdays[static_cast<size_t>(index)] : "???";
}

std::string_view MonthName(int index) {
    return index >= 0 && index < 12 ? kMonths[static_cast<size_t>(index)] : "???";
}

std::string TimeText(const LocalDateTime& t) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second,
                  t.hundredths);
    return buffer;
}

std::string TimeText() { return TimeText(LocalNow()); }

std::string DateText(int day, int month, int year) {
    return DateText(day, month, year, g_workingFormat.dateOrder);
}

std::string DateText(int day, int month, int year, DateOrder order) {
    int yy = ((year % 100) + 100) % 100;
    int first = order == DateOrder::DayMonthYear ? day : month;
    int second = order == DateOrder::DayMonthYear ? month : day;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d-%02d-%02d", first, second, yy);
    return buffer;
}

std::string TodayText() {
    LocalDateTime now = LocalNow();
    return DateText(now.day, now.month, now.year);
}

std::string LongDateText(const LocalDateTime& t) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %2d %s, %d", std::string(WeekdayName(t.weekday)).c_str(),
                  t.day, std::string(MonthName(t.month - 1)).c_str(), t.year);
    return buffer;
}

}  // namespace kesh
