// The user.DOSATTRIB text another program may have written: the bits are the
// leading "0x" hex number (at most eight digits), whatever follows.
#include <cctype>
#include <string_view>

#include "fuzz/fuzz_driver.h"
#include "platform/fs.h"

using namespace kesh;

std::vector<std::string> KeshFuzzSeeds() { return {"0x21", "0X02", "0x", "0x123456789", "0x2f\0junk", "21"}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    uint32_t expected = 0;
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        for (size_t i = 2; i < text.size() && i < 10 && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            expected = expected * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
    }
    FUZZ_CHECK(ParseDosAttrib(text) == expected);
    return 0;
}
