// Changing files in place: delete, rename, attributes and the last-write
// stamp of the files the file lists hold, each as one platform call and the
// change call of files/file_list.h that keeps the lists, the figures and
// every view right; and the texts these commands read and show.
//
// Model code: nothing here draws or asks. The commands of the file window
// (operations/change_commands.h) ask, call these and report what they give
// back (platform error numbers, 0 for success).
//
// Every call acts on the entry's exact name on disk (EntryFullPath). A
// symbolic link in a list is acted on itself: deleted, renamed or stamped
// as the link, never its target (the platform layer passes through no
// link); a link takes no attributes (kErrAccessDenied).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/format.h"
#include "platform/fs.h"

namespace kesh {

struct FileEntry;

// --- Texts -------------------------------------------------------------------

// "+/- RASH": the first R, A, S and H of the text each count once; a letter
// right after '+' sets the attribute, right after '-' clears it, a letter
// without a sign and every other character do nothing.
struct AttributeChanges {
    uint32_t set = 0;
    uint32_t clear = 0;
};
[[nodiscard]] AttributeChanges ParseAttributeChanges(std::string_view text);
[[nodiscard]] uint32_t ApplyAttributeChanges(uint32_t attributes, const AttributeChanges& changes);

// The information line of a file: its size in the picture "####,###", a
// blank, the letters r, a, s, h (a '.' for each attribute not set), the date
// " dd-mm-yy" in the working order and the time " hh:mm:ss" (hours padded
// with a blank), from packed values as the lists keep them.
[[nodiscard]] std::string InformationLine(uint64_t size, uint32_t attributes, uint16_t date, uint16_t time);
[[nodiscard]] std::string EntryInformationLine(const FileEntry& entry);

// The 17 characters of a stamp text, "dd-mm-yy hh:mm:ss" (day and month in
// the given order, hours padded with a blank), of a packed date and time.
[[nodiscard]] std::string StampText(uint16_t date, uint16_t time, DateOrder order);

// Reads a stamp text: two-digit numbers at positions 0, 3, 6, 9, 12 and 15
// (a blank may stand for a leading zero), whatever stands between them;
// years below 80 are 20xx, the others 19xx; the seconds are taken down to
// an even number (the lists keep two-second steps). Gives nothing when a
// number is missing or the date or time does not exist (month 13, day 32,
// 30-02, hour 25, minute 60): such a text is refused, never turned into
// another date.
[[nodiscard]] std::optional<FileTime> ParseStampText(std::string_view text, DateOrder order);

// --- Changes -------------------------------------------------------------------

// Whether a file is read-only, system or hidden (the file window does not
// delete or move such a file).
[[nodiscard]] bool IsProtectedEntry(const FileEntry& entry);

// Deletes the entry's file; on success the entry leaves its list
// (RemoveEntry). A file already gone gives kErrFileNotFound and stays listed.
[[nodiscard]] int DeleteEntryFile(FileEntry& entry);

// Renames the entry's file within its directory to the name the pattern
// makes of its name (operations/wildcard.h), and on success gives the entry
// the new name in place (RenameEntry). A new name that is empty, "." or
// "..", or that holds a '\' (which would lead into another directory) is
// refused with kErrInvalidName; an existing file of that name is never
// replaced (kErrAccessDenied). `newName` receives the name tried.
[[nodiscard]] int RenameEntryFile(FileEntry& entry, std::string_view pattern, std::string& newName);

// Applies the changes to the attributes the file has on disk now (not the
// ones in the list), sets them, and on success stores them in the entry.
[[nodiscard]] int ChangeEntryAttributes(FileEntry& entry, const AttributeChanges& changes);

// Sets the file's last-write date and time (whole seconds as given; the
// access time stays), and on success stores them in the entry. Changing
// the stamp needs no write permission, so a read-only file is stamped as it
// is and stays read-only.
[[nodiscard]] int StampOne(FileEntry& entry, const FileTime& stamp);

}  // namespace kesh
