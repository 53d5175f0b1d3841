#include "manager/external/archivers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/text.h"

namespace kesh {

namespace {

// More than any real definitions file holds; a longer file is read up to
// here, as if it ended there.
constexpr size_t kArchiverFileLimit = size_t{1} << 20;

// The file's lines, one at a time, each cut at a NUL byte.
class LineReader {
public:
    explicit LineReader(std::string_view text) : lines_(text) {}

    // The next line without its line end; nullopt at the end of the text.
    std::optional<std::string_view> Next() {
        std::optional<std::string_view> line = lines_.Next();
        if (!line) return line;
        // The cut at NUL comes first, so a carriage return after a NUL goes with it; then every
        // trailing carriage return is dropped, not just one.
        line = line->substr(0, line->find('\0'));
        while (!line->empty() && line->back() == '\r') line->remove_suffix(1);
        return line;
    }

private:
    TextLines lines_;
};

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view BeforeComment(std::string_view line) { return line.substr(0, line.find(';')); }

std::string ValueOf(std::string_view line) {
    std::string_view v = BeforeComment(line);
    while (!v.empty() && IsBlankOrTab(v.front())) v.remove_prefix(1);
    while (!v.empty() && IsBlankOrTab(v.back())) v.remove_suffix(1);
    return std::string(v);
}

int32_t NumberOf(std::string_view line) {
    std::string_view v = BeforeComment(line);
    size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || (v[i] >= '\t' && v[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    int64_t value = 0;
    // Digits build up clamped at 2^31 so long digit runs cannot overflow: "99999999999" stops at
    // 2147483648, which becomes -2147483648 with a minus sign and 2147483647 without one.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        value = value * 10 + (v[i] - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value > std::numeric_limits<int32_t>::max() ? value - 1 : value);
}

// Lines 2 to 21 of a definition by their kinds; false when the text ends
// before the last one.
bool ReadDefinitionBody(LineReader& lines, ArchiverDef& def) {
    // All twenty lines are taken before any is read, and blank or comment-only lines here count as
    // lines of the definition, unlike between definitions.
    std::array<std::string_view, 20> body;
    for (std::string_view& line : body) {
        std::optional<std::string_view> next = lines.Next();
        if (!next) return false;
        line = *next;
    }
    def.line2 = ValueOf(body[0]);
    def.signatureOffset = NumberOf(body[1]);
    def.listCommand = ValueOf(body[2]);
    def.extractCommand = ValueOf(body[3]);
    def.line6 = ValueOf(body[4]);
    def.line7 = ValueOf(body[5]);
    def.addCommand = ValueOf(body[6]);
    def.line9 = ValueOf(body[7]);
    def.recurseOption = ValueOf(body[8]);
    def.line11 = ValueOf(body[9]);
    def.line12 = ValueOf(body[10]);
    def.deleteCommand = ValueOf(body[11]);
    def.signatureBytes = DecodeSignature(body[12]);
    // The markers are kept raw, so a ';', blanks and tabs on these lines are part of them.
    def.listStartMarker = std::string(body[13]);
    def.listEndMarker = std::string(body[14]);
    def.sizeField = NumberOf(body[15]);
    def.line18 = NumberOf(body[16]);
    def.dateField = NumberOf(body[17]);
    def.timeAfterDate = NumberOf(body[18]);
    def.nameField = NumberOf(body[19]);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The byte an escape stands for; `i` is at the character after the
// backslash and ends after the escape.
char EscapedByte(std::string_view raw, size_t& i) {
    const char c = raw[i++];
    switch (c) {
        case 'a': return '\a';
        case 'b': return '\b';
        case 't': return '\t';
        case 'n': return '\n';
        case 'r': return '\r';
        case 'x': {
            // "\x" not followed by a hex digit gives 'x', and the following character is read
            // again as ordinary text.
            if (i >= raw.size() || HexDigit(raw[i]) < 0) return 'x';
            unsigned value = 0;
            for (; i < raw.size() && HexDigit(raw[i]) >= 0; ++i)
                value = (value << 4 | static_cast<unsigned>(HexDigit(raw[i]))) & 0xFF;
            return static_cast<char>(value);
        }
        default: break;
    }
    if (!IsDigit(c)) return c;  // \\ \' \" and any other character: itself
    unsigned value = static_cast<unsigned>(c - '0');
    for (; i < raw.size() && IsDigit(raw[i]); ++i)
        value = (value * 10 + static_cast<unsigned>(raw[i] - '0')) & 0xFF;
    return static_cast<char>(value);
}

}  // namespace

std::string DecodeSignature(std::string_view raw) {
    std::string out;
    int commentDepth = 0;
    size_t i = 0;
    while (i < raw.size()) {
        if (raw.compare(i, 2, "/*") == 0) {
            ++commentDepth;
            i += 2;
        } else if (commentDepth > 0) {
            if (raw.compare(i, 2, "*/") == 0) {
                --commentDepth;
                i += 2;
            } else {
                ++i;
            }
        } else if (raw[i] == '/') {
            ++i;
        } else if (raw[i] == '\\' && i + 1 < raw.size()) {
            ++i;
            out += EscapedByte(raw, i);
        } else {
            out += raw[i++];
        }
    }
    // An escape giving zero, such as "\0", ends the signature at that point.
    return out.substr(0, out.find('\0'));
}

ArchiverLoad ParseArchivers(std::string_view text) {
    ArchiverLoad load;
    LineReader lines(text);
    std::optional<std::string_view> header = lines.Next();
    // The header's number is only checked against 21; every definition is still read as a name
    // line plus twenty.
    if (!header || ValueOf(*header).empty() || NumberOf(*header) < 21) {
        load.error = kArchiverBadHeader;
        return load;
    }
    while (std::optional<std::string_view> line = lines.Next()) {
        ArchiverDef def;
        def.archiverName = ValueOf(*line);
        // An empty value line (blank or only a comment) between definitions is skipped; the first
        // non-empty one is taken as a name.
        if (def.archiverName.empty()) continue;
        // Definitions read before the incomplete one, or before the one without a list command,
        // are kept.
        if (!ReadDefinitionBody(lines, def) || def.listCommand.empty()) break;
        load.list.push_back(std::move(def));
    }
    if (load.list.empty()) load.error = kArchiverNoDefinition;
    return load;
}

ArchiverLoad loadArchivers(const SettingsSearch& search) {
    const FoundFile found = FindKeshFile(kArchiverFileName, search);
    if (found.path.empty()) return ArchiverLoad{{}, kArchiverFileNotFound};
    // A file that cannot be read gives error 2 with no definitions.
    std::optional<std::vector<uint8_t>> bytes = ReadFileHead(found.path, kArchiverFileLimit);
    if (!bytes) return ArchiverLoad{{}, kArchiverFileUnreadable};
    return ParseArchivers(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

bool SignatureFits(const ArchiverDef& def, std::string_view bytesAtOffset) {
    const std::string_view signature =
        std::string_view(def.signatureBytes).substr(0, kSignatureCompareLimit);
    return !signature.empty() && bytesAtOffset.substr(0, signature.size()) == signature;
}

// Without a blank the whole command is the program.
std::string_view CommandProgram(std::string_view command) { return command.substr(0, command.find(' ')); }

std::optional<std::string> findProgram(std::string_view name) { return FindProgramOnPath(name); }

const ArchiverDef* identifyArchive(const std::string& path, const std::vector<ArchiverDef>& list) {
    FileReader file;
    if (file.Open(path) != 0) return nullptr;
    // One buffer serves every definition; only as many bytes as each signature compares are read
    // into it.
    std::array<char, kSignatureCompareLimit> buffer{};
    for (const ArchiverDef& def : list) {
        const size_t n = std::min(def.signatureBytes.size(), kSignatureCompareLimit);
        if (n == 0) continue;
        const int64_t got = file.ReadAt(def.signatureOffset, buffer.data(), n);
        if (got < 0 || !SignatureFits(def, std::string_view(buffer.data(), static_cast<size_t>(got)))) continue;
        // A definition whose programs are missing is passed over, so a later definition with the
        // same signature can still fit.
        if (!findProgram(CommandProgram(def.listCommand)) || !findProgram(CommandProgram(def.extractCommand)))
            continue;
        return &def;
    }
    return nullptr;
}

}  // namespace kesh
