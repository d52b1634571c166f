/*
 * Keeps requests in arrival order behind one lock and keeps the prompt's index on a valid entry as
 * they leave. The prompt's operations remove through RemoveAtLocked, which corrects the index the
 * caller passed in. Where several requests are dropped at once, they move into a local list
 * declared before the guard; locals are destroyed in reverse order, so the lock is released before
 * the requests are freed. TakeAllSorted first empties the queue through TakeAll and does its slow
 * path work on what it took.
 */
#include "core/engine/request_queue.h"

#include <algorithm>
#include <string>

#include "platform/fs/path_map.h"

namespace {

void ToLongForm(std::string* path) {
  if (path->empty()) return;
  std::string long_path;
  if (platform::LongPathName(*path, &long_path) == platform::kSuccess) *path = std::move(long_path);
}

// The expiry timer's shortest and longest period, in seconds.
constexpr std::int64_t kMinExpiryPeriod = 2;
constexpr std::int64_t kMaxExpiryPeriod = 300;

}  // namespace

void CRequestQueue::Push(std::unique_ptr<CAppRequest> request) {
  std::lock_guard guard(lock_);
  requests_.push_back(std::move(request));
}

std::size_t CRequestQueue::Size() const {
  std::lock_guard guard(lock_);
  return requests_.size();
}

bool CRequestQueue::Empty() const {
  std::lock_guard guard(lock_);
  return requests_.empty();
}

void CRequestQueue::Clear() {
  Requests freed;
  {
    std::lock_guard guard(lock_);
    freed.swap(requests_);
  }
  // Freed after the lock: the engine read thread need not wait for it.
}

CRequestQueue::Requests CRequestQueue::TakeAll() {
  Requests taken;
  std::lock_guard guard(lock_);
  taken.swap(requests_);
  return taken;
}

CRequestQueue::Requests CRequestQueue::TakeAllSorted() {
  Requests taken = TakeAll();
  for (auto& request : taken) {
    ToLongForm(&request->program_path);
    ToLongForm(&request->parent_path);
  }
  // The long forms must be in place by now, so that a short and a long spelling of one path
  // compare alike. The stable sort keeps requests that compare equal in order of arrival.
  std::stable_sort(taken.begin(), taken.end(),
                   [](const auto& a, const auto& b) { return ComparePendingRequests(*a, *b) < 0; });
  return taken;
}

bool CRequestQueue::CopyProcessOf(CAppRequest* request) const {
  std::lock_guard guard(lock_);
  for (const auto& entry : requests_) {
    if (entry->process_id != request->process_id || entry->process_tag != request->process_tag) continue;
    // The fields are copied while the lock is held, because another thread could take the entry
    // out and free it as soon as the lock is released.
    request->program_path = entry->program_path;
    request->program_file_name = entry->program_file_name;
    request->program_folder = entry->program_folder;
    request->parent_path = entry->parent_path;
    request->program_digest = entry->program_digest;
    request->parent_digest = entry->parent_digest;
    return true;
  }
  return false;
}

std::vector<CAppRequest> CRequestQueue::Snapshot() const {
  std::lock_guard guard(lock_);
  std::vector<CAppRequest> copies;
  copies.reserve(requests_.size());
  for (const auto& request : requests_) copies.push_back(*request);
  return copies;
}

std::unique_ptr<CAppRequest> CRequestQueue::RemoveAtLocked(std::size_t index, int* current) {
  std::unique_ptr<CAppRequest> request = std::move(requests_[index]);
  requests_.erase(requests_.begin() + static_cast<std::ptrdiff_t>(index));
  // With the index at 2, removing entry 0 makes it 1, still the same request. Removing the current
  // entry leaves the index alone, so the next request slides into its place; if it was the last of
  // three, the limit below turns 2 into 1.
  if (*current > static_cast<int>(index)) --*current;
  const int count = static_cast<int>(requests_.size());
  *current = count == 0 ? -1 : std::clamp(*current, 0, count - 1);
  return request;
}

std::uint32_t CRequestQueue::PurgeExpired(const CPromptQueueSettings& settings, std::uint64_t now_s,
                                          bool keep_all, int* current) {
  const std::uint64_t cutoff = SecondsBefore(now_s, settings.max_wait());
  Requests dropped;  // freed after the lock
  std::lock_guard guard(lock_);
  // The position advances only past a request that stays, since a removal moves the following one
  // into the same slot.
  for (std::size_t i = 0; i < requests_.size();) {
    const CAppRequest& request = *requests_[i];
    // A missing program path outweighs both keep_all and the keep flag.
    const bool stays =
        !request.program_path.empty() &&
        (request.queued_time > cutoff || keep_all || (request.request_flags & kRequestKeepAfterMaxWait) != 0);
    if (stays) {
      ++i;
    } else {
      dropped.push_back(RemoveAtLocked(i, current));
    }
  }
  const int count = static_cast<int>(requests_.size());
  // Needed when nothing was removed, as RemoveAtLocked then never limited the index. For an empty
  // queue it gives -1.
  if (*current > count - 1) *current = count - 1;
  if (count == 0) return 0;
  // The first request is the oldest: it falls due first, either for MaxWait
  // or, when that is shorter, for the program's own wait.
  const std::int64_t wait = std::min(settings.max_wait(), settings.max_app_wait());
  // Signed, so that an overdue request gives a negative period instead of a huge one. Queued at
  // 100 with a wait of 60, it gives 30 at time 130, and -40 at time 200, which is raised to 2.
  const std::int64_t period =
      static_cast<std::int64_t>(requests_.front()->queued_time) + wait - static_cast<std::int64_t>(now_s);
  return static_cast<std::uint32_t>(std::clamp(period, kMinExpiryPeriod, kMaxExpiryPeriod));
}

int CRequestQueue::TrimTo(std::int32_t max_num, bool spare_current, int* current) {
  Requests dropped;  // freed after the lock
  std::lock_guard guard(lock_);
  // The index is brought into range first, because the loop compares positions with it to find the
  // request to spare.
  const int count = static_cast<int>(requests_.size());
  if (count == 0) {
    *current = -1;
  } else if (*current < 0 || *current >= count) {
    *current = 0;
  }
  // The oldest go first, never the one the user is looking at when
  // spare_current is set.
  for (std::size_t i = 0; static_cast<int>(requests_.size()) > max_num && i < requests_.size();) {
    // The spared request is stepped over and younger ones go instead: of four requests with the
    // first current and max_num 2, the second and third are dropped. With max_num 0 the spared one
    // still remains.
    if (spare_current && static_cast<int>(i) == *current) {
      ++i;
      continue;
    }
    dropped.push_back(RemoveAtLocked(i, current));
  }
  return static_cast<int>(requests_.size());
}

std::unique_ptr<CAppRequest> CRequestQueue::TakeCurrent(int* current) {
  std::lock_guard guard(lock_);
  if (*current < 0 || *current >= static_cast<int>(requests_.size())) return nullptr;
  // Afterwards the index names the request that followed, or the new last one, or is -1 when none
  // is left.
  return RemoveAtLocked(static_cast<std::size_t>(*current), current);
}
