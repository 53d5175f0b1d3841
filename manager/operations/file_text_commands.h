// The file-window commands that use tagged files without changing them:
// Ctrl-S keeps tagged only the files holding a text, p prints the current
// file, Ctrl-B writes a batch file with one command line per tagged file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kesh {

struct FileEntry;

// Ctrl-S: "SEARCH all tagged files for text:", then every tagged and
// matching file of the view is searched (both cores); the files without the
// text lose their tag. Escape (the cancel flag) stops the search; files not
// searched through keep their tags.
void SearchTagged();

// The print command found along PATH: "lp", else "lpr"; nullopt when neither
// exists.
std::optional<std::string> PrintCommand();

// p: the print command on the entry's host path; "Error: no print command
// (lp or lpr) found" when there is none.
void PrintFile(const FileEntry& entry);

// One line of a batch file: the mask with its first "%" and the character
// after it replaced by the path (the host path, quoted for the shell), every
// other character as it is; a line feed at the end.
std::string BatchLine(std::string_view mask, std::string_view quotedPath);

// Ctrl-B: "BATCH file name:" and "line mask:", then the batch file, written
// under a temporary name and renamed into place; a file that cannot be
// written is reported.
void WriteBatchFile();

}  // namespace kesh
