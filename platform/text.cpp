/*
 * Converts code page 437 bytes and UTF-8 text into characters that fill one screen cell each, and
 * measures, cuts, case-maps and compares UTF-8 strings. Every routine reads text through
 * DecodeStep, which takes either one valid character or exactly one byte of a bad sequence. So one
 * step is one cell, and CellWidth, CutToCells, TailToCells, ToCells and PrintableText all agree on
 * counts. Width and case of non-ASCII characters come from the C library under a UTF-8 locale made
 * once and used whatever the process locale is. Without such a locale, non-ASCII counts as one
 * column and keeps its case.
 */
#include "platform/text.h"

#include <clocale>
#include <cwchar>
#include <cwctype>
#include <locale.h>

namespace kesh {

namespace {

// Code page 437 as the PC text mode draws it; 0x00 is drawn as a blank.
constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// A UTF-8 locale for the C library's character classification, whatever the
// user's own locale is: the program's strings are UTF-8 in any case.
locale_t Utf8Locale() {
    // Built once on first use. The result may be null when neither locale exists, and every caller
    // checks for that.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0)) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

// Gives wcwidth's answer: -1 for non-printable, 0 for zero-width and 2 for wide characters.
// Printable ASCII skips the locale switch.
int ColumnsOf(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return 1;
    locale_t loc = Utf8Locale();
    // Without a UTF-8 locale, ASCII controls are non-printable and every other character is taken
    // as one column.
    if (loc == static_cast<locale_t>(0)) return c < 0x7F ? -1 : 1;
    // wcwidth reads the thread's current locale, so the UTF-8 one is put in place only for this
    // call and the caller's is restored.
    locale_t old = uselocale(loc);
    int w = wcwidth(static_cast<wchar_t>(c));
    uselocale(old);
    return w;
}

bool IsBidiControl(char32_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x061C;
}

// One decoding step that also tells which byte an invalid sequence started
// with, so that comparisons and case conversion can keep such bytes.
struct Decoded {
    char32_t ch;
    bool valid;
    uint8_t byte;
};

// Precondition: pos < s.size(). Any error advances pos by exactly one byte, so the next step
// starts fresh at the following byte.
Decoded DecodeStep(std::string_view s, size_t& pos) {
    const auto b0 = static_cast<uint8_t>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return {b0, true, b0};
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else { ++pos; return {kInvalidChar, false, b0}; }
    // A lead byte whose sequence runs past the end is invalid, and only that byte is consumed.
    if (pos + len > s.size()) { ++pos; return {kInvalidChar, false, b0}; }
    for (int i = 1; i < len; ++i) {
        const auto b = static_cast<uint8_t>(s[pos + i]);
        if ((b & 0xC0) != 0x80) { ++pos; return {kInvalidChar, false, b0}; }
        // Example: C3 A9 gives cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least min
        // 0x80, so é is valid and pos advances by 2.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values past 0x10FFFF and UTF-16
    // surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return {kInvalidChar, false, b0};
    }
    pos += len;
    return {cp, true, b0};
}

// Applies a per-character mapping to valid characters, keeping invalid
// bytes as they are.
template <typename Map>
std::string MapChars(std::string_view text, Map map) {
    // The output length can differ from the input's when a mapping changes a character's UTF-8
    // length.
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        Decoded d = DecodeStep(text, pos);
        if (d.valid) AppendUtf8(out, map(d.ch));
        else out.push_back(static_cast<char>(d.byte));
    }
    return out;
}

// The key a character sorts by without regard to case; invalid bytes sort
// after every character, by their value.
uint32_t FoldKey(const Decoded& d) {
    // 0x110000 lies above every code point, so an invalid byte sorts after all characters, and
    // invalid bytes sort among themselves by byte value.
    return d.valid ? static_cast<uint32_t>(UpperChar(d.ch)) : 0x110000u + d.byte;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return kCp437[byte]; }

std::string Glyph(uint8_t cp437Byte) {
    std::string out;
    AppendUtf8(out, Cp437ToUnicode(cp437Byte));
    return out;
}

std::string Glyphs(std::string_view cp437Bytes) {
    std::string out;
    for (char c : cp437Bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

// Example: 0xE9 is below 0x800, so it becomes 0xC0|0x03 = C3, then 0x80|0x29 = A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // A value past 0x10FFFF turns into the single byte kSubstituteChar.
        out.push_back(static_cast<char>(kSubstituteChar));
    }
}

char32_t DecodeUtf8(std::string_view text, size_t& pos) { return DecodeStep(text, pos).ch; }

void SkipUtf8(std::string_view text, size_t& pos) { DecodeStep(text, pos); }

// Every character maps to exactly one character, so the cell count never changes. Combining (0
// columns) and wide (2 columns) characters also become kSubstituteChar.
char32_t CellChar(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return c;
    if (c == kInvalidChar || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c > 0x10FFFF) return kSubstituteChar;
    if (c >= 0xD800 && c <= 0xDFFF) return kSubstituteChar;
    // Direction controls could reorder the rest of a line on the terminal.
    if (IsBidiControl(c)) return kSubstituteChar;
    return ColumnsOf(c) == 1 ? c : kSubstituteChar;
}

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        // Each invalid byte decodes to kInvalidChar, so it becomes one substitute character.
        const char32_t c = DecodeUtf8(text, pos);
        AppendUtf8(out, CellChar(c));
    }
    return out;
}

