/*
 * Looks up IPv4 addresses by name and names by address, letting a caller give up while the host's
 * blocking query is still running. HostResolver puts the question in a shared record, runs the
 * query on a detached thread and waits for the record's event or the caller's abandon event,
 * copying the answer out after the query has finished. FakeResolver answers from stored entries
 * after an optional delay and logs what it was asked. CurrentResolver chooses between them through
 * an atomic pointer that ScopedResolver swaps and restores.
 */
#include "platform/net/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace platform {
namespace {

// The installed resolver, not owned; null stands for the host's.
std::atomic<Resolver*> g_current{nullptr};

// Folds the getaddrinfo and getnameinfo results into a few statuses. A name that exists but has no
// IPv4 address counts as not found, like an unknown name, while a temporary failure (EAI_AGAIN)
// becomes kErrorTimeout.
Status StatusOfLookup(int result) {
  switch (result) {
    case 0:
      return kSuccess;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return kErrorNotFound;
    case EAI_AGAIN:
      return kErrorTimeout;
    case EAI_MEMORY:
      return kErrorNotEnoughMemory;
    default:
      return kErrorGenFailure;
  }
}

// One lookup, shared by the caller and the helper thread: whoever is last
// frees it, so an abandoned lookup never writes into the caller's memory.
struct Lookup {
  std::string name;
  // Manual reset, so the event stays set if the lookup finishes before the caller starts to wait.
  Event done{ResetMode::kManual};
  Status status = kErrorGenFailure;
  std::vector<std::uint32_t> addresses;
};

// Fills the record without a lock: the caller reads status and addresses after `done` is set, so
// nothing may be written to them after that.
void RunLookup(Lookup& lookup) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // One socket type, so each address comes once.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  lookup.status = StatusOfLookup(getaddrinfo(lookup.name.c_str(), nullptr, &hints, &list));
  if (lookup.status == kSuccess) {
    for (const addrinfo* it = list; it != nullptr; it = it->ai_next) {
      if (it->ai_family != AF_INET || it->ai_addr == nullptr) continue;
      lookup.addresses.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr));
    }
    // Freed on success alone, since a failed getaddrinfo hands over no list.
    freeaddrinfo(list);
    // Keeps the rule that kSuccess comes with at least one address.
    if (lookup.addresses.empty()) lookup.status = kErrorNotFound;
  }
  // Must stay the last step: it releases the waiting caller, which then reads the fields set
  // above.
  lookup.done.Set();
}

// The counterpart of Lookup for address-to-name queries, with the same sharing and the same rule
// that the fields are final once `done` is set.
struct ReverseLookup {
  std::uint32_t address = 0;
  Event done{ResetMode::kManual};
  Status status = kErrorGenFailure;
  std::string name;
};

void RunReverseLookup(ReverseLookup& lookup) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The record holds the address in host order; the socket structure needs network order.
  address.sin_addr.s_addr = htonl(lookup.address);
  std::array<char, NI_MAXHOST> host{};
  // NI_NAMEREQD: an address without a name fails instead of coming back as
  // its own dotted text.
  lookup.status = StatusOfLookup(getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof(address),
                                             host.data(), host.size(), nullptr, 0, NI_NAMEREQD));
  if (lookup.status == kSuccess) {
    lookup.name = host.data();
    if (lookup.name.empty()) lookup.status = kErrorNotFound;
  }
  lookup.done.Set();
}

