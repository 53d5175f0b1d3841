// The internal viewer: one file, full screen, read-only, as text (optionally
// wrapped), as a character dump or as a hex dump, with the mask, the tab
// width, the position marker on the bottom frame line and a search that
// paints every occurrence on the page (pages.h is its model).
//
// The file is mapped, never read whole (platform/mapped_file.h): a file of
// any size opens at once and the viewer's memory does not grow with it. Its
// size is looked at again before every page, so a file that grows shows
// its new end and one that shrinks shows what is left (a page of a mapping
// that lost its file reads as zeros, it never ends the program).
// Directories, pipes, sockets and devices are refused with the file-error
// report (Access Denied) and never read; a file that cannot be opened is
// reported the same way; an empty file only sounds the warning.
//
// The search text lives between viewings (Viewer(), a part of the session),
// and the search in files hands its text over with NoteSearchInFiles.
#pragma once

#include <string>

namespace kesh {

struct FileEntry;

// What the viewer keeps between viewings.
struct ViewerSession {
    std::string searchText;  // at most 50 characters; empty: no search text
    // A search in files has run: the next viewing takes the newest search
    // text of the history (kind 2) as its own.
    bool searchInFilesDone = false;
};
ViewerSession& Viewer();

// For the search in files (Ctrl-S): a search has run, with its text added
// to the search-text history.
void NoteSearchInFiles();

// Views a file given by its program path (an archive member extracted, a
// listing). `fileName` decides the starting mode with the file's bytes (a
// name ending in ".COM" opens as a dump); empty: the path's last name.
void ViewFile(const std::string& path, const std::string& fileName = {});
// The same for a host path outside the drives (kesh's private working files).
void ViewHostFile(const std::string& hostPath, const std::string& fileName = {});
// Views a view-list entry (v in the file window); with a viewer program set
// (/V or the settings), that program runs on the file's host path instead.
void ViewEntry(const FileEntry& entry);

}  // namespace kesh
