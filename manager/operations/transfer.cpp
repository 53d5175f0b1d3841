#include "manager/operations/transfer.h"

#include "manager/files/file_list.h"
#include "manager/operations/wildcard.h"
#include "platform/errors.h"

namespace kesh {

namespace {

bool TargetExists(const std::string& target) {
    FileInfo info;
    return QueryPathInfo(target, info) == kOk;
}

TransferResult Failure(int error) { return {TransferOutcome::Failed, error, false}; }

// An error of a service that does not replace: the target exists, or a
// real failure.
TransferResult KeepFailure(int error, const std::string& target) {
    if (error == kErrAccessDenied && TargetExists(target)) return {TransferOutcome::TargetExists, 0, false};
    return Failure(error);
}

// Copies the file under the policy.
TransferResult Copy(const std::string& source, const std::string& target, TargetPolicy policy,
                    const CopyProgress& progress) {
    const CopyMode mode = policy == TargetPolicy::Replace ? CopyMode::Replace : CopyMode::NoReplace;
    const int err = CopyFile(source, target, mode, progress);
    if (err == kOk) return {};
    return policy == TargetPolicy::Keep ? KeepFailure(err, target) : Failure(err);
}

// Copies, then deletes the source: the source goes only after the copy is
// complete and closed without error.
TransferResult CopyThenDelete(FileEntry& entry, const std::string& source, const std::string& target,
                              TargetPolicy policy, const CopyProgress& progress) {
    const TransferResult copied = Copy(source, target, policy, progress);
    if (copied.outcome != TransferOutcome::Done) return copied;
    if (int err = DeleteFile(source)) return Failure(err);  // the copy stays; the source too
    RemoveEntry(entry);
    return {TransferOutcome::Done, 0, true};
}

TransferResult Move(FileEntry& entry, const std::string& source, const std::string& target, TargetPolicy policy,
                    const CopyProgress& progress) {
    if ((entry.attributes & (kAttrReadOnly | kAttrSystem | kAttrHidden)) != 0)
        return {TransferOutcome::Protected, 0, false};
    FileInfo info;
    if (int err = QueryPathInfo(source, info)) return Failure(err);
    if (policy == TargetPolicy::Keep || info.isSymlink) {
        const int err = MoveFile(source, target);
        if (err == kOk) {
            RemoveEntry(entry);
            return {TransferOutcome::Done, 0, true};
        }
        // Another file system below the drive, or another drive: copy and
        // delete. A link cannot be copied as itself; it stays where it is.
        if (err != kErrNotSameDevice || info.isSymlink) return KeepFailure(err, target);
    }
    return CopyThenDelete(entry, source, target, policy, progress);
}

}  // namespace

std::string TransferTarget(const FileEntry& entry, std::string_view destination, std::string_view pattern) {
    return std::string(destination) + EditNameWithPattern(EntryFileName(entry), pattern);
}

bool TargetIsReadOnly(const std::string& target) {
    FileInfo info;
    return QueryPathInfo(target, info) == kOk && (info.attributes & kAttrReadOnly) != 0;
}

TransferResult TransferFile(TransferKind kind, FileEntry& entry, const std::string& target, TargetPolicy policy,
                            const CopyProgress& progress) {
    const std::string source = EntryFullPath(entry);
    // A copy that keeps an existing target cannot harm one file given twice
    // (the target exists, nothing is written): it is looked at only then. A
    // replacing copy and a move look first.
    if ((kind == TransferKind::Move || policy == TargetPolicy::Replace) && IsSameFile(source, target))
        return {TransferOutcome::SameFile, 0, false};
    if (kind == TransferKind::Move) return Move(entry, source, target, policy, progress);
    const TransferResult copied = Copy(source, target, policy, progress);
    if (copied.outcome == TransferOutcome::TargetExists && IsSameFile(source, target))
        return {TransferOutcome::SameFile, 0, false};
    return copied;
}

}  // namespace kesh
