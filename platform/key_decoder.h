// Turns the bytes a terminal sends for keystrokes into keyboard events of the
// PC keyboard-driver form (platform/backend.h): a character, or character 0
// or 0xE0 with a scan code, plus the shift state.
//
// The decoder understands the legacy encodings (xterm and its relatives, the
// Linux console, rxvt leftovers, tmux and screen), xterm's modifyOtherKeys
// in both of its formats, the kitty keyboard protocol with every flag up to
// 31, and bracketed paste. Replies to queries the program sends (kitty flags,
// primary device attributes, mode reports) come out on a separate channel.
//
// It is pure: bytes and the current time go in, events come out; it never
// reads a clock or the terminal itself. A lone Escape byte is told from the
// start of a sequence by time: the caller asks Deadline() how long to wait
// for more bytes and calls Next() again once that time has come.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/backend.h"

namespace kesh {

// The event the same key gives with the modifiers in `shift` held, from the
// event it gives alone ("plain"): F9 + Alt gives scan 0x70, 'x' + Alt gives
// character 0 with scan 0x2D, 'a' + Ctrl gives 0x01, Down + Ctrl keeps
// character 0xE0 with scan 0x91, 'a' + Shift gives 'A'. The result's shift
// state is plain.shift with `shift` added. Events this function does not
// know are returned with the bits added and nothing else changed.
[[nodiscard]] InputEvent WithModifiers(const InputEvent& plain, uint16_t shift);

// The event a key gives alone when the terminal sends this character for it
// (character and, for the keys of a US keyboard, its scan code). Tab, Enter,
// Escape and Backspace (0x7F) give their key events.
[[nodiscard]] InputEvent PlainKeyForChar(char32_t ch);

// Grey and function keys by name, for building plain events.
enum class NamedKey : uint8_t {
    Escape, Backspace, Tab, Enter,
    Home, Up, PgUp, Left, Center, Right, End, Down, PgDn, Ins, Del,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};
[[nodiscard]] InputEvent PlainKey(NamedKey key);

// An answer of the terminal to a query, kept apart from keystrokes.
struct TerminalReply {
    enum class Kind : uint8_t {
        KittyKeyboardFlags,  // CSI ? flags u: value = flags in force
        PrimaryAttributes,   // CSI ? ... c (DA1): value = first parameter
        ModeReport,          // CSI ? mode ; setting $ y: value = mode, value2 = setting
        KeyModifierOptions,  // CSI > resource ; value m: value = resource, value2 = value
        CursorPosition,      // CSI row ; column R (row > 1): value = row, value2 = column
    };
    Kind kind = Kind::PrimaryAttributes;
    int value = 0;
    int value2 = 0;
};

// How long a lone Escape byte waits for the rest of a sequence. Local
// terminals send a sequence in one piece; 100 ms leaves room for slow links
// and is still too short for a person to notice.
constexpr int kDefaultEscapeTimeoutMs = 100;

// Whether the decoder is told the real state of the modifier keys (the Linux
// console lets the program ask); then an upper-case letter no longer implies
// Shift, and the held modifiers apply to every key.
enum class HeldModifiers : uint8_t { Unknown, Reported };

class KeyDecoder {
public:
    explicit KeyDecoder(int escapeTimeoutMs = kDefaultEscapeTimeoutMs) : escapeTimeoutMs_(escapeTimeoutMs) {}

    // Takes bytes read from the terminal at time nowMs (milliseconds of a
    // monotonic clock).
    void Feed(std::string_view bytes, int64_t nowMs);
    // The next decoded event, if one is complete at time nowMs; a waiting
    // Escape (or an unfinished sequence) is settled once its deadline passed.
    [[nodiscard]] bool Next(InputEvent& event, int64_t nowMs);
    // The next reply to a query, if one arrived.
    [[nodiscard]] bool NextReply(TerminalReply& reply);
    // When Next must be called again to settle a waiting Escape or an
    // unfinished sequence; -1 when nothing waits.
    [[nodiscard]] int64_t Deadline() const;
    // The modifiers held right now, when the caller can ask the keyboard
    // (bits of ShiftBits); they are added to the keys decoded after this.
    void SetHeldModifiers(uint16_t shift, HeldModifiers source);
    // Forgets keys typed ahead and any unfinished sequence.
    void Clear();
    // True while the characters of a bracketed paste are arriving.
    [[nodiscard]] bool InPaste() const { return inPaste_; }

    // Longest escape sequence kept; longer ones are dropped.
    static constexpr size_t kMaxSequence = 96;
    // A pause this long ends a bracketed paste whose end marker never came.
    static constexpr int kPasteGapMs = 2000;

private:
    enum class Step : uint8_t { Done, NeedMore };
    // A key sent by code point (kitty, modifyOtherKeys); -1 or 0 when absent.
    struct KittyKey {
        int code = 0;
        int shifted = 0;
        int base = 0;
        int modParam = 1;
        int eventType = 1;  // 1 press, 2 repeat, 3 release
        int text = 0;
        uint16_t extraMods = 0;
    };
    void Decode(int64_t nowMs, bool expired);
    [[nodiscard]] Step DecodeOne(bool expired);
    [[nodiscard]] Step DecodePaste(bool expired);
    [[nodiscard]] Step DecodeEscape(bool expired);
    [[nodiscard]] Step DecodeCsi(size_t start, uint16_t extraMods, bool expired, size_t& used);
    [[nodiscard]] Step DecodeSs3(size_t start, uint16_t extraMods, bool expired, size_t& used);
    [[nodiscard]] Step DecodeChar(size_t start, uint16_t extraMods, bool expired, size_t& used);
    void DecodeKeyCode(const KittyKey& key);
    void DecodeKeypad(int code, const KittyKey& key, uint16_t mods);
    void EmitKey(const InputEvent& plain, uint16_t mods);
    void EmitTyped(char32_t ch, uint16_t mods);

    std::string pending_;
    std::deque<InputEvent> events_;
    std::deque<TerminalReply> replies_;
    int64_t lastInputMs_ = 0;
    int escapeTimeoutMs_;
    bool inPaste_ = false;
    bool discarding_ = false;  // inside an overlong sequence, up to its final byte
    uint16_t held_ = 0;
    HeldModifiers heldSource_ = HeldModifiers::Unknown;
};

}  // namespace kesh
