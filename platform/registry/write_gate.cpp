// The write gate: a flag under its own mutex (see write_gate.h).
#include "platform/registry/write_gate.h"

#include <chrono>

namespace platform {
namespace {

// How long a write waits for another thread of this process that holds a
// transaction on the same hive; as long as SQLite waits for other processes.
constexpr std::chrono::milliseconds kWriteWait{10000};

}  // namespace

bool WriteGate::Acquire() {
  std::unique_lock lock(lock_);
  if (!free_.wait_for(lock, kWriteWait, [this] { return !held_; })) return false;
  held_ = true;
  return true;
}

void WriteGate::Release() {
  {
    std::lock_guard lock(lock_);
    held_ = false;
  }
  free_.notify_one();
}

}  // namespace platform
