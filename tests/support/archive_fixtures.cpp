/*
 * Builds stored-only LZH and RAR archives byte by byte from a name-to-bytes map, and gives the
 * archive tests host helpers to read results with: every regular file under a directory, a shell
 * command's standard output, and the entries left behind whose names start with kesh-. Both
 * archive writers use the little-endian Put16/Put32 emitters, the DOS stamp and the backslash
 * filter, and each checksums its output with its own CRC routine. Every helper reports failure by
 * returning an empty result, never by an error or exception.
 */
#include "support/archive_fixtures.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace kesh::test {

namespace {

// Little-endian, low byte first: Put16(out, 0x1234) appends 0x34 then 0x12, and only the low 16
// bits of v are kept.
void Put16(std::string& out, uint32_t v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8 & 0xFF); }
void Put32(std::string& out, uint32_t v) { Put16(out, v & 0xFFFF), Put16(out, v >> 16); }

// The reflected CRC-32 (polynomial 0xEDB88320, start and result inverted), computed bit by bit
// without a table.
uint32_t Crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320 : 0);
    }
    return ~crc;
}
// Reflected CRC-16 with polynomial 0xA001, starting at 0 and not inverted at the end; StoredLzh
// writes it as each member's data checksum.
uint16_t Crc16(std::string_view bytes) {
    uint16_t crc = 0;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>((crc >> 1) ^ (crc & 1 ? 0xA001 : 0));
    }
    return crc;
}
// 1993-12-31 23:58:00 as a DOS date and time.
constexpr uint32_t kDosStamp = (13u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (58u << 5);

bool HasBackslash(const std::string& name) { return name.find('\\') != std::string::npos; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

std::string StoredLzh(const Members& members) {
    std::string out;
    for (const auto& [name, data] : members) {
        // Checked before '/' becomes '\\', so every backslash in the stored name is a separator.
        if (HasBackslash(name)) continue;
        std::string dosName = name;
        std::replace(dosName.begin(), dosName.end(), '/', '\\');
        std::string body = "-lh0-";
        Put32(body, static_cast<uint32_t>(data.size()));
        Put32(body, static_cast<uint32_t>(data.size()));
        Put32(body, kDosStamp);
        body += '\x20', body += '\0', body += static_cast<char>(dosName.size());
        body += dosName;
        Put16(body, Crc16(data));
        uint8_t sum = 0;
        // Header checksum is the byte sum mod 256 of the header after its two leading bytes. For
        // member "a" holding "hi", body is 5+4+4+4+3+1+2 = 23 bytes, so the member starts with 23
        // and that sum.
        for (unsigned char c : body) sum = static_cast<uint8_t>(sum + c);
        out += static_cast<char>(body.size()), out += static_cast<char>(sum);
        out += body + data;
    }
    // A zero header-size byte ends the archive.
    return out + '\0';
}

std::string StoredRar(const Members& members) {
    auto block = [](uint8_t type, uint16_t flags, const std::string& rest) {
        std::string head(1, static_cast<char>(type));
        Put16(head, flags);
        // The size counts the whole header, 2 CRC + 1 type + 2 flags + 2 size = 7, plus the rest.
        // For a member named "a" the rest is 25 + 1 = 26 bytes, so 33.
        Put16(head, static_cast<uint32_t>(7 + rest.size()));
        head += rest;
        std::string out;
        // Each header's CRC is the low half of the CRC-32 of everything after the CRC field
        // itself.
        Put16(out, Crc32(head) & 0xFFFF);
        return out + head;
    };
    // The fixed seven-byte marker, then the main header with six zero bytes, 13 bytes in all.
    std::string out = std::string("Rar!\x1A\x07\x00", 7) + block(0x73, 0, std::string(6, '\0'));
    for (const auto& [name, data] : members) {
        if (HasBackslash(name)) continue;
        std::string rest;
        Put32(rest, static_cast<uint32_t>(data.size()));
        Put32(rest, static_cast<uint32_t>(data.size()));
        rest += '\x03';  // made on Unix
        Put32(rest, Crc32(data));
        Put32(rest, kDosStamp);
        rest += '\x14', rest += '\x30';  // version 2.0, stored
        Put16(rest, static_cast<uint32_t>(name.size()));
        // Unix st_mode of a regular file with permissions 644, written in octal.
        Put32(rest, 0100644);
        out += block(0x74, 0x8000, rest + name) + data;
    }
    return out + block(0x7B, 0x4000, "");
}

// Keys are paths relative to hostDirectory. A missing or unreadable directory gives an empty map,
// because errors go to ec instead of throwing.
Members FilesUnder(const std::string& hostDirectory) {
    Members files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(hostDirectory, ec); it != std::filesystem::end(it);
         it.increment(ec)) {
        if (it->is_regular_file())
            files[std::filesystem::relative(it->path(), hostDirectory).string()] = ReadFile(it->path().string());
    }
    return files;
}

// Only standard output is captured, and the command's exit status is discarded. If popen fails,
// the result is an empty string.
std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        size_t got;
        while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
        pclose(pipe);
    }
    return out;
}

// Looks only at the directory's own entries, not below, in readdir order. A name counts when it
// begins with kesh-, and a directory that cannot be opened gives an empty list.
std::vector<std::string> PrivateLeftovers(const std::string& hostDirectory) {
    std::vector<std::string> left;
    if (DIR* dir = opendir(hostDirectory.c_str())) {
        while (const dirent* e = readdir(dir))
            if (std::string(e->d_name).rfind("kesh-", 0) == 0) left.push_back(e->d_name);
        closedir(dir);
    }
    return left;
}

}  // namespace kesh::test
