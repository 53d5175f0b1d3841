// Copy and move in the file window: c and m on the file under the cursor,
// Ctrl-C and Ctrl-M on every tagged and matching file of the view. Each
// asks for a new-name pattern and a destination (tree/picker.h), asks
// before replacing an existing file (or, for tagged files, once whether to
// replace them all), copies or moves through the engine (transfer.h),
// reports failures, and reads the destination directory again when it is
// logged.
//
// The screen: the prompts, the COPYING/MOVING rows and the replace
// question use the three bottom rows; the caller redraws the command menu
// and the list afterwards. A copy of one file that takes longer than about
// a second shows how far it has come (percent on the first menu row, bytes
// on the second, at column 69) and Escape stops it; a stopped copy leaves
// no partial file and an old target intact.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/keys.h"

namespace kesh {

// How existing targets are treated in one command.
enum class ReplaceMode : uint8_t {
    Ask,  // the replace question for each one
    All,  // replaced without asking (a read-only one is still asked about)
};

// c and m on the file at a position of the active view. MoveFile gives
// true when the file left the list.
void CopyFile(uint64_t position);
bool MoveFile(uint64_t position);

// Ctrl-C and Ctrl-M over the active view. Give true when the files were
// walked (false when a prompt was cancelled: nothing changed).
bool CopyTagged();
bool MoveTagged();

// The per-file engines, with their COPYING/MOVING rows, the replace
// question and the refusals. Give the platform's error code, 0 for success
// or a skip the user chose; MoveOne tells whether the entry left its list.
int CopyOne(uint64_t position, const std::string& destination, std::string_view pattern, ReplaceMode mode);
int MoveOne(uint64_t position, const std::string& destination, std::string_view pattern, ReplaceMode mode,
            bool& removed);

// "File exists, replace?" with the source's line at `infoColumn` of the
// first menu row and the existing target's on the second. Gives the key
// (upper case); on Y a read-only target is made writable.
KeyCode ConfirmReplace(uint64_t position, const std::string& target, int infoColumn);

// Reads the destination directory again when it is part of a logged tree
// (`sourceDir` tells whether it lies on the same drive).
void RefreshDestination(const std::string& sourceDir, const std::string& destination);

}  // namespace kesh
