// A settings file of any content: both programs' loads give working values
// inside their ranges, whatever the bytes.
#include "common/settings.h"
#include "fuzz/fuzz_driver.h"

using namespace kesh;

// Seeds: the default record whole, its first 40 bytes, the bare text "KS", and "KSx" followed by
// 400 0xFF bytes.
std::vector<std::string> KeshFuzzSeeds() {
    const SettingsRecord record = DefaultSettingsRecord();
    const std::string whole(record.bytes.begin(), record.bytes.end());
    return {whole, whole.substr(0, 40), "KS", "KSx" + std::string(400, '\xff')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fuzz bytes always stand as a present file; in_place builds the vector from the data
    // range.
    const std::optional<std::vector<uint8_t>> bytes(std::in_place, data, data + size);
    // The manager's load, with empty command-line settings; its program path must come out ending
    // in a slash.
    const ManagerSettings m = ManagerSettingsFrom(bytes, CommandLineSettings{}, "/tmp/kesh-fuzz/");
    FUZZ_CHECK(m.lines == 25 || m.lines == 43 || m.lines == 50 || m.lines == 60);
    FUZZ_CHECK(m.logMethod >= 0 && m.logMethod <= 2);
    FUZZ_CHECK(m.fileColumns >= 1 && m.fileColumns <= 3);
    FUZZ_CHECK(m.sortMethod >= 0 && m.sortMethod <= 4);
    // The disabled colour follows from the highlight colour: its high nibble plus 8, so a
    // highlight of 0x3E gives 0x38.
    FUZZ_CHECK(m.disabledColor == ((m.hiliteColor & 0xF0) + 8));
    FUZZ_CHECK(!m.programPath.empty() && m.programPath.back() == '/');

    // The configuration program's load of the same bytes; its record carries the signature
    // whatever the input held.
    const ConfigSettings c = ConfigSettingsFrom(bytes, FoundFile{}, "/tmp/kesh-fuzz/");
    const SettingsRecord& r = c.record;
    FUZZ_CHECK(HasSignature(r));
    const int lines = Get(r, field::screenLines);
    FUZZ_CHECK(lines == 25 || lines == 43 || lines == 50 || lines == 60);
    FUZZ_CHECK(Get(r, field::logMethod) <= 2);
    FUZZ_CHECK(Get(r, field::fileColumns) >= 1 && Get(r, field::fileColumns) <= 3);
    FUZZ_CHECK(Get(r, field::sortMethod) <= 4);
    return 0;
}
