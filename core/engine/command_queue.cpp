/*
 * Each operation takes the lock only for itself, so a returned size may be stale by the time it is
 * used.
 */
#include "core/engine/command_queue.h"

void CCommandQueue::Push(const CommandItem& item) {
  std::lock_guard guard(lock_);
  items_.push_back(item);
}

std::size_t CCommandQueue::Size() const {
  std::lock_guard guard(lock_);
  return items_.size();
}

bool CCommandQueue::Empty() const {
  std::lock_guard guard(lock_);
  return items_.empty();
}

void CCommandQueue::Clear() {
  std::lock_guard guard(lock_);
  items_.clear();
}