// Runs `run` on a helper thread that shares `lookup` with the caller, or
// here when no thread can be had.
template <typename LookupT, typename RunFn>
void StartLookup(const std::shared_ptr<LookupT>& lookup, RunFn run) {
  try {
    // The lambda copies the shared_ptr, so the record outlives a caller that has given up. The
    // thread is detached because joining it would make that caller wait for the query after all.
    std::thread([lookup, run] { run(*lookup); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: look up here, without the chance to abandon.
    run(*lookup);
  }
}

// Waits for `done` unless `abandon` is set first (or together with it).
Status WaitForAnswer(Event& done, Event* abandon, std::uint32_t timeout_ms) {
  // Without an abandon event the wait ends with the answer or the timeout.
  if (abandon == nullptr) return done.Wait(timeout_ms);
  const std::array<Event*, 2> events = {abandon, &done};
  const WaitResult result = WaitAny(events, timeout_ms);
  if (result.status != kSuccess) return result.status;
  // `abandon` is first in the array, so index 0 means the caller gave up, even if an answer has
  // arrived as well.
  return result.index == 0 ? kErrorOperationAborted : kSuccess;
}

}  // namespace

// The output is cleared first and filled on success alone, so after a failure or an abandoned
// lookup it is empty.
Status HostResolver::Resolve(const std::string& name, Event* abandon, std::vector<std::uint32_t>* addresses) {
  addresses->clear();
  auto lookup = std::make_shared<Lookup>();
  lookup->name = name;
  StartLookup(lookup, RunLookup);
  // No time limit of its own: the wait lasts until the host's query ends or `abandon` is set.
  const Status waited = WaitForAnswer(lookup->done, abandon, kInfinite);
  // After an abandoned wait the helper may still be writing to the record, so its fields must not
  // be read on this path.
  if (waited != kSuccess) return waited;
  if (lookup->status == kSuccess) *addresses = lookup->addresses;
  return lookup->status;
}

// Works like Resolve, with the name as output and RunReverseLookup as the query.
Status HostResolver::ReverseResolve(std::uint32_t address, Event* abandon, std::string* name) {
  name->clear();
  auto lookup = std::make_shared<ReverseLookup>();
  lookup->address = address;
  StartLookup(lookup, RunReverseLookup);
  const Status waited = WaitForAnswer(lookup->done, abandon, kInfinite);
  if (waited != kSuccess) return waited;
  if (lookup->status == kSuccess) *name = lookup->name;
  return lookup->status;
}

// A later call for the same name replaces the earlier entry, whether that was an answer or a
// failure.
void FakeResolver::SetAnswer(const std::string& name, std::vector<std::uint32_t> addresses,
                             std::uint32_t delay_ms) {
  std::lock_guard guard(lock_);
  entries_[name] = Entry{kSuccess, std::move(addresses), delay_ms};
}

void FakeResolver::SetFailure(const std::string& name, Status status, std::uint32_t delay_ms) {
  std::lock_guard guard(lock_);
  entries_[name] = Entry{status, {}, delay_ms};
}

void FakeResolver::SetReverseAnswer(std::uint32_t address, const std::string& name, std::uint32_t delay_ms) {
  std::lock_guard guard(lock_);
  reverse_entries_[address] = ReverseEntry{kSuccess, name, delay_ms};
}

std::vector<std::uint32_t> FakeResolver::reverse_asked() const {
  std::lock_guard guard(lock_);
  return reverse_asked_;
}

std::vector<std::string> FakeResolver::asked() const {
  std::lock_guard guard(lock_);
  return asked_;
}

int FakeResolver::in_progress() const {
  std::lock_guard guard(lock_);
  return in_progress_;
}

// Records the question before the delay, so a test can see from asked() and in_progress() that a
// lookup has begun while it is still held up.
Status FakeResolver::Resolve(const std::string& name, Event* abandon, std::vector<std::uint32_t>* addresses) {
  addresses->clear();
  // A name without an entry gets this: not found, with no delay.
  Entry entry{kErrorNotFound, {}, 0};
  {
    std::lock_guard guard(lock_);
    asked_.push_back(name);
    ++in_progress_;
    const auto found = entries_.find(name);
    // Copied under the lock, so a SetAnswer during the delay does not affect a lookup already
    // under way.
    if (found != entries_.end()) entry = found->second;
  }
  // The lock is not held here; otherwise a delayed lookup would block the other lookups and the
  // test's own queries.
  Status status = Delay(entry.delay_ms, abandon);
  // An abandoned delay keeps its own status and the stored answer is not used.
  if (status == kSuccess) {
    status = entry.status;
    if (status == kSuccess) *addresses = entry.addresses;
  }
  std::lock_guard guard(lock_);
  --in_progress_;
  return status;
}

// Takes the same steps as Resolve on the reverse entries. It shares in_progress_, which therefore
// counts lookups of both directions.
Status FakeResolver::ReverseResolve(std::uint32_t address, Event* abandon, std::string* name) {
  name->clear();
  ReverseEntry entry;
  {
    std::lock_guard guard(lock_);
    reverse_asked_.push_back(address);
    ++in_progress_;
    const auto found = reverse_entries_.find(address);
    if (found != reverse_entries_.end()) entry = found->second;
  }
  Status status = Delay(entry.delay_ms, abandon);
  if (status == kSuccess) {
    status = entry.status;
    if (status == kSuccess) *name = entry.name;
  }
  std::lock_guard guard(lock_);
  --in_progress_;
  return status;
}

Status FakeResolver::Delay(std::uint32_t delay_ms, Event* abandon) {
  // The delay is a wait for an event nobody sets, so it passes on the
  // platform clock.
  Event never;
  const Status status = WaitForAnswer(never, abandon, delay_ms);
  // Running out of time is the normal end of the delay, hence kSuccess; kErrorOperationAborted
  // from `abandon` passes through. A delay of kInfinite holds the lookup until it is abandoned.
  return status == kWaitTimeout ? kSuccess : status;
}

Resolver& HostNameResolver() {
  static HostResolver resolver;
  return resolver;
}

// Reads the pointer anew on each call, so a resolver installed later is picked up by the next
// call, while a reference already obtained stays with the old one.
Resolver& CurrentResolver() {
  Resolver* resolver = g_current.load(std::memory_order_acquire);
  return resolver != nullptr ? *resolver : HostNameResolver();
}

// Nested scopes must end in reverse order, since each puts back the pointer it found. The resolver
// must outlive the scope and any lookup still running in it.
ScopedResolver::ScopedResolver(Resolver& resolver)
    : previous_(g_current.exchange(&resolver, std::memory_order_acq_rel)) {}

ScopedResolver::~ScopedResolver() { g_current.store(previous_, std::memory_order_release); }

}  // namespace platform
