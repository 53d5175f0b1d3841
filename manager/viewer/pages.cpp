#include "manager/viewer/pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/text.h"

namespace kesh {

namespace {

constexpr uint8_t kDot = 0xFA;  // code page 437's centred dot
// How far back the start of a line is looked for.
constexpr uint64_t kLineReach = 16 * kLongestLine;

uint8_t ByteAt(std::string_view data, uint64_t pos) { return static_cast<uint8_t>(data[static_cast<size_t>(pos)]); }

bool IsAsciiLetter(uint8_t b) { return static_cast<uint8_t>((b | 0x20) - 'a') < 26; }
uint8_t FoldAscii(uint8_t b) { return IsAsciiLetter(b) ? static_cast<uint8_t>(b | 0x20) : b; }
char32_t FoldAscii(char32_t c) { return c < 0x80 ? FoldAscii(static_cast<uint8_t>(c)) : c; }

// One byte as the dumps and the masked text show it.
char32_t ByteCell(uint8_t b, bool dotForControls) {
    if (b == 0 || (dotForControls && (b < 0x20 || b > 0x7F))) return Cp437ToUnicode(kDot);
    return b < 0x20 || b >= 0x7F ? Cp437ToUnicode(b) : static_cast<char32_t>(b);
}

// One decoded character of a text row: controls as their glyphs, what does
// not fit one cell as '?'.
char32_t TextCell(char32_t c, uint8_t firstByte) {
    if (c == kInvalidChar) return ByteCell(firstByte, false);
    if (c < 0x20 || c == 0x7F) return ByteCell(static_cast<uint8_t>(c), false);
    return CellChar(c);
}

// Lays out one text row from `pos`, the line's text ending at `textEnd`:
// cells from virtual column `skip` on (the horizontal offset). Gives where
// the reading stopped: at textEnd, or at the first character that did not
// fit the row.
uint64_t TextRow(std::string_view data, uint64_t pos, uint64_t textEnd, const ViewerState& state, uint64_t skip,
                 PageRow& row) {
    const uint64_t limit = skip + kViewerColumns;
    uint64_t column = 0;
    const std::string_view line = data.substr(0, static_cast<size_t>(textEnd));
    while (pos < textEnd && column < limit) {
        const uint8_t b = ByteAt(data, pos);
        if (b == '\r') {
            ++pos;
            continue;
        }
        if (b == '\t') {
            column += static_cast<uint64_t>(state.tabWidth);
            ++pos;
            continue;
        }
        char32_t cell;
        if (state.mask) {
            cell = ByteCell(b > 0x80 ? static_cast<uint8_t>(b - 0x80) : b, false);
            ++pos;
        } else {
            size_t at = static_cast<size_t>(pos);
            cell = TextCell(DecodeUtf8(line, at), b);
            pos = at;
        }
        if (column >= skip) row.cells[static_cast<size_t>(column - skip)] = cell;
        ++column;
    }
    return pos;
}

// The cells of every occurrence of the text in a row.
void MarkHits(PageRow& row, const std::u32string& text) {
    if (text.empty() || text.size() > row.cells.size()) return;
    for (size_t c = 0; c + text.size() <= row.cells.size(); ++c) {
        size_t k = 0;
        while (k < text.size() && FoldAscii(row.cells[c + k]) == text[k]) ++k;
        if (k < text.size()) continue;
        for (k = 0; k < text.size(); ++k) row.hits.set(c + k);
    }
}

// The search text as cells compare with it (ASCII letters folded).
std::u32string TextForRows(std::string_view text) {
    std::u32string out;
    for (size_t pos = 0; pos < text.size();) out.push_back(FoldAscii(DecodeUtf8(text, pos)));
    return out;
}

Page TextPage(std::string_view data, const ViewerState& state, int rows, std::string_view searchText) {
    Page page;
    page.rows.resize(static_cast<size_t>(std::max(rows, 0)));
    const uint64_t size = data.size();
    const std::u32string text = TextForRows(searchText);
    uint64_t pos = std::min(state.top, size);
    for (PageRow& row : page.rows) {
        if (pos >= size) break;
        row.lineStart = pos;
        const uint64_t next = NextLineStart(data, pos);
        const uint64_t textEnd = next > pos && ByteAt(data, next - 1) == '\n' ? next - 1 : next;
        if (state.wrap) {
            uint64_t stopped = TextRow(data, pos, textEnd, state, 0, row);
            while (stopped < textEnd && ByteAt(data, stopped) == '\r') ++stopped;  // shows nothing
            pos = stopped < textEnd ? stopped : next;
        } else {
            TextRow(data, pos, textEnd, state, state.horizontal, row);
            pos = next;
        }
        MarkHits(row, text);
    }
    if (pos < size) page.end = pos;
    return page;
}

void PutHex(std::u32string& cells, size_t column, uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    for (size_t i = 0; text[i] != 0 && column + i < cells.size(); ++i) cells[column + i] = static_cast<char32_t>(text[i]);
}

// A dump row's offset: six digits and more as needed, at column 1; past
// eight digits the last nine from column 0, so that the bytes keep their
// columns.
void PutOffset(std::u32string& cells, uint64_t offset) {
    if (offset <= 0xFFFFFFFFull) {
        PutHex(cells, 1, offset, 6);
    } else {
        PutHex(cells, 0, offset & 0xFFFFFFFFFull, 9);
    }
}

Page DumpPage(std::string_view data, const ViewerState& state, int rows) {
    Page page;
    page.rows.resize(static_cast<size_t>(std::max(rows, 0)));
    const uint64_t size = data.size();
    const uint64_t perRow = BytesPerRow(state.mode);
    uint64_t offset = state.top;
    for (PageRow& row : page.rows) {
        if (offset >= size) break;
        PutOffset(row.cells, offset);
        const uint64_t count = std::min(perRow, size - offset);
        for (uint64_t k = 0; k < count; ++k) {
            const uint8_t b = ByteAt(data, offset + k);
            if (state.mode == ViewerMode::Dump) {
                row.cells[static_cast<size_t>(10 + k)] = ByteCell(b, state.mask);
            } else {
                PutHex(row.cells, static_cast<size_t>(10 + 3 * k + k / 4), b, 2);
                row.cells[static_cast<size_t>(63 + k)] = ByteCell(b, state.mask);
            }
        }
        offset += perRow;
    }
    if (offset < size) page.end = offset;
    return page;
}

}  // namespace

uint64_t BytesPerRow(ViewerMode mode) {
    switch (mode) {
        case ViewerMode::Dump: return 64;
        case ViewerMode::Hex: return 16;
        case ViewerMode::Ascii: break;
    }
    return 0;
}

ViewerMode StartingMode(std::string_view data, std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && EqualNoCase(fileName.substr(dot), ".COM")) return ViewerMode::Dump;
    if (data.substr(0, 2) == "MZ") return ViewerMode::Dump;
    for (size_t i = 0; i < std::min<size_t>(data.size(), 20); ++i)
        if (static_cast<uint8_t>(data[i]) < '\t') return ViewerMode::Dump;
    return ViewerMode::Ascii;
}

