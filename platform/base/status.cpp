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

}  // namespace platform