size_t CellWidth(std::string_view text) {
    size_t cells = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // Most names are plain ASCII: a byte below 0x80 is one cell without
        // a decoding step.
        if (static_cast<uint8_t>(text[pos]) < 0x80) ++pos;
        else DecodeStep(text, pos);
        // One cell per step, matching what ToCells produces for the same text.
        ++cells;
    }
    return cells;
}

std::string CutToCells(std::string_view text, size_t cells) {
    size_t pos = 0;
    // Never splits a valid sequence. Each invalid byte counts as one cell.
    for (size_t n = 0; n < cells && pos < text.size(); ++n) DecodeStep(text, pos);
    return std::string(text.substr(0, pos));
}

std::string TailToCells(std::string_view text, size_t cells) {
    const size_t width = CellWidth(text);
    if (width <= cells) return std::string(text);
    // Needed because cells - 1 would wrap around below.
    if (cells == 0) return "";
    size_t pos = 0;
    // Keeps the last cells - 1 characters, and the glyph fills the remaining cell. Example: width
    // 10, cells 4 skips 7 steps, keeps 3 characters and prepends the glyph, for 4 cells.
    for (size_t n = 0; n < width - (cells - 1); ++n) DecodeStep(text, pos);
    return Glyph(0x11) + std::string(text.substr(pos));
}

std::vector<char32_t> ToCells(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) out.push_back(CellChar(DecodeStep(text, pos).ch));
    return out;
}

char32_t UpperChar(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
    locale_t loc = Utf8Locale();
    if (loc == static_cast<locale_t>(0)) return c;
    // Case mapping under the UTF-8 locale, so non-ASCII results do not depend on the user's
    // locale.
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
}

char32_t LowerChar(char32_t c) {
    // ASCII case is mapped directly, independent of any locale.
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    locale_t loc = Utf8Locale();
    if (loc == static_cast<locale_t>(0)) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

std::string ToUpper(std::string_view text) { return MapChars(text, UpperChar); }
std::string ToLower(std::string_view text) { return MapChars(text, LowerChar); }

int CompareNoCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<uint8_t>(a[i]);
        const auto cb = static_cast<uint8_t>(b[j]);
        // Both bytes must be ASCII for this shortcut. Otherwise both sides take a full step, and
        // an ASCII byte there gets the same key it gets here.
        if ((ca | cb) < 0x80) {
            // Two ASCII characters, folded without a decoding step.
            const uint32_t ka = UpperChar(ca);
            const uint32_t kb = UpperChar(cb);
            // Example: "abc" against "ABD" matches A and B, then C < D gives -1.
            if (ka != kb) return ka < kb ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        const uint32_t ka = FoldKey(DecodeStep(a, i));
        const uint32_t kb = FoldKey(DecodeStep(b, j));
        if (ka != kb) return ka < kb ? -1 : 1;
    }
    // A string that equals the start of a longer one sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool EqualNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

std::optional<std::string_view> TextLines::Next() {
    // Empty text yields no line at all. A final '\n' ends the last line without adding an empty
    // one.
    if (pos_ >= text_.size()) return std::nullopt;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(pos_, end - pos_);
    // Without a newline, pos_ goes one past the end, which the check above still catches.
    pos_ = end + 1;
    // Only one trailing '\r' is dropped, so CRLF lines read the same as LF lines. Example:
    // "a\r\n\nb" gives "a", "" and "b".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace kesh
