// CCommandQueue: the outgoing 24-byte command items (AppVerdict,
// ForgetConnection) in order of arrival; producers add at the tail, the
// engine write thread takes from the head.
//
// Thread rules: every operation holds the queue's own lock only for itself.
// The engine link keeps the state that travels with the queue (its write
// event and the two pending commands, SettingsChanged and SetMonitoring)
// under the same lock, through With; a visitor must not take another
// queue's lock or wait for anything.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/wire/app_engine_records.h"
#include "platform/sync/critical_section.h"

using CommandItem = std::array<std::uint8_t, kCommandItemSize>;
using CommandItems = std::deque<CommandItem>;

class CCommandQueue {
 public:
  CCommandQueue() = default;
  CCommandQueue(const CCommandQueue&) = delete;
  CCommandQueue& operator=(const CCommandQueue&) = delete;

  // Appends `item` at the tail. Any thread.
  void Push(const CommandItem& item);
  std::size_t Size() const;
  bool Empty() const;
  void Clear();
  // Runs `visit(CommandItems&)` under the lock and returns what it returns.
  template <typename Visitor>
  decltype(auto) With(Visitor visit) {
    std::lock_guard guard(lock_);
    return visit(items_);
  }

 private:
  mutable platform::CriticalSection lock_;
  CommandItems items_;
};
