/*
 * Translates errno values into the system's status numbers and status numbers into message texts.
 * The two steps are independent and meet only in the Status value: ENOENT becomes 2, and 2 becomes
 * "The system cannot find the file specified." Both functions work from their argument and
 * constant data alone, so they share no mutable state, and both give a general answer for a number
 * they do not know.
 */
#include "platform/base/status.h"

#include <cerrno>

namespace platform {
namespace {

// One row of the text table. The text points at a string literal, so a row owns nothing.
struct StatusTextEntry {
  Status status;
  const char* text;
};

// The system's own message texts, so a status shown to a person reads as
// it would on the system the programs were written for.
constexpr StatusTextEntry kStatusTexts[] = {
    {kSuccess, "The operation completed successfully."},
    {kErrorFileNotFound, "The system cannot find the file specified."},
    {kErrorPathNotFound, "The system cannot find the path specified."},
    {kErrorTooManyOpenFiles, "The system cannot open the file."},
    {kErrorAccessDenied, "Access is denied."},
    {kErrorInvalidHandle, "The handle is invalid."},
    {kErrorNotEnoughMemory, "Not enough storage is available to process this command."},
    {kErrorBadFormat, "An attempt was made to load a program with an incorrect format."},
    {kErrorWriteFault, "The system cannot write to the specified device."},
    {kErrorReadFault, "The system cannot read from the specified device."},
    {kErrorGenFailure, "A device attached to the system is not functioning."},
    {kErrorSharingViolation, "The process cannot access the file because it is being used by another process."},
    {kErrorHandleEof, "Reached the end of the file."},
    {kErrorNotSupported, "The request is not supported."},
    {kErrorFileExists, "The file exists."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorBrokenPipe, "The pipe has been ended."},
    {kErrorDiskFull, "There is not enough space on the disk."},
    {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
    {kErrorDirNotEmpty, "The directory is not empty."},
    {kErrorAlreadyExists, "Cannot create a file when that file already exists."},
    {kErrorFileTooLarge, "The file size exceeds the limit allowed and cannot be saved."},
    {kErrorMoreData, "More data is available."},
    {kWaitTimeout, "The wait operation timed out."},
    {kErrorNoMoreItems, "No more data is available."},
    {kErrorOperationAborted,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {kErrorIoPending, "Overlapped I/O operation is in progress."},
    {kErrorBadDb, "The configuration registry database is corrupt."},
    {kErrorKeyDeleted, "Illegal operation attempted on a Registry key which has been marked for deletion."},
    {kErrorIoDevice, "The request could not be performed because of an I/O device error."},
    {kErrorNotFound, "Element not found."},
    {kErrorTimeout, "This operation returned because the timeout period expired."},
    {kErrorNotEnoughQuota, "Not enough quota is available to process this command."},
};

}  // namespace

// Several errno values can share one status, so the mapping cannot be reversed: EACCES, EPERM and
// EROFS all give 5. The value comes in as an argument and errno itself is not read, so a caller
// can save it before another call overwrites it.
Status StatusFromErrno(int error_number) {
  switch (error_number) {
    case 0: return kSuccess;
    case ENOENT: return kErrorFileNotFound;
    // Given when a path component that has to be a directory is something else. A missing
    // directory is reported by the host as ENOENT and so gives kErrorFileNotFound.
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EEXIST: return kErrorFileExists;
    case EINVAL:
    case ENAMETOOLONG: return kErrorInvalidParameter;
    case EPIPE:
    case ECONNRESET: return kErrorBrokenPipe;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    // This gives 1460, not kWaitTimeout (258), so code that tests for one of them does not match
    // the other.
    case ETIMEDOUT: return kErrorTimeout;
    case ECANCELED: return kErrorOperationAborted;
    case ENOSPC: return kErrorDiskFull;
    case EDQUOT: return kErrorNotEnoughQuota;
    case EFBIG: return kErrorFileTooLarge;
    case EIO: return kErrorIoDevice;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    default: return kErrorGenFailure;
  }
}

// Scans the table from the top and returns the first match, so a second row for the same status
// would have no effect.
std::string StatusText(Status status) {
  for (const StatusTextEntry& entry : kStatusTexts) {
    if (entry.status == status) return entry.text;
  }
  // Reached only when no row matched: 4242 gives "Error 4242."
  return "Error " + std::to_string(status) + ".";
}

}  // namespace platform
