// The write gate of one hive: lets one writer thread of this process at a
// time into the database (a thread holding a transaction keeps it until
// the transaction ends). Any thread; Release is called by the thread that
// acquired. Internal to platform/registry.
#pragma once

#include <condition_variable>
#include <mutex>

namespace platform {

class WriteGate {
 public:
  // Waits until the gate is free and takes it; false when another thread
  // of this process held it for as long as SQLite waits for other
  // processes.
  bool Acquire();
  void Release();

 private:
  // A flag under a mutex rather than a timed mutex, whose timed lock the
  // thread sanitizer of our compiler does not see.
  std::mutex lock_;
  std::condition_variable free_;
  bool held_ = false;  // lock_
};

}  // namespace platform
