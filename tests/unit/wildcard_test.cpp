// New names from a name and a pattern.
#include "manager/operations/wildcard.h"

#include <gtest/gtest.h>

namespace kesh {
namespace {

TEST(EditNameWithPattern, GivesTheNewNames) {
    struct Case {
        const char* name;
        const char* pattern;
        const char* edited;
    };
    const Case cases[] = {
        {"README.TXT", "*.*", "README.TXT"},
        {"README", "*.*", "README"},                  // no dot added
        {"README.TXT", "*.BAK", "README.BAK"},
        {"README", "*.BAK", "README.BAK"},
        {"README.TXT", "NEW.*", "NEW.TXT"},
        {"README.TXT", "NEW.TXT", "NEW.TXT"},         // no wildcard: the pattern itself
        {"README.TXT", "*", "README.TXT"},            // no dot: over the whole name
        {"README.TXT", "?????.*", "READM.TXT"},
        {"README.TXT", "A?C*.T?", "AECDME.TX"},       // others replace, ? keeps, * the rest
        {"AB.TXT", "????????.???", "AB.TXT"},         // ? past the end adds nothing
        {"archive.tar.gz", "*.bak", "archive.tar.bak"},  // the last dot splits
        {".profile", "*.OLD", ".profile.OLD"},        // a leading dot starts no extension
        {"A.TXT", "*.", "A"},                         // an empty extension drops the dot
        {"Überzug.txt", "?????.*", "Überz.txt"},      // characters, not bytes
        {"a\xff" "b.txt", "??.*", "a\xff.txt"},       // an invalid byte is one character
        {"my long file name.text", "*.BAK", "my long file name.BAK"},  // never cut
    };
    for (const Case& c : cases) EXPECT_EQ(EditNameWithPattern(c.name, c.pattern), c.edited) << c.name << " " << c.pattern;
}

}  // namespace
}  // namespace kesh
