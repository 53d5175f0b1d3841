// Drive map, mount table and the translation between program and host paths.
#include "platform/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

#include "platform/errors.h"
#include "platform/posix.h"
#include "platform/system.h"
#include "platform/text.h"

namespace kesh {

namespace {

// ---------------------------------------------------------------------------
// Program-wide state: the drive map. Readers take a snapshot, so a reload on
// the main thread never changes a map another thread is resolving against.

// The map with the open root of each drive; a snapshot keeps the handles
// open for as long as a reader holds it.
struct DriveTable {
    DriveMap map;
    std::array<std::shared_ptr<const DriveHandle>, kDriveLetters> handles;
};

std::mutex gDriveMutex;
std::shared_ptr<const DriveTable> gDrives = std::make_shared<const DriveTable>();

std::shared_ptr<const DriveTable> DriveSnapshot() {
    std::lock_guard<std::mutex> lock(gDriveMutex);
    return gDrives;
}

int LetterIndex(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

bool IsAsciiLetter(char c) { return LetterIndex(c) >= 0; }

// ---------------------------------------------------------------------------
// Host path helpers.

// The names of an absolute host path, "." and ".." applied lexically.
std::vector<std::string> HostComponents(std::string_view path) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view name = path.substr(pos, end - pos);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.emplace_back(name);
        }
        pos = end + 1;
    }
    return names;
}

// root joined with a name; root "/" does not double the slash.
void AppendHostName(std::string& path, std::string_view name) {
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
}

// Strips trailing slashes, keeping "/" itself.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// True when the drive root holds the path (both given as components); the
// number of root components is what the path must start with.
bool StartsWithComponents(const std::vector<std::string>& path, const std::vector<std::string>& root) {
    if (root.size() > path.size()) return false;
    return std::equal(root.begin(), root.end(), path.begin());
}

// The letter of the drive whose root is the longest prefix of the path, or
// -1; `rootDepth` receives the number of components of that root.
int DriveHolding(const DriveMap& map, const std::vector<std::string>& path, size_t& rootDepth) {
    int best = -1;
    size_t bestDepth = 0;
    for (int i = 0; i < kDriveLetters; ++i) {
        if (map.roots[i].empty()) continue;
        std::vector<std::string> root = HostComponents(map.roots[i]);
        if (!StartsWithComponents(path, root)) continue;
        if (best < 0 || root.size() > bestDepth) {
            best = i;
            bestDepth = root.size();
        }
    }
    rootDepth = bestDepth;
    return best;
}

// The canonical form of a host path (links resolved); empty when it does
// not exist.
std::string Canonical(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string out(resolved);
    free(resolved);
    return out;
}

bool RealDirectory(const std::string& path, std::string& canonical) {
    canonical = Canonical(path);
    return !canonical.empty() && IsDirectory(canonical);
}

// The entry of an open directory equal to `name` without regard to case;
// the byte-wise smallest when several are. Empty when there is none.
std::string FindNoCase(int dirFd, const std::string& name) {
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return {};
    }
    std::string best;
    while (const dirent* entry = readdir(dir)) {
        std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..") continue;
        if (!EqualNoCase(candidate, name)) continue;
        if (best.empty() || candidate < best) best = candidate;
    }
    closedir(dir);
    return best;
}

// ---------------------------------------------------------------------------
// Mount table.

