// An archive's members as a directory of their own, and the command lines
// that list, extract and delete them. Model code: nothing here draws, asks
// or runs a program.
//
// The members of an archive become the file list of one directory record,
// the archive root, which belongs to no drive (its path is "\"): each
// member file is one entry named by its base name (8.3 or long, as every
// file), with the member's size, date and time and no attributes; member
// directories give no entry. Every entry's full member name as the listing
// gave it (the folders on its way included) is kept beside the list,
// indexed by the entry's `index`: that is the name the archiver is given.
//
// Command lines follow the definition's text: the command, then the
// archive's host path and a member name, each one word quoted for the shell
// with its bytes unchanged. Output the archiver writes goes to /dev/null,
// except a listing, which goes to the listing file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "manager/external/archivers.h"
#include "manager/external/listing.h"

namespace kesh {

struct DirNode;
struct FileEntry;

// The root's path: outside every drive.
inline constexpr std::string_view kArchiveRootPath = "\\";

// The listing layout of a definition (its lines 15 to 21).
ListingLayout LayoutOf(const ArchiverDef& def);

// Makes `root` the archive root over the member files of a listing, in
// listing order, and fills `memberNames` (by entry index). The entries are
// matched against the panes' filespecs and sorted as a directory's are.
void FillArchiveRoot(DirNode& root, const std::vector<ArchiveMember>& members,
                     std::vector<std::string>& memberNames);

// The member name of an entry of the archive root ("" when it has none).
std::string_view MemberNameOf(const FileEntry& entry, const std::vector<std::string>& memberNames);

// The member directory of a member name: "\" followed by its folders
// ("\DOCS" for DOCS/README.TXT), "\" for a member at the root.
std::string MemberDirectoryPath(std::string_view memberName);

// Whether extracting the member writes inside the destination: a member
// name that is absolute ('/' or '\' first, or a drive letter and colon) or
// holds a ".." component (between '/' or '\') would land outside it.
bool IsSafeMemberName(std::string_view memberName);

// "command 'archive' > 'listing'".
std::string ListCommandLine(std::string_view command, const std::string& archiveHost, const std::string& listingHost);
// "command 'archive' 'member' > /dev/null" (extract and delete).
std::string MemberCommandLine(std::string_view command, const std::string& archiveHost, std::string_view member);
// "command 'archive' '*' > /dev/null": every member.
std::string AllMembersCommandLine(std::string_view command, const std::string& archiveHost);

}  // namespace kesh
