/*
 * Runs the configuration form. DrawForm paints the frame, headings and item labels once.
 * RunConfigForm then loops: DrawValues redraws the current values, then one key either steps a
 * setting in the record through Get and Set, opens the path prompt or opens the colour screen.
 * Enter saves through SaveSettings and ends the form only when the save succeeds; otherwise the
 * failure is reported and the form is drawn again. The program path is kept both in
 * ConfigSettings::programPath and in the record. Escape ends the form without saving.
 */
#include "config/form.h"

#include <string>
#include <vector>

#include "common/screen.h"
#include "config/color_screen.h"
#include "config/field_editor.h"
#include "platform/text.h"

namespace kesh {

// Gives count + 2 columns: a count of 78 spans a full 80-column row from column 0 to 79.
std::string FrameLine(uint8_t left, uint8_t fill, int count, uint8_t right) {
    return Glyph(left) + Glyphs(std::string(static_cast<size_t>(count), static_cast<char>(fill))) + Glyph(right);
}

namespace {

constexpr int kValueColumn = 40;
// Values end before the right frame line.
constexpr int kValueWidth = 39;

constexpr const char* kLogMethods[] = {"root only", "tree only", "full disk"};
constexpr const char* kSortMethods[] = {"Name", "Extension", "Date", "Size", "Unsorted"};

void DrawForm() {
    FillBox(0, 0, 24, kScreenColumns - 1, kFormText);
    PutText(0, 0, FrameLine(0xDA, 0xC4, 78, 0xBF), kFormText);
    for (int row = 1; row <= 22; ++row) {
        PutText(row, 0, Glyph(0xB3), kFormText);
        PutText(row, 79, Glyph(0xB3), kFormText);
    }
    PutText(2, 0, Glyph(0xC3), kFormText);
    PutText(2, 79, Glyph(0xB4), kFormText);
    PutText(23, 0, FrameLine(0xC0, 0xC4, 78, 0xD9), kFormText);
    PutText(1, 3, "Keshfield - Configuration", kFormBright);
    PutText(24, 2, "Select item", kFormText);
    PutText(24, 27, "ENTER Save and exit", kFormText);
    PutText(24, 70, "ESC Quit", kFormText);

    PutText(4, 3, "Directories", kFormBright);
    PutText(8, 3, "Disk logging", kFormBright);
    PutText(10, 3, "Display", kFormBright);
    PutText(20, 3, "Archive Management", kFormBright);
    struct Item { int row; char key; const char* label; };
    static constexpr Item kItems[] = {
        {5, '1', "Program path:"},
        {6, '2', "Editor program:"},
        {7, '3', "Viewer program: (or Internal)"},
        {9, '4', "Disk logging method"},
        {11, '5', "Number of lines (25/43/50/60)"},
        {12, '6', "Date format"},
        {13, '7', "Scroll bars"},
        {14, '8', "Number Separator"},
        {15, '9', "File Display"},
        {16, 'A', "Sort Method"},
        {17, 'B', "Sort Order"},
        {18, 'C', "Color Configuration Screen"},
        {19, 'D', "Small File Window Access"},
    };
    for (const Item& item : kItems) {
        PutText(item.row, 7, std::string(1, item.key), kFormBright);
        PutText(item.row, 9, item.label, kFormText);
    }
    PutText(21, 9, "Archiver configuration maintained in file ARCHIVER.KCF", kFormText);
    PutText(22, 12, "Please see ARCHIVE.doc for further information.", kFormText);
}

// A name from a table, or "?" for a value the loader would have replaced.
template <size_t N>
std::string NameOf(const char* const (&names)[N], unsigned value) {
    // Values beyond the table show "?" instead of indexing past its end.
    return value < N ? names[value] : "?";
}

void PutValue(int row, const std::string& text) {
    // Cut to 39 columns, so a value starting at column 40 ends at 78, before the frame at 79.
    PutText(row, kValueColumn, CutToCells(text, kValueWidth), kFormText);
}

void DrawValues(const ConfigSettings& s) {
    const SettingsRecord& r = s.record;
    // Clears rows 5 to 16 first, so a shorter value leaves no remains of a longer one. Rows 17 and
    // 19 lie outside this box.
    FillBox(5, kValueColumn, 16, 78, kFormText);
    PutValue(5, s.programPath);
    PutValue(6, Get(r, field::editorPath));
    PutValue(7, Get(r, field::viewerPath));
    PutValue(9, "(" + NameOf(kLogMethods, Get(r, field::logMethod)) + ")");
    PutValue(11, std::to_string(Get(r, field::screenLines)));
    PutValue(12, Get(r, field::dateFormat) != 0 ? "mm-dd-yy" : "dd-mm-yy");
    PutValue(13, Glyph(Get(r, field::scrollBarChar)));
    PutValue(14, Glyph(Get(r, field::numberSeparator)));
    PutValue(15, std::to_string(Get(r, field::fileColumns)));
    // Written after the value, so a one-digit column count sits just before this word.
    PutText(15, 42, "Columns", kFormText);
    PutValue(16, NameOf(kSortMethods, Get(r, field::sortMethod)));
    // These two are not cleared first: the shorter texts carry blanks.
    PutValue(17, Get(r, field::sortOrder) != 0 ? "Descending" : "Ascending ");
    PutValue(19, Get(r, field::smallFileWindow) != 0 ? "Selectable" : "Bypassed  ");
}

// Steps 25 to 43 to 50 to 60 and back to 25. Any other value stays as it is, so key 5 does nothing
// for it.
uint16_t NextLines(uint16_t lines) {
    switch (lines) {
        case 25: return 43;
        case 43: return 50;
        case 50: return 60;
        case 60: return 25;
        default: return lines;
    }
}

// The end of a text in at most `cells` columns, "..." in front when it had
// to be cut: the end of a path says most.
std::string TailInCells(std::string_view text, size_t cells) {
    // Moves the start forward one character at a time until the rest fits in cells minus 3. For
    // example, a 50-column path with 20 cells keeps its last 17 columns after "...".
    if (CellWidth(text) <= cells) return std::string(text);
    size_t pos = 0;
    while (pos < text.size() && CellWidth(text.substr(pos)) > cells - 3) SkipUtf8(text, pos);
    return "..." + std::string(text.substr(pos));
}

// Reports a failed save on the bottom row until a key is pressed.
void ReportSaveFailure(const std::string& file) {
    const std::string lead = "Error: not saved: ";
    const std::string tail = " - press a key";
    // On an 80-column screen this is 80 - 1 - 18 - 14 = 47 columns for the file name.
    const size_t room = kScreenColumns - 1 - lead.size() - tail.size();
    FillBox(24, 0, 24, kScreenColumns - 1, kFormText);
    PutText(24, 0, lead + TailInCells(file, room) + tail, kFormBright);
    Beep();
    // The key itself is ignored; any key returns to the form.
    ReadKey(KeyCursor::Hidden, KeyCase::AsTyped);
}

// Asks for a new text in the framed prompt box on rows 19 to 22 (the rows
// are put back afterwards). `key` is '1' (program path), '2' (editor) or
// '3' (viewer). Gives false when the user left with Escape.
bool PromptForPath(char key, std::string& text) {
    // Rows 19 to 22 are overwritten by the box and put back before returning, whether the edit
    // ended with Escape or not.
    std::vector<Cell> saved = SaveRows(19, 4);
    FillBox(20, 1, 21, 78, kFormText);
    PutText(19, 1, FrameLine(0xC9, 0xCD, 76, 0xBB), kFormText);
    for (int row : {20, 21}) {
        PutText(row, 1, Glyph(0xBA), kFormText);
        PutText(row, 78, Glyph(0xBA), kFormText);
    }
    PutText(22, 1, FrameLine(0xC8, 0xCD, 76, 0xBC), kFormText);
    const char* prompt = key == '1'   ? "Enter directory in PATH to store Configuration"
                         : key == '2' ? "Enter full path and file name of your editor program"
                                      : "Enter full path and file name of your viewer program (or blank = Internal)";
    PutText(20, 3, prompt, kFormBright);
    PutText(21, 3, "->", kFormBright);
    std::string edited = text;
    // Edits a copy, so Escape leaves the caller's text unchanged.
    const KeyCode end = EditField(21, 5, kPathFieldWidth, kFormBright, edited);
    RestoreRows(std::move(saved), 19, 4);
    if (end == kKeyEscape) return false;
    text = edited;
    return true;
}

void EditPathSetting(ConfigSettings& s, char key) {
    SettingsRecord& r = s.record;
    // For key '1', f is not used: only the program path and the record's programPath field are
    // written.
    const TextField f = key == '2' ? field::editorPath : field::viewerPath;
    std::string text = key == '1' ? s.programPath : Get(r, f);
    if (!PromptForPath(key, text)) return;
    if (key != '1') {
        // A text longer than the record's field is refused, not cut.
        if (!Set(r, f, text)) Beep();
        return;
    }
    // A program path is a directory; empty stands for the user's kesh
    // directory.
    if (!text.empty() && text.back() != '/') text += '/';
    s.programPath = text;
    // When the text does not fit the record's field, the record gets an empty path, while
    // s.programPath keeps the full text.
    if (!Set(r, field::programPath, text)) Set(r, field::programPath, "");
}

}  // namespace

FormResult RunConfigForm(ConfigSettings& s, std::string_view defaultDirectory) {
    SettingsRecord& r = s.record;
    DrawForm();
    for (;;) {
        DrawValues(s);
        KeyCode key = ReadKey(KeyCursor::Hidden, KeyCase::Upper);
        switch (key) {
            case 0:  // no keyboard left to read from
            case kKeyEscape: return FormResult::Quit;
            case kKeyEnter:
                // The file named in the report is the save target: the program path, or the
                // default directory when that path is empty, followed by the settings file name.
                if (SaveSettings(r, s.programPath, defaultDirectory) == SaveResult::Saved)
                    return FormResult::Saved;
                ReportSaveFailure((s.programPath.empty() ? std::string(defaultDirectory) : s.programPath) +
                                  std::string(kSettingsFileName));
                // The report overwrote row 24, so the whole form is drawn again before the loop
                // redraws the values.
                DrawForm();
                break;
            case '1':
            case '2':
            case '3': EditPathSetting(s, static_cast<char>(key)); break;
            // Cycles 0, 1, 2, the indexes of kLogMethods.
            case '4': Set(r, field::logMethod, static_cast<uint16_t>((Get(r, field::logMethod) + 1) % 3)); break;
            case '5': Set(r, field::screenLines, NextLines(Get(r, field::screenLines))); break;
            case '6': Set(r, field::dateFormat, Get(r, field::dateFormat) != 0 ? 0 : 1); break;
            // Switches between the two glyphs; any other value becomes 0xB3.
            case '7': Set(r, field::scrollBarChar, Get(r, field::scrollBarChar) == 0xB3 ? 0xB0 : 0xB3); break;
            // Any separator other than ',' becomes ','.
            case '8': Set(r, field::numberSeparator, Get(r, field::numberSeparator) == ',' ? '.' : ','); break;
            case '9': {
                const uint16_t columns = Get(r, field::fileColumns);
                // Steps 3, 2, 1 and back to 3. A value of 0 becomes 3, and values above 3 step
                // down by one.
                Set(r, field::fileColumns, columns <= 1 ? 3 : columns - 1);
                break;
            }
            // Cycles 0 to 4, the indexes of kSortMethods.
            case 'A': Set(r, field::sortMethod, static_cast<uint16_t>((Get(r, field::sortMethod) + 1) % 5)); break;
            case 'B': Set(r, field::sortOrder, Get(r, field::sortOrder) != 0 ? 0 : 1); break;
            // The colour screen restores the form's screen itself; whether Enter or Escape ended
            // it makes no difference here.
            case 'C': RunColorScreen(r); break;
            case 'D': Set(r, field::smallFileWindow, Get(r, field::smallFileWindow) != 0 ? 0 : 1); break;
            default: break;
        }
    }
}

}  // namespace kesh
