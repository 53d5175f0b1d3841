// The destination prompt and the directory picker: how copy, move, extract
// and graft ask for a target directory.
//
// The prompt edits one program-wide field, the destination field, which
// keeps the last destination entered (in a split screen the other pane's
// directory is offered instead). The field is 60 columns wide on the screen
// and holds a path up to the host's path limit: it scrolls horizontally and
// marks hidden ends (line_editor.h EditLongLine), and the picker's choice
// and the other pane's directory arrive in it whole.
//
// F2 in the prompt opens the picker: a framed box over the tree window (in a
// split screen over the pane without the keyboard) showing the tree lines of
// a logged drive, where a directory is chosen with the cursor keys and
// Enter; '<' '>' switch drives, '+' logs one level below a directory, 'l'
// logs a drive.
#pragma once

#include <string>
#include <string_view>

namespace kesh {

struct DirNode;

// Columns the destination field shows, and the characters it holds.
constexpr int kDestinationColumns = 60;
constexpr size_t kDestinationCapacity = 4095;  // the host's path limit, less the terminator

// The prompt's state for the whole run.
struct PickerState {
    std::string destinationField;  // the last destination entered, without padding
};
PickerState& Picker();

// Graft asks for an existing destination and never creates one.
enum class DestinationForm : uint8_t { Ordinary, Graft };

enum class DestinationResult : uint8_t {
    Cancelled,  // Escape, or N at the make-path question
    Existing,   // the directory exists (or is a drive's root)
    Created,    // the ordinary form made the missing directories
    Missing,    // graft only: the path does not exist
};

struct Destination {
    DestinationResult result = DestinationResult::Cancelled;
    std::string path;  // full program path ending with a backslash ("C:\" for a root)
};

// A short entry (fewer than 3 characters) expanded: "." is the current
// directory, a letter with or without a colon that drive's root, anything
// else a name below the current drive's root. Longer entries without a
// drive letter are taken below the current drive's root as well ("\DIR" or
// "DIR" on drive C is C:\DIR); entries with a drive letter stay as typed.
std::string ExpandDestination(std::string_view typed, char currentDrive, std::string_view currentDirPath);

// Makes each missing directory of a program path, from the first name below
// the root to the last. Gives 0 or the platform's error of the first that
// could not be made. When `insertOneLevel` and the path has exactly one name
// below the root of the current drive, that directory joins the tree under
// the root (deeper new paths appear when the drive is logged again).
int MakeDestinationPath(const std::string& path, bool insertOneLevel);

// The prompt: the caller has drawn its caption, "to:" and the key help; the
// field is edited on the second menu row at column 11 (graft: 14), upper
// case, with the destination history. See DestinationResult.
Destination PromptDestination(DestinationForm form);

// The picker box; gives the chosen directory, or null after Escape. The
// drive and directory that were current come back when it closes.
DirNode* PickDirectory(DestinationForm form);

}  // namespace kesh
