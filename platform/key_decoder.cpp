#include "platform/key_decoder.h"

#include <algorithm>

namespace kesh {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint16_t kShiftEither = kShiftLeft | kShiftRight;

// What a key gives as character and scan code.
struct KeyForm {
    char32_t ch;
    uint8_t scan;
};

// One key without an ordinary character: what it gives alone, with Shift,
// with Ctrl and with Alt held, as a PC keyboard driver reports it.
struct NamedKeyRow {
    NamedKey key;
    KeyForm plain, shifted, ctrl, alt;
};

// Indexed by NamedKey. Grey cursor keys keep character 0xE0 alone, with
// Shift and with Ctrl, and give character 0 with Alt.
constexpr NamedKeyRow kNamedKeys[] = {
    {NamedKey::Escape, {0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, {0, 0x01}},
    {NamedKey::Backspace, {0x08, 0x0E}, {0x08, 0x0E}, {0x7F, 0x0E}, {0, 0x0E}},
    {NamedKey::Tab, {0x09, 0x0F}, {0, 0x0F}, {0, 0x94}, {0, 0xA5}},
    {NamedKey::Enter, {0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0, 0x1C}},
    {NamedKey::Home, {0xE0, 0x47}, {0xE0, 0x47}, {0xE0, 0x77}, {0, 0x97}},
    {NamedKey::Up, {0xE0, 0x48}, {0xE0, 0x48}, {0xE0, 0x8D}, {0, 0x98}},
    {NamedKey::PgUp, {0xE0, 0x49}, {0xE0, 0x49}, {0xE0, 0x84}, {0, 0x99}},
    {NamedKey::Left, {0xE0, 0x4B}, {0xE0, 0x4B}, {0xE0, 0x73}, {0, 0x9B}},
    {NamedKey::Center, {0, 0x4C}, {0, 0x4C}, {0, 0x8F}, {0, 0x4C}},
    {NamedKey::Right, {0xE0, 0x4D}, {0xE0, 0x4D}, {0xE0, 0x74}, {0, 0x9D}},
    {NamedKey::End, {0xE0, 0x4F}, {0xE0, 0x4F}, {0xE0, 0x75}, {0, 0x9F}},
    {NamedKey::Down, {0xE0, 0x50}, {0xE0, 0x50}, {0xE0, 0x91}, {0, 0xA0}},
    {NamedKey::PgDn, {0xE0, 0x51}, {0xE0, 0x51}, {0xE0, 0x76}, {0, 0xA1}},
    {NamedKey::Ins, {0xE0, 0x52}, {0xE0, 0x52}, {0xE0, 0x92}, {0, 0xA2}},
    {NamedKey::Del, {0xE0, 0x53}, {0xE0, 0x53}, {0xE0, 0x93}, {0, 0xA3}},
    {NamedKey::F1, {0, 0x3B}, {0, 0x54}, {0, 0x5E}, {0, 0x68}},
    {NamedKey::F2, {0, 0x3C}, {0, 0x55}, {0, 0x5F}, {0, 0x69}},
    {NamedKey::F3, {0, 0x3D}, {0, 0x56}, {0, 0x60}, {0, 0x6A}},
    {NamedKey::F4, {0, 0x3E}, {0, 0x57}, {0, 0x61}, {0, 0x6B}},
    {NamedKey::F5, {0, 0x3F}, {0, 0x58}, {0, 0x62}, {0, 0x6C}},
    {NamedKey::F6, {0, 0x40}, {0, 0x59}, {0, 0x63}, {0, 0x6D}},
    {NamedKey::F7, {0, 0x41}, {0, 0x5A}, {0, 0x64}, {0, 0x6E}},
    {NamedKey::F8, {0, 0x42}, {0, 0x5B}, {0, 0x65}, {0, 0x6F}},
    {NamedKey::F9, {0, 0x43}, {0, 0x5C}, {0, 0x66}, {0, 0x70}},
    {NamedKey::F10, {0, 0x44}, {0, 0x5D}, {0, 0x67}, {0, 0x71}},
    {NamedKey::F11, {0, 0x85}, {0, 0x87}, {0, 0x89}, {0, 0x8B}},
    {NamedKey::F12, {0, 0x86}, {0, 0x88}, {0, 0x8A}, {0, 0x8C}},
};

// The keys of a US keyboard that type ASCII, unshifted and shifted, with
// the scan code of the row's first key.
struct KeyRow {
    const char* plain;
    const char* shifted;
    uint8_t firstScan;
};
constexpr KeyRow kKeyRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\", "|", 0x2B},
    {"zxcvbnm,./", "ZXCVBNM<>?", 0x2C},
    {" ", " ", 0x39},
};

// Where an ASCII character sits on the keyboard: scan code, and whether it
// is the shifted character of its key. Scan 0 when it is on no key.
struct KeyPlace {
    uint8_t scan = 0;
    int index = 0;
    const KeyRow* row = nullptr;
};

KeyPlace PlaceOf(char32_t ch) {
    KeyPlace place;
    if (ch < 0x20 || ch > 0x7E) return place;
    for (const KeyRow& row : kKeyRows) {
        for (int i = 0; row.plain[i] != 0; ++i) {
            if (static_cast<char32_t>(row.plain[i]) == ch || static_cast<char32_t>(row.shifted[i]) == ch) {
                place.scan = static_cast<uint8_t>(row.firstScan + i);
                place.index = i;
                place.row = &row;
                return place;
            }
        }
    }
    return place;
}

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char32_t AsciiLower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }
char32_t AsciiUpper(char32_t c) { return (c >= 'a' && c <= 'z') ? c - 0x20 : c; }

