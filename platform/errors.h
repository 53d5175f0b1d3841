// Error numbers the program reports: the classic PC file-system error codes,
// which the program's messages show in brackets ("Error [05] Access Denied").
// Every file-system service in platform/ returns one of these (0 for success).
#pragma once

namespace kesh {

enum FsError : int {
    kOk = 0,
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyOpenFiles = 4,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrNotEnoughMemory = 8,
    kErrInvalidDrive = 15,
    kErrCurrentDirectory = 16,
    kErrNotSameDevice = 17,
    kErrNoMoreFiles = 18,
    kErrWriteProtect = 19,
    kErrBadUnit = 20,
    kErrNotReady = 21,
    kErrCrc = 23,
    kErrSeek = 25,
    kErrNotDosDisk = 26,
    kErrSectorNotFound = 27,
    kErrGeneralFailure = 31,
    kErrSharingViolation = 32,
    kErrNotSupported = 50,
    kErrFileExists = 80,
    kErrInvalidParameter = 87,
    kErrInterrupted = 95,
    kErrDeviceInUse = 99,
    kErrDiskFull = 112,
    kErrInvalidName = 123,
    kErrDirNotEmpty = 145,
    kErrBadFilename = 206,
};

// The error number for a C library errno value (the whole table is in
// errors.cpp). ENOENT gives kErrFileNotFound; services that can tell a
// missing directory on the way from a missing last name give
// kErrPathNotFound themselves.
[[nodiscard]] int ErrorFromErrno(int err);

// True for the codes that mean the device failed (medium gone, I/O error)
// rather than a file or directory being unreadable or gone: only these get
// the Cancel-or-Retry box.
[[nodiscard]] bool IsDeviceFault(int code);

}  // namespace kesh
