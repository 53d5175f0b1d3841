/*
 * Turns a parsed archive listing into the archive root's file list and builds the shell command
 * lines that act on members. FillArchiveRoot makes one entry per member file and records each full
 * member name at the entry's `index`, so MemberNameOf and MemberDirectoryPath can recover it
 * later. IsSafeMemberName vets a name before extraction. Every command line starts with
 * CommandWithArchive: the command plus the quoted archive path.
 */
#include "manager/external/archive_members.h"

#include "manager/files/file_list.h"
#include "manager/tree/tree.h"
#include "platform/process.h"

namespace kesh {

namespace {

// Appended after extract and delete commands so the archiver's output is discarded.
constexpr std::string_view kToNowhere = " > /dev/null";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string CommandWithArchive(std::string_view command, const std::string& archiveHost) {
    std::string line(command);
    line += ' ';
    line += ShellQuote(archiveHost);
    return line;
}

}  // namespace

ListingLayout LayoutOf(const ArchiverDef& def) {
    ListingLayout layout;
    layout.listStartMarker = def.listStartMarker;
    layout.listEndMarker = def.listEndMarker;
    layout.sizeField = def.sizeField;
    layout.attributeField = def.line18;
    layout.dateField = def.dateField;
    layout.timeAfterDate = def.timeAfterDate;
    layout.nameField = def.nameField;
    return layout;
}

void FillArchiveRoot(DirNode& root, const std::vector<ArchiveMember>& members,
                     std::vector<std::string>& memberNames) {
    root.path = std::string(kArchiveRootPath);
    root.nameStart = 0;
    root.level = 0;
    memberNames.clear();
    EntryArray files;
    std::vector<char> names;
    for (const ArchiveMember& member : members) {
        const std::string_view base = MemberBaseName(member);
        // Directory members, and names ending in a separator (empty base), take no index, so the
        // indices stay dense: [DOCS/, DOCS/A.TXT, B.TXT] gives indices 0 and 1.
        if (member.isDirectory || base.empty()) continue;
        const auto index = static_cast<uint32_t>(memberNames.size());
        FileEntry entry = MakeFileEntry(base, member.size, 0, FileTime{}, index, names);
        entry.date = member.date;
        entry.time = member.time;
        files.push_back(entry);
        memberNames.push_back(member.name);
    }
    AdoptDirectoryFiles(root, std::move(files), std::move(names));
}

std::string_view MemberNameOf(const FileEntry& entry, const std::vector<std::string>& memberNames) {
    // An index outside the name list gives "", which deleteFromArchive refuses.
    return entry.index < memberNames.size() ? std::string_view(memberNames[entry.index]) : std::string_view();
}

std::string MemberDirectoryPath(std::string_view memberName) {
    const size_t last = memberName.find_last_of("/\\");
    std::string path(kArchiveRootPath);
    // "DOCS/README.TXT": last is 4, giving "\DOCS"; a name without a separator stays "\". Inner
    // separators are kept as the listing wrote them.
    if (last != std::string_view::npos) path += memberName.substr(0, last);
    return path;
}

bool IsSafeMemberName(std::string_view name) {
    if (name.empty() || IsSeparator(name.front())) return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    // The `<=` also checks the part after the last separator, or the whole name: in "A/..", the
    // second part is "..". After the final part, start becomes size + 1 and the loop ends.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string ListCommandLine(std::string_view command, const std::string& archiveHost, const std::string& listingHost) {
    return CommandWithArchive(command, archiveHost) + " > " + ShellQuote(listingHost);
}

std::string MemberCommandLine(std::string_view command, const std::string& archiveHost, std::string_view member) {
    return CommandWithArchive(command, archiveHost) + ' ' + ShellQuote(member) + std::string(kToNowhere);
}

std::string AllMembersCommandLine(std::string_view command, const std::string& archiveHost) {
    // The quotes stop the shell from expanding "*", so the archiver itself receives the wildcard.
    return CommandWithArchive(command, archiveHost) + ' ' + ShellQuote("*") + std::string(kToNowhere);
}

}  // namespace kesh