// The scan code Alt gives with an ASCII key: the digit row has codes of its
// own (Alt-1 0x78 .. Alt-= 0x83); every other key gives its own scan code.
uint8_t AltScan(const KeyPlace& place) {
    if (place.row == &kKeyRows[0]) return static_cast<uint8_t>(0x78 + place.index);
    return place.scan;
}

// The character Ctrl gives with an ASCII key.
char32_t CtrlChar(char32_t ch) {
    if (IsAsciiLetter(ch)) return AsciiLower(ch) & 0x1F;
    switch (ch) {
        case '[': case '{': return 0x1B;
        case '\\': case '|': return 0x1C;
        case ']': case '}': return 0x1D;
        case '6': case '^': return 0x1E;
        case '-': case '_': return 0x1F;
        default: return ch;
    }
}

// The named key whose plain event this is, or nullptr.
const NamedKeyRow* FindNamed(const InputEvent& plain) {
    if (plain.kind != InputEvent::Kind::Key) return nullptr;
    switch (plain.ch) {
        case 0x1B: return &kNamedKeys[static_cast<int>(NamedKey::Escape)];
        case 0x08: return &kNamedKeys[static_cast<int>(NamedKey::Backspace)];
        case 0x09: return &kNamedKeys[static_cast<int>(NamedKey::Tab)];
        case 0x0D: return &kNamedKeys[static_cast<int>(NamedKey::Enter)];
        default: break;
    }
    if (!IsScanKey(plain)) return nullptr;
    for (const NamedKeyRow& row : kNamedKeys) {
        if ((row.plain.ch == 0 || row.plain.ch == 0xE0) && row.plain.scan == plain.scan) return &row;
    }
    return nullptr;
}

// Modifier bits of an xterm/kitty modifier parameter (1 + bits).
uint16_t ModsFromParam(int m) {
    if (m < 1) return 0;
    const int bits = m - 1;
    uint16_t out = 0;
    if (bits & 1) out |= kShiftLeft;
    if (bits & 2) out |= kShiftAlt;
    if (bits & 4) out |= kShiftCtrl;
    if (bits & 64) out |= kShiftCapsLock;
    return out;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Result of looking at the bytes of one UTF-8 character.
enum class Utf8Status : uint8_t { Ok, Incomplete, Invalid };

// Decodes the character at text[pos]; `used` is its length (1 for an
// invalid lead byte, the available bytes when incomplete).
Utf8Status DecodeUtf8At(std::string_view text, size_t pos, char32_t& out, size_t& used) {
    const auto b0 = static_cast<uint8_t>(text[pos]);
    used = 1;
    if (b0 < 0x80) {
        out = b0;
        return Utf8Status::Ok;
    }
    size_t len;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; }
    else return Utf8Status::Invalid;
    for (size_t i = 1; i < len; ++i) {
        if (pos + i >= text.size()) {
            used = text.size() - pos;
            return Utf8Status::Incomplete;
        }
        const auto b = static_cast<uint8_t>(text[pos + i]);
        if ((b & 0xC0) != 0x80) return Utf8Status::Invalid;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return Utf8Status::Invalid;
    }
    out = cp;
    used = len;
    return Utf8Status::Ok;
}

// The parameters of a control sequence: a private prefix ('?', '>' ...),
// up to kMaxParams parameters of up to kMaxSub ':'-separated parts, an
// intermediate byte and the final byte. Missing values are -1.
struct CsiParams {
    static constexpr int kMaxParams = 8;
    static constexpr int kMaxSub = 4;
    char prefix = 0;
    char intermediate = 0;
    int count = 0;
    int values[kMaxParams][kMaxSub];
    int subCount[kMaxParams] = {};

    int Get(int param, int sub, int fallback) const {
        if (param >= count || sub >= subCount[param]) return fallback;
        const int v = values[param][sub];
        return v < 0 ? fallback : v;
    }
};

