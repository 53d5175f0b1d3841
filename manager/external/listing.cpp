#include "manager/external/listing.h"

#include <array>
#include <optional>

#include "manager/files/file_list.h"
#include "platform/text.h"

namespace kesh {

namespace {

constexpr size_t kNone = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }


// The starting column of blank-separated field `field` (from 0), or kNone.
size_t FieldColumn(std::string_view line, int field) {
    if (field < 0) return kNone;
    int seen = -1;
    for (size_t i = 0; i < line.size(); ++i) {
        if (!IsBlank(line[i]) && (i == 0 || IsBlank(line[i - 1])) && ++seen == field) return i;
    }
    return kNone;
}

// The text from `column` up to the next blank (empty when the column lies
// on a blank or past the line).
std::string_view WordFrom(std::string_view line, size_t column) {
    if (column >= line.size()) return {};
    size_t end = column;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    return line.substr(column, end - column);
}

// The word that holds `column`, or the first word after it when it lies on
// blanks; a word that starts at or after `next` (the column of the next
// field of the header) does not count.
std::string_view WordAround(std::string_view line, size_t column, size_t next) {
    if (column >= line.size()) return {};
    size_t start = column;
    if (IsBlank(line[start])) {
        while (start < line.size() && IsBlank(line[start])) ++start;
        if (start >= next) return {};
    } else {
        while (start > 0 && !IsBlank(line[start - 1])) --start;
    }
    return WordFrom(line, start);
}

// The leading digits of a text as a number, held below 10^15.
uint64_t LeadingNumber(std::string_view text) {
    uint64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) break;
        if (value < 100'000'000'000'000ULL) value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

struct Number {
    uint64_t value = 0;
    size_t digits = 0;
};

// The first `count` runs of digits of a word; fewer when it has fewer.
template <size_t count>
size_t DigitRuns(std::string_view word, std::array<Number, count>& runs) {
    size_t found = 0;
    size_t i = 0;
    while (found < count && i < word.size()) {
        if (!IsDigit(word[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < word.size() && IsDigit(word[i])) ++i;
        runs[found++] = {LeadingNumber(word.substr(start)), i - start};
    }
    return found;
}

// Directory and DOS attributes from an attribute word: a leading 'D' or
// 'd' marks a directory; a word made only of the letters DRHSA and dots
// (7z's "D....", "....A") gives its attribute bits.
void ReadAttributes(std::string_view word, ArchiveMember& member) {
    if (word.empty()) return;
    if (word[0] == 'D' || word[0] == 'd') member.isDirectory = true;
    if (word.find_first_not_of("DRHSA.") != kNone) return;
    for (char c : word) {
        if (c == 'R') member.attributes |= 0x01;
        if (c == 'H') member.attributes |= 0x02;
        if (c == 'S') member.attributes |= 0x04;
        if (c == 'A') member.attributes |= 0x20;
    }
}

// The columns a listing is read at: from the header, then fixed by the
// first member line that reaches the date column.
struct Columns {
    size_t name = kNone;
    size_t nameEnd = kNone;  // nameField 0: where the first column ends
    size_t size = kNone;
    size_t sizeEnd = kNone;  // the next field's column
    size_t date = kNone;
    size_t time = kNone;
    size_t attributes = kNone;
    size_t attributesEnd = kNone;
    bool fixed = false;
};

Columns HeaderColumns(std::string_view header, const ListingLayout& layout) {
    Columns columns;
    columns.name = FieldColumn(header, layout.nameField);
    if (layout.nameField == 0) columns.nameEnd = FieldColumn(header, 1);
    columns.size = FieldColumn(header, layout.sizeField);
    if (columns.size != kNone) columns.sizeEnd = FieldColumn(header, layout.sizeField + 1);
    columns.date = FieldColumn(header, layout.dateField);
    if (layout.attributeField > 0) {
        columns.attributes = FieldColumn(header, layout.attributeField);
        if (columns.attributes != kNone) columns.attributesEnd = FieldColumn(header, layout.attributeField + 1);
    }
    return columns;
}

// Fixes the date and time columns by the first line that reaches the date.
void FixDateColumns(std::string_view line, const ListingLayout& layout, Columns& columns) {
    if (columns.fixed || columns.date == kNone || columns.date >= line.size()) return;
    columns.fixed = true;
    size_t date = columns.date;
    while (date > 0 && !IsBlank(line[date - 1])) --date;
    columns.date = date;
    if (layout.timeAfterDate == 0) return;
    size_t time = date + WordFrom(line, date).size();
    while (time < line.size() && IsBlank(line[time])) ++time;
    columns.time = time;
}

std::string_view NameOf(std::string_view line, const Columns& columns) {
    if (columns.name >= line.size()) return {};
    std::string_view name = line.substr(columns.name);
    if (columns.nameEnd != kNone) {
        name = name.substr(0, columns.nameEnd > columns.name ? columns.nameEnd - columns.name : 0);
        while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    }
    return name;
}

// One member line; nullopt when it names nothing.
std::optional<ArchiveMember> ReadMemberLine(std::string_view line, const Columns& columns) {
    std::string_view name = NameOf(line, columns);
    ArchiveMember member;
    while (!name.empty() && IsSeparator(name.back())) {
        name.remove_suffix(1);
        member.isDirectory = true;
    }
    if (name.empty()) return std::nullopt;
    member.name.assign(name);
    if (columns.size != kNone) member.size = LeadingNumber(WordAround(line, columns.size, columns.sizeEnd));
    if (columns.attributes != kNone) {
        ReadAttributes(WordAround(line, columns.attributes, columns.attributesEnd), member);
    }
    if (columns.date != kNone) member.date = MemberDate(WordFrom(line, columns.date));
    if (columns.time != kNone) member.time = MemberTime(WordFrom(line, columns.time));
    return member;
}

}  // namespace

uint16_t MemberDate(std::string_view dateWord) {
    std::array<Number, 3> runs;
    if (DigitRuns(dateWord, runs) < 3) return 0;
    uint64_t day = runs[0].value;
    uint64_t month = runs[1].value;
    uint64_t year = runs[2].value;
    if (runs[0].value > 31 || runs[0].digits > 2) {
        day = runs[2].value;
        year = runs[0].value;
    }
    if (month > 12) std::swap(day, month);
    if (day < 1 || day > 31 || month < 1 || month > 12) return 0;
    FileTime t;
    t.year = static_cast<int>(year % 100);
    t.month = static_cast<int>(month);
    t.day = static_cast<int>(day);
    return PackFileDate(t);
}

uint16_t MemberTime(std::string_view timeWord) {
    std::array<Number, 2> runs;
    if (DigitRuns(timeWord, runs) < 2 || runs[0].value > 23 || runs[1].value > 59) return 0;
    FileTime t;
    t.hour = static_cast<int>(runs[0].value);
    t.minute = static_cast<int>(runs[1].value);
    return PackFileTime(t);
}

Listing ReadListing(std::string_view text, const ListingLayout& layout) {
    Listing listing;
    TextLines lines(text);
    Columns columns;
    bool found = false;
    while (std::optional<std::string_view> line = lines.Next()) {
        if (line->starts_with(layout.listStartMarker)) {
            columns = HeaderColumns(*line, layout);
            found = true;
            break;
        }
    }
    if (!found || columns.name == kNone) return listing;
    listing.status = ListingStatus::kRead;
    while (std::optional<std::string_view> line = lines.Next()) {
        if (!layout.listEndMarker.empty() && line->starts_with(layout.listEndMarker)) break;
        FixDateColumns(*line, layout, columns);
        if (std::optional<ArchiveMember> member = ReadMemberLine(*line, columns)) {
            listing.members.push_back(std::move(*member));
        }
    }
    return listing;
}

std::string_view MemberFolder(const ArchiveMember& member) {
    const size_t last = member.name.find_last_of("/\\");
    return last == kNone ? std::string_view{} : std::string_view(member.name).substr(0, last);
}

std::string_view MemberBaseName(const ArchiveMember& member) {
    const size_t last = member.name.find_last_of("/\\");
    return last == kNone ? std::string_view(member.name) : std::string_view(member.name).substr(last + 1);
}

}  // namespace kesh
