// An archiver's listing of any content, read with a layout taken from the
// input's first bytes: never a crash or a hang, and every member it gives
// has a name without a final separator and a date and time that are 0 or a
// real day and time of day.
#include <string>
#include <string_view>

#include "fuzz/fuzz_driver.h"
#include "manager/external/listing.h"
#include "manager/files/file_list.h"

using namespace kesh;

std::vector<std::string> KeshFuzzSeeds() {
    // Six layout bytes (size, attribute, date, time-after-date and name
    // fields, marker length), then the marker, then the listing.
    return {
        std::string("\x00\x00\x01\x01\x03\x09", 6) + "---------" +
            "Archive:  t.zip\n  Length      Date    Time    Name\n---------  ---------- -----   ----\n"
            "        0  2026-12-13 05:02   docs/\n       12  12-31-93 05:02   docs/readme.txt\n"
            "---------                     -------\n",
        std::string("\x02\x01\x00\x01\x04\x05", 6) + "-----" +
            "------------------- ----- ------------ ------------  ------------------------\n"
            "2026-12-13 05:02:40 D....            0            0  docs\r\n"
            "2026-12-13 05:02:40 ....A           12       123480  docs/\x1b[2Jreadme\xff.txt\n",
        std::string("\x01\x00\x02\x00\x00\x00", 6) + "Name          Length  Date\nA.TXT 5 93-12-31\n\n",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    ListingLayout layout;
    if (input.size() >= 6) {
        // Field numbers from -8 to 23, so that some lie before or past the header.
        auto field = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(input[i]) % 32) - 8; };
        layout.sizeField = field(0);
        layout.attributeField = field(1);
        layout.dateField = field(2);
        layout.timeAfterDate = input[3] & 1;
        layout.nameField = field(4);
        const size_t markerLength = std::min<size_t>(static_cast<uint8_t>(input[5]) % 16, input.size() - 6);
        layout.listStartMarker = std::string(input.substr(6, markerLength));
        layout.listEndMarker = layout.listStartMarker.substr(0, markerLength / 2);
        input.remove_prefix(6 + markerLength);
    }
    const Listing listing = ReadListing(input, layout);
    if (listing.status == ListingStatus::kNoHeader) FUZZ_CHECK(listing.members.empty());
    for (const ArchiveMember& m : listing.members) {
        FUZZ_CHECK(!m.name.empty());
        FUZZ_CHECK(m.name.back() != '/' && m.name.back() != '\\');
        FUZZ_CHECK(m.name.size() <= input.size());
        FUZZ_CHECK(m.date == 0 || (DateDay(m.date) >= 1 && DateMonth(m.date) >= 1 && DateMonth(m.date) <= 12));
        FUZZ_CHECK(TimeHour(m.time) <= 23 && TimeMinute(m.time) <= 59 && TimeSecond(m.time) == 0);
        FUZZ_CHECK(MemberFolder(m).size() + MemberBaseName(m).size() <= m.name.size());
        FUZZ_CHECK(!MemberBaseName(m).empty());
    }
    return 0;
}
