#include "platform/base/status.h"

#include <cerrno>

namespace platform {

Status StatusFromErrno(int error_number) {
  switch (error_number) {
    case 0: return kSuccess;
    case ENOENT: return kErrorFileNotFound;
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
    case ETIMEDOUT: return kErrorTimeout;
    case ECANCELED: return kErrorOperationAborted;
    default: return kErrorGenFailure;
  }
}

std::string StatusText(Status status) {
  switch (status) {
    case kSuccess:
      return "The operation completed successfully.";
    case kErrorFileNotFound:
      return "The system cannot find the file specified.";
    case kErrorPathNotFound:
      return "The system cannot find the path specified.";
    case kErrorAccessDenied:
      return "Access is denied.";
    case kErrorNotEnoughMemory:
      return "Not enough storage is available to process this command.";
    case kErrorSharingViolation:
      return "The process cannot access the file because it is being used by another process.";
    case kErrorNotSupported:
      return "The request is not supported.";
    case kErrorWriteFault:
      return "The system cannot write to the specified device.";
    case kErrorReadFault:
      return "The system cannot read from the specified device.";
    case kErrorInvalidParameter:
      return "The parameter is incorrect.";
    case kErrorAlreadyExists:
      return "Cannot create a file when that file already exists.";
    default:
      return "Error " + std::to_string(status) + ".";
  }
}

}  // namespace platform
