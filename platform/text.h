// Text as the program holds it: UTF-8 strings (file names may hold any
// bytes, valid UTF-8 or not). This module turns such text into screen cells,
// measures it in screen columns, and compares and converts letter case with
// Unicode simple case mapping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesh {

// The Unicode character drawn for a code-page-437 byte (0x00 as a blank,
// 0x01..0x1F and 0x7F as the PC glyphs, 0x80..0xFF as the box drawing and
// other characters of that code page).
[[nodiscard]] char32_t Cp437ToUnicode(uint8_t byte);

// UTF-8 text of code-page-437 bytes: Glyphs("\xDA\xC4") is "┌─".
[[nodiscard]] std::string Glyphs(std::string_view cp437Bytes);
[[nodiscard]] std::string Glyph(uint8_t cp437Byte);

// Appends the UTF-8 form of a character.
void AppendUtf8(std::string& out, char32_t c);

// Decodes one character at text[pos]; invalid or truncated sequences yield
// kInvalidChar and consume exactly one byte. Advances pos.
constexpr char32_t kInvalidChar = 0xFFFFFFFF;
[[nodiscard]] char32_t DecodeUtf8(std::string_view text, size_t& pos);
// Steps `pos` over one character (or one invalid byte), as DecodeUtf8 does.
void SkipUtf8(std::string_view text, size_t& pos);

// What a character becomes in a one-column screen cell: itself when the
// terminal shows it in exactly one column; otherwise a visible stand-in
// (kSubstituteChar) for control characters, invalid bytes, bidirectional
// controls, and characters that take two columns or none.
constexpr char32_t kSubstituteChar = U'?';
[[nodiscard]] char32_t CellChar(char32_t c);

// One line of text to be printed outside the screen (a message on standard
// output or error): every character as a screen cell shows it (CellChar), so
// that no control character (a line feed neither), escape sequence or
// invalid byte reaches the terminal.
[[nodiscard]] std::string PrintableText(std::string_view text);

// The cells text occupies on screen: one per decoded character (each invalid
// byte counts as one).
[[nodiscard]] size_t CellWidth(std::string_view text);

// Text cut to at most `cells` cells, never splitting a character.
[[nodiscard]] std::string CutToCells(std::string_view text, size_t cells);

// Text that fits `cells` cells whole, or a left-pointing triangle and as
// much of its end as fits after it: a path keeps the part that tells most.
[[nodiscard]] std::string TailToCells(std::string_view text, size_t cells);

// The characters of the text, one entry per cell, already made displayable.
[[nodiscard]] std::vector<char32_t> ToCells(std::string_view text);

// Unicode simple case mapping; bytes that are not valid UTF-8 are kept.
[[nodiscard]] char32_t UpperChar(char32_t c);
[[nodiscard]] char32_t LowerChar(char32_t c);
[[nodiscard]] std::string ToUpper(std::string_view text);
[[nodiscard]] std::string ToLower(std::string_view text);

// Equality and ordering without regard to case (simple case folding to
// upper case, then code point order; invalid bytes compare by value).
[[nodiscard]] bool EqualNoCase(std::string_view a, std::string_view b);
[[nodiscard]] int CompareNoCase(std::string_view a, std::string_view b);

// Walks a text line by line: each line without its line feed, and without a
// carriage return before it.
class TextLines {
public:
    explicit TextLines(std::string_view text) : text_(text) {}
    // The next line; nullopt at the end of the text.
    [[nodiscard]] std::optional<std::string_view> Next();

private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace kesh
