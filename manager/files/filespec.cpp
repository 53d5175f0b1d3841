/*
 * Compiles typed filespecs into per-item patterns and matches them against entries' display names.
 * CompileFilespec splits the text at commas into at most five items through CompileFilespecItem,
 * and CompilePattern turns each name and extension pattern into a compared length and a prefix
 * flag. SetFilespec or ResetFilespecs stores the result in the shared per-pane state.
 * MatchFilespec cuts the display name into name and extension parts with DisplayPart and walks the
 * items in order with PartFits, so later items override earlier ones.
 */
#include "manager/files/filespec.h"

#include "platform/text.h"

namespace kesh {

namespace {

// Byte length of the first `count` characters of a text (all of it when it
// is shorter).
size_t PrefixBytes(std::string_view text, size_t count) {
    size_t pos = 0;
    // Steps over whole UTF-8 sequences, so a byte length never splits a character; a short text
    // simply stops at its end.
    for (size_t n = 0; n < count && pos < text.size(); ++n) SkipUtf8(text, pos);
    return pos;
}

// One part of a display name: the characters from `first` up to the first
// blank, at most `most` of them. Gives the part and its length in characters.
std::string_view DisplayPart(std::string_view name, size_t first, size_t most, size_t& chars) {
    const size_t start = PrefixBytes(name, first);
    size_t pos = start;
    chars = 0;
    // The blank padding ends the part: "README  .TXT" gives "README" (6 characters) from character
    // 0 and "TXT" from character 9.
    while (pos < name.size() && chars < most && name[pos] != ' ') {
        SkipUtf8(name, pos);
        ++chars;
    }
    return name.substr(start, pos - start);
}

// Whether one part of a file's name fits one pattern of an item.
bool PartFits(std::string_view part, size_t partChars, std::string_view pattern, uint32_t length, bool wild) {
    // A part shorter than the compared length never fits: "AB*" needs at least 2 characters.
    if (partChars < length) return false;
    if (!wild) return EqualNoCase(part, pattern);
    if (length == 0) return true;
    // Compares only the first `length` characters of both: "AB*" (length 2) against "ABC" compares
    // "AB" with "AB".
    return EqualNoCase(part.substr(0, PrefixBytes(part, length)), pattern.substr(0, PrefixBytes(pattern, length)));
}

// Length and wild flag of a pattern as typed.
void CompilePattern(std::string_view pattern, uint32_t& length, bool& wild) {
    length = static_cast<uint32_t>(CellWidth(pattern));
    wild = false;
    if (pattern.find('*') != std::string_view::npos) {
        // The '*' itself is never compared, so "AB*" gets length 2.
        --length;
        wild = true;
    }
    // With a leading '*' the length is 0 and PartFits accepts any part.
    if (!pattern.empty() && pattern.front() == '*') length = 0;
}

}  // namespace

void ResetFilespecs() {
    for (PaneFilespec& pane : Filespecs().panes) pane = CompileFilespec("*.*");
}

FilespecItem CompileFilespecItem(std::string_view text) {
    FilespecItem item;
    // Only the first character marks exclusion; it is stripped before the dot is looked for.
    item.exclude = !text.empty() && text.front() == '-';
    if (item.exclude) text.remove_prefix(1);
    // Later items are cut off here; CompileFilespec advances past the comma itself.
    text = text.substr(0, text.find(','));
    const size_t dot = text.find('.');
    if (dot != std::string_view::npos) {
        item.namePattern = std::string(text.substr(0, dot));
        item.extPattern = std::string(text.substr(dot + 1));
    } else {
        // Both patterns stay empty. MatchFilespec never lets a noDot item fit, but an excluding
        // one still lets every file through first.
        item.noDot = true;
    }
    CompilePattern(item.namePattern, item.nameLength, item.nameWild);
    CompilePattern(item.extPattern, item.extLength, item.extWild);
    return item;
}

bool LetsEverythingThrough(const FilespecItem& item) {
    return !item.namePattern.empty() && item.namePattern.front() == '*' && !item.extPattern.empty() &&
           item.extPattern.front() == '*';
}

PaneFilespec CompileFilespec(std::string_view typed) {
    if (typed.empty()) typed = "*.*";
    PaneFilespec filespec;
    filespec.text = FilespecDisplayText(typed);
    filespec.count = 0;
    filespec.active = false;
    std::string_view rest = typed;
    bool more = true;
    for (FilespecItem& slot : filespec.items) {
        if (!more) {
            slot = FilespecItem{};
            continue;
        }
        slot = CompileFilespecItem(rest);
        ++filespec.count;
        // Overwritten for each item, so only the last item decides: "-*.BAK,*.*" is inactive
        // although it excludes.
        filespec.active = !LetsEverythingThrough(slot);
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            more = false;
        } else {
            // A trailing comma leaves rest empty, and the next slot compiles it into a noDot item.
            rest.remove_prefix(comma + 1);
        }
    }
    return filespec;
}

std::string FilespecDisplayText(std::string_view typed) {
    if (CellWidth(typed) <= 14) return std::string(typed);
    // PrefixBytes cuts after 13 whole characters so no UTF-8 sequence is split; the marker follows
    // them.
    return std::string(typed.substr(0, PrefixBytes(typed, 13))) + Glyph(0x10);
}

void SetFilespec(int pane, std::string_view typed) { Filespecs().panes[pane] = CompileFilespec(typed); }

bool MatchFilespec(const PaneFilespec& filespec, std::string_view displayName) {
    size_t nameChars = 0;
    size_t extChars = 0;
    const std::string_view name = DisplayPart(displayName, 0, 8, nameChars);
    const std::string_view ext = DisplayPart(displayName, 9, 3, extChars);
    bool result = false;
    for (int i = 0; i < filespec.count && i < kMaxFilespecItems; ++i) {
        const FilespecItem& item = filespec.items[i];
        // An excluding item first lets every file through, overriding what earlier items decided.
        if (item.exclude) result = true;
        if (!item.noDot && PartFits(name, nameChars, item.namePattern, item.nameLength, item.nameWild) &&
            PartFits(ext, extChars, item.extPattern, item.extLength, item.extWild))
            result = !item.exclude;
    }
    return result;
}

bool MatchFilespec(int pane, std::string_view displayName) {
    return MatchFilespec(Filespecs().panes[pane], displayName);
}

}  // namespace kesh
