// The first failure of a hive file in this process, kept by the hive
// store and read by programs that carry on past failed registry steps.
// Part of the registry's interface (reg_key.h includes it). Any thread.
#pragma once

#include "platform/base/status.h"

namespace platform {

// The status of the first time a hive file of this process could not be
// opened, read or written (kErrorBadDb for a damaged hive, kErrorDiskFull,
// kErrorAccessDenied, kErrorTimeout, ...), kSuccess while none failed. A
// hive failure is written to stderr as it happens; a program that carries
// on past failed registry steps (rlxsetup, rlxnews) ends with it as the
// reason why its work is incomplete. Any thread.
Status FirstRegistryStoreFailure();

}  // namespace platform
