// The key decoder over whatever a terminal (or a paste) may send: the bytes
// arrive in chunks of any size at advancing times; every event is a key or
// a shift report, and once time has moved on nothing stays waiting.
#include <string_view>

#include "fuzz/fuzz_driver.h"
#include "platform/key_decoder.h"

using namespace kesh;

std::vector<std::string> KeshFuzzSeeds() {
    return {"q",
            "\x1b[A\x1b[1;5B\x1bOP\x1b[15~\x1b[24;2~",
            "\x1b[57443u\x1b[57443;3:3u\x1b[97;5u\x1b[27;5;105~",
            "\x1b[200~pasted \x1b[A text\x1b[201~",
            "\x1b[?1u\x1b[?62;22c\x1b[?2004;1$y\x1b[>4;2m\x1b[12;40R",
            "\x1b\x1bq\x1b[\x1bO\xc3\xa9\xe2\x94\x80\xff"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    KeyDecoder decoder;
    int64_t now = 0;
    InputEvent event;
    TerminalReply reply;
    while (!bytes.empty()) {
        // The first byte of each chunk gives its length and the time step.
        const uint8_t control = static_cast<uint8_t>(bytes[0]);
        bytes.remove_prefix(1);
        const size_t length = std::min<size_t>(bytes.size(), 1 + control % 16);
        decoder.Feed(bytes.substr(0, length), now);
        bytes.remove_prefix(length);
        now += control / 16 * 10;
        while (decoder.Next(event, now)) {
            FUZZ_CHECK(event.kind == InputEvent::Kind::Key || event.kind == InputEvent::Kind::ShiftChange);
        }
        while (decoder.NextReply(reply)) {
        }
    }
    // Long after the last byte, every waiting Escape and unfinished sequence
    // is settled, and a key typed then is a key of its own, not part of a
    // paste whose end marker never came.
    now += 10 * KeyDecoder::kPasteGapMs;
    while (decoder.Next(event, now)) {
    }
    FUZZ_CHECK(decoder.Deadline() == -1);
    decoder.Feed("q", now);
    FUZZ_CHECK(decoder.Next(event, now));
    FUZZ_CHECK(event.kind == InputEvent::Kind::Key && event.ch == 'q' && !event.pasted);
    return 0;
}
