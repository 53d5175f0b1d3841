// Opening an archive and the archive window: the archiver's list command
// runs into a listing file in a private directory of kesh's own, the
// listing is read into the archive root (archive_members.h), and the file
// window runs over it in the archive view (view mode 7): one column, the
// archive's path on the title line, "ARCHIVE Statistics ", the archive
// menus and the archive view's key filter. Leaving it puts back everything
// it replaced: the current directory, the view, the pane's file-window
// record, the line format, the filespec, the menus and the screen.
//
// The archive window's commands hand their work to the archiver through the
// definition's command texts (archive_members.h builds the lines), run
// detached with the busy sign (RunQuietly): d and
// Ctrl+D delete members (the usual confirmations, then deleteFromArchive
// per member), e and Ctrl+E extract into a destination the user gives (the
// archiver runs there), v extracts one member into a private directory,
// shows it and removes the copy.
//
// Every archiver result is looked at: a list command that fails shows the
// "Archive Cannot be Accessed" box, a failed delete keeps the member and is
// reported, a failed extract is reported. A member whose name would land
// outside the destination (absolute, or with a ".." component) is shown but
// never extracted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "manager/external/archivers.h"

namespace kesh {

struct FileEntry;

// The current archive: set when an archive is opened, kept afterwards.
// Part of the session (core/session.h).
struct ArchiveSession {
    std::string archivePath;  // program path of the archive
    std::string archiveHost;  // its host path, for command lines
    std::string archiveDirectory;  // program path of its directory
    ArchiverDef definition;   // the definition that fitted it
    // While the archive window is open: the full member name of each entry
    // (by entry index); empty otherwise.
    std::vector<std::string> memberNames;
    bool windowOpen = false;
    // e or Ctrl+E wrote files since the archive was opened.
    bool extracted = false;
};
ArchiveSession& Archives();

// How an archive is opened: its window (Alt+F5) or its listing text (v).
enum class ArchiveOpen : uint8_t { Window, ListingText };

// Alt+F5 and v in the file window. A file no definition fits is viewed
// (internal viewer, or the configured viewer program) and false is given;
// otherwise true, after the window or the listing was shown (or the
// failure box). The file window is drawn again by its caller.
bool openArchive(const FileEntry& file, ArchiveOpen how);

// The member directory of an entry of the open archive window: "\" and
// the folders of its member name ("\DOCS"), "\" at the archive's root.
std::string MemberDirectoryOf(const FileEntry& entry);

// The archive window's commands on the active view (FileWindow().view).
// d and Ctrl+D first: whether the archive's definition can delete at all
// (else the refusal is reported and false given).
bool ArchiveCanDelete();
// One member out of the archive through the definition's delete command:
// 0 and the entry removed from its list, or an error number (the member
// stays) when the archiver failed.
int deleteFromArchive(FileEntry& entry);
// e: the member under the cursor extracted to a destination the user gives.
void extractOne(const FileEntry& entry);
// Ctrl+E: the tagged members. Gives true when it ran.
bool extractTagged();
// v: the member extracted into a private directory, shown, and removed.
void ViewMember(const FileEntry& entry);

}  // namespace kesh