CsiParams ParseParams(std::string_view body) {
    CsiParams p;
    for (auto& row : p.values) {
        for (int& v : row) v = -1;
    }
    size_t i = 0;
    if (!body.empty() && body[0] >= '<' && body[0] <= '?') p.prefix = body[i++];
    p.count = 1;
    p.subCount[0] = 1;
    for (; i < body.size(); ++i) {
        const char c = body[i];
        int& param = p.count;
        if (c >= '0' && c <= '9') {
            int& v = p.values[param - 1][p.subCount[param - 1] - 1];
            if (v < 0) v = 0;
            if (v < 10000000) v = v * 10 + (c - '0');
        } else if (c == ';') {
            if (param < CsiParams::kMaxParams) {
                ++param;
                p.subCount[param - 1] = 1;
            }
        } else if (c == ':') {
            if (p.subCount[param - 1] < CsiParams::kMaxSub) ++p.subCount[param - 1];
        } else if (c >= 0x20 && c <= 0x2F) {
            p.intermediate = c;
        }
    }
    return p;
}

// The key named by the final byte of "CSI 1 ; m X" and "SS3 X".
bool LetterKey(char final, NamedKey& key) {
    switch (final) {
        case 'A': key = NamedKey::Up; return true;
        case 'B': key = NamedKey::Down; return true;
        case 'C': key = NamedKey::Right; return true;
        case 'D': key = NamedKey::Left; return true;
        case 'H': key = NamedKey::Home; return true;
        case 'F': key = NamedKey::End; return true;
        case 'E': key = NamedKey::Center; return true;
        case 'P': key = NamedKey::F1; return true;
        case 'Q': key = NamedKey::F2; return true;
        case 'R': key = NamedKey::F3; return true;
        case 'S': key = NamedKey::F4; return true;
        default: return false;
    }
}

// The key of "CSI n ~"; Linux console Shift+F1..F8 arrive as F13..F20
// (25~ .. 34~) and come out as the shifted function keys.
bool TildeKey(int n, NamedKey& key, uint16_t& mods) {
    struct Entry {
        int n;
        NamedKey key;
        uint16_t mods;
    };
    static constexpr Entry kTable[] = {
        {1, NamedKey::Home, 0}, {2, NamedKey::Ins, 0}, {3, NamedKey::Del, 0}, {4, NamedKey::End, 0},
        {5, NamedKey::PgUp, 0}, {6, NamedKey::PgDn, 0}, {7, NamedKey::Home, 0}, {8, NamedKey::End, 0},
        {11, NamedKey::F1, 0}, {12, NamedKey::F2, 0}, {13, NamedKey::F3, 0}, {14, NamedKey::F4, 0},
        {15, NamedKey::F5, 0}, {17, NamedKey::F6, 0}, {18, NamedKey::F7, 0}, {19, NamedKey::F8, 0},
        {20, NamedKey::F9, 0}, {21, NamedKey::F10, 0}, {23, NamedKey::F11, 0}, {24, NamedKey::F12, 0},
        {25, NamedKey::F1, kShiftLeft}, {26, NamedKey::F2, kShiftLeft}, {28, NamedKey::F3, kShiftLeft},
        {29, NamedKey::F4, kShiftLeft}, {31, NamedKey::F5, kShiftLeft}, {32, NamedKey::F6, kShiftLeft},
        {33, NamedKey::F7, kShiftLeft}, {34, NamedKey::F8, kShiftLeft},
    };
    for (const Entry& e : kTable) {
        if (e.n == n) {
            key = e.key;
            mods = e.mods;
            return true;
        }
    }
    return false;
}

// kitty's code points for keys without a character (private use area).
constexpr int kKittyCapsLock = 57358;
constexpr int kKittyScrollLock = 57359;
constexpr int kKittyNumLock = 57360;
constexpr int kKittyF13 = 57376;
constexpr int kKittyF24 = 57387;
constexpr int kKittyKp0 = 57399;
constexpr int kKittyKpDecimal = 57409;
constexpr int kKittyKpBegin = 57427;
constexpr int kKittyLeftShift = 57441;
constexpr int kKittyIsoLevel5Shift = 57454;
constexpr int kKittyNumLockBit = 128;

bool IsKittyModifierKey(int code) {
    return code == kKittyCapsLock || (code >= kKittyLeftShift && code <= kKittyIsoLevel5Shift);
}

// The bit a modifier key holds in the modifier parameter (bits = param - 1):
// left and right Shift, Ctrl, Alt, Super, Hyper, Meta; 0 for Caps Lock (a
// lock, not a held key) and the level shifts.
int KittyModifierKeyBit(int code) {
    constexpr int kBits[] = {1, 4, 2, 8, 16, 32};  // Shift, Control, Alt, Super, Hyper, Meta
    constexpr int kRightShift = kKittyLeftShift + 6;
    if (code >= kKittyLeftShift && code < kRightShift) return kBits[code - kKittyLeftShift];
    if (code >= kRightShift && code < kRightShift + 6) return kBits[code - kRightShift];
    return 0;
}

