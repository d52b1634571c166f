// A per-user named mutex, as programs use to find out whether another
// instance of themselves already runs.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/status.h"

namespace platform {

// Held through a lock on a file in the prefix's run folder,
// <prefix>/run/mutex.<uid>.<name>, so it is shared by every process of the
// same user working in that prefix, and the kernel gives it up when the
// holder exits or is killed. The file itself stays behind; removing it
// could let two holders lock two different files of the same name.
// One thread at a time per object.
class NamedMutex {
 public:
  NamedMutex() = default;
  // Releases the mutex if held.
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Takes the mutex `name` (case-sensitive; any bytes, those unsafe in a
  // file name are escaped). Releases whatever this object held before.
  // kSuccess: this object now holds it. kErrorAlreadyExists: another holder
  // has it, in another process or another NamedMutex of this one.
  // kErrorInvalidParameter for an empty or overlong name; otherwise the
  // status of the failing host call (e.g. kErrorFileNotFound when the
  // prefix has no run folder).
  Status Create(std::string_view name);

  // Gives the mutex up; harmless when not held.
  void Release();

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
