// The archiver definitions: the text file ARCHIVER.KCF that says which
// outside programs list, extract, add to and delete from each kind of
// archive, how to recognise an archive by its bytes, and how to read a
// listing. kesh reads no archive format itself.
//
// The file: a header line, the number of lines per definition (at least
// 21), then definitions of exactly 21 lines each, with blank or
// comment-only lines allowed between them. Three kinds of line:
//  - value: the text before the first ';', without blanks and tabs at
//    either end;
//  - number: the text before the first ';' read as a signed decimal number
//    (leading white space skipped, stopping at the first non-digit, no
//    digits give 0; numbers beyond the 32-bit range stop at its ends);
//  - raw: the whole line, ';', blanks and tabs included.
// A line ends at a line feed; a carriage return before it is dropped, and
// so is everything from a NUL byte on. Lines are read whole, however long.
//
// Model code: nothing here draws or asks. Start-up keeps the list in
// Program().archivers and reports the error number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings.h"

namespace kesh {

inline constexpr std::string_view kArchiverFileName = "ARCHIVER.KCF";

// One definition, its 21 lines in order. An empty text means the line gave
// none (the command is absent).
struct ArchiverDef {
    std::string archiverName;     // 1: shown when creating an archive
    std::string line2;            // 2: kept, not used
    int32_t signatureOffset = 0;  // 3: 0 or more from the start, negative from the end
    std::string listCommand;      // 4: lists an archive (never empty)
    std::string extractCommand;   // 5
    std::string line6;            // 6: kept, not used
    std::string line7;            // 7: kept, not used
    std::string addCommand;       // 8: empty: cannot create archives
    std::string line9;            // 9: kept, not used
    std::string recurseOption;    // 10: empty: no recursion option
    std::string line11;           // 11: kept, not used
    std::string line12;           // 12: kept, not used
    std::string deleteCommand;    // 13
    std::string signatureBytes;   // 14: raw line, escapes decoded (DecodeSignature)
    std::string listStartMarker;  // 15: raw: the listing's column header starts so
    std::string listEndMarker;    // 16: raw: the line that ends the members
    int32_t sizeField = 0;        // 17: field of the size in the header line, from 0
    int32_t line18 = 0;           // 18: kept, not used
    int32_t dateField = 0;        // 19: field of the date
    int32_t timeAfterDate = 0;    // 20: non-zero: the time is the word after the date
    int32_t nameField = 0;        // 21: field where the name starts; 0: first column only
};

// The loader's error numbers (0: at least one definition loaded).
enum ArchiverError : int {
    kArchiversLoaded = 0,
    kArchiverFileNotFound = 1,   // not in the search (FindKeshFile)
    kArchiverFileUnreadable = 2, // found, but it could not be read
    kArchiverBadHeader = 3,      // header line missing, empty or below 21
    kArchiverNoDefinition = 4,   // no complete definition
};

struct ArchiverLoad {
    std::vector<ArchiverDef> list;  // in file order
    int error = kArchiversLoaded;
};

// Reads the definitions from the file's text. Reading stops, keeping the
// definitions completed before, at the end of the text inside a definition
// and at a definition whose line 4 (the list command) is empty.
ArchiverLoad ParseArchivers(std::string_view text);

// Finds ARCHIVER.KCF as the other kesh files are found (FindKeshFile:
// working directory first, the installed one last) and reads it.
ArchiverLoad loadArchivers(const SettingsSearch& search);

// The bytes line 14 stands for, read left to right: comments /* ... */
// (nesting) give nothing, any other '/' is dropped; a backslash escapes
// \\ \a \b \t \n \r \' \" , \x with hex digits (any number, low eight bits
// kept; \x without one is 'x'), decimal digits (any number, low eight bits),
// and any other character stands for itself. The result ends before its
// first zero byte.
std::string DecodeSignature(std::string_view raw);

// A signature is compared on at most this many bytes.
inline constexpr size_t kSignatureCompareLimit = 79;

// The first definition that fits the file (a path in program form): its
// signature is found at its offset (only those bytes are read), and the
// programs of its list and extract commands can be started (findProgram).
// Null when none fits or the file cannot be opened.
const ArchiverDef* identifyArchive(const std::string& path, const std::vector<ArchiverDef>& list);

// Whether the definition's signature lies in the given bytes read at its
// offset (fewer bytes than the signature, or an empty one, never fit).
bool SignatureFits(const ArchiverDef& def, std::string_view bytesAtOffset);

// The program a command starts: its text up to the first blank.
std::string_view CommandProgram(std::string_view command);

// The full path of a program as the command interpreter would find it: a
// regular file the user may execute, along PATH (a name with a '/' where it
// is); nullopt when there is none.
std::optional<std::string> findProgram(std::string_view name);

}  // namespace kesh
