// Reading an archiver's listing: the text its list command wrote, read by
// the column layout of the archive's definition (ARCHIVER.KCF), into plain
// member records. Pure: text in, records out; running the list command,
// the listing file and the archive window are elsewhere.
//
// The layout. The listing's column header is the first line that starts
// with listStartMarker (an empty marker takes the first line). In it,
// counting blank-separated fields from 0, the fields sizeField, dateField
// and nameField give the columns the member lines are read at; nameField 0
// means the name is the first column only (it ends where field 1 starts),
// any other number that the name runs to the end of the line and may hold
// blanks. Member lines follow up to the first line that starts with
// listEndMarker, or the end of the text (also when the end marker is
// empty: an empty marker would otherwise end the listing at once).
//
// Columns. The first member line that reaches the date column fixes the
// columns for the whole listing: a date wider than its header (the header
// starts inside it) moves the date column left to the start of the date
// word; the time, when timeAfterDate is non-zero, is the word after the
// date. A size is the word at the size column; a right-aligned number may
// start after the header's column, but not in the next field's column.
//
// Dates. Listings write day, month and year in any order a tool picks: the
// first three numbers of the date word are read; a first number above 31
// or of more than two digits is the year (year-first, as 93-12-31 or the
// ISO 2026-12-13), a month above 12 is swapped with the day (12-31-93), and
// the year keeps its last two digits. A date that is no calendar date is
// stored as 0, as is a time that is no time of day.
//
// Directories. A name that ends in '/' or '\' is a directory, and so is a
// member whose attribute word (the word at attributeField, when that is
// non-zero) starts with 'D' or 'd' (7z writes its directories without a
// final separator). Names keep their bytes as listed; what they look like
// on screen is the window's business.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesh {

// The fields of an archiver definition that describe its listing (lines 15
// to 21 of a definition in ARCHIVER.KCF).
struct ListingLayout {
    std::string listStartMarker;  // line 15
    std::string listEndMarker;    // line 16
    int sizeField = 0;            // line 17
    int attributeField = 0;       // line 18: 0 for none
    int dateField = 0;            // line 19
    int timeAfterDate = 0;        // line 20
    int nameField = 0;            // line 21
};

// One member of an archive as its listing names it.
struct ArchiveMember {
    std::string name;         // as listed; a directory without its final separators
    uint64_t size = 0;
    uint16_t date = 0;        // day | month << 5 | two-digit year << 9; 0 when none
    uint16_t time = 0;        // minutes << 5 | hours << 11; 0 when none
    uint8_t attributes = 0;   // read-only 0x01, hidden 0x02, system 0x04, archive 0x20
    bool isDirectory = false;
};

enum class ListingStatus {
    kRead,      // the header was found; members holds every member line
    kNoHeader,  // no line starts with the start marker, or the header has
                // fewer fields than the layout names: nothing to show
};

struct Listing {
    ListingStatus status = ListingStatus::kNoHeader;
    std::vector<ArchiveMember> members;  // in listing order
};

// Reads a whole listing, of any length and any line length.
Listing ReadListing(std::string_view text, const ListingLayout& layout);

// The packed date of a listing's date word (0 when it is no date).
uint16_t MemberDate(std::string_view dateWord);
// The packed time of a listing's time word: hours and minutes, seconds 0
// (0 when it is no time of day).
uint16_t MemberTime(std::string_view timeWord);

// The part of a member's name before its last separator ('/' or '\'),
// empty for a member at the archive's root: the member directory.
std::string_view MemberFolder(const ArchiveMember& member);
// The part after its last separator.
std::string_view MemberBaseName(const ArchiveMember& member);

}  // namespace kesh
