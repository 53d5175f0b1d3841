// errno values turned into the program's error numbers.
//
// The program's messages and its replace logic are built around the classic
// PC codes, so every failure of a C library call is reported as the code the
// program would have seen on its home system for the same situation:
//
//   errno                                   number  meaning
//   0                                          0    success
//   ENOENT                                     2    file not found (services
//                                                   give 3 when a directory on
//                                                   the way is missing)
//   ENOTDIR, ELOOP                             3    path not found
//   EMFILE, ENFILE                             4    too many open files
//   EACCES, EPERM, EEXIST, EISDIR,             5    access denied (an existing
//   ENOTEMPTY, EMLINK                               target, a non-empty or a
//                                                   busy directory, a directory
//                                                   where a file was meant)
//   EBADF                                      6    invalid handle
//   ENOMEM                                     8    not enough memory
//   EXDEV                                     17    not same device
//   EROFS                                     19    write protected
//   EIO, ENOMEDIUM, ENXIO, ENODEV, ESTALE,    21    drive not ready (device
//   ENOTCONN, EHOSTDOWN, EHOSTUNREACH,              faults: the program shows
//   ETIMEDOUT, EREMOTEIO, ENOLINK,                  its Cancel-or-Retry box)
//   ECONNRESET, ECONNABORTED, ENETDOWN,
//   ENETUNREACH, EUCLEAN, EBADMSG
//   ESPIPE                                    25    seek error
//   EBUSY, ETXTBSY, EAGAIN                    32    sharing violation
//   ENOTSUP, EOPNOTSUPP, ENOSYS               50    not supported
//   EFAULT, ERANGE, EDOM, EOVERFLOW           87    invalid parameter
//   EINTR, ECANCELED                          95    interrupted
//   ENOSPC, EDQUOT, EFBIG                    112    disk full
//   EINVAL, EILSEQ                           123    invalid name (the calls
//                                                   that reach this table fail
//                                                   with these for names the
//                                                   file system refuses)
//   ENAMETOOLONG                             206    bad file name
//   anything else                             31    general failure
//
// A non-empty directory gives 5 rather than 145 because that is what the
// program's directory commands expect to show ("Access Denied").
#include "platform/errors.h"

#include <cerrno>

namespace kesh {

int ErrorFromErrno(int err) {
    switch (err) {
        case 0: return kOk;
        case ENOENT: return kErrFileNotFound;
        case ENOTDIR:
        case ELOOP: return kErrPathNotFound;
        case EMFILE:
        case ENFILE: return kErrTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EEXIST:
        case EISDIR:
        case ENOTEMPTY:
        case EMLINK: return kErrAccessDenied;
        case EBADF: return kErrInvalidHandle;
        case ENOMEM: return kErrNotEnoughMemory;
        case EXDEV: return kErrNotSameDevice;
        case EROFS: return kErrWriteProtect;
        case EIO:
        case ENOMEDIUM:
        case ENXIO:
        case ENODEV:
        case ESTALE:
        case ENOTCONN:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ETIMEDOUT:
        case EREMOTEIO:
        case ENOLINK:
        case ECONNRESET:
        case ECONNABORTED:
        case ENETDOWN:
        case ENETUNREACH:
        case EUCLEAN:
        case EBADMSG: return kErrNotReady;
        case ESPIPE: return kErrSeek;
        case EBUSY:
        case ETXTBSY:
        case EAGAIN: return kErrSharingViolation;
        case ENOTSUP:
        case ENOSYS: return kErrNotSupported;
        case EFAULT:
        case ERANGE:
        case EDOM:
        case EOVERFLOW: return kErrInvalidParameter;
        case EINTR:
        case ECANCELED: return kErrInterrupted;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kErrDiskFull;
        case EINVAL:
        case EILSEQ: return kErrInvalidName;
        case ENAMETOOLONG: return kErrBadFilename;
        default: return kErrGeneralFailure;
    }
}

bool IsDeviceFault(int code) {
    switch (code) {
        case kErrInvalidDrive:
        case kErrBadUnit:
        case kErrNotReady:
        case kErrCrc:
        case kErrSeek:
        case kErrNotDosDisk:
        case kErrSectorNotFound:
        case kErrGeneralFailure:
        case kErrDeviceInUse: return true;
        default: return false;
    }
}

}  // namespace kesh
