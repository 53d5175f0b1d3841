// The copy and move engine: one file of a list copied or moved to a target
// path, the lists kept right. Model code: it never draws or asks; the
// window (copy_move.h) asks the replace question and reports what this
// gives back.
//
// What a copy keeps and what it never does (platform/fs.h CopyFile): the
// bytes go to a temporary file beside the target, which takes the target's
// name only when complete, so a failed or stopped copy leaves no partial
// file and an old target as it was; the copy keeps the last-write time, the
// permission bits and the DOS attributes; a link in a list is copied as the
// file it leads to. A move renames where it can (within one file system,
// also between two drives that lie on it) and otherwise copies and deletes
// the source only after the copy is complete and closed. A copy or move of
// a file onto itself is refused before anything is touched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs.h"

namespace kesh {

struct FileEntry;

enum class TransferKind : uint8_t { Copy, Move };

// What to do with an existing target.
enum class TargetPolicy : uint8_t {
    Keep,     // leave it: the transfer gives TargetExists
    Replace,  // put the new file in its place (never a read-only one)
};

enum class TransferOutcome : uint8_t {
    Done,
    TargetExists,  // Keep, and the target exists: nothing was touched
    SameFile,      // source and target are one file: refused, nothing touched
    Protected,     // a move of a read-only, system or hidden file: refused
    Failed,        // `error` holds the platform's code; nothing was lost
};

struct TransferResult {
    TransferOutcome outcome = TransferOutcome::Done;
    int error = 0;
    bool removed = false;  // a move took the entry out of its list
};

// The entry's name edited with the pattern (wildcard.h) after the
// destination directory (which ends with a backslash).
std::string TransferTarget(const FileEntry& entry, std::string_view destination, std::string_view pattern);

// Whether an existing target is read-only (the window then asks, even in
// replace-all mode: a read-only file is replaced only through the question).
bool TargetIsReadOnly(const std::string& target);

// Copies or moves one entry's file to `target`. A move that is done takes
// the entry out of its list (RemoveEntry). `progress` is told how far a
// copy has come and may stop it.
TransferResult TransferFile(TransferKind kind, FileEntry& entry, const std::string& target, TargetPolicy policy,
                            const CopyProgress& progress = {});

}  // namespace kesh