// --- Lines ------------------------------------------------------------------------

uint64_t NextLineStart(std::string_view data, uint64_t pos) {
    const uint64_t size = data.size();
    if (pos >= size) return size;
    const uint64_t length = std::min(kLongestLine, size - pos);
    const void* lf = std::memchr(data.data() + pos, '\n', static_cast<size_t>(length));
    if (lf == nullptr) return pos + length;
    return static_cast<uint64_t>(static_cast<const char*>(lf) - data.data()) + 1;
}

uint64_t PreviousLineStart(std::string_view data, uint64_t pos) {
    pos = std::min<uint64_t>(pos, data.size());
    if (pos == 0) return 0;
    // The byte before pos ends the line before (its line feed, or the last
    // byte of a piece of a long line). Where that line starts within reach,
    // its pieces are counted from there, as going forward cuts them.
    const uint64_t last = pos - 1;
    const uint64_t from = last > kLineReach ? last - kLineReach : 0;
    const void* lf = memrchr(data.data() + from, '\n', static_cast<size_t>(last - from));
    if (lf == nullptr && from > 0) return pos > kLongestLine ? pos - kLongestLine : 0;
    const uint64_t start = lf == nullptr ? 0 : static_cast<uint64_t>(static_cast<const char*>(lf) - data.data()) + 1;
    return start + (last - start) / kLongestLine * kLongestLine;
}

uint64_t LineStartOf(std::string_view data, uint64_t pos) {
    if (pos >= data.size()) return LastLinesStart(data, 1);
    return PreviousLineStart(data, pos + 1);
}

uint64_t LinesBack(std::string_view data, uint64_t pos, uint64_t count) {
    for (uint64_t i = 0; i < count && pos > 0; ++i) pos = PreviousLineStart(data, pos);
    return pos;
}

uint64_t LastLinesStart(std::string_view data, uint64_t count) { return LinesBack(data, data.size(), count); }

// --- Pages ------------------------------------------------------------------------

Page LayOutPage(std::string_view data, const ViewerState& state, int rows, std::string_view searchText) {
    if (state.mode == ViewerMode::Ascii) return TextPage(data, state, rows, searchText);
    return DumpPage(data, state, rows);
}

