/*
 * Shows the filespec prompt on the bottom rows, edits the typed text and hands it to SetFilespec
 * for the chosen pane. On a single screen it also writes the compiled display text into the
 * panel's FILE cell.
 */
#include "manager/files/filespec_prompt.h"

#include <algorithm>
#include <string>

#include "common/screen.h"
#include "platform/text.h"
#include "manager/dialogs/history.h"
#include "manager/dialogs/line_editor.h"
#include "manager/files/filespec.h"
#include "manager/tree/dir_window.h"

namespace kesh {

namespace {

constexpr int kFieldWidth = 50;
constexpr int kFieldColumn = 10;
// The panel's FILE cell: row 2, column 65, 14 cells.
constexpr int kPanelRow = 2;
constexpr int kPanelColumn = 65;
constexpr size_t kPanelCells = 14;

}  // namespace

bool PromptFilespec(int pane) {
    // A pane outside 0..1 is clamped rather than indexing past the pane array.
    pane = std::clamp(pane, 0, kPanes - 1);
    const ScreenColors& colors = Screen().colors;
    FillBox(FirstMenuRow(), 0, KeyHelpRow(), kScreenColumns - 1, colors.lolite);
    PutText(FirstMenuRow(), 0, "Filespec:", colors.lolite);
    PutText(KeyHelpRow(), 0, "Enter file specification", colors.lolite);
    ShowHistoryKeyHelp();

    // The field starts as 50 blanks, the width EditLine edits.
    std::string field(kFieldWidth, ' ');
    if (EditLine(FirstMenuRow(), kFieldColumn, field, CaseMode::Upper, HistoryKind::FileSpec) != kKeyEnter)
        return false;
    SetFilespec(pane, field);
    if (!IsSplit()) {
        const std::string& text = Filespecs().panes[static_cast<size_t>(pane)].text;
        std::string cell = CutToCells(text, kPanelCells);
        // Padding to the full 14 cells overwrites any longer text left from the previous filespec.
        cell.append(kPanelCells - CellWidth(cell), ' ');
        PutText(kPanelRow, kPanelColumn, cell, colors.currentHighlight);
    }
    return true;
}

}  // namespace kesh
