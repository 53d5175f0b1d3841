// A history file of any content: the lists hold what the loader took, each
// within its 16 slots, with texts the line editor could have stored, and
// writing them and reading them back gives the same lists.
#include "fuzz/fuzz_driver.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/history_file.h"

using namespace kesh;

std::vector<std::string> KeshFuzzSeeds() {
    return {std::string("at=+A\0fn=B\0fn=A\0zz=x\0dp=/home\0", 30), std::string("fs=*.C\0fs=*.H", 13),
            std::string("xq=make\0\0\0bm=copy %s", 20)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetHistories();
    DecodeHistoryFile(std::span<const uint8_t>(data, size));
    HistoryState loaded = Histories();
    for (HistoryKind kind : HistoryFileOrder()) {
        const HistoryList* list = HistoryOf(kind);
        FUZZ_CHECK(list->count >= 0 && list->count <= kHistorySlots);
        for (int i = 0; i < list->count; ++i) {
            const std::string& text = list->slots[static_cast<size_t>(i)];
            FUZZ_CHECK(!text.empty());
            for (char c : text) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        }
    }
    const std::vector<uint8_t> written = EncodeHistoryFile();
    ResetHistories();
    DecodeHistoryFile(written);
    for (HistoryKind kind : HistoryFileOrder()) {
        const HistoryList* list = HistoryOf(kind);
        const HistoryList& before = loaded.lists[static_cast<size_t>(kind)];
        FUZZ_CHECK(list->count == before.count);
        FUZZ_CHECK(list->slots == before.slots);
    }
    return 0;
}