// The modifier parameter after a modifier key's own press or release.
// Terminals differ in what the field of that event says: some give the
// state after it, others (kitty 0.26, foot 1.13) the state before it, so
// the key itself decides: a press sets its bit, a release clears it.
int ModifierParamAfter(int code, int modParam, int eventType) {
    const int bit = KittyModifierKeyBit(code);
    int bits = modParam > 0 ? modParam - 1 : 0;
    if (eventType == 3) {
        bits &= ~bit;
    } else {
        bits |= bit;
    }
    return bits + 1;
}

}  // namespace

InputEvent PlainKey(NamedKey key) {
    const KeyForm& f = kNamedKeys[static_cast<int>(key)].plain;
    InputEvent ev;
    ev.ch = f.ch;
    ev.scan = f.scan;
    return ev;
}

InputEvent PlainKeyForChar(char32_t ch) {
    switch (ch) {
        case 0x1B: return PlainKey(NamedKey::Escape);
        case 0x0D: return PlainKey(NamedKey::Enter);
        case 0x09: return PlainKey(NamedKey::Tab);
        case 0x08: case 0x7F: return PlainKey(NamedKey::Backspace);
        default: break;
    }
    InputEvent ev;
    ev.ch = ch;
    ev.scan = PlaceOf(ch).scan;
    return ev;
}

InputEvent WithModifiers(const InputEvent& plain, uint16_t shift) {
    InputEvent out = plain;
    out.shift = static_cast<uint16_t>(plain.shift | shift);
    if (plain.kind != InputEvent::Kind::Key) return out;
    const bool withShift = (out.shift & kShiftEither) != 0;
    const bool withCtrl = (out.shift & kShiftCtrl) != 0;
    const bool withAlt = (out.shift & kShiftAlt) != 0;
    const bool capsLock = (out.shift & kShiftCapsLock) != 0;

    if (const NamedKeyRow* row = FindNamed(plain)) {
        const KeyForm& f = withAlt ? row->alt : withCtrl ? row->ctrl : withShift ? row->shifted : row->plain;
        out.ch = f.ch;
        out.scan = f.scan;
        return out;
    }
    const char32_t ch = plain.ch;
    const KeyPlace place = PlaceOf(ch);
    if (place.scan == 0) return out;  // not on a US key: the character stays
    out.scan = place.scan;
    if (withAlt) {
        if (ch != ' ') {
            out.ch = 0;
            out.scan = AltScan(place);
        }
    } else if (withCtrl) {
        out.ch = CtrlChar(ch);
    } else if (IsAsciiLetter(ch)) {
        out.ch = (withShift != capsLock) ? AsciiUpper(ch) : AsciiLower(ch);
    } else if (withShift) {
        out.ch = static_cast<unsigned char>(place.row->shifted[place.index]);
    }
    return out;
}

void KeyDecoder::Feed(std::string_view bytes, int64_t nowMs) {
    // Bytes that waited past their deadline are settled before new ones join
    // them: an Escape typed long ago is not the start of what comes now.
    if (!pending_.empty()) Decode(nowMs, false);
    // After a pause the rest of a broken sequence is not coming any more, and
    // a paste whose end marker got lost must not swallow keys for ever.
    if (nowMs >= lastInputMs_ + escapeTimeoutMs_) discarding_ = false;
    if (inPaste_ && nowMs >= lastInputMs_ + kPasteGapMs) inPaste_ = false;
    pending_.append(bytes);
    lastInputMs_ = nowMs;
    Decode(nowMs, false);
}

