// CRequestQueue: a list of application requests in order of arrival, shared
// between the engine read thread and the user-interface thread, with the
// rules of the application prompt's queue (expiry, the length limit, the
// current request) and of the learning runs that take the queue over.
//
// Thread rules: every operation takes the queue's own lock for the list
// operation and the copying of fields, and releases it before it returns;
// a visitor runs under the lock and must not take another queue's lock,
// wait for the agent, a device or the user, or call into a page. The lock
// is never held across calls, so no caller can hold two queue locks at once.
//
// The current index: the prompt's index of the request it shows, -1 when
// the queue is empty. Every removal corrects it the same way: an index
// above the removed one moves down by one, and the index is then limited to
// 0..count-1 (-1 for an empty queue).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/config/prompt_queue_settings.h"
#include "core/engine/app_request.h"
#include "platform/sync/critical_section.h"

class CRequestQueue {
 public:
  using Requests = std::vector<std::unique_ptr<CAppRequest>>;

  CRequestQueue() = default;
  CRequestQueue(const CRequestQueue&) = delete;
  CRequestQueue& operator=(const CRequestQueue&) = delete;

  // Appends `request` at the end. Any thread.
  void Push(std::unique_ptr<CAppRequest> request);
  std::size_t Size() const;
  bool Empty() const;
  // Frees every request.
  void Clear();
  // Takes every request out, in order; the queue is empty afterwards.
  Requests TakeAll();
  // Takes every request out in one hold of the lock (a request queued
  // meanwhile waits for the next taker), then, with the lock free, puts
  // their program and parent paths in long form (a path that does not
  // exist on disk stays as it is) and sorts them with
  // ComparePendingRequests. Touches the disk, never under the lock, so the
  // engine's read thread can queue requests meanwhile.
  Requests TakeAllSorted();
  // Copies the paths and digests of the first request of the same process
  // (process id and tag) into *request. False when none is queued.
  bool CopyProcessOf(CAppRequest* request) const;
  // Copies of the queued requests, in order, to be read with no lock held.
  std::vector<CAppRequest> Snapshot() const;

  // The prompt's rules. `current` is the prompt's current index (above).

  // Drops the requests without a program path and those queued at or before
  // now_s - MaxWait, unless keep_all is set or their flags hold
  // kRequestKeepAfterMaxWait; then limits *current to count-1. The expiry
  // timer's next period in seconds: the first request's queued time plus
  // the smaller of MaxWait and MaxAppWait minus now, held to 2..300; 0 when
  // the queue is empty (no timer).
  std::uint32_t PurgeExpired(const CPromptQueueSettings& settings, std::uint64_t now_s, bool keep_all,
                             int* current);
  // Sets *current to -1 for an empty queue and to 0 when it lies outside
  // the queue; then removes the oldest requests while more than max_num
  // remain, never the current one when spare_current is set. The count
  // left.
  int TrimTo(std::int32_t max_num, bool spare_current, int* current);
  // Takes the request at *current out; null when *current is not valid.
  std::unique_ptr<CAppRequest> TakeCurrent(int* current);
  // Walks the queue from the first request and takes out every request for
  // which `covered(const CAppRequest&)` is true (run under the lock), handing
  // each to `take(std::unique_ptr<CAppRequest>)` with the lock released, so
  // that `take` may queue a verdict; the walk then goes on where it was,
  // and so also sees requests queued meanwhile.
  template <typename Predicate, typename Taker>
  void TakeEachIf(Predicate covered, int* current, Taker take);
  // Runs `visit(CAppRequest&)` on the request at `index` under the lock.
  // False, without a call, when `index` is not valid.
  template <typename Visitor>
  bool VisitAt(int index, Visitor visit);

 private:
  // Removes the request at `index` and corrects *current. Lock held.
  std::unique_ptr<CAppRequest> RemoveAtLocked(std::size_t index, int* current);

  mutable platform::CriticalSection lock_;
  Requests requests_;
};

template <typename Predicate, typename Taker>
void CRequestQueue::TakeEachIf(Predicate covered, int* current, Taker take) {
  std::unique_lock guard(lock_);
  for (std::size_t i = 0; i < requests_.size();) {
    if (!covered(static_cast<const CAppRequest&>(*requests_[i]))) {
      ++i;
      continue;
    }
    std::unique_ptr<CAppRequest> taken = RemoveAtLocked(i, current);
    guard.unlock();
    take(std::move(taken));
    guard.lock();
  }
}

template <typename Visitor>
bool CRequestQueue::VisitAt(int index, Visitor visit) {
  std::lock_guard guard(lock_);
  if (index < 0 || index >= static_cast<int>(requests_.size())) return false;
  visit(*requests_[static_cast<std::size_t>(index)]);
  return true;
}
