#include "manager/files/sorting.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/text.h"
#include "manager/tree/tree.h"

namespace kesh {

namespace {

// Views longer than this always get the two-pass order.
constexpr size_t kTwoPassThreshold = 1000;

// --- Keys ---------------------------------------------------------------------
//
// An entry's display name becomes a byte string whose plain byte order is
// the order of its characters folded to upper case (the order CompareNoCase
// gives): each folded character is written in the UTF-8 pattern, which keeps
// code point order, extended to the values above U+10FFFF that stand for
// invalid bytes. No byte of a name key is 0, so a key that is a proper prefix
// of another sorts first, and zero padding behind a key does not change its
// order.

constexpr size_t kDisplayChars = 12;
constexpr size_t kExtFirstChar = 9;  // the extension: characters 10 to 12
constexpr size_t kExtChars = 3;

struct NameKey {
    std::array<uint8_t, kDisplayChars * 4> bytes;  // only `length` bytes are set
    uint8_t length = 0;
    uint8_t extStart = 0;  // byte offset of the extension's first character
};

// The right-pointing marker that ends a cut long name is character 0x10
// of the display name: it sorts below every printable character, so a cut
// name comes before every name that goes on past the same 11 characters.
constexpr uint8_t kMarkerKey[] = {0x10};

void PutCode(NameKey& key, uint32_t code) {
    uint8_t* out = key.bytes.data() + key.length;
    if (code < 0x80) {
        out[0] = static_cast<uint8_t>(code);
        key.length += 1;
    } else if (code < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (code >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        key.length += 2;
    } else if (code < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (code >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        key.length += 3;
    } else {
        out[0] = static_cast<uint8_t>(0xF0 | (code >> 18));
        out[1] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
        out[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        key.length += 4;
    }
}

inline uint8_t UpperAscii(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c; }

// Byte-parallel helpers over 64-bit words read from memory in little-endian
// order (byte 0 is the lowest).
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr uint64_t kBlanks = kOnes * ' ';
// High bit set in each byte that is 0; above the lowest such byte there may
// be false ones, so only the lowest is used.
inline uint64_t ZeroBytes(uint64_t x) { return (x - kOnes) & ~x & kHighBits; }
// Bytes [0, n) of a word kept, the others 0 (n up to 8).
inline uint64_t LowBytes(uint64_t x, size_t n) { return n >= 8 ? x : x & ((uint64_t{1} << (8 * n)) - 1); }
// Bytes [0, n) kept, the others blanks.
inline uint64_t PadBlanks(uint64_t x, size_t n) { return LowBytes(x, n) | (kBlanks & ~LowBytes(~uint64_t{0}, n)); }
// ASCII lower-case letters to upper case in every byte (bytes below 0x80).
inline uint64_t UpperBytes(uint64_t x) {
    const uint64_t fromA = x + kOnes * (0x80 - 'a');
    const uint64_t pastZ = x + kOnes * (0x80 - 'z' - 1);
    return x ^ (((fromA & ~pastZ) & kHighBits) >> 2);
}
inline size_t LowestByte(uint64_t bits) { return static_cast<size_t>(__builtin_ctzll(bits)) / 8; }

// AsciiNameKey for a name that has 16 readable bytes in the arena, a word at
// a time. Gives false for a name it leaves to the byte loop.
bool AsciiNameKeyWide(const uint8_t* p, bool isLong, NameKey& key) {
    if constexpr (std::endian::native != std::endian::little) return false;
    uint64_t lo, hi;
    std::memcpy(&lo, p, 8);
    std::memcpy(&hi, p + 8, 8);
    const uint64_t zeroLo = ZeroBytes(lo), zeroHi = ZeroBytes(hi);
    const size_t length = zeroLo ? LowestByte(zeroLo) : zeroHi ? 8 + LowestByte(zeroHi) : 16;
    uint8_t* out = key.bytes.data();
    if (!isLong) {
        if (length > kDisplayChars) return false;
        lo = LowBytes(lo, length);
        hi = length > 8 ? LowBytes(hi, length - 8) : 0;
        if ((lo | hi) & kHighBits) return false;
        const uint64_t dotLo = ZeroBytes(lo ^ (kOnes * '.')), dotHi = ZeroBytes(hi ^ (kOnes * '.'));
        const size_t dot = dotLo ? LowestByte(dotLo) : dotHi ? 8 + LowestByte(dotHi) : length;
        if (dot > 8 || length - std::min(length, dot + 1) > kExtChars) return false;
        const uint64_t base = UpperBytes(PadBlanks(lo, dot));
        // The extension: the bytes after the dot.
        const size_t from = dot + 1;
        uint64_t ext = 0;
        if (from < length) {
            ext = from < 8 ? (lo >> (8 * from)) | (from == 0 ? 0 : hi << (64 - 8 * from)) : hi >> (8 * (from - 8));
        }
        ext = UpperBytes(PadBlanks(ext, length > from ? length - from : 0));
        std::memcpy(out, &base, 8);
        out[8] = '.';
        std::memcpy(out + kExtFirstChar, &ext, kExtChars);
        key.length = kDisplayChars;
    } else if (length <= kDisplayChars) {
        lo = LowBytes(lo, length);
        hi = length > 8 ? LowBytes(hi, length - 8) : 0;
        if ((lo | hi) & kHighBits) return false;
        lo = UpperBytes(PadBlanks(lo, length));
        hi = UpperBytes(PadBlanks(hi, length > 8 ? length - 8 : 0));
        std::memcpy(out, &lo, 8);
        std::memcpy(out + 8, &hi, 4);
        key.length = kDisplayChars;
    } else {
        // The first 11 characters and the marker. Twelve plain bytes with
        // more behind them make more than 12 characters.
        if ((lo | LowBytes(hi, 4)) & kHighBits) return false;
        hi = LowBytes(hi, 3);
        lo = UpperBytes(lo);
        hi = UpperBytes(hi);
        std::memcpy(out, &lo, 8);
        std::memcpy(out + 8, &hi, 3);
        std::memcpy(out + kDisplayChars - 1, kMarkerKey, sizeof kMarkerKey);
        key.length = kDisplayChars - 1 + sizeof kMarkerKey;
    }
    key.extStart = kExtFirstChar;
    return true;
}

// The key of a display name whose characters are all ASCII, made straight
// from the listed name in the owner's arena with the rules of EntryName
// (file_list.h). Gives false, having made nothing, for any other name.
bool AsciiNameKey(const FileEntry& entry, const DirNode& owner, NameKey& key) {
    const std::vector<char>& arena = owner.names;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(arena.data()) + entry.nameOffset;
    if (entry.nameOffset + 16 <= arena.size() && AsciiNameKeyWide(p, entry.state & kEntryLongName, key)) return true;
    uint8_t* out = key.bytes.data();
    if (!(entry.state & kEntryLongName)) {
        // The base padded to 8, a dot, the extension padded to 3.
        size_t i = 0;
        for (; p[i] != 0 && p[i] != '.'; ++i) {
            if (i == 8 || p[i] >= 0x80) return false;
            out[i] = UpperAscii(p[i]);
        }
        for (size_t j = i; j < 8; ++j) out[j] = ' ';
        out[8] = '.';
        size_t n = 0;
        if (p[i] == '.') {
            for (const uint8_t* ext = p + i + 1; ext[n] != 0; ++n) {
                if (n == kExtChars || ext[n] >= 0x80) return false;
                out[kExtFirstChar + n] = UpperAscii(ext[n]);
            }
        }
        for (; n < kExtChars; ++n) out[kExtFirstChar + n] = ' ';
        key.length = kDisplayChars;
    } else {
        // Padded to 12, or, when longer, its first 11 and the marker.
        size_t i = 0;
        for (; i < kDisplayChars && p[i] != 0; ++i) {
            if (p[i] >= 0x80) return false;
            out[i] = UpperAscii(p[i]);
        }
        if (i == kDisplayChars && p[i] != 0) {
            std::memcpy(out + kDisplayChars - 1, kMarkerKey, sizeof kMarkerKey);
            key.length = kDisplayChars - 1 + sizeof kMarkerKey;
        } else {
            for (; i < kDisplayChars; ++i) out[i] = ' ';
            key.length = kDisplayChars;
        }
    }
    key.extStart = kExtFirstChar;
    return true;
}

// The key of an entry's display name.
void BuildNameKey(const FileEntry& entry, const DirNode& owner, NameKey& key) {
    if (AsciiNameKey(entry, owner, key)) return;
    key.length = 0;
    const DisplayName name = EntryName(entry);
    std::string_view text = name.view();
    // A cut long name ends in the marker's glyph; its key byte is the marker's own.
    const bool cut = (entry.state & kEntryLongName) && CellWidth(EntryListedName(entry)) > kDisplayChars;
    const std::string marker = Glyph(0x10);
    if (cut) text.remove_suffix(marker.size());
    size_t pos = 0;
    key.extStart = 0;
    for (size_t chars = 0; pos < text.size(); ++chars) {
        if (chars == kExtFirstChar) key.extStart = key.length;
        const size_t at = pos;
        const char32_t c = DecodeUtf8(text, pos);
        PutCode(key, c == kInvalidChar ? 0x110000u + static_cast<uint8_t>(text[at]) : static_cast<uint32_t>(UpperChar(c)));
    }
    if (cut) PutCode(key, kMarkerKey[0]);
    if (key.extStart == 0) key.extStart = key.length;
}

// Bytes of the extension part of a name key.
std::string_view ExtPart(const NameKey& key) {
    return {reinterpret_cast<const char*>(key.bytes.data()) + key.extStart,
            static_cast<size_t>(key.length - key.extStart)};
}
std::string_view WholeName(const NameKey& key) {
    return {reinterpret_cast<const char*>(key.bytes.data()), key.length};
}

// Byte-order comparison: negative, 0 or positive.
int CompareBytes(std::string_view a, std::string_view b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

template <typename T>
int CompareNumbers(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Year, month, day, hours, minutes and seconds in one number: the packed
// fields already stand in that order of significance.
inline uint32_t StampOf(const FileEntry& e) { return static_cast<uint32_t>(e.date) << 16 | e.time; }

// The ascending comparison (no exchange for the order).
int CompareAscending(const FileEntry& a, const FileEntry& b, SortMethod method) {
    switch (method) {
        case SortMethod::Unsorted: return CompareNumbers(a.index, b.index);
        case SortMethod::DateTime:
            if (const int c = CompareNumbers(StampOf(a), StampOf(b))) return c;
            break;
        case SortMethod::Size:
            if (const int c = CompareNumbers(a.size, b.size)) return c;
            break;
        case SortMethod::Name:
        case SortMethod::Extension: break;
        default: return 0;
    }
    NameKey ka, kb;
    BuildNameKey(a, *OwnerOf(a), ka);
    BuildNameKey(b, *OwnerOf(b), kb);
    if (method != SortMethod::Name)
        if (const int c = CompareBytes(ExtPart(ka), ExtPart(kb))) return c;
    return CompareBytes(WholeName(ka), WholeName(kb));
}

// --- View sorting -------------------------------------------------------------
//
// Each view entry gets one record holding the start of its whole sort key
// (method field, extension, name) as big-endian words, so that nearly every
// comparison is a few integer comparisons. Keys longer than the words (names
// with characters outside ASCII) are finished from the entries only when the
// words tie. For the descending order the words are inverted. After the
// criteria come the read order (the two-pass order) and the view position,
// so the order is total and the result does not depend on the algorithm.

// Room for a whole key (method field, extension, name) and the zero bytes
// written behind it.
constexpr size_t kKeyRoom = 128;
constexpr size_t kKeyPadding = 32;

// Writes a number most significant byte first; gives its size.
template <typename T>
size_t StoreBigEndian(uint8_t* out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
    return sizeof(T);
}

// Writes an entry's whole key under a method into `out` (kKeyRoom bytes),
// followed by at least kKeyPadding zero bytes; gives its length. Copies are
// of fixed sizes, whatever the key's length.
size_t WholeKey(const FileEntry& entry, const DirNode& owner, SortMethod method, uint8_t* out) {
    size_t n = 0;
    switch (method) {
        case SortMethod::Unsorted: n = StoreBigEndian(out, entry.index); break;
        case SortMethod::DateTime: n = StoreBigEndian(out, StampOf(entry)); break;
        case SortMethod::Size: n = StoreBigEndian(out, entry.size); break;
        default: break;
    }
    const bool named = method == SortMethod::Name || method == SortMethod::Extension ||
                       method == SortMethod::DateTime || method == SortMethod::Size;
    if (named) {
        NameKey key;
        BuildNameKey(entry, owner, key);
        if (method != SortMethod::Name) {
            std::memcpy(out + n, key.bytes.data() + key.extStart, kExtChars * 4);
            n += key.length - key.extStart;
        }
        std::memcpy(out + n, key.bytes.data(), key.bytes.size());
        n += key.length;
    }
    std::memset(out + n, 0, kKeyPadding);
    return n;
}

template <size_t Words>
struct Slot {
    std::array<uint64_t, Words> key;
    uint32_t group;    // directory rank with the Path option; removed entries of an array: 1
    uint32_t readTie;  // read order for the two-pass order, else 0
    uint32_t position;
    uint32_t longKey;  // the key goes on past the words
};

struct SortPlan {
    SortState state;
    bool twoPass = false;
    bool removedLast = false;  // an array: removed entries go to the end
    const std::unordered_map<const DirNode*, uint32_t>* groups = nullptr;
};

// The rank of an entry's directory (with the Path option), remembering the
// last owner looked up: entries of one directory tend to come together.
uint32_t GroupOf(const FileEntry& entry, const DirNode* owner, const SortPlan& plan, const DirNode*& lastOwner,
                 uint32_t& lastGroup) {
    if (plan.removedLast) return IsRemoved(entry) ? 1 : 0;
    if (!plan.groups) return 0;
    if (owner != lastOwner) {
        lastOwner = owner;
        const auto it = plan.groups->find(owner);
        lastGroup = it == plan.groups->end() ? UINT32_MAX : it->second;
    }
    return lastGroup;
}

// Fills slots [begin, end) from the entries at(begin) .. at(end - 1). The
// entries and their names are fetched ahead of use: a view collected from
// many directories, or already sorted by another criterion, visits them in
// no particular memory order.
template <size_t Words, typename At>
void MakeSlots(const At& at, const SortPlan& plan, Slot<Words>* slots, size_t begin, size_t end) {
    constexpr size_t kAhead = 32;
    const SortMethod method = plan.state.method;
    const bool descending = plan.state.order == SortOrder::Descending;
    // The first pass of the two-pass order is Unsorted, or Size itself for
    // Size: then it leaves nothing to break ties with.
    const bool readTies = plan.twoPass && method != SortMethod::Size && method != SortMethod::Unsorted;
    const DirNode* lastOwner = nullptr;
    uint32_t lastGroup = 0;
    OwnerWalk ownerOf, aheadOwnerOf;
    for (size_t i = begin; i < end; ++i) {
        if (i + kAhead < end) __builtin_prefetch(&at(i + kAhead));
        if (i + kAhead / 2 < end) {
            const FileEntry& ahead = at(i + kAhead / 2);
            __builtin_prefetch(aheadOwnerOf(ahead)->names.data() + ahead.nameOffset);
        }
        const FileEntry& entry = at(i);
        const DirNode* owner = ownerOf(entry);
        Slot<Words>& slot = slots[i];
        uint8_t bytes[kKeyRoom];
        const size_t length = WholeKey(entry, *owner, method, bytes);
        for (size_t w = 0; w < Words; ++w) {
            uint64_t word;
            std::memcpy(&word, bytes + w * 8, 8);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
            slot.key[w] = descending ? ~word : word;
        }
        slot.group = GroupOf(entry, owner, plan, lastOwner, lastGroup);
        slot.readTie = readTies ? (descending ? ~entry.index : entry.index) : 0;
        slot.position = static_cast<uint32_t>(i);
        slot.longKey = length > Words * 8;
    }
}

// Lists at least this long are keyed and sorted in two halves at once, on
// this thread and a helper, and the halves merged.
constexpr size_t kParallelThreshold = 16384;

// The order of n entries (at(0) .. at(n - 1)): `order` receives their
// positions, sorted.
template <size_t Words, typename At>
void OrderSlots(size_t n, const At& at, const SortPlan& plan, std::vector<uint32_t>& order) {
    std::unique_ptr<Slot<Words>[]> slots(new Slot<Words>[n]);
    const SortState& state = plan.state;
    const auto less = [&](const Slot<Words>& a, const Slot<Words>& b) {
        if (a.group != b.group) return a.group < b.group;
        for (size_t w = 0; w < Words; ++w)
            if (a.key[w] != b.key[w]) return a.key[w] < b.key[w];
        if (a.longKey | b.longKey)
            if (const int c = CompareEntries(at(a.position), at(b.position), state)) return c < 0;
        if (a.readTie != b.readTie) return a.readTie < b.readTie;
        return a.position < b.position;
    };
    const auto keyAndSort = [&](size_t begin, size_t end) {
        MakeSlots(at, plan, slots.get(), begin, end);
        std::sort(slots.get() + begin, slots.get() + end, less);
    };
    order.resize(n);
    if (n < kParallelThreshold) {
        keyAndSort(0, n);
        for (size_t i = 0; i < n; ++i) order[i] = slots[i].position;
        return;
    }
    const size_t half = n / 2;
    std::thread helper(keyAndSort, 0, half);
    keyAndSort(half, n);
    helper.join();
    size_t a = 0, b = half, out = 0;
    while (a < half && b < n) order[out++] = (less(slots[b], slots[a]) ? slots[b++] : slots[a++]).position;
    while (a < half) order[out++] = slots[a++].position;
    while (b < n) order[out++] = slots[b++].position;
}

template <typename At>
void OrderEntries(size_t n, const At& at, const SortPlan& plan, std::vector<uint32_t>& order) {
    switch (plan.state.method) {
        case SortMethod::Unsorted: OrderSlots<1>(n, at, plan, order); break;
        case SortMethod::Name:
        case SortMethod::Extension: OrderSlots<2>(n, at, plan, order); break;
        case SortMethod::DateTime:
        case SortMethod::Size: OrderSlots<3>(n, at, plan, order); break;
        default: OrderSlots<1>(n, at, plan, order); break;  // all equal: only groups and ties order
    }
}

void SortWithPlan(FileView& view, const SortPlan& plan) {
    if (view.size() < 2) return;
    std::vector<uint32_t> order;
    OrderEntries(view.size(), [&view](size_t i) -> const FileEntry& { return *view[i]; }, plan, order);
    view.Permute(order);
}

SortPlan PlanFor(size_t length, SortForce force) {
    SortPlan plan;
    plan.state = Sorting();
    plan.twoPass = force == SortForce::Always || length > kTwoPassThreshold;
    return plan;
}

// Ranks of every directory of every logged drive: drives in ring order from
// the current drive, each from its root in tree order.
std::unordered_map<const DirNode*, uint32_t> DirectoryRanks() {
    std::unordered_map<const DirNode*, uint32_t> ranks;
    const TreeState& trees = Trees();
    const DriveLog* start = trees.currentDrive ? trees.currentDrive : trees.firstDrive;
    uint32_t rank = 0;
    const DriveLog* drive = start;
    for (uint32_t i = 0; i < trees.driveCount && drive; ++i) {
        for (const DirNode* dir = drive->root; dir; dir = NextInTreeOrder(dir)) ranks.emplace(dir, rank++);
        drive = drive->next;
        if (drive == start) break;
    }
    return ranks;
}

}  // namespace

void ResetSorting() { Sorting() = SortState{}; }

SortState SortStateFromSettings(int sortMethod, int sortOrder) {
    SortState state;
    state.method = static_cast<SortMethod>(sortMethod);
    state.order = sortOrder == 0 ? SortOrder::Ascending : SortOrder::Descending;
    return state;
}

void InstallSorting(int sortMethod, int sortOrder) {
    Sorting() = SortStateFromSettings(sortMethod, sortOrder);
    FileLists().compare = [](const FileEntry& a, const FileEntry& b) { return CompareEntries(a, b); };
    FileLists().orderArray = OrderEntryArray;
}

int CompareEntries(const FileEntry& a, const FileEntry& b) { return CompareEntries(a, b, Sorting()); }

int CompareEntries(const FileEntry& a, const FileEntry& b, const SortState& state) {
    if (state.order == SortOrder::Descending) return CompareAscending(b, a, state.method);
    return CompareAscending(a, b, state.method);
}

void SortView(FileView& view, SortForce force) { SortWithPlan(view, PlanFor(view.size(), force)); }

void OrderEntryArray(const EntryArray& files, std::vector<uint32_t>& order) {
    if (files.size() < 2) {
        order.assign(files.size(), 0);
        return;
    }
    SortPlan plan;
    plan.state = Sorting();
    plan.removedLast = true;
    OrderEntries(files.size(), [&files](size_t i) -> const FileEntry& { return files[i]; }, plan, order);
}

void SortCollectedView(FileView& view, SortForce force) {
    if (!Sorting().byPath) {
        SortView(view, force);
        return;
    }
    if (view.size() < 2) return;
    const auto ranks = DirectoryRanks();
    SortPlan plan = PlanFor(view.size(), force);
    plan.groups = &ranks;
    SortWithPlan(view, plan);
}

void SortAllDrives() {
    const TreeState& trees = Trees();
    DriveLog* drive = trees.firstDrive;
    for (uint32_t i = 0; i < trees.driveCount && drive; ++i, drive = drive->next) SortAllDirectories(*drive);
}

}  // namespace kesh
