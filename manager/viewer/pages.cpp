#include "manager/viewer/pages.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A search looks at ranges of this size at once, small enough to stay in
// the processor's nearest caches between the search and the walk over
// their lines, and gives the pages back every kReleaseEvery bytes.
constexpr uint64_t kSearchChunk = 64u << 10;
constexpr uint64_t kReleaseEvery = 16u << 20;

// Sixteen bytes compared at once: bit i of a mask stands for byte i.
#if defined(__SSE2__)
using Block16 = __m128i;
Block16 Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
Block16 Splat(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
// Bytes that, with the fold bits set, equal `want`.
uint32_t EqualMask(Block16 v, Block16 fold, Block16 want) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, fold), want)));
}
#else
using Block16 = uint8_t __attribute__((vector_size(16)));
Block16 Load16(const uint8_t* p) {
    Block16 v;
    std::memcpy(&v, p, 16);
    return v;
}
Block16 Splat(uint8_t b) {
    Block16 v;
    for (int i = 0; i < 16; ++i) v[i] = b;
    return v;
}
uint32_t EqualMask(Block16 v, Block16 fold, Block16 want) {
    const auto hits = (v | fold) == want;
    uint64_t words[2];  // each byte 0x00 or 0xFF
    std::memcpy(words, &hits, 16);
    uint32_t mask = 0;
    for (int h = 0; h < 2; ++h)  // one bit per byte, gathered into the top byte by the multiply
        mask |= static_cast<uint32_t>(((words[h] & 0x8040201008040201ull) * 0x0101010101010101ull) >> 56) << (8 * h);
    return mask;
}
#endif

// Where the line feeds are among 64 bytes.
uint64_t LineFeedMask64(const uint8_t* p) {
    const Block16 none = Splat(0), lf = Splat('\n');
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) mask |= static_cast<uint64_t>(EqualMask(Load16(p + 16 * k), none, lf)) << (16 * k);
    return mask;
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
    const Block16 wantFirst = Splat(first0), wantLast = Splat(lastN);
    const Block16 foldFirst = Splat(IsAsciiLetter(first0) ? 0x20 : 0);
    const Block16 foldLast = Splat(IsAsciiLetter(lastN) ? 0x20 : 0);
    uint64_t i = 0;
    for (; i + 16 <= starts; i += 16) {
        uint32_t candidates = EqualMask(Load16(p + i), foldFirst, wantFirst) &
                              EqualMask(Load16(p + i + last), foldLast, wantLast);
        for (; candidates != 0; candidates &= candidates - 1) {
            const uint64_t at = i + static_cast<uint64_t>(std::countr_zero(candidates));
            if (MatchesAt(p + at, needle)) return at;
        }
    }
    for (; i < starts; ++i)
        if (MatchesAt(p + i, needle)) return i;
    return std::nullopt;
}

std::string FoldedNeedle(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(FoldAscii(static_cast<uint8_t>(c)));
    return out;
}

// Walks the lines of a file in blocks of `rows` lines, as NextLineStart
// cuts them, from a line start up to a limit given again and again.
class BlockWalker {
public:
    BlockWalker(std::string_view data, uint64_t from, uint64_t rows)
        : data_(data), bytes_(reinterpret_cast<const uint8_t*>(data.data())), rows_(rows), block_(from),
          line_(from), pos_(from) {}

    // Takes every line that ends at or before `limit`.
    void WalkTo(uint64_t limit) {
        while (pos_ < limit) {
            if (pos_ + 64 <= limit && pos_ + 64 - line_ <= kLongestLine) {
                TakeFeeds(LineFeedMask64(bytes_ + pos_));
                pos_ += 64;
                continue;
            }
            // Near the limit or where a long line is cut: one line at once.
            const uint64_t end = NextLineStart(data_, line_);
            if (end > limit) {
                pos_ = limit;
                return;
            }
            EndLine(end);
            pos_ = end;
        }
    }
    // The start of the block that holds the line being walked.
    uint64_t Block() const { return block_; }

private:
    void EndLine(uint64_t end) {
        line_ = end;
        if (++inBlock_ < rows_) return;
        block_ = end;
        inBlock_ = 0;
    }
    // The line feeds of the 64 bytes at pos_, in bulk where no block ends
    // among them.
    void TakeFeeds(uint64_t feeds) {
        if (feeds == 0) return;
        const auto count = static_cast<uint64_t>(std::popcount(feeds));
        if (inBlock_ + count < rows_) {
            inBlock_ += count;
            line_ = pos_ + 64 - static_cast<uint64_t>(std::countl_zero(feeds));
            return;
        }
        for (; feeds != 0; feeds &= feeds - 1) EndLine(pos_ + static_cast<uint64_t>(std::countr_zero(feeds)) + 1);
    }

    std::string_view data_;
    const uint8_t* bytes_;
    uint64_t rows_;
    uint64_t block_;        // the start of the block being walked
    uint64_t inBlock_ = 0;  // lines of it walked
    uint64_t line_;         // the start of the line being walked
    uint64_t pos_;          // how far the bytes were looked at
};

}  // namespace

std::optional<uint64_t> FindText(std::string_view data, uint64_t from, uint64_t to, std::string_view text,
                                 const PassedRange& passed) {
    const uint64_t size = data.size();
    if (text.empty() || text.size() > size) return std::nullopt;
    to = std::min(to, size - text.size() + 1);
    const std::string needle = FoldedNeedle(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    uint64_t released = from;
    for (uint64_t chunk = from; chunk < to; chunk += kSearchChunk) {
        const uint64_t starts = std::min(kSearchChunk, to - chunk);
        if (const auto at = FindFolded(bytes + chunk, starts, needle)) return chunk + *at;
        if (passed && chunk + starts - released >= kReleaseEvery) {
            if (!passed(released, chunk + starts - released)) return std::nullopt;
            released = chunk + starts;
        }
    }
    if (passed && to > released) passed(released, to - released);
    return std::nullopt;
}

std::optional<uint64_t> FindBlockWithText(std::string_view data, uint64_t from, int rows, std::string_view text,
                                          const PassedRange& passed) {
    const uint64_t size = data.size();
    BlockWalker walker(data, from, static_cast<uint64_t>(std::max(rows, 1)));
    uint64_t released = from;
    // Each range is searched, then its lines walked up to the hit or its end.
    for (uint64_t chunk = from; chunk < size; chunk += kSearchChunk) {
        const uint64_t end = std::min(chunk + kSearchChunk, size);
        const auto hit = FindText(data, chunk, end, text);
        walker.WalkTo(hit.value_or(end));
        if (hit) return walker.Block();
        if (passed && end - released >= kReleaseEvery) {
            if (!passed(released, end - released)) return std::nullopt;
            released = end;
        }
    }
    return std::nullopt;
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
