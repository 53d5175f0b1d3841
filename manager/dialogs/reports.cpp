/*
 * Shows error reports, questions and framed boxes over the screen, each waiting for one key
 * through ReadKey. Messages on the key-help row share one layout: the text from column 0 and the
 * Enter symbol with "ok" at columns 73 to 78. ReportCommandError and the boxes save cells with
 * SaveRows or SaveScreen first and restore them after the key, while the key-help messages leave
 * their row to the caller. ReportFileError passes code 21 to the device error box, and SetBusy
 * resets the shared cancel flag each time it switches.
 */
#include "manager/dialogs/reports.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/screen.h"
#include "platform/text.h"

namespace kesh {

namespace {

// One line of the device error box: a block at each end around 40 cells.
std::string BoxLine(std::string_view inner) {
    // Pads the inner text with blanks, or cuts it, to exactly 40 bytes, so with its two blocks
    // every line is 42 cells wide, spanning columns 19 to 60 in the device box.
    std::string padded(inner);
    padded.resize(40, ' ');
    return Glyph(0xDB) + padded + Glyph(0xDB);
}

// The same 42-cell width as BoxLine, with the fill glyph between the two blocks.
std::string BoxEdge(uint8_t fill) {
    std::string line = Glyph(0xDB);
    for (int i = 0; i < 40; ++i) line += Glyph(fill);
    return line + Glyph(0xDB);
}

void ClearKeyHelpRow() {
    FillBox(KeyHelpRow(), 0, KeyHelpRow(), 79, Screen().colors.lolite);
}

}  // namespace

// Built once on first use and kept for the program's life, so callers may hold the reference.
const std::string& EnterSymbol() {
    static const std::string symbol = Glyphs("\x11\xC4\xD9");
    return symbol;
}

BusyFlags& Busy() {
    static BusyFlags flags;
    return flags;
}

void SetBusy(bool on) {
    // cancel is cleared on every switch, so an Escape seen during one operation does not end the
    // next.
    Busy().busy = on;
    Busy().cancel = false;
    // Switching off blanks column 79 of the first menu row, the spinner cell.
    if (!on) PutText(FirstMenuRow(), 79, " ", Screen().colors.lolite);
}

void ReportCommandError(std::string_view text) {
    const int first = FirstMenuRow();
    // For example, first menu row 22 and key-help row 24 give 3 rows saved and restored.
    const int rows = KeyHelpRow() - first + 1;
    std::vector<Cell> saved = SaveRows(first, rows);
    FillBox(first, 0, KeyHelpRow(), kScreenColumns - 1, Screen().colors.lolite);
    PutText(first, 0, text, Screen().colors.hilite);
    Beep();
    (void)ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
    RestoreRows(std::move(saved), first, rows);
}

// Codes without an entry give "", so the report then reads only "Error [NN] ".
const char* FileErrorMessage(int code) {
    switch (code) {
        case 2: return "File Not Found";
        case 3: return "Path Not Found";
        case 5: return "Access Denied";
        case 19: return "Write Protected";
        case 32: return "Sharing Violation";
        case 112: return "Disk Full";
        case 123: return "Invalid Name";
        case 206: return "Bad Filename";
        default: return "";
    }
}

const char* DeviceErrorMessage(int code) {
    switch (code) {
        case 15: return "Invalid drive";
        case 17: return "Not same device";
        case 20: return "Bad unit";
        case 21: return "Device not ready";
        case 23: return "CRC error";
        case 25: return "Seek error";
        case 26: return "Not a DOS disk";
        case 27: return "Sector not found";
        case 99: return "Device in use";
        default: return "Undetermined error";
    }
}

KeyCode ReportFileError(int code, char driveLetter) {
    // Busy ends first, so the spinner stops before the wait for a key.
    SetBusy(false);
    // Drive not ready goes to the Cancel-or-Retry box instead, and its 1 or 0 is returned in place
    // of a key.
    if (code == 21) return ReportDeviceError(driveLetter, code);
    char text[48];
    // %02d pads to two digits: code 5 gives "Error [05] Access Denied".
    std::snprintf(text, sizeof text, "Error [%02d] ", code);
    const uint8_t lolite = Screen().colors.lolite;
    ClearKeyHelpRow();
    PutText(KeyHelpRow(), 0, std::string(text) + FileErrorMessage(code), lolite);
    PutText(KeyHelpRow(), 73, EnterSymbol(), Screen().colors.currentHighlight);
    PutText(KeyHelpRow(), 77, "ok", lolite);
    Beep();
    const KeyCode key = ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
    // Only columns 0 to 68 are cleared after the key; the Enter symbol and "ok" at 73 to 78 stay
    // on the row.
    FillBox(KeyHelpRow(), 0, KeyHelpRow(), 68, lolite);
    return key;
}

int ReportDeviceError(char driveLetter, int code) {
    const ScreenColors& colors = Screen().colors;
    Beep();
    // The whole screen is saved because the box covers rows 6 to 16 and columns 17 to 62.
    std::vector<Cell> saved = SaveScreen();
    FillBox(6, 17, 16, 62, colors.bar);
    FillBox(8, 20, 14, 59, colors.hilite);
    PutText(7, 19, BoxEdge(0xDF), colors.hilite);
    PutText(9, 19, BoxLine("  Device:  Disk drive  :"), colors.hilite);
    PutText(11, 19, BoxLine("   Error:"), colors.hilite);
    PutText(13, 19, BoxLine("   Press:  Cancel or Retry"), colors.hilite);
    PutText(15, 19, BoxEdge(0xDC), colors.hilite);
    for (int row : {8, 10, 12, 14}) {
        PutText(row, 19, Glyph(0xDB), colors.hilite);
        PutText(row, 60, Glyph(0xDB), colors.hilite);
    }
    // Column 42 is the blank just before the ':' of "Disk drive  :", so drive C reads "C:".
    PutText(9, 42, std::string(1, driveLetter), colors.hilite);
    // The labels are written again in Lolite over the Hilite box text, so only the drive letter,
    // the message and the two key letters stand out.
    PutText(9, 22, "Device:", colors.lolite);
    PutText(11, 23, "Error: ", colors.lolite);
    PutText(13, 23, "Press:  Cancel or Retry", colors.lolite);
    // Columns 31 and 41 are the C of "Cancel" and the R of "Retry" in the line written from column
    // 23.
    PaintCells(13, 31, colors.hilite, 1);
    PaintCells(13, 41, colors.hilite, 1);
    char text[64];
    std::snprintf(text, sizeof text, "%s [%d]", DeviceErrorMessage(code), code);
    PutText(11, 31, text, colors.hilite);
    KeyCode key;
    do {
        // Read in upper case, so 'r' counts as 'R'; every key other than R, Escape included, means
        // Cancel.
        key = ReadKey(KeyCursor::Hidden, KeyCase::Upper);
    } while (key == 0x100);
    RestoreScreen(std::move(saved));
    return key == 'R' ? 1 : 0;
}

void ShowYesNoKeyHelp() {
    const ScreenColors& colors = Screen().colors;
    const int row = KeyHelpRow();
    // The blanks left at 51 and 56 receive Y and N, making "Yes" and "No"; F1 is shown in the
    // disabled colour.
    PutText(row, 52, "es   o     help      cancel", colors.lolite);
    PutText(row, 51, "Y", colors.currentHighlight);
    PutText(row, 56, "N", colors.currentHighlight);
    PutText(row, 60, "F1", colors.disabled);
    PutText(row, 69, "ESC", colors.currentHighlight);
}

KeyCode ReportRefusal(std::string_view text) {
    const ScreenColors& colors = Screen().colors;
    // The same layout as ReportFileError, but the row is not cleared after the key.
    ClearKeyHelpRow();
    PutText(KeyHelpRow(), 0, text, colors.lolite);
    PutText(KeyHelpRow(), 73, EnterSymbol(), colors.currentHighlight);
    PutText(KeyHelpRow(), 77, "ok", colors.lolite);
    Beep();
    return ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
}

KeyCode AskAutoReplace() {
    const ScreenColors& colors = Screen().colors;
    ClearKeyHelpRow();
    PutText(KeyHelpRow(), 0, "Automatically replace existing files?", colors.lolite);
    ShowYesNoKeyHelp();
    // The question takes columns 0 to 36; the cursor waits one blank after it.
    SetCursor(KeyHelpRow(), 38);
    const KeyCode key = ReadKey(KeyCursor::Shown, KeyCase::AsTyped);
    // Escape returns with the question still on the row; any other key replaces it with "ESC
    // cancel" for the operation that follows.
    if (key == kKeyEscape) return kKeyEscape;
    ClearKeyHelpRow();
    PutText(KeyHelpRow(), 69, "ESC", colors.currentHighlight);
    PutText(KeyHelpRow(), 73, "cancel", colors.lolite);
    // Only Y or y is yes; every other key counts as no.
    return (key == 'Y' || key == 'y') ? 1 : 0;
}

namespace {

// A single-line frame filled with Hilite, its title centred in the top edge.
void DrawFramedBox(int top, int left, int bottom, int right, std::string_view title) {
    const uint8_t hilite = Screen().colors.hilite;
    FillBox(top, left, bottom, right, hilite);
    std::string border = Glyph(0xDA);
    for (int c = left + 1; c < right; ++c) border += Glyph(0xC4);
    border += Glyph(0xBF);
    PutText(top, left, border, hilite);
    const std::string titled = " " + std::string(title) + " ";
    // With left 24 and right 55 the middle is 39, and " About " is 7 cells wide, so it starts at
    // 36. The title is written after the top border and overwrites it.
    PutText(top, (left + right) / 2 - static_cast<int>(CellWidth(titled)) / 2, titled, hilite);
    for (int r = top + 1; r < bottom; ++r) {
        PutText(r, left, Glyph(0xB3), hilite);
        PutText(r, right, Glyph(0xB3), hilite);
    }
    std::string edge = Glyph(0xC0);
    for (int c = left + 1; c < right; ++c) edge += Glyph(0xC4);
    edge += Glyph(0xD9);
    PutText(bottom, left, edge, hilite);
}

}  // namespace

void ShowAboutBox() {
    std::vector<Cell> saved = SaveScreen();
    // With 25 lines, top is 9: the box takes rows 9 to 13 and the text is on row 11.
    const int top = LineCount() / 2 - 3;
    DrawFramedBox(top, 24, top + 4, 55, "About");
    PutText(top + 2, 28, "Keshfield - Version 1.20", Screen().colors.hilite);
    ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
    RestoreScreen(std::move(saved));
}

void ShowMessageBox(std::string_view title, const std::vector<std::string>& lines) {
    constexpr int kMaxText = kScreenColumns - 6;  // a frame cell and two blanks on each side
    // Room for the box above the menu rows: a blank row above and below the text.
    const int room = std::max(1, FirstMenuRow() - 4);
    std::vector<std::string> shown;
    for (const std::string& line : lines) {
        // Only when the lines exceed the room is the last row given to the count: with room 18 and
        // 30 lines, 17 are shown and then "... and 13 more". Exactly 18 lines are all shown.
        if (static_cast<int>(shown.size()) == room - 1 && lines.size() > static_cast<size_t>(room)) {
            shown.push_back("... and " + std::to_string(lines.size() - shown.size()) + " more");
            break;
        }
        shown.push_back(CutToCells(line, kMaxText));
    }
    // The text width is at least the title's plus 4, so the centred title stays clear of the
    // corners.
    int width = static_cast<int>(CellWidth(title)) + 4;
    for (const std::string& line : shown) width = std::max(width, static_cast<int>(CellWidth(line)));
    // width + 6 is a frame cell and two blanks on each side of the text, which starts at left + 3.
    const int left = (kScreenColumns - (width + 6)) / 2;
    const int right = left + width + 5;
    // The box is the top border, a blank row, the lines, a blank row and the bottom border,
    // centred above the first menu row and never starting above row 0.
    const int top = std::max(0, (FirstMenuRow() - static_cast<int>(shown.size()) - 4) / 2);
    const int bottom = top + static_cast<int>(shown.size()) + 3;
    std::vector<Cell> saved = SaveScreen();
    DrawFramedBox(top, left, bottom, right, title);
    for (size_t i = 0; i < shown.size(); ++i)
        PutText(top + 2 + static_cast<int>(i), left + 3, shown[i], Screen().colors.hilite);
    ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
    RestoreScreen(std::move(saved));
}

}  // namespace kesh
