// Fixtures of the archive tests: archives of formats no tool here writes,
// built from members in code, and what the tests read back from the disk
// and from the archivers run directly.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kesh::test {

// Member name -> bytes.
using Members = std::map<std::string, std::string>;

// An lha archive of level-0 headers, method -lh0- (stored), '\' separators
// (so a name with a backslash is left out), every stamp 1993-12-31 23:58.
std::string StoredLzh(const Members& members);

// A rar archive (the format of rar 2.9 to 4) of stored members, made on
// Unix; its readers take a backslash for a separator too, so a name with
// one is left out. Every stamp 1993-12-31 23:58.
std::string StoredRar(const Members& members);

// The regular files under a host directory, by relative path, with their
// bytes.
Members FilesUnder(const std::string& hostDirectory);

// What a shell command writes on its standard output.
std::string CommandOutput(const std::string& command);

// The names kesh's private directories left in a host directory.
std::vector<std::string> PrivateLeftovers(const std::string& hostDirectory);

}  // namespace kesh::test
