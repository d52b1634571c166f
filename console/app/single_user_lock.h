// The single-user lock: while a console runs it keeps "rlx.lock" in the
// Logs folder open, shared with nobody, and names its user in "rlx.unlock".
// A second console finds the lock held: for another user it names the first
// user and ends; for the same user it asks the running console to show
// itself and ends. The kernel drops the lock with its holder, so a crashed
// console leaves the lock free.
#pragma once

#include <string>

#include "console/framework/bool.h"
#include "platform/fs/file.h"

// Longest stored user name put into the message to another user; a longer
// one is cut, so that the message, which names the user twice, stays
// within its 1000 characters.
inline constexpr std::size_t kMaxLockUserName = 256;

// Takes the lock into `lock_file`, which stays open for the console's
// life. TRUE when this console may run. FALSE after the user was told why
// not: another user's console runs; the same user's console runs (asked to
// show itself, nothing shown); or the lock or unlock file cannot be used,
// with the cause (a missing folder, no permission).
BOOL AcquireSingleUserLock(platform::File* lock_file);

// The message for a console of `stored_user` holding the lock, the name cut
// to kMaxLockUserName bytes and inserted as plain text twice.
std::string LockedByUserMessage(const std::string& stored_user);

// The name under which the running console listens for "show yourself".
inline constexpr char kConsoleInstanceName[] = "ED84CFEE-4886-40b1-B8AE-41B4DC60B741";
