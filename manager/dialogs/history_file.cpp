#include "manager/dialogs/history_file.h"

#include <algorithm>
#include <cstring>

#include "manager/dialogs/history.h"
#include "platform/system.h"

namespace kesh {

namespace {

// Bytes the line editor never stores: a text holding one is damage.
bool HoldsControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// One record without its zero byte: key, '=', text.
void TakeRecord(std::string_view record) {
    if (record.size() < 3 || record[2] != '=') return;
    const std::optional<HistoryKind> kind = HistoryKindOfFileKey(record.substr(0, 2));
    const std::string_view text = record.substr(3);
    if (!kind || text.empty() || HoldsControlByte(text)) return;
    AppendLoadedHistory(*kind, text);  // a full list keeps its 16 texts
}

// Writes bytes as the whole new content of a file, making its directory
// first when it is missing.
int WriteWholeFile(const std::string& path, const void* data, size_t size) {
    const std::string directory = DirectoryOf(path);
    if (!directory.empty() && !IsDirectory(directory)) {
        if (int err = MakeDirectories(directory); err != 0) return err;
    }
    return ReplaceFileContents(path, data, size);
}

}  // namespace

std::vector<uint8_t> EncodeHistoryFile() {
    std::vector<uint8_t> out;
    for (HistoryKind kind : HistoryFileOrder()) {
        const HistoryList* list = HistoryOf(kind);
        const std::string_view key = HistoryFileKey(kind);
        for (int slot = 0; slot < list->count; ++slot) {
            const std::string& text = list->slots[static_cast<size_t>(slot)];
            out.insert(out.end(), key.begin(), key.end());
            out.push_back('=');
            out.insert(out.end(), text.begin(), text.end());
            out.push_back(0);
        }
    }
    return out;
}

void DecodeHistoryFile(std::span<const uint8_t> bytes) {
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const void* zero = std::memchr(data + pos, 0, bytes.size() - pos);
        if (zero == nullptr) break;  // a cut last record: its text is not whole
        const size_t end = static_cast<size_t>(static_cast<const char*>(zero) - data);
        TakeRecord(std::string_view(data + pos, end - pos));
        pos = end + 1;
    }
}

std::string KeshFilePath(std::string_view name, const SettingsSearch& search,
                         const std::string& programPath) {
    // A file shipped with the installed program is read but not replaced:
    // the user's own copy goes into the program path.
    const FoundFile found = FindKeshFile(name, search);
    if (!found.path.empty() && found.where != FoundIn::InstallDataDirectory) return found.path;
    return programPath + std::string(name);
}

void LoadHistory(const SettingsSearch& search) {
    const FoundFile found = FindKeshFile(kHistoryFileName, search);
    if (found.path.empty()) return;
    const std::optional<std::vector<uint8_t>> bytes = ReadFileHead(found.path, kMaxHistoryFileBytes);
    if (bytes) DecodeHistoryFile(*bytes);
}

int SaveHistory(const std::string& path) {
    const std::vector<uint8_t> bytes = EncodeHistoryFile();
    return WriteWholeFile(path, bytes.data(), bytes.size());
}

std::string QuoteForShell(std::string_view text) {
    if (text.empty()) return "''";
    std::string out;
    bool open = false;  // inside a single-quoted run
    for (char c : text) {
        if (c == '\'' || c == '\\') {
            if (open) out += '\'';
            open = false;
            out += '\\';
            out += c;
            continue;
        }
        if (!open) out += '\'';
        open = true;
        out += c;
    }
    if (open) out += '\'';
    return out;
}

std::string ExitFileText(const std::optional<std::string>& directory, std::string_view program,
                         const std::vector<std::string>& arguments) {
    if (directory) return "cd " + QuoteForShell(*directory) + "\n";
    std::string line = QuoteForShell(program);
    for (const std::string& arg : arguments) line += " " + QuoteForShell(arg);
    return line + "\n";
}

int SaveExitFile(const std::string& path, const std::string& text) {
    return WriteWholeFile(path, text.data(), text.size());
}

}  // namespace kesh