// Decodes the octal escapes (\040 for a blank and the like) of mountinfo.
std::string DecodeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::vector<std::string_view> SplitBlanks(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        if (pos >= line.size()) break;
        size_t end = line.find(' ', pos);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

bool ParseUnsigned(std::string_view text, unsigned& value) {
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

// File systems that never hold a user's files, or that only repeat others.
bool IsPseudoFileSystem(const std::string& type) {
    static const std::set<std::string> kPseudo = {
        "proc",      "sysfs",       "devtmpfs",   "tmpfs",      "ramfs",     "cgroup",
        "cgroup2",   "devpts",      "mqueue",     "debugfs",    "tracefs",   "securityfs",
        "pstore",    "bpf",         "autofs",     "configfs",   "fusectl",   "hugetlbfs",
        "binfmt_misc", "efivarfs",  "rpc_pipefs", "nsfs",       "overlay",   "squashfs",
        "selinuxfs", "nfsd",        "rootfs",     "sockfs",     "pipefs",    "devfs",
        "fuse.lxcfs", "fuse.gvfsd-fuse", "fuse.portal", "fuse.snapfuse"};
    return kPseudo.count(type) != 0;
}

bool IsNetworkOrUserFileSystem(const std::string& type) {
    static const std::set<std::string> kNetwork = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "virtiofs", "ceph", "glusterfs",
        "afs", "lustre", "gpfs", "zfs", "fuseblk"};
    return kNetwork.count(type) != 0 || type.rfind("fuse.", 0) == 0;
}

std::string UpperLetter(int index) { return std::string(1, static_cast<char>('A' + index)); }

// The map from the mounts: C: is "/", the other real file systems follow in
// mount-path order, leaving out repeats of a file system already taken.
DriveMap MapFromMounts(std::string_view mountInfo, const DirectoryProbe& probe,
                       std::vector<std::string>& messages) {
    DriveMap map;
    map.roots[2] = "/";
    std::vector<MountEntry> mounts = ParseMountInfo(mountInfo);

    // Where several mounts share a mount point, the last one listed is on top.
    std::map<std::string, MountEntry> topmost;
    for (MountEntry& mount : mounts) topmost[mount.mountPoint] = std::move(mount);

    std::set<std::tuple<unsigned, unsigned, std::string>> taken;
    auto rootMount = topmost.find("/");
    if (rootMount != topmost.end()) {
        const MountEntry& m = rootMount->second;
        taken.insert({m.devMajor, m.devMinor, m.root});
    }
    int next = 3;  // D:
    for (const auto& [point, mount] : topmost) {  // std::map: mount-path order
        if (point == "/" || !IsRealFileSystem(mount)) continue;
        if (!taken.insert({mount.devMajor, mount.devMinor, mount.root}).second) continue;
        std::string canonical;
        if (!probe(point, canonical)) continue;  // a file mounted over a file, or gone
        if (next >= kDriveLetters) {
            messages.push_back("No drive letter left for " + point);
            continue;
        }
        map.roots[next++] = WithoutTrailingSlash(canonical);
    }
    return map;
}

// Trims ASCII blanks and tabs at both ends.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The map from KESH_DRIVES; bad entries are described in messages.
DriveMap MapFromVariable(std::string_view text, const DirectoryProbe& probe,
                         std::vector<std::string>& messages) {
    DriveMap map;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view entry = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (entry.empty()) continue;

        const std::string quoted = "\"" + std::string(entry) + "\"";
        size_t equals = entry.find('=');
        std::string_view letterPart = equals == std::string_view::npos ? entry : entry.substr(0, equals);
        if (letterPart.size() == 2 && letterPart[1] == ':') letterPart.remove_suffix(1);
        if (equals == std::string_view::npos || letterPart.size() != 1 || !IsAsciiLetter(letterPart[0])) {
            messages.push_back("KESH_DRIVES: " + quoted + " is not of the form LETTER=DIRECTORY; left out");
            continue;
        }
        const int index = LetterIndex(letterPart[0]);
        const std::string drive = UpperLetter(index) + ":";
        std::string path(Trim(entry.substr(equals + 1)));
        if (path.empty() || path.front() != '/') {
            messages.push_back("KESH_DRIVES: " + quoted + " does not give an absolute directory; left out");
            continue;
        }
        if (!map.roots[index].empty()) {
            messages.push_back("KESH_DRIVES: " + drive + " is given more than once; " + quoted + " left out");
            continue;
        }
        std::string canonical;
        if (!probe(path, canonical)) {
            messages.push_back("KESH_DRIVES: " + path + " (drive " + drive + ") is not a directory; left out");
            continue;
        }
        map.roots[index] = WithoutTrailingSlash(canonical);
    }
    return map;
}

bool IsEmpty(const DriveMap& map) {
    return std::all_of(map.roots.begin(), map.roots.end(), [](const std::string& r) { return r.empty(); });
}

// The host names of a parsed path; kErrInvalidName for a name holding a NUL
// byte.
int HostNames(const ProgramPath& path, std::vector<std::string>& names) {
    names.clear();
    names.reserve(path.names.size());
    for (const std::string& name : path.names) {
        if (name.find('\0') != std::string::npos) return kErrInvalidName;
        names.push_back(ProgramNameToHost(name));
    }
    return kOk;
}

constexpr int kMaxLinks = 40;  // as the kernel allows on one lookup