bool KeyDecoder::Next(InputEvent& event, int64_t nowMs) {
    Decode(nowMs, false);
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

bool KeyDecoder::NextReply(TerminalReply& reply) {
    if (replies_.empty()) return false;
    reply = replies_.front();
    replies_.pop_front();
    return true;
}

int64_t KeyDecoder::Deadline() const {
    if (pending_.empty()) return -1;
    return lastInputMs_ + escapeTimeoutMs_;
}

void KeyDecoder::SetHeldModifiers(uint16_t shift, HeldModifiers source) {
    held_ = shift;
    heldSource_ = source;
}

void KeyDecoder::Clear() {
    pending_.clear();
    events_.clear();
    inPaste_ = false;
    discarding_ = false;
}

// Decodes what pending_ holds; an unfinished item is settled when its
// deadline has passed at nowMs (or when `expired` says so).
void KeyDecoder::Decode(int64_t nowMs, bool expired) {
    while (!pending_.empty()) {
        const size_t before = pending_.size();
        const bool pasteBefore = inPaste_;
        const bool discardBefore = discarding_;
        bool settle = expired;
        Step step = inPaste_ ? DecodePaste(settle) : DecodeOne(settle);
        if (step == Step::NeedMore) {
            if (nowMs < lastInputMs_ + escapeTimeoutMs_) break;
            settle = true;
            step = inPaste_ ? DecodePaste(settle) : DecodeOne(settle);
        }
        // Every step consumes input or changes state; this guard keeps a
        // mistake in a rule from turning into an endless loop.
        if (pending_.size() == before && inPaste_ == pasteBefore && discarding_ == discardBefore) {
            pending_.erase(0, 1);
        }
    }
}

KeyDecoder::Step KeyDecoder::DecodeOne(bool expired) {
    if (discarding_) {
        // The rest of an overlong sequence goes, up to its final byte.
        size_t i = 0;
        while (i < pending_.size()) {
            const auto c = static_cast<uint8_t>(pending_[i]);
            if (c == kEsc || c < 0x20) {
                discarding_ = false;
                break;
            }
            ++i;
            if (c >= 0x40 && c <= 0x7E) {
                discarding_ = false;
                break;
            }
        }
        pending_.erase(0, i);
        return Step::Done;
    }
    if (static_cast<uint8_t>(pending_[0]) == kEsc) return DecodeEscape(expired);
    size_t used = 0;
    if (DecodeChar(0, 0, expired, used) == Step::NeedMore) return Step::NeedMore;
    pending_.erase(0, used);
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::DecodePaste(bool expired) {
    static constexpr std::string_view kPasteEnd = "\x1b[201~";
    if (static_cast<uint8_t>(pending_[0]) == kEsc) {
        const size_t n = std::min(pending_.size(), kPasteEnd.size());
        if (std::string_view(pending_).substr(0, n) == kPasteEnd.substr(0, n)) {
            if (n == kPasteEnd.size()) {
                inPaste_ = false;
                pending_.erase(0, n);
                return Step::Done;
            }
            if (!expired) return Step::NeedMore;
        }
        pending_.erase(0, 1);  // a control character inside the paste
        return Step::Done;
    }
    char32_t ch = 0;
    size_t used = 0;
    const Utf8Status status = DecodeUtf8At(pending_, 0, ch, used);
    if (status == Utf8Status::Incomplete && !expired) return Step::NeedMore;
    if (status == Utf8Status::Ok && !IsControl(ch)) {
        InputEvent ev;
        ev.ch = ch;
        ev.pasted = true;
        events_.push_back(ev);
    }
    pending_.erase(0, used);
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::DecodeEscape(bool expired) {
    if (pending_.size() == 1) {
        if (!expired) return Step::NeedMore;
        EmitKey(PlainKey(NamedKey::Escape), 0);
        pending_.erase(0, 1);
        return Step::Done;
    }
    const char next = pending_[1];
    size_t used = 0;
    Step step;
    if (next == '[') {
        step = DecodeCsi(2, 0, expired, used);
    } else if (next == 'O') {
        step = DecodeSs3(2, 0, expired, used);
    } else if (static_cast<uint8_t>(next) == kEsc) {
        // ESC ESC: Alt+Escape, or Alt plus the sequence that follows (rxvt).
        if (pending_.size() == 2 && !expired) return Step::NeedMore;
        const char third = pending_.size() > 2 ? pending_[2] : 0;
        if (third == '[') {
            step = DecodeCsi(3, kShiftAlt, expired, used);
        } else if (third == 'O') {
            step = DecodeSs3(3, kShiftAlt, expired, used);
        } else {
            EmitKey(PlainKey(NamedKey::Escape), kShiftAlt);
            used = 2;
            step = Step::Done;
        }
    } else {
        step = DecodeChar(1, kShiftAlt, expired, used);
    }
    if (step == Step::NeedMore) return step;
    pending_.erase(0, used);
    return Step::Done;
}

// The character (or control byte) at pending_[start], with extraMods held.
KeyDecoder::Step KeyDecoder::DecodeChar(size_t start, uint16_t extraMods, bool expired, size_t& used) {
    const auto b = static_cast<uint8_t>(pending_[start]);
    used = start + 1;
    if (b < 0x20 || b == 0x7F) {
        switch (b) {
            case 0x09: EmitKey(PlainKey(NamedKey::Tab), extraMods); break;
            case 0x0D: EmitKey(PlainKey(NamedKey::Enter), extraMods); break;
            case 0x7F: EmitKey(PlainKey(NamedKey::Backspace), extraMods); break;
            // Terminals send 0x08 for Ctrl+Backspace (and for Ctrl-H).
            case 0x08: EmitKey(PlainKey(NamedKey::Backspace), extraMods | kShiftCtrl); break;
            case 0x00: EmitKey(PlainKeyForChar(' '), extraMods | kShiftCtrl); break;
            case 0x1C: EmitKey(PlainKeyForChar('\\'), extraMods | kShiftCtrl); break;
            case 0x1D: EmitKey(PlainKeyForChar(']'), extraMods | kShiftCtrl); break;
            case 0x1E: EmitKey(PlainKeyForChar('6'), extraMods | kShiftCtrl); break;
            case 0x1F: EmitKey(PlainKeyForChar('-'), extraMods | kShiftCtrl); break;
            default: EmitKey(PlainKeyForChar(static_cast<char32_t>(b + 0x60)), extraMods | kShiftCtrl); break;
        }
        return Step::Done;
    }
    if (b < 0x80) {
        EmitTyped(b, extraMods);
        return Step::Done;
    }
    char32_t ch = 0;
    size_t len = 0;
    const Utf8Status status = DecodeUtf8At(pending_, start, ch, len);
    if (status == Utf8Status::Incomplete && !expired) return Step::NeedMore;
    used = start + len;
    if (status == Utf8Status::Ok && !IsControl(ch)) EmitTyped(ch, extraMods);
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::DecodeSs3(size_t start, uint16_t extraMods, bool expired, size_t& used) {
    size_t i = start;
    int mods = 0;
    while (i < pending_.size() && ((pending_[i] >= '0' && pending_[i] <= '9') || pending_[i] == ';')) {
        if (pending_[i] == ';') mods = 0;
        else if (mods < 1000) mods = mods * 10 + (pending_[i] - '0');
        ++i;
        if (i - start > 8) break;
    }
    if (i >= pending_.size()) {
        if (!expired) return Step::NeedMore;
        if (start == pending_.size()) {
            // ESC O alone, or ESC ESC O: Alt+Shift+O.
            EmitTyped('O', kShiftAlt);
            used = start;
        } else {
            used = pending_.size();
        }
        return Step::Done;
    }
    used = i + 1;
    const char final = pending_[i];
    const uint16_t m = static_cast<uint16_t>(ModsFromParam(mods) | extraMods);
    NamedKey key;
    if (LetterKey(final, key)) {
        EmitKey(PlainKey(key), m);
    } else if (final >= 'a' && final <= 'd') {
        // rxvt: Ctrl with an arrow key.
        static constexpr NamedKey kArrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right, NamedKey::Left};
        EmitKey(PlainKey(kArrows[final - 'a']), m | kShiftCtrl);
    } else if (final == 'M') {
        EmitKey(PlainKey(NamedKey::Enter), m);  // keypad Enter in application mode
    } else {
        // Keypad keys in application mode.
        static constexpr std::string_view kFinals = "jklmnopqrstuvwxyX";
        static constexpr std::string_view kChars = "*+,-./0123456789=";
        const size_t at = kFinals.find(final);
        if (at != std::string_view::npos) EmitKey(PlainKeyForChar(static_cast<char32_t>(kChars[at])), m);
    }
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::DecodeCsi(size_t start, uint16_t extraMods, bool expired, size_t& used) {
    if (start >= pending_.size()) {
        if (!expired) return Step::NeedMore;
        if (extraMods == 0) {
            EmitTyped('[', kShiftAlt);  // ESC [ alone: Alt+[
            used = start;
        } else {
            EmitKey(PlainKey(NamedKey::Escape), kShiftAlt);  // ESC ESC [: Alt+Escape, then '['
            used = start - 1;
        }
        return Step::Done;
    }
    // Linux console: F1..F5 as ESC [ [ A .. ESC [ [ E.
    if (pending_[start] == '[') {
        if (start + 1 >= pending_.size()) {
            if (!expired) return Step::NeedMore;
            used = pending_.size();
            return Step::Done;
        }
        const char final = pending_[start + 1];
        if (final >= 'A' && final <= 'E') {
            EmitKey(PlainKey(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (final - 'A'))), extraMods);
        }
        used = start + 2;
        return Step::Done;
    }
    size_t i = start;
    for (; i < pending_.size(); ++i) {
        const auto c = static_cast<uint8_t>(pending_[i]);
        if (c >= 0x40 && c <= 0x7E) break;
        if (c < 0x20 || c > 0x7E) {
            used = i;  // broken off by a control or non-ASCII byte: dropped
            return Step::Done;
        }
        if (i - start >= kMaxSequence) {
            discarding_ = true;
            used = i;
            return Step::Done;
        }
    }
    if (i >= pending_.size()) {
        if (!expired) return Step::NeedMore;
        used = pending_.size();
        return Step::Done;
    }
    used = i + 1;
    const char final = pending_[i];
    const CsiParams p = ParseParams(std::string_view(pending_).substr(start, i - start));

    if (p.prefix == '?') {
        TerminalReply reply;
        if (final == 'u' && p.intermediate == 0) {
            reply.kind = TerminalReply::Kind::KittyKeyboardFlags;
            reply.value = p.Get(0, 0, 0);
        } else if (final == 'c' && p.intermediate == 0) {
            reply.kind = TerminalReply::Kind::PrimaryAttributes;
            reply.value = p.Get(0, 0, 0);
        } else if (final == 'y' && p.intermediate == '$') {
            reply.kind = TerminalReply::Kind::ModeReport;
            reply.value = p.Get(0, 0, 0);
            reply.value2 = p.Get(1, 0, 0);
        } else {
            return Step::Done;
        }
        replies_.push_back(reply);
        return Step::Done;
    }
    if (p.prefix == '>' && final == 'm') {
        TerminalReply reply;
        reply.kind = TerminalReply::Kind::KeyModifierOptions;
        reply.value = p.Get(0, 0, 0);
        reply.value2 = p.Get(1, 0, 0);
        replies_.push_back(reply);
        return Step::Done;
    }
    if (p.prefix != 0 || p.intermediate != 0) return Step::Done;

    const int modParam = p.Get(1, 0, 1);
    const int eventType = p.Get(1, 1, 1);
    const uint16_t mods = static_cast<uint16_t>(ModsFromParam(modParam) | extraMods);

    if (final == 'u') {
        KittyKey key;
        key.code = p.Get(0, 0, 0);
        key.shifted = p.Get(0, 1, 0);
        key.base = p.Get(0, 2, 0);
        key.modParam = modParam;
        key.eventType = eventType;
        key.text = p.Get(2, 0, 0);
        key.extraMods = extraMods;
        DecodeKeyCode(key);
        return Step::Done;
    }
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        const int n = p.Get(0, 0, 0);
        if (final == '~' && n == 27 && p.count >= 3) {
            // xterm modifyOtherKeys: CSI 27 ; mods ; code ~
            KittyKey key;
            key.code = p.Get(2, 0, 0);
            key.modParam = modParam;
            key.eventType = eventType;
            key.extraMods = extraMods;
            DecodeKeyCode(key);
            return Step::Done;
        }
        if (final == '~' && n == 200) {
            inPaste_ = true;
            return Step::Done;
        }
        NamedKey key;
        uint16_t keyMods = 0;
        if (eventType == 3 || !TildeKey(n, key, keyMods)) return Step::Done;
        // rxvt marks Ctrl, Shift and both with the final byte.
        if (final == '^') keyMods |= kShiftCtrl;
        if (final == '$') keyMods |= kShiftLeft;
        if (final == '@') keyMods |= kShiftCtrl | kShiftLeft;
        EmitKey(PlainKey(key), mods | keyMods);
        return Step::Done;
    }
    if (final == 'R' && p.Get(0, 0, 1) != 1) {
        // Only a cursor position report has a row other than 1 here.
        TerminalReply reply;
        reply.kind = TerminalReply::Kind::CursorPosition;
        reply.value = p.Get(0, 0, 1);
        reply.value2 = p.Get(1, 0, 1);
        replies_.push_back(reply);
        return Step::Done;
    }
    if (eventType == 3) return Step::Done;  // key releases (kitty) are not keystrokes
    NamedKey key;
    if (LetterKey(final, key)) {
        EmitKey(PlainKey(key), mods);
    } else if (final == 'Z') {
        EmitKey(PlainKey(NamedKey::Tab), mods | kShiftLeft);
    } else if (final >= 'a' && final <= 'd') {
        // rxvt: Shift with an arrow key.
        static constexpr NamedKey kArrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right, NamedKey::Left};
        EmitKey(PlainKey(kArrows[final - 'a']), mods | kShiftLeft);
    }
    return Step::Done;
}

// A key given by code point: kitty's CSI code ; mods u, xterm's
// modifyOtherKeys CSI 27 ; mods ; code ~ and its CSI code ; mods u form.
void KeyDecoder::DecodeKeyCode(const KittyKey& key) {
    const uint16_t mods = static_cast<uint16_t>(ModsFromParam(key.modParam) | key.extraMods);
    const int code = key.code;
    if (IsKittyModifierKey(code)) {
        // A modifier key alone: press and release report the new state;
        // holding it down (repeat) changes nothing.
        if (key.eventType == 2) return;
        InputEvent ev;
        ev.kind = InputEvent::Kind::ShiftChange;
        ev.shift = ModsFromParam(ModifierParamAfter(code, key.modParam, key.eventType));
        events_.push_back(ev);
        return;
    }
    if (key.eventType == 3 || code == kKittyNumLock || code == kKittyScrollLock) return;

    switch (code) {
        case 9: EmitKey(PlainKey(NamedKey::Tab), mods); return;
        case 13: EmitKey(PlainKey(NamedKey::Enter), mods); return;
        case 27: EmitKey(PlainKey(NamedKey::Escape), mods); return;
        case 8: case 127: EmitKey(PlainKey(NamedKey::Backspace), mods); return;
        default: break;
    }
    if (code >= kKittyF13 && code <= kKittyF24) {
        // F13..F24 are where Shift+F1..F12 land on many keymaps.
        EmitKey(PlainKey(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + code - kKittyF13)), mods | kShiftLeft);
        return;
    }
    if (code >= kKittyKp0 && code <= kKittyKpBegin) {
        DecodeKeypad(code, key, mods);
        return;
    }
    if (code < 0x20 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || (code >= 0x7F && code <= 0x9F) ||
        (code >= 0xE000 && code <= 0xF8FF)) {
        return;  // other private-use codes are keys this program has no use for
    }
    const auto ch = static_cast<char32_t>(code);
    if (mods & (kShiftCtrl | kShiftAlt)) {
        // With Ctrl or Alt the key's position matters: on another layout the
        // base-layout key (a US key) gives the scan code.
        char32_t keyChar = ch;
        if (keyChar >= 0x80 && key.base >= 0x20 && key.base < 0x7F) keyChar = static_cast<char32_t>(key.base);
        if (mods & kShiftEither) keyChar = AsciiLower(keyChar);
        EmitKey(PlainKeyForChar(keyChar), mods);
        return;
    }
    InputEvent ev = WithModifiers(PlainKeyForChar(ch), mods);
    if (key.text >= 0x20 && !IsControl(static_cast<char32_t>(key.text)) && key.text <= 0x10FFFF) {
        ev.ch = static_cast<char32_t>(key.text);
    } else if ((mods & kShiftEither) && key.shifted >= 0x20 && key.shifted <= 0x10FFFF) {
        ev.ch = static_cast<char32_t>(key.shifted);
    }
    if (heldSource_ == HeldModifiers::Reported) ev.shift |= held_;
    events_.push_back(ev);
}

