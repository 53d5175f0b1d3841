// The file window's commands that change files in place: d and Ctrl-D
// delete, r renames, a and Ctrl-A change attributes, n and Ctrl-N set the
// last-write date and time. Each single-file command acts on the file at a
// position of the active pane's view (FileWindow().view); each tagged
// command on every tagged and matching file of the view, through the walk
// of operations/batch_window.h.
//
// Every command clears the three bottom rows, writes its title at column 0
// of the first menu row and its help text at column 0 of the key-help row,
// the file's name in the current highlight after the title, asks, calls the
// engine (operations/changes.h) and reports a failure with ReportFileError;
// in a tagged command Escape in a report ends the command. Afterwards the
// command menu is drawn again. The caller (the file window) moves the
// cursor and redraws the page: AfterCurrentFileRemoved after a single
// delete, AfterTaggedFilesChanged after a tagged command, DrawFileList
// after a change of one file; a false from either of the first two means
// the view is empty and the window is left.
#pragma once

#include <cstdint>

namespace kesh {

// "DELETE file:", "Delete this file?", Y/N/Escape. A read-only, system or
// hidden file is refused ("Error: File is read-only/system/hidden").
// Gives whether the file was deleted (the entry left every view).
bool DeleteFile(uint64_t position);

// "DELETE all tagged files", "Confirm delete for each file?" (Escape ends
// the command). With confirmation each file is asked about as DeleteFile
// does, and the first file not deleted ends the command; without, a
// read-only, system or hidden file is refused with a message whose Escape
// ends the command and whose other keys skip the file. Gives whether the
// command ran (not Escape at the question).
bool DeleteTagged();

// "RENAME file:" "to:": the typed text, a pattern as copy takes it, makes
// the new name within the file's directory; the entry takes the new name in
// place (neither sorted nor matched again). Gives whether the file system
// accepted the new name.
bool RenameFile(uint64_t position);

// "ATTRIBUTES for file:" / "ATTRIBUTES for all tagged files": "+/- RASH"
// changes applied to the attributes on disk.
void SetAttributes(uint64_t position);
bool SetAttributesTagged();

// "STAMP file:" / "STAMP all tagged files to:": a new last-write date and
// time, "dd-mm-yy hh:mm:ss" in the working date order. A text that is no
// real date and time is refused ("Error: Invalid date or time").
void StampFile(uint64_t position);
bool StampTagged();

}  // namespace kesh
