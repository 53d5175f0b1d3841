/*
 * Computes a file's new name from its old name and a typed pattern. A pattern without '*' or '?'
 * is returned unchanged. Otherwise, when the pattern has a dot, pattern and name are each split at
 * their last dot and ApplyPart runs on the bases and on the extensions separately. A pattern
 * without a dot runs on the whole name.
 */
#include "manager/operations/wildcard.h"

#include "platform/text.h"

namespace kesh {

namespace {

struct NameParts {
    std::string_view base;
    std::string_view extension;
    bool hasDot = false;
};

// A dot at position 0 counts as no dot, so ".profile" stays whole as a base with hasDot false,
// while "a.b.c" splits into "a.b" and "c".
NameParts SplitAtLastDot(std::string_view text) {
    const size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {text, {}, false};
    return {text.substr(0, dot), text.substr(dot + 1), true};
}

// One part of the pattern over the same part of the name.
std::string ApplyPart(std::string_view pattern, std::string_view name) {
    std::string out;
    // `at` walks the name one character per non-'*' pattern character, while `pos` walks the
    // pattern.
    size_t at = 0;  // the name's character at the pattern's place
    size_t pos = 0;
    while (pos < pattern.size()) {
        const size_t start = pos;
        SkipUtf8(pattern, pos);
        const std::string_view piece = pattern.substr(start, pos - start);
        // '*' copies the rest of the name's part and parks `at` at its end, so a later '?' adds
        // nothing while a later literal still appends.
        if (piece == "*") {
            if (at < name.size()) out += name.substr(at);
            at = name.size();
            continue;
        }
        const size_t nameStart = at;
        // Every other piece uses up one name character, if any is left, so a literal replaces a
        // character instead of inserting one: "X?" over "abc" gives "Xb".
        if (at < name.size()) SkipUtf8(name, at);
        if (piece == "?") out += name.substr(nameStart, at - nameStart);
        else out += piece;
    }
    return out;
}

}  // namespace

std::string EditNameWithPattern(std::string_view name, std::string_view pattern) {
    if (pattern.find_first_of("*?") == std::string_view::npos) return std::string(pattern);
    const NameParts p = SplitAtLastDot(pattern);
    if (!p.hasDot) return ApplyPart(pattern, name);
    const NameParts n = SplitAtLastDot(name);
    std::string out = ApplyPart(p.base, n.base);
    const std::string extension = ApplyPart(p.extension, n.extension);
    if (!extension.empty()) out += "." + extension;
    return out;
}

}  // namespace kesh
