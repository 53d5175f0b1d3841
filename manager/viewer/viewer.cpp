#include "manager/viewer/viewer.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/screen.h"
#include "manager/core/clock.h"
#include "manager/core/program.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/line_editor.h"
#include "manager/dialogs/reports.h"
#include "manager/external/launch.h"
#include "manager/files/file_list.h"
#include "manager/viewer/pages.h"
#include "platform/errors.h"
#include "platform/mapped_file.h"
#include "platform/text.h"

namespace kesh {

void NoteSearchInFiles() { Viewer().searchInFilesDone = true; }

namespace {

constexpr int kPathColumn = 6;
constexpr int kPathCells = 56;  // up to the blank before the mode word
constexpr int kModeColumn = 63;
constexpr int kMaskColumn = 69;
constexpr int kSearchField = 50;

// The viewing under way: the file, how it is shown, what the last drawing
// showed.
struct Viewing {
    MappedFile file;
    ViewerState state;
    Page shown;
    int rows = 19;         // text rows: lines - 6
    bool found = true;     // false after a search that found nothing
    bool message = false;  // "End of Search" shows instead of the menu
};

std::string_view Data(const Viewing& v) { return v.file.Bytes(); }

uint8_t Lolite() { return Screen().colors.lolite; }
uint8_t Hilite() { return Screen().colors.hilite; }

// The full-width frame line at a row.
void DrawFrameLine(int row) {
    std::string line;
    for (int i = 0; i < kViewerColumns; ++i) line += Glyph(0xC4);
    PutText(row, 0, line, Lolite());
}

int BottomFrameRow() { return LineCount() - 4; }

void DrawModeWords(const ViewerState& s) {
    const char* word = "ASCII";
    if (s.mode == ViewerMode::Dump) word = "DUMP ";
    if (s.mode == ViewerMode::Hex) word = "HEX  ";
    if (s.mode == ViewerMode::Ascii && s.wrap) word = "WRAP ";
    PutTextCurrent(0, kModeColumn, word);
    PutTextCurrent(0, kMaskColumn, s.mask ? "(masked )" : "(no mask)");
}

// The path on the header row: cut at the left when it is longer than its
// field, so that the file's own name stays in sight.
void DrawPath(const std::string& path) {
    std::string text = path;
    if (CellWidth(text) > kPathCells) {
        const std::vector<char32_t> cells = ToCells(path);
        text = Glyph(0x11);
        for (size_t i = cells.size() - (kPathCells - 1); i < cells.size(); ++i) AppendUtf8(text, cells[i]);
    }
    PutTextCurrent(0, kPathColumn, text);
}

void DrawMenu() {
    const uint8_t lolite = Lolite(), hilite = Hilite();
    const int first = FirstMenuRow(), second = SecondMenuRow(), help = KeyHelpRow();
    FillBox(first, 0, help, kScreenColumns - 1, lolite);
    PutText(first, 0, "VIEW      ASCII  Dump  Edit  Gather  Hex  Mask  Tabs  Wordwrap", lolite);
    for (int column : {10, 17, 37, 42, 48, 54}) PaintCells(first, column, hilite, 1);
    for (int column : {23, 29}) PaintCells(first, column, Screen().colors.disabled, 1);
    PutText(second, 0, "COMMANDS                                F9 Search  SPACE search again", lolite);
    PaintCells(second, 40, hilite, 2);
    PaintCells(second, 51, hilite, 5);
    PutText(help, 0, Glyphs("\x18\x19") + " scroll", lolite);
    PutText(help, 69, "ESC cancel", lolite);
    PaintCells(help, 69, hilite, 3);
}

void DrawScreen(const std::string& path, const ViewerState& s) {
    FillBox(0, 0, BottomFrameRow(), kScreenColumns - 1, Hilite());
    PutTextCurrent(0, 0, "FILE:");
    DrawPath(path);
    DrawModeWords(s);
    DrawFrameLine(1);
    DrawFrameLine(BottomFrameRow());
    DrawMenu();
}

// The marker for the page just drawn (past 45 per cent placed by where the
// page ends, so that the last page puts it at the right end).
void DrawMarker(Viewing& v, int& markerColumn) {
    const int row = BottomFrameRow();
    PutText(row, markerColumn, Glyph(0xC4), Lolite());
    markerColumn = MarkerColumn(v.file.Size(), v.state.top, v.shown.end);
    PutText(row, markerColumn, Glyph(0xCD), Lolite());
}

void DrawRows(Viewing& v) {
    const std::string search = v.state.mode == ViewerMode::Ascii ? Viewer().searchText : std::string();
    v.shown = LayOutPage(Data(v), v.state, v.rows, search);
    const uint8_t bar = Screen().colors.bar;
    for (int r = 0; r < v.rows; ++r) {
        const PageRow& row = v.shown.rows[static_cast<size_t>(r)];
        std::string text;
        for (char32_t c : row.cells) AppendUtf8(text, c);
        PutText(2 + r, 0, text, Hilite());
        for (int c = 0; c < kViewerColumns; ++c)
            if (row.hits.test(static_cast<size_t>(c))) PaintCells(2 + r, c, bar, 1);
    }
}

// Pages a long search has passed go back to the system as it goes, and
// Escape stops it.
PassedRange Releaser(const Viewing& v, bool& stopped) {
    return [&v, &stopped](uint64_t offset, uint64_t length) {
        v.file.Release(offset, length);
        stopped = PollKey() == kKeyEscape;
        return !stopped;
    };
}

void ShowEndOfSearch() {
    const uint8_t lolite = Lolite();
    FillBox(FirstMenuRow(), 0, KeyHelpRow(), kScreenColumns - 1, lolite);
    PutText(FirstMenuRow(), 0, "End of Search", lolite);
    PutText(KeyHelpRow(), 73, Glyphs("\x11\xC4\xD9"), Screen().colors.currentHighlight);
    PutText(KeyHelpRow(), 77, "ok", lolite);
}

// Space, and a search whose text is not on the page: the first block of
// page-long runs of lines from the last shown line that holds the text
// becomes the page; when none does, the last page and "End of Search".
void SearchForward(Viewing& v) {
    std::optional<uint64_t> from;
    for (const PageRow& row : v.shown.rows)
        if (row.lineStart) from = row.lineStart;
    const std::string_view data = Data(v);
    bool stopped = false;
    const auto block =
        FindBlockWithText(data, from.value_or(v.state.top), v.rows, Viewer().searchText, Releaser(v, stopped));
    if (stopped) {  // the page stays where it was
        v.found = true;
        DrawMenu();
        return;
    }
    if (block) {
        v.state.top = *block;
        v.found = true;
        DrawMenu();
        return;
    }
    v.state.top = LastLinesStart(data, static_cast<uint64_t>(v.rows));
    v.found = false;
    v.message = true;
    ShowEndOfSearch();
}

// S and F9: asks for the text, then looks on the page and onwards.
void Search(Viewing& v) {
    const uint8_t lolite = Lolite();
    FillBox(FirstMenuRow(), 0, KeyHelpRow(), kScreenColumns - 1, lolite);
    PutText(FirstMenuRow(), 0, "Search for text:", lolite);
    PutText(KeyHelpRow(), 0, "Enter search string", lolite);
    ShowHistoryKeyHelp();
    std::string field = BlankString(kSearchField + 1);
    const KeyCode key = EditLine(FirstMenuRow(), 17, field, CaseMode::AsTyped, HistoryKind::SearchText);
    if (key == kKeyEscape) {
        DrawMenu();
        return;
    }
    TrimRight(field);
    Viewer().searchText = field;
    if (field.empty()) {
        DrawMenu();
        return;
    }
    v.found = false;
    if (PageShowsText(Data(v), v.shown, field)) {
        v.found = true;
        DrawMenu();
        return;
    }
    SearchForward(v);
}

std::optional<ViewerMove> MoveOfKey(KeyCode key) {
    switch (key) {
        case kKeyHome: return ViewerMove::Home;
        case kKeyUp: return ViewerMove::Up;
        case kKeyDown: return ViewerMove::Down;
        case kKeyPgUp: return ViewerMove::PgUp;
        case kKeyPgDn: return ViewerMove::PgDn;
        case kKeyEnd: return ViewerMove::End;
        case kKeyLeft: return ViewerMove::Left;
        case kKeyRight: return ViewerMove::Right;
        default: return std::nullopt;
    }
}

// A in text becomes the key of the mode it came from; D in DUMP and H in
// HEX go back to text.
KeyCode MapModeKey(const ViewerState& s, KeyCode key) {
    if (key == 'A' && s.mode == ViewerMode::Ascii) {
        if (s.previous == ViewerMode::Dump) return 'D';
        if (s.previous == ViewerMode::Hex) return 'H';
        return 0;
    }
    if ((key == 'D' && s.mode == ViewerMode::Dump) || (key == 'H' && s.mode == ViewerMode::Hex)) return 'A';
    return key;
}

// A file whose size changed since the last page: the page stays within it.
void FollowSize(Viewing& v) {
    if (!v.file.Refresh()) return;
    const std::string_view data = Data(v);
    if (v.state.top < data.size()) return;
    v.state.top = 0;
    MovePage(data, v.state, ViewerMove::End, v.shown);
}

enum class KeyResult : uint8_t { Stay, Leave };

KeyResult ActOnKey(Viewing& v, KeyCode key) {
    const std::string_view data = Data(v);
    ViewerState& s = v.state;
    if (const auto move = MoveOfKey(key)) {
        MovePage(data, s, *move, v.shown);
        return KeyResult::Stay;
    }
    switch (MapModeKey(s, key)) {
        case 'A': SwitchMode(data, s, ViewerMode::Ascii); break;
        case 'D': SwitchMode(data, s, ViewerMode::Dump); break;
        case 'H': SwitchMode(data, s, ViewerMode::Hex); break;
        case 'W': ToggleWrap(s); break;
        case 'M': s.mask = !s.mask; break;
        case 'T': s.tabWidth = s.tabWidth == 4 ? 8 : 4; return KeyResult::Stay;
        case 'S':
        case kKeyF9:
            if (s.mode == ViewerMode::Ascii) Search(v);
            return KeyResult::Stay;
        case ' ':
            if (s.mode == ViewerMode::Ascii && !Viewer().searchText.empty()) SearchForward(v);
            return KeyResult::Stay;
        case kKeyEnter:
            DrawMenu();
            if (v.found) return KeyResult::Leave;
            v.found = true;
            return KeyResult::Stay;
        case kKeyEscape:
        case 'Q': return KeyResult::Leave;
        default: return KeyResult::Stay;
    }
    DrawModeWords(s);  // the rows are all drawn again before the next key
    return KeyResult::Stay;
}

void RunViewer(Viewing& v, const std::string& path) {
    v.rows = LineCount() - 6;
    DrawScreen(path, v.state);
    int markerColumn = 0;
    for (;;) {
        FollowSize(v);
        DrawRows(v);
        DrawMarker(v, markerColumn);
        KeyCode key = ReadKey(KeyCursor::Hidden, KeyCase::Upper);
        if (v.message) {
            v.message = false;
            key = kKeyEnter;
        }
        if (ActOnKey(v, key) == KeyResult::Leave) return;
    }
}

enum class PathKind : uint8_t { Program, Host };

void ViewPath(const std::string& path, const std::string& fileName, PathKind kind) {
    Viewing v;
    const int opened = kind == PathKind::Program ? v.file.Open(path) : v.file.OpenHost(path);
    if (opened != 0) {
        ReportFileError(opened, kind == PathKind::Program && !path.empty() ? path[0] : '\0');
        return;
    }
    if (v.file.Size() == 0) {
        Beep();
        return;
    }
    std::string name = fileName;
    if (name.empty()) name = path.substr(path.find_last_of(kind == PathKind::Program ? '\\' : '/') + 1);
    v.state.mode = v.state.previous = StartingMode(v.file.Bytes(), name);
    v.state.mask = v.state.mode != ViewerMode::Ascii;
    ViewerSession& session = Viewer();
    if (session.searchInFilesDone) {
        const HistoryList* searches = HistoryOf(HistoryKind::SearchText);
        if (searches != nullptr && searches->count > 0) session.searchText = searches->slots[0];
    }

    std::vector<Cell> saved = SaveScreen();
    SuspendClock();
    SetCurrentAttribute(Lolite());
    RunViewer(v, path);
    v.file.Close();
    ResumeClock();
    SetCurrentAttribute(Hilite());
    RestoreScreen(std::move(saved));
}

}  // namespace

void ViewFile(const std::string& path, const std::string& fileName) { ViewPath(path, fileName, PathKind::Program); }

void ViewHostFile(const std::string& hostPath, const std::string& fileName) {
    ViewPath(hostPath, fileName, PathKind::Host);
}

void ViewEntry(const FileEntry& entry) {
    // A viewer program set with /V or in the settings replaces the internal
    // viewer; it gets the file's host path, quoted for the shell.
    const std::string& program = Program().settings.viewerProgram;
    if (!program.empty()) {
        (void)runOnFile(true, program, entry);
        return;
    }
    ViewFile(EntryFullPath(entry), std::string(EntryListedName(entry)));
}

}  // namespace kesh
