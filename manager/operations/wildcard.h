// Renaming by pattern: the new name of a file from its old name and the
// pattern the user typed (copy, move and rename ask for one).
//
// A pattern without '*' or '?' is the new name itself. Otherwise the name
// and the pattern are each split at their last dot into a base and an
// extension (a name's leading dot starts no extension: ".profile" is a
// base), and each part of the pattern is applied to the same part of the
// name, character by character:
//  - '?' keeps the name's character at that place (nothing past its end);
//  - '*' keeps the rest of the name's part;
//  - any other character replaces the name's character at that place.
// A pattern without a dot is applied to the whole name. The dot is written
// only when the new extension is not empty. So "*.*" keeps a name,
// "*.BAK" changes the extension (README.TXT gives README.BAK, README gives
// README.BAK), "NEW.*" the base, "?????.TXT" keeps five characters.
// Characters are counted as the screen counts them (one per UTF-8
// character, one per invalid byte), and the result is never cut: a name too
// long for the file system is refused there.
#pragma once

#include <string>
#include <string_view>

namespace kesh {

[[nodiscard]] std::string EditNameWithPattern(std::string_view name, std::string_view pattern);

}  // namespace kesh