// Where a link found on the way leads, as names below the drive's root:
// `resolved` is the link-free place of the directory holding the link. The
// target is taken lexically (its ".." against those names). False when it
// leads outside the drive.
bool LinkTargetNames(const DriveHandle& drive, const std::vector<std::string>& resolved, const std::string& target,
                     std::vector<std::string>& names) {
    if (!target.empty() && target.front() == '/') {
        const std::vector<std::string> whole = HostComponents(target);
        const std::vector<std::string> root = HostComponents(drive.host);
        if (!StartsWithComponents(whole, root)) return false;
        names.assign(whole.begin() + static_cast<std::ptrdiff_t>(root.size()), whole.end());
        return true;
    }
    names = resolved;
    size_t pos = 0;
    while (pos <= target.size()) {
        size_t end = target.find('/', pos);
        if (end == std::string::npos) end = target.size();
        const std::string name = target.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (names.empty()) return false;  // above the drive's root
            names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    return true;
}

// The text of a symbolic link of an open directory.
bool ReadLinkAt(int dirFd, const std::string& name, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = readlinkat(dirFd, name.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            target = std::move(buffer);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// How a name is looked for in its directory.
enum class NameMatch { Exact, AnyCase };

// Walks names from a drive's root: each name that exists as written is
// taken, else (AnyCase) the entry equal to it without regard to case; a link on
// the way is replaced by the names of its target when that lies inside the
// drive. The first name that matches nothing, and everything after it, is
// kept as typed. `resolved` receives the host names below the root.
int WalkNames(const DriveHandle& drive, std::vector<std::string> pending, LastName last, NameMatch match,
              std::vector<std::string>& resolved) {
    resolved.clear();
    if (drive.fd < 0) return kErrPathNotFound;
    UniqueFd current(openat(drive.fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.Valid()) return DirectoryOpenError(errno);
    int links = 0;
    size_t next = 0;
    while (next < pending.size()) {
        const bool isLast = next + 1 == pending.size();
        if (isLast && last == LastName::AsGiven) break;
        std::string name = pending[next];
        struct stat st;
        if (fstatat(current.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (match == NameMatch::Exact) break;
            name = FindNoCase(current.Get(), name);
            if (name.empty() || fstatat(current.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;
        }
        if (S_ISLNK(st.st_mode) && (!isLast || last == LastName::Directory)) {
            std::string target;
            std::vector<std::string> names;
            if (++links > kMaxLinks || !ReadLinkAt(current.Get(), name, target) ||
                !LinkTargetNames(drive, resolved, target, names))
                return kErrPathNotFound;
            // Start again from the root with the link's target in its place.
            names.insert(names.end(), pending.begin() + static_cast<std::ptrdiff_t>(next) + 1, pending.end());
            pending = std::move(names);
            next = 0;
            resolved.clear();
            current.Reset(openat(drive.fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!current.Valid()) return DirectoryOpenError(errno);
            continue;
        }
        resolved.push_back(name);
        ++next;
        if (isLast) break;
        const int fd = S_ISDIR(st.st_mode)
                           ? openat(current.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                           : -1;
        if (fd < 0) break;  // nothing below a file, or a directory that may not be searched
        current.Reset(fd);
    }
    resolved.insert(resolved.end(), pending.begin() + static_cast<std::ptrdiff_t>(next), pending.end());
    return kOk;
}

std::shared_ptr<const DriveHandle> OpenDriveHandle(const std::string& root) {
    auto handle = std::make_shared<DriveHandle>();
    handle->host = root;
    handle->fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return handle;
}

}  // namespace

// ---------------------------------------------------------------------------

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string_view> f = SplitBlanks(line);
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        if (f.size() < 6 || dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 3) continue;
        MountEntry m;
        unsigned id = 0, parent = 0;
        if (!ParseUnsigned(f[0], id) || !ParseUnsigned(f[1], parent)) continue;
        const size_t colon = f[2].find(':');
        if (colon == std::string_view::npos || !ParseUnsigned(f[2].substr(0, colon), m.devMajor) ||
            !ParseUnsigned(f[2].substr(colon + 1), m.devMinor))
            continue;
        m.id = static_cast<int>(id);
        m.parentId = static_cast<int>(parent);
        m.root = DecodeMountField(f[3]);
        m.mountPoint = DecodeMountField(f[4]);
        m.fsType = DecodeMountField(dash[1]);
        m.source = DecodeMountField(dash[2]);
        mounts.push_back(std::move(m));
    }
    return mounts;
}

bool IsRealFileSystem(const MountEntry& mount) {
    if (IsPseudoFileSystem(mount.fsType)) return false;
    if (mount.source.rfind("/dev/", 0) == 0) return true;
    return IsNetworkOrUserFileSystem(mount.fsType);
}

namespace {

// The messages quote the variable and mount paths, which may hold anything:
// each is made one printable line, never a terminal control sequence.
void MakePrintable(std::vector<std::string>& messages, size_t from) {
    for (size_t i = from; i < messages.size(); ++i) messages[i] = PrintableText(messages[i]);
}

DriveMap MapFromSources(const std::optional<std::string>& keshDrives, std::string_view mountInfo,
                        const DirectoryProbe& probe, std::vector<std::string>& messages) {
    if (keshDrives) {
        // The user chose the drives: when none of them is usable, there are
        // none (the caller says so and ends) rather than a different set.
        DriveMap map = MapFromVariable(*keshDrives, probe, messages);
        if (IsEmpty(map)) messages.push_back("KESH_DRIVES names no usable drive");
        return map;
    }
    return MapFromMounts(mountInfo, probe, messages);
}

}  // namespace

DriveMap BuildDriveMap(const std::optional<std::string>& keshDrives, std::string_view mountInfo,
                       const DirectoryProbe& probe, std::vector<std::string>& messages) {
    const size_t first = messages.size();
    DriveMap map = MapFromSources(keshDrives, mountInfo, probe, messages);
    MakePrintable(messages, first);
    return map;
}

std::vector<std::string> LoadDrives() {
    std::optional<std::string> variable;
    if (const char* value = std::getenv("KESH_DRIVES")) variable = value;
    std::vector<std::string> messages;
    SetDrives(BuildDriveMap(variable, ReadMountInfoText(), RealDirectory, messages));
    return messages;
}

DriveMap Drives() { return DriveSnapshot()->map; }

void SetDrives(const DriveMap& map) {
    auto fresh = std::make_shared<DriveTable>();
    fresh->map = map;
    for (int i = 0; i < kDriveLetters; ++i)
        if (!map.roots[i].empty()) fresh->handles[i] = OpenDriveHandle(map.roots[i]);
    std::lock_guard<std::mutex> lock(gDriveMutex);
    gDrives = std::move(fresh);
}

std::string DriveRoot(char letter) {
    const int index = LetterIndex(letter);
    if (index < 0) return {};
    return DriveSnapshot()->map.roots[index];
}

std::shared_ptr<const DriveHandle> DriveHandleFor(char letter) {
    const int index = LetterIndex(letter);
    if (index < 0) return nullptr;
    return DriveSnapshot()->handles[index];
}

std::string AvailableDrives() {
    auto table = DriveSnapshot();
    std::string letters;
    for (int i = 0; i < kDriveLetters; ++i)
        if (!table->map.roots[i].empty()) letters += static_cast<char>('A' + i);
    return letters;
}

uint32_t AvailableDriveMask() {
    auto table = DriveSnapshot();
    uint32_t mask = 0;
    for (int i = 0; i < kDriveLetters; ++i)
        if (!table->map.roots[i].empty()) mask |= 1u << i;
    return mask;
}

char CurrentDrive() {
    auto table = DriveSnapshot();
    size_t depth = 0;
    const int holder = DriveHolding(table->map, HostComponents(CurrentDirectory()), depth);
    if (holder >= 0) return static_cast<char>('A' + holder);
    for (int i = 0; i < kDriveLetters; ++i)
        if (!table->map.roots[i].empty()) return static_cast<char>('A' + i);
    return 0;
}

int QueryCurrentDirectory(std::string& programPath) {
    const std::string cwd = CurrentDirectory();
    if (cwd.empty()) return kErrPathNotFound;
    return FromHostPath(cwd, programPath);
}

int SetCurrentDirectory(const std::string& programPath) {
    DrivePlace place;
    if (int err = LocateExact(programPath, place)) return err;
    const int fd = OpenBeneath(place.root->fd, place.relative, O_PATH | O_DIRECTORY);
    if (fd < 0) return DirectoryOpenError(-fd);
    UniqueFd directory(fd);
    if (fchdir(directory.Get()) != 0) return DirectoryOpenError(errno);
    return kOk;
}

std::string HostNameToProgram(std::string_view hostName) {
    std::string out(hostName);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string ProgramNameToHost(std::string_view programName) {
    std::string out(programName);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

int ParseProgramPath(std::string_view text, ProgramPath& path) {
    ProgramPath out;
    std::string_view rest = text;
    if (rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0])) {
        out.drive = static_cast<char>('A' + LetterIndex(rest[0]));
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest[0] == '\\') {
        out.drive = CurrentDrive();
    } else {
        // Relative to the working directory.
        std::string cwd;
        if (int err = QueryCurrentDirectory(cwd)) return err;
        ProgramPath base;
        if (int err = ParseProgramPath(cwd, base)) return err;
        out = std::move(base);
    }
    if (DriveRoot(out.drive).empty()) return kErrInvalidDrive;
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t end = rest.find('\\', pos);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view name = rest.substr(pos, end - pos);
        if (name == "..") {
            if (!out.names.empty()) out.names.pop_back();
        } else if (!name.empty() && name != ".") {
            out.names.emplace_back(name);
        }
        pos = end + 1;
    }
    path = std::move(out);
    return kOk;
}

std::string FormatProgramPath(const ProgramPath& path) {
    std::string out(1, path.drive);
    out += ":\\";
    for (size_t i = 0; i < path.names.size(); ++i) {
        if (i > 0) out += '\\';
        out += path.names[i];
    }
    return out;
}

int ToHostPath(std::string_view programPath, std::string& hostPath) {
    DrivePlace place;
    if (int err = LocateExact(programPath, place)) return err;
    std::string out = place.root->host;
    if (place.relative != ".") AppendHostName(out, place.relative);
    hostPath = std::move(out);
    return kOk;
}

namespace {

// A program path taken apart for a call on its drive: the parsed path, its
// names in host form and the drive's handle.
int ParseOnDrive(std::string_view text, ProgramPath& parsed, std::vector<std::string>& names,
                 std::shared_ptr<const DriveHandle>& root) {
    if (int err = ParseProgramPath(text, parsed)) return err;
    if (int err = HostNames(parsed, names)) return err;
    root = DriveHandleFor(parsed.drive);
    return root ? kOk : kErrInvalidDrive;
}

// Host names below a drive's root as a relative path ("." for none).
std::string JoinRelative(const std::vector<std::string>& names) {
    std::string relative;
    for (const std::string& name : names) {
        if (!relative.empty()) relative += '/';
        relative += name;
    }
    return relative.empty() ? "." : relative;
}

}  // namespace

int LocateExact(std::string_view programPath, DrivePlace& place) {
    ProgramPath parsed;
    std::vector<std::string> names;
    std::shared_ptr<const DriveHandle> root;
    if (int err = ParseOnDrive(programPath, parsed, names, root)) return err;
    if (root->fd < 0) return kErrPathNotFound;
    place.root = std::move(root);
    place.relative = JoinRelative(names);
    return kOk;
}

int FollowLinksInside(const DrivePlace& place, DrivePlace& followed) {
    if (!place.root) return kErrPathNotFound;
    std::vector<std::string> resolved;
    if (int err = WalkNames(*place.root, HostComponents(place.relative), LastName::Directory, NameMatch::Exact,
                            resolved))
        return err;
    followed.root = place.root;
    followed.relative = JoinRelative(resolved);
    return kOk;
}

int ResolveTypedPath(std::string_view typed, std::string& programPath, LastName last) {
    ProgramPath parsed;
    std::vector<std::string> names;
    std::shared_ptr<const DriveHandle> root;
    if (int err = ParseOnDrive(typed, parsed, names, root)) return err;
    std::vector<std::string> resolved;
    if (int err = WalkNames(*root, std::move(names), last, NameMatch::AnyCase, resolved)) return err;
    parsed.names.clear();
    for (const std::string& name : resolved) parsed.names.push_back(HostNameToProgram(name));
    programPath = FormatProgramPath(parsed);
    return kOk;
}

int FromHostPath(std::string_view hostPath, std::string& programPath) {
    if (hostPath.empty() || hostPath.front() != '/') return kErrPathNotFound;
    auto table = DriveSnapshot();
    std::vector<std::string> names = HostComponents(hostPath);
    size_t depth = 0;
    int holder = DriveHolding(table->map, names, depth);
    if (holder < 0) {
        const std::string canonical = Canonical(std::string(hostPath));
        if (canonical.empty()) return kErrPathNotFound;
        names = HostComponents(canonical);
        holder = DriveHolding(table->map, names, depth);
        if (holder < 0) return kErrPathNotFound;
    }
    ProgramPath path;
    path.drive = static_cast<char>('A' + holder);
    for (size_t i = depth; i < names.size(); ++i) path.names.push_back(HostNameToProgram(names[i]));
    programPath = FormatProgramPath(path);
    return kOk;
}

}  // namespace kesh
