// Locks named by a file in the prefix's run folder, shared by every process
// of the prefix and given up by the kernel when their holder dies:
// NamedMutex, the per-user mutex programs use to find out whether another
// instance of themselves already runs, and NamedCriticalSection, a
// recursive lock that serialises threads of every process of the prefix.
#pragma once

#include <mutex>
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

// A recursive lock of every process of the prefix, for read-modify-writes
// of data that several processes share. Within a process it is a recursive
// mutex; the outermost Enter of a thread also takes a lock on the file
// <prefix>/run/lock.<name> (the same for every user of the prefix's
// group), waiting while another process holds it, at most
// kOtherProcessLockWaitMs (lock_wait.h), and the last Leave gives it up.
// A wait that reaches the bound leaves the thread holding the lock within
// this process only (HeldByThisProcessOnly): it must not write what the
// lock guards, and it still Leaves as usual. The kernel releases the file
// lock when the holding process dies.
// The file is opened for each outermost Enter, so a process that moves to
// another prefix locks that prefix's file. When the run folder cannot be
// used the lock still serialises the threads of this process.
// Several locks taken by several processes need one order, as with any
// mutex: the kernel does not detect a deadlock between them.
// Usable with std::lock_guard, std::unique_lock and std::scoped_lock.
class NamedCriticalSection {
 public:
  // `name`: case-sensitive, non-empty; bytes unsafe in a file name are
  // escaped as in NamedMutex.
  explicit NamedCriticalSection(std::string name);
  NamedCriticalSection(const NamedCriticalSection&) = delete;
  NamedCriticalSection& operator=(const NamedCriticalSection&) = delete;

  // Blocks until this thread holds the lock in this process, then, when
  // it is the outermost Enter, waits at most kOtherProcessLockWaitMs for
  // other processes. True when the thread holds the lock everywhere; false
  // when another process held it past the bound (the answer of the
  // outermost Enter, repeated by the inner ones). Leave in either case.
  bool Enter();
  // Gives up one level of holding; the thread must hold it.
  void Leave();
  // Takes the lock when it is free everywhere or already held by this
  // thread; never blocks on another process. True when taken.
  bool TryEnter();

  // True while the calling thread, which must hold the lock, holds it in
  // this process only because its outermost Enter gave up waiting for
  // another process. A writer under the lock checks it before it writes.
  bool HeldByThisProcessOnly() const { return gave_up_; }

  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

  // Called on a thread that finds the lock held by another thread of this
  // process, just before it waits for it; null for none. A test that holds
  // a lock learns this way that another thread has come to wait for it.
  static void SetWaitHookForTesting(void (*hook)(const NamedCriticalSection& lock));

 private:
  // Opens and locks the file; the descriptor, or -1 when the run folder
  // cannot be used or another process holds it (*busy; with wait, past the
  // bound).
  int LockFile(bool wait, bool* busy) const;

  const std::string file_name_;
  std::recursive_mutex mutex_;
  int depth_ = 0;  // levels held by the owning thread; guarded by mutex_
  int fd_ = -1;    // the locked file while depth_ > 0
  bool gave_up_ = false;  // the outermost Enter did not get the file lock; guarded by mutex_
};

}  // namespace platform
