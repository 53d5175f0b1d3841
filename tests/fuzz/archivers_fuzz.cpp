// An archiver definitions file of any content: loading ends (each line is
// read once), the error is one of the file's own (3 or 4, 0 exactly when a
// definition was loaded), every definition has its name and list command,
// and no signature holds a zero byte. Each line alone as a signature decodes
// without a fault, never longer than the line.
#include "fuzz/fuzz_driver.h"
#include "manager/external/archivers.h"

using namespace kesh;

std::vector<std::string> KeshFuzzSeeds() {
    const std::string definition =
        "ZIP ; name\n\n0\nunzip -l\nunzip -o\n\n\nzip -q\n\n-r\n\n\nzip -d\nPK\\x03\\x04/* c */\n"
        "---------  ----------\n---------\n0\n0\n1\n1\n3\n";
    return {"21 ; lines\n" + definition + "\n; between\n" + definition,
            "99\r\n" + definition + "7Z\n\n-4\n7z l\n",
            "21\n" + definition.substr(0, 40),
            "21\nA\n\n-99999999999999\nsh\nsh\n\n\n\n\n\n\n\n\n\\x\\1234\\xfffff/*/**/\\\n\n\n"
            "2147483648\n-2147483649\n\n\n\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ArchiverLoad load = ParseArchivers(text);
    FUZZ_CHECK(load.error == kArchiversLoaded || load.error == kArchiverBadHeader ||
               load.error == kArchiverNoDefinition);
    FUZZ_CHECK((load.error == kArchiversLoaded) == !load.list.empty());
    FUZZ_CHECK(load.list.size() <= size / 21);
    for (const ArchiverDef& def : load.list) {
        FUZZ_CHECK(!def.archiverName.empty());
        FUZZ_CHECK(!def.listCommand.empty());
        FUZZ_CHECK(def.signatureBytes.find('\0') == std::string::npos);
        FUZZ_CHECK(def.listStartMarker.find('\n') == std::string::npos);
        FUZZ_CHECK(!SignatureFits(def, ""));
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        FUZZ_CHECK(DecodeSignature(line).size() <= line.size());
        start = end + 1;
    }
    return 0;
}
