/*
 * Snapshots the headless screen each time the program blocks for input and runs any scripted disk
 * change tied to that wait, then passes the call through. Cells slices the recorded rows by
 * display cell.
 */
#include "support/recording_backend.h"

#include "platform/text.h"

namespace kesh::test {

bool RecordingBackend::ReadEvent(InputEvent& event, int timeoutMs) {
    // Only blocking waits (negative timeout) are recorded; timed polls pass straight through.
    // beforeKey is looked up with the index of the snapshot just taken, so entry 0 runs before the
    // first key is read.
    if (timeoutMs < 0) {
        std::vector<std::string> rows;
        std::vector<Cell> all;
        for (int r = 0; r < Lines(); ++r) {
            rows.push_back(RowText(r));
            for (int c = 0; c < kScreenColumns; ++c) all.push_back(CellAt(r, c));
        }
        shown.push_back(std::move(rows));
        cells.push_back(std::move(all));
        presentsAt.push_back(Presents());
        const auto action = beforeKey.find(shown.size() - 1);
        if (action != beforeKey.end()) action->second();
    }
    return HeadlessBackend::ReadEvent(event, timeoutMs);
}

// Each UTF-8 sequence is one cell: for "aé b", column 1 and count 2 give "é ". A short row gives
// fewer cells.
std::string Cells(const std::string& row, int column, int count) {
    std::string out;
    size_t pos = 0;
    int cell = 0;
    while (pos < row.size() && cell < column + count) {
        const size_t start = pos;
        SkipUtf8(row, pos);
        if (cell >= column) out += row.substr(start, pos - start);
        ++cell;
    }
    return out;
}

}  // namespace kesh::test