// --- Moving -----------------------------------------------------------------------

namespace {

void MoveText(std::string_view data, ViewerState& s, ViewerMove move, const Page& shown) {
    const uint64_t rows = shown.rows.size();
    switch (move) {
        case ViewerMove::Home: break;
        case ViewerMove::Up: s.top = PreviousLineStart(data, s.top); break;
        case ViewerMove::Down:
            if (shown.end && rows > 1 && shown.rows[1].lineStart) s.top = *shown.rows[1].lineStart;
            break;
        case ViewerMove::PgUp: s.top = LinesBack(data, s.top, rows > 0 ? rows - 1 : 0); break;
        case ViewerMove::PgDn:
            if (shown.end && rows > 0 && shown.rows[rows - 1].lineStart) s.top = *shown.rows[rows - 1].lineStart;
            break;
        case ViewerMove::End: s.top = LastLinesStart(data, rows); break;
        case ViewerMove::Left:
        case ViewerMove::Right: break;
    }
}

void MoveDump(std::string_view data, ViewerState& s, ViewerMove move, uint64_t rows) {
    const uint64_t size = data.size();
    const uint64_t perRow = BytesPerRow(s.mode);
    const uint64_t page = (rows > 0 ? rows - 1 : 0) * perRow;
    switch (move) {
        case ViewerMove::Up: s.top = s.top > perRow ? s.top - perRow : 0; break;
        case ViewerMove::Down:
            if (size + 1 > s.top + rows * perRow) s.top += perRow;
            break;
        case ViewerMove::PgUp: s.top = s.top > page ? s.top - page : 0; break;
        case ViewerMove::PgDn:
            if (s.top + 2 * page < size) {
                s.top += page;
            } else {
                s.top = size + 1 > page ? (size + 1 - page) / perRow * perRow : 0;
            }
            break;
        case ViewerMove::End:
            if (page < size + 1) s.top = size > rows * perRow ? size - rows * perRow : 0;
            break;
        case ViewerMove::Home:
        case ViewerMove::Left:
        case ViewerMove::Right: break;
    }
}

}  // namespace

void MovePage(std::string_view data, ViewerState& state, ViewerMove move, const Page& shown) {
    switch (move) {
        case ViewerMove::Home:
            state.top = 0;
            state.horizontal = 0;
            return;
        case ViewerMove::Left:
            if (!state.wrap) state.horizontal = state.horizontal > 2 ? state.horizontal - 2 : 0;
            return;
        case ViewerMove::Right:
            if (!state.wrap) state.horizontal += 2;
            return;
        default: break;
    }
    if (state.mode == ViewerMode::Ascii) {
        MoveText(data, state, move, shown);
    } else {
        MoveDump(data, state, move, shown.rows.size());
    }
}

void SwitchMode(std::string_view data, ViewerState& state, ViewerMode mode) {
    if (mode == ViewerMode::Ascii) state.top = LineStartOf(data, state.top);
    state.wrap = false;
    state.previous = state.mode;
    state.mode = mode;
}

void ToggleWrap(ViewerState& state) {
    state.mode = ViewerMode::Ascii;
    state.wrap = !state.wrap;
    if (state.wrap) state.horizontal = 0;
}

int MarkerColumn(uint64_t size, uint64_t top, std::optional<uint64_t> pageEnd) {
    const double whole = static_cast<double>(size) + 1.0;
    auto percent = [&](uint64_t at) { return static_cast<int>(static_cast<double>(at) * 100.0 / whole); };
    int p = percent(top);
    if (p > 45) p = percent(pageEnd ? *pageEnd : size + 1);
    return std::clamp(p * 79 / 100, 0, 79);
}

// --- Search -----------------------------------------------------------------------

