/*
 * Turns "+/- RASH" texts and "dd-mm-yy hh:mm:ss" stamp texts into AttributeChanges and FileTime
 * values, and makes the four in-place changes: delete, rename, attributes and stamp. Each change
 * makes one platform call on EntryFullPath and gives back its error number. Only when that is 0
 * does it update the entry through the list's change call (RemoveEntry, RenameEntry,
 * SetEntryAttributes, SetEntryStamp). On failure the entry stays exactly as it was listed.
 */
#include "manager/operations/changes.h"

#include <cstdio>

#include "manager/files/file_list.h"
#include "manager/operations/wildcard.h"
#include "manager/tree/tree.h"
#include "platform/errors.h"

namespace kesh {

namespace {

struct AttributeLetter {
    char letter;
    uint32_t bit;
};
// The order of the letters is the order they are searched in. Each letter's position comes from
// one find, so only its first occurrence counts.
constexpr AttributeLetter kChangeLetters[] = {
    {'R', kAttrReadOnly}, {'A', kAttrArchive}, {'S', kAttrSystem}, {'H', kAttrHidden}};

// These are the attributes that IsProtectedEntry treats as protecting a file.
constexpr uint32_t kProtecting = kAttrReadOnly | kAttrSystem | kAttrHidden;

// A two-digit number at `at`: two digits, or a blank and a digit.
std::optional<int> TwoDigits(std::string_view text, size_t at) {
    // Needs both characters in range. A text of 7 characters fails at offset 6.
    if (at + 2 > text.size()) return std::nullopt;
    const char high = text[at];
    const char low = text[at + 1];
    if (low < '0' || low > '9') return std::nullopt;
    // A blank high digit stands for a leading zero: " 7" gives 7. "7 " fails, because the low
    // character must be a digit.
    if (high == ' ') return low - '0';
    if (high < '0' || high > '9') return std::nullopt;
    return (high - '0') * 10 + (low - '0');
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, int year) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be 1 to 12. ParseStampText checks the range before it calls this, so
    // kDays is never indexed out of bounds.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

AttributeChanges ParseAttributeChanges(std::string_view text) {
    AttributeChanges changes;
    for (const AttributeLetter& a : kChangeLetters) {
        const size_t at = text.find(a.letter);
        // A letter at position 0 has no sign before it and is skipped. For example, "R+R" changes
        // nothing, because find stops at the first R.
        if (at == std::string_view::npos || at == 0) continue;
        // "+R-H" sets read-only (R at 1 after '+') and clears hidden (H at 3 after '-').
        if (text[at - 1] == '+') changes.set |= a.bit;
        else if (text[at - 1] == '-') changes.clear |= a.bit;
    }
    return changes;
}

uint32_t ApplyAttributeChanges(uint32_t attributes, const AttributeChanges& changes) {
    // The clear mask is applied after the set mask, so a bit in both ends up cleared.
    return (attributes | changes.set) & ~changes.clear;
}

std::string InformationLine(uint64_t size, uint32_t attributes, uint16_t date, uint16_t time) {
    std::string line = FormatNumber(static_cast<int64_t>(size), "####,###", NumberKind::Bytes);
    line += ' ';
    line += (attributes & kAttrReadOnly) ? 'r' : '.';
    line += (attributes & kAttrArchive) ? 'a' : '.';
    line += (attributes & kAttrSystem) ? 's' : '.';
    line += (attributes & kAttrHidden) ? 'h' : '.';
    line += ' ';
    line += StampText(date, time, WorkingFormat().dateOrder);
    return line;
}

std::string EntryInformationLine(const FileEntry& entry) {
    return InformationLine(entry.size, entry.attributes, entry.date, entry.time);
}

std::string StampText(uint16_t date, uint16_t time, DateOrder order) {
    char clock[16];
    // Hour and second are taken modulo 100, so each stays within two digits.
    std::snprintf(clock, sizeof clock, " %2d:%02d:%02d", TimeHour(time) % 100, TimeMinute(time),
                  TimeSecond(time) % 100);
    return DateText(DateDay(date), DateMonth(date), DateYear(date), order) + clock;
}

std::optional<FileTime> ParseStampText(std::string_view text, DateOrder order) {
    int numbers[6];
    for (size_t i = 0; i < 6; ++i) {
        // Only the six two-character fields at 0, 3, 6, 9, 12 and 15 are read. The separators
        // between them are never checked.
        const std::optional<int> n = TwoDigits(text, i * 3);
        if (!n) return std::nullopt;
        numbers[i] = *n;
    }
    FileTime t;
    // Example: "05-11-93 14:07:33" in day-month-year order gives day 5, month 11, 1993, 14:07:32.
    t.day = order == DateOrder::DayMonthYear ? numbers[0] : numbers[1];
    t.month = order == DateOrder::DayMonthYear ? numbers[1] : numbers[0];
    // 79 becomes 2079 and 80 becomes 1980.
    t.year = numbers[2] < 80 ? 2000 + numbers[2] : 1900 + numbers[2];
    t.hour = numbers[3];
    t.minute = numbers[4];
    // Odd seconds are rounded down: 33 becomes 32. The range check below uses the raw number, so
    // 59 (kept as 58) passes and 60 is refused.
    t.second = numbers[5] / 2 * 2;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.month, t.year)) return std::nullopt;
    if (t.hour > 23 || t.minute > 59 || numbers[5] > 59) return std::nullopt;
    return t;
}

bool IsProtectedEntry(const FileEntry& entry) { return (entry.attributes & kProtecting) != 0; }

int DeleteEntryFile(FileEntry& entry) {
    // The entry leaves its list only after the platform delete succeeds.
    const int error = DeleteFile(EntryFullPath(entry));
    if (error == 0) RemoveEntry(entry);
    return error;
}

int RenameEntryFile(FileEntry& entry, std::string_view pattern, std::string& newName) {
    newName = EditNameWithPattern(EntryFileName(entry), pattern);
    // These checks run before any disk call, so a refused name never touches the file.
    if (newName.empty() || newName == "." || newName == ".." || newName.find('\\') != std::string::npos)
        return kErrInvalidName;
    const DirNode& owner = *OwnerOf(entry);
    std::string target = owner.path;
    // A separator is placed between the directory path and the new name only when the directory's
    // level is not 0.
    if (owner.level != 0) target += '\\';
    target += newName;
    const int error = MoveFile(EntryFullPath(entry), target);
    if (error == 0) RenameEntry(entry, newName);
    return error;
}

int ChangeEntryAttributes(FileEntry& entry, const AttributeChanges& changes) {
    const std::string path = EntryFullPath(entry);
    FileInfo info;
    int error = QueryPathInfo(path, info);
    if (error != 0) return error;
    // The directory bit from the file system is masked off before the changes are applied, so it
    // is never passed to SetPathAttributes.
    const uint32_t attributes = ApplyAttributeChanges(info.attributes & ~kAttrDirectory, changes);
    error = SetPathAttributes(path, attributes);
    if (error == 0) SetEntryAttributes(entry, attributes);
    return error;
}

int StampOne(FileEntry& entry, const FileTime& stamp) {
    const int error = SetLastWriteTime(EntryFullPath(entry), stamp);
    // The entry takes the stamp only after the file system accepted it.
    if (error == 0) SetEntryStamp(entry, stamp);
    return error;
}

}  // namespace kesh
