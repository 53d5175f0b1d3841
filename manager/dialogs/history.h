// The prompt histories: one list of the last 16 texts entered for each kind
// of prompt, the framed box that offers a list for choosing (Up or Down in a
// prompt field), and the key help of prompts that have a history.
//
// The lists live for the whole run in one place, Histories(): the history
// file code fills them at start through AppendLoadedHistory (in file order,
// no re-ordering) and writes them at exit by walking HistoryFileOrder() and
// each list's slots 0 to count - 1, under HistoryFileKey(kind).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kesh {

// The prompts that keep a history. The numbers are those the prompts pass
// and the history file knows; 4 is not used.
enum class HistoryKind : uint8_t {
    None = 0,             // no history: Up and Down do nothing
    Attributes = 1,       // "+/- RASH" attribute changes
    SearchText = 2,       // search in files and in the viewer
    VolumeName = 3,       // volume label, and the prune confirmation word
    FileName = 5,         // rename target, copy/move specs, file to edit, archive texts
    FileSpec = 6,         // the file window's filespec
    DestinationPath = 7,  // copy, move, graft and extract destinations
    DirectoryName = 8,    // make and rename directory
    DateTime = 9,         // new date and time
    CommandLine = 10,     // command line to execute
    BatchFileName = 11,   // batch file name
    BatchLineMask = 12,   // batch file line mask
};

constexpr int kHistorySlots = 16;
constexpr int kHistoryKindCount = 13;  // kind numbers 0..12

// One list: slot 0 is the most recently used text; slots 0 to count - 1 are
// filled in order of last use, the others are empty.
struct HistoryList {
    std::array<std::string, kHistorySlots> slots;
    int count = 0;
};

// Program-wide history state; one instance, reset by tests.
struct HistoryState {
    // Indexed by kind number; entries 0 and 4 stay empty.
    std::array<HistoryList, kHistoryKindCount> lists;
};
HistoryState& Histories();
// Empties every list.
void ResetHistories();

// The list of a kind, or nullptr for None and for numbers without a list.
HistoryList* HistoryOf(HistoryKind kind);

// The kind with this number, or nullopt when no prompt uses the number.
std::optional<HistoryKind> HistoryKindOfNumber(int number);

// The two-letter record key of a kind in the history file ("at", "ss", ...),
// "" for None.
std::string_view HistoryFileKey(HistoryKind kind);
// The kind whose lists are saved under a key, or nullopt for unknown keys.
std::optional<HistoryKind> HistoryKindOfFileKey(std::string_view key);
// The eleven kinds in the order the history file writes them.
const std::array<HistoryKind, 11>& HistoryFileOrder();

// Records a text entered at a prompt of the kind: a text already in the list
// moves to slot 0 (exact, case-sensitive comparison); a new one goes into
// slot 0 and the oldest drops out of a full list. Nothing happens for an
// empty text or kind None.
void AddToHistory(HistoryKind kind, std::string_view text);

// For the history file loader: puts a text into the next free slot of the
// kind's list, without looking for duplicates. Returns false (and keeps
// nothing) when the list is full or the kind has no list.
bool AppendLoadedHistory(HistoryKind kind, std::string_view text);

// The inner width of the history box of a kind whose left border is at the
// column (the command-line box reaches to column 78).
int HistoryBoxWidth(HistoryKind kind, int left);

// Shows the history box of the kind with its left border at the column
// (moved left if needed so that the whole box is on the screen), lets the
// user choose with the cursor keys, and returns a copy of the chosen text:
// nullopt after Escape, on the always-blank top row, or on an empty slot.
// The screen is saved before and restored after; the cursor comes back with
// shape 1 (underline) at the position it had.
std::optional<std::string> ChooseFromHistory(int left, HistoryKind kind);

// The key help of prompts with a history, on the key-help row from column 41:
// up arrow "history", Enter symbol "ok", "F1 help" (not offered), "ESC cancel".
void ShowHistoryKeyHelp();

}  // namespace kesh