namespace {

// Ranges of this size are searched at once; each is given back when done.
constexpr uint64_t kSearchChunk = 16u << 20;

using Bytes16 = uint8_t __attribute__((vector_size(16)));

Bytes16 Splat(uint8_t b) {
    Bytes16 v;
    for (int i = 0; i < 16; ++i) v[i] = b;
    return v;
}

// Whether the folded needle (lower-case ASCII letters) starts at p.
bool MatchesAt(const uint8_t* p, const std::string& needle) {
    for (size_t k = 0; k < needle.size(); ++k)
        if (FoldAscii(p[k]) != static_cast<uint8_t>(needle[k])) return false;
    return true;
}

// The first start in [0, starts) of `p` where the needle occurs. Sixteen
// starts are tried at once against the needle's first and last byte; only
// where both fit are the bytes between compared.
std::optional<uint64_t> FindFolded(const uint8_t* p, uint64_t starts, const std::string& needle) {
    const size_t last = needle.size() - 1;
    const auto first0 = static_cast<uint8_t>(needle[0]);
    const auto lastN = static_cast<uint8_t>(needle[last]);
    const Bytes16 wantFirst = Splat(first0), wantLast = Splat(lastN);
    const Bytes16 foldFirst = Splat(IsAsciiLetter(first0) ? 0x20 : 0);
    const Bytes16 foldLast = Splat(IsAsciiLetter(lastN) ? 0x20 : 0);
    uint64_t i = 0;
    for (; i + 16 <= starts; i += 16) {
        Bytes16 a, b;
        std::memcpy(&a, p + i, 16);
        std::memcpy(&b, p + i + last, 16);
        const auto both = ((a | foldFirst) == wantFirst) & ((b | foldLast) == wantLast);
        uint64_t halves[2];
        std::memcpy(halves, &both, 16);
        if ((halves[0] | halves[1]) == 0) continue;
        for (uint64_t j = 0; j < 16; ++j)
            if (both[j] != 0 && MatchesAt(p + i + j, needle)) return i + j;
    }
    for (; i < starts; ++i)
        if (MatchesAt(p + i, needle)) return i;
    return std::nullopt;
}

// The line feeds among 64 bytes.
unsigned CountLineFeeds64(const char* p) {
    const Bytes16 lf = Splat('\n');
    Bytes16 sum = Splat(0);
    for (int k = 0; k < 4; ++k) {
        Bytes16 v;
        std::memcpy(&v, p + 16 * k, 16);
        sum -= reinterpret_cast<Bytes16>(v == lf);  // -1 where a line feed is
    }
    uint64_t halves[2];
    std::memcpy(halves, &sum, 16);
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    return static_cast<unsigned>(((halves[0] * kOnes) >> 56) + ((halves[1] * kOnes) >> 56));
}

// `count` lines on from a line start, as as many NextLineStart calls would
// go, but 64 bytes at a time wherever no line ends among them that is
// wanted and no long line is cut among them.
uint64_t SkipLines(std::string_view data, uint64_t pos, uint64_t count) {
    const uint64_t size = data.size();
    uint64_t start = pos;  // the start of the line being walked
    while (count > 0 && start < size) {
        if (pos + 64 <= size && pos + 64 - start <= kLongestLine) {
            const unsigned feeds = CountLineFeeds64(data.data() + pos);
            if (feeds < count) {
                if (feeds > 0) {
                    count -= feeds;
                    const void* lf = memrchr(data.data() + pos, '\n', 64);
                    start = static_cast<uint64_t>(static_cast<const char*>(lf) - data.data()) + 1;
                }
                pos += 64;
                continue;
            }
        }
        start = pos = NextLineStart(data, start);
        --count;
    }
    return start;
}

std::string FoldedNeedle(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(FoldAscii(static_cast<uint8_t>(c)));
    return out;
}

}  // namespace

std::optional<uint64_t> FindText(std::string_view data, uint64_t from, uint64_t to, std::string_view text,
                                 const PassedRange& passed) {
    const uint64_t size = data.size();
    if (text.empty() || text.size() > size) return std::nullopt;
    to = std::min(to, size - text.size() + 1);
    const std::string needle = FoldedNeedle(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    for (uint64_t chunk = from; chunk < to; chunk += kSearchChunk) {
        const uint64_t starts = std::min(kSearchChunk, to - chunk);
        if (const auto at = FindFolded(bytes + chunk, starts, needle)) return chunk + *at;
        if (passed) passed(chunk, starts);
    }
    return std::nullopt;
}

std::optional<uint64_t> FindBlockWithText(std::string_view data, uint64_t from, int rows, std::string_view text,
                                          const PassedRange& passed) {
    const auto hit = FindText(data, from, data.size(), text, passed);
    if (!hit) return std::nullopt;
    // The block that holds the hit: walk the lines from `from` in blocks.
    uint64_t block = from;
    uint64_t released = from;
    for (;;) {
        const uint64_t end = SkipLines(data, block, static_cast<uint64_t>(std::max(rows, 1)));
        if (*hit < end || end >= data.size()) return block;
        block = end;
        if (passed && block - released >= kSearchChunk) {
            passed(released, block - released);
            released = block;
        }
    }
}

bool PageShowsText(std::string_view data, const Page& page, std::string_view text) {
    std::optional<uint64_t> first, last;
    for (const PageRow& row : page.rows) {
        if (!row.lineStart) continue;
        if (!first) first = row.lineStart;
        last = row.lineStart;
    }
    if (!first) return false;
    const uint64_t end = NextLineStart(data, *last);
    return FindText(data.substr(0, static_cast<size_t>(end)), *first, end, text).has_value();
}

}  // namespace kesh
