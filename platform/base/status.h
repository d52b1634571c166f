// Status codes at the platform boundary, with the host platform's numbers,
// because the system stores, compares and shows them as numbers.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using Status = std::uint32_t;

inline constexpr Status kSuccess = 0;
inline constexpr Status kErrorFileNotFound = 2;
inline constexpr Status kErrorPathNotFound = 3;
inline constexpr Status kErrorTooManyOpenFiles = 4;
inline constexpr Status kErrorAccessDenied = 5;
inline constexpr Status kErrorInvalidHandle = 6;
inline constexpr Status kErrorNotEnoughMemory = 8;
inline constexpr Status kErrorBadFormat = 11;
inline constexpr Status kErrorWriteFault = 29;
inline constexpr Status kErrorReadFault = 30;
inline constexpr Status kErrorGenFailure = 31;
inline constexpr Status kErrorSharingViolation = 32;
inline constexpr Status kErrorHandleEof = 38;
inline constexpr Status kErrorNotSupported = 50;
inline constexpr Status kErrorFileExists = 80;
inline constexpr Status kErrorInvalidParameter = 87;
inline constexpr Status kErrorBrokenPipe = 109;
inline constexpr Status kErrorDiskFull = 112;
inline constexpr Status kErrorInsufficientBuffer = 122;
inline constexpr Status kErrorDirNotEmpty = 145;
inline constexpr Status kErrorAlreadyExists = 183;
inline constexpr Status kErrorFileTooLarge = 223;
inline constexpr Status kErrorMoreData = 234;
inline constexpr Status kWaitTimeout = 258;
inline constexpr Status kErrorNoMoreItems = 259;
inline constexpr Status kErrorOperationAborted = 995;
inline constexpr Status kErrorIoPending = 997;
inline constexpr Status kErrorBadDb = 1009;       // a damaged registry hive
inline constexpr Status kErrorKeyDeleted = 1018;  // the key behind a registry handle is gone
inline constexpr Status kErrorIoDevice = 1117;
inline constexpr Status kErrorNotFound = 1168;
inline constexpr Status kErrorTimeout = 1460;
inline constexpr Status kErrorNotEnoughQuota = 1816;

// The status that best describes a host errno value (kErrorAccessDenied for
// EACCES and EPERM, kErrorFileNotFound for ENOENT, kErrorDiskFull for
// ENOSPC, ...; kErrorGenFailure for anything without a closer match).
Status StatusFromErrno(int error_number);

// The system's text for `status` (FormatMessage of a system error), e.g.
// "The system cannot find the path specified." for kErrorPathNotFound.
// Every status named above has its own text; "Error <number>." is left
// for a number that comes from elsewhere (a stored or foreign code).
std::string StatusText(Status status);

}  // namespace platform