// kitty's keypad keys: digits and signs when Num Lock is on (or the
// terminal gave the text), the cursor keys otherwise.
void KeyDecoder::DecodeKeypad(int code, const KittyKey& key, uint16_t mods) {
    static constexpr std::string_view kChars = "0123456789./*-+\r=,";
    static constexpr NamedKey kNav[] = {
        NamedKey::Ins, NamedKey::End, NamedKey::Down, NamedKey::PgDn, NamedKey::Left,
        NamedKey::Center, NamedKey::Right, NamedKey::Home, NamedKey::Up, NamedKey::PgUp, NamedKey::Del,
    };
    static constexpr NamedKey kGrey[] = {
        NamedKey::Left, NamedKey::Right, NamedKey::Up, NamedKey::Down, NamedKey::PgUp,
        NamedKey::PgDn, NamedKey::Home, NamedKey::End, NamedKey::Ins, NamedKey::Del, NamedKey::Center,
    };
    const int index = code - kKittyKp0;
    if (index < static_cast<int>(kChars.size())) {
        const bool numLock = key.modParam > 0 && ((key.modParam - 1) & kKittyNumLockBit) != 0;
        const bool hasText = key.text >= 0x20;
        if (index <= kKittyKpDecimal - kKittyKp0 && !numLock && !hasText) {
            EmitKey(PlainKey(kNav[index]), mods);
        } else {
            EmitKey(PlainKeyForChar(static_cast<char32_t>(kChars[index])), mods);
        }
        return;
    }
    EmitKey(PlainKey(kGrey[index - static_cast<int>(kChars.size())]), mods);
}

// A key given as its plain event, with the modifiers the sequence carried
// and those the keyboard reports held.
void KeyDecoder::EmitKey(const InputEvent& plain, uint16_t mods) {
    if (heldSource_ == HeldModifiers::Reported) mods |= held_;
    events_.push_back(WithModifiers(plain, mods));
}

// A printable character as the terminal sent it (not in a paste).
void KeyDecoder::EmitTyped(char32_t ch, uint16_t mods) {
    if (heldSource_ == HeldModifiers::Reported) {
        mods |= held_;
        if (mods & (kShiftCtrl | kShiftAlt)) {
            events_.push_back(WithModifiers(PlainKeyForChar(AsciiLower(ch)), mods));
        } else {
            InputEvent ev = PlainKeyForChar(ch);
            ev.shift = mods;
            events_.push_back(ev);
        }
        return;
    }
    // An upper-case letter from a terminal means Shift was held.
    if (ch >= 'A' && ch <= 'Z') {
        events_.push_back(WithModifiers(PlainKeyForChar(AsciiLower(ch)), mods | kShiftLeft));
        return;
    }
    events_.push_back(WithModifiers(PlainKeyForChar(ch), mods));
}

}  // namespace kesh
