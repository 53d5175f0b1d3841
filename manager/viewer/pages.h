// The internal viewer's model: how a file's bytes become the rows of a page
// (as text, as a character dump of 64 bytes a row, or as a hex dump of 16),
// how the page moves through the file, and the search for a text. Pure
// functions over the file's bytes: the viewer window (viewer.h) maps the
// file, draws what these give and reads the keys.
//
// Lines. A line ends after its line feed. A line longer than kLongestLine
// bytes is taken as several lines of that length, so that no row, move or
// redraw has to read more than that much of a file that has no line feeds
// (a disk image, a file of zeros): everything a page costs is bounded by
// its rows, whatever the file's size. Going back, the pieces of a line of
// up to 1 MiB are cut where going forward cuts them; a longer one is cut
// kLongestLine bytes back from where the going back starts.
//
// Cells. Nothing of the file reaches the terminal as it is: every byte or
// character becomes one visible cell. Text rows decode UTF-8 (a character
// that does not fit one cell shows as '?'); a control byte shows as its
// code-page-437 glyph, a zero byte as a centred dot, a byte that is not part
// of valid UTF-8 as its code-page-437 glyph. With the mask on, text rows
// show one cell per byte, bytes above 0x80 less 0x80. The dumps show one
// cell per byte: zero as a dot, and with the mask on every byte below 0x20
// or above 0x7F as a dot too.
//
// Search texts are compared with the file's bytes, ASCII letters without
// regard to case, every other byte exactly.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesh {

constexpr int kViewerColumns = 80;
constexpr uint64_t kLongestLine = 64 * 1024;

enum class ViewerMode : uint8_t { Ascii = 1, Dump = 2, Hex = 3 };

// How the viewer shows the file and where.
struct ViewerState {
    uint64_t top = 0;  // the first shown byte (text: the start of the first shown row)
    ViewerMode mode = ViewerMode::Ascii;
    ViewerMode previous = ViewerMode::Ascii;  // where A goes back to
    bool mask = false;
    bool wrap = false;
    int tabWidth = 4;
    uint64_t horizontal = 0;  // columns left out at the left of every text row (no wrap)
};

// Bytes a dump row shows: 64 (DUMP) or 16 (HEX); 0 for text.
uint64_t BytesPerRow(ViewerMode mode);

// The mode a file opens in: DUMP when its name ends in ".COM" (any case),
// when it starts with "MZ", or when one of its first 20 bytes is below 9
// (TAB); otherwise text. The mask starts on for DUMP, off for text.
ViewerMode StartingMode(std::string_view data, std::string_view fileName);

// --- Lines ------------------------------------------------------------------------

// Where the line that starts at `pos` ends: after its line feed, after
// kLongestLine bytes, or at the end of the data.
uint64_t NextLineStart(std::string_view data, uint64_t pos);
// The start of the line that ends just before `pos` (a line start or the
// end of the data); 0 for 0.
uint64_t PreviousLineStart(std::string_view data, uint64_t pos);
// The start of the line that holds byte `pos`.
uint64_t LineStartOf(std::string_view data, uint64_t pos);
// `count` lines back from `pos` (0 when there are fewer).
uint64_t LinesBack(std::string_view data, uint64_t pos, uint64_t count);
// The start of the last `count` lines of the data (0 when there are fewer).
uint64_t LastLinesStart(std::string_view data, uint64_t count);

// --- Pages ------------------------------------------------------------------------

struct PageRow {
    std::u32string cells = std::u32string(kViewerColumns, U' ');
    std::optional<uint64_t> lineStart;  // text: where the row's line (or its wrapped part) starts
    std::bitset<kViewerColumns> hits;   // text: the cells of search-text occurrences
};

struct Page {
    std::vector<PageRow> rows;
    // Where the drawing stopped (the position after the last shown row), or
    // nothing when it reached the end of the file.
    std::optional<uint64_t> end;
};

// The rows of a page from state.top in the state's mode. Text rows mark
// every occurrence of the search text (when one is given) that lies
// whole within the row's 80 cells.
Page LayOutPage(std::string_view data, const ViewerState& state, int rows, std::string_view searchText);

// --- Moving -----------------------------------------------------------------------

enum class ViewerMove : uint8_t { Home, Up, Down, PgUp, PgDn, End, Left, Right };

// Moves the page for a cursor key, given the page the last drawing showed.
void MovePage(std::string_view data, ViewerState& state, ViewerMove move, const Page& shown);

// A (back to text), D (DUMP), H (HEX), W (wrap on or off): the state after
// the mode key. A puts the top back to the start of its line.
void SwitchMode(std::string_view data, ViewerState& state, ViewerMode mode);
void ToggleWrap(ViewerState& state);

// The position marker's column (0 to 79) for the page's top, and, past 45
// per cent, for where the page ends (nothing: the end of the file).
int MarkerColumn(uint64_t size, uint64_t top, std::optional<uint64_t> pageEnd);

// --- Search -----------------------------------------------------------------------

// Told of a range of the file a long search has finished with, so that its
// pages can be given back; returning false stops the search, which then
// finds nothing.
using PassedRange = std::function<bool(uint64_t offset, uint64_t length)>;

// The first position in [from, to) where the text starts (the text may
// reach past `to`, not past the data); nothing when there is none or the
// text is empty.
std::optional<uint64_t> FindText(std::string_view data, uint64_t from, uint64_t to, std::string_view text,
                                 const PassedRange& passed = {});

// The forward search: blocks of `rows` lines from `from`; the start of the
// first block in which the text starts, or nothing.
std::optional<uint64_t> FindBlockWithText(std::string_view data, uint64_t from, int rows, std::string_view text,
                                          const PassedRange& passed = {});

// Whether the text occurs in the lines a page shows (each whole, from its
// start to its line feed).
bool PageShowsText(std::string_view data, const Page& page, std::string_view text);

}  // namespace kesh
