// The text of a tree window row as the scenario tests compare it.
#pragma once

#include <string>

#include "platform/text.h"

namespace kesh::test {

// The tree text of a screen row (columns 1..57), trailing blanks removed.
inline std::string TreeText(const std::string& row) {
    size_t pos = 0;
    std::string out;
    int column = 0;
    while (pos < row.size()) {
        const size_t start = pos;
        SkipUtf8(row, pos);
        if (column >= 1 && column <= 57) out += row.substr(start, pos - start);
        ++column;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace kesh::test
