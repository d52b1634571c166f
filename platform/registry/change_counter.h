// A small shared file per hive holding one 64-bit counter that every
// process increments after each commit to the hive. Mapped into memory, so
// finding out whether anyone committed since the last look costs a single
// atomic load. Any thread, any process: the counter is only read and
// incremented atomically. Internal to platform/registry.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "platform/base/status.h"

namespace platform {

class ChangeCounter {
 public:
  ChangeCounter() = default;
  ~ChangeCounter();
  ChangeCounter(const ChangeCounter&) = delete;
  ChangeCounter& operator=(const ChangeCounter&) = delete;

  // Opens or creates `file` (with `mode` when created) and maps it.
  Status Open(const std::filesystem::path& file, mode_t mode);

  // The current count (acquire order: data committed before the
  // increment that produced it is visible to a reader that saw it).
  std::uint64_t Load() const {
    return std::atomic_ref<std::uint64_t>(*counter_).load(std::memory_order_acquire);
  }
  // Adds one and returns the count before.
  std::uint64_t Increment();

 private:
  std::uint64_t* counter_ = nullptr;
};

}  // namespace platform
