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

std::atomic<Resolver*> g_current{nullptr};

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
  Event done{ResetMode::kManual};
  Status status = kErrorGenFailure;
  std::vector<std::uint32_t> addresses;
};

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
    freeaddrinfo(list);
    if (lookup.addresses.empty()) lookup.status = kErrorNotFound;
  }
  lookup.done.Set();
}

// Waits for `done` unless `abandon` is set first (or together with it).
Status WaitForAnswer(Event& done, Event* abandon, std::uint32_t timeout_ms) {
  if (abandon == nullptr) return done.Wait(timeout_ms);
  const std::array<Event*, 2> events = {abandon, &done};
  const WaitResult result = WaitAny(events, timeout_ms);
  if (result.status != kSuccess) return result.status;
  return result.index == 0 ? kErrorOperationAborted : kSuccess;
}

}  // namespace

Status HostResolver::Resolve(const std::string& name, Event* abandon, std::vector<std::uint32_t>* addresses) {
  addresses->clear();
  auto lookup = std::make_shared<Lookup>();
  lookup->name = name;
  try {
    std::thread([lookup] { RunLookup(*lookup); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: look up here, without the chance to abandon.
    RunLookup(*lookup);
  }
  const Status waited = WaitForAnswer(lookup->done, abandon, kInfinite);
  if (waited != kSuccess) return waited;
  if (lookup->status == kSuccess) *addresses = lookup->addresses;
  return lookup->status;
}

void FakeResolver::SetAnswer(const std::string& name, std::vector<std::uint32_t> addresses,
                             std::uint32_t delay_ms) {
  std::lock_guard guard(lock_);
  entries_[name] = Entry{kSuccess, std::move(addresses), delay_ms};
}

void FakeResolver::SetFailure(const std::string& name, Status status, std::uint32_t delay_ms) {
  std::lock_guard guard(lock_);
  entries_[name] = Entry{status, {}, delay_ms};
}

std::vector<std::string> FakeResolver::asked() const {
  std::lock_guard guard(lock_);
  return asked_;
}

int FakeResolver::in_progress() const {
  std::lock_guard guard(lock_);
  return in_progress_;
}

Status FakeResolver::Resolve(const std::string& name, Event* abandon, std::vector<std::uint32_t>* addresses) {
  addresses->clear();
  Entry entry{kErrorNotFound, {}, 0};
  {
    std::lock_guard guard(lock_);
    asked_.push_back(name);
    ++in_progress_;
    const auto found = entries_.find(name);
    if (found != entries_.end()) entry = found->second;
  }
  // The delay is a wait for an event nobody sets, so it passes on the
  // platform clock.
  Event never;
  Status status = WaitForAnswer(never, abandon, entry.delay_ms);
  if (status == kWaitTimeout) {
    status = entry.status;
    if (status == kSuccess) *addresses = entry.addresses;
  }
  std::lock_guard guard(lock_);
  --in_progress_;
  return status;
}

Resolver& HostNameResolver() {
  static HostResolver resolver;
  return resolver;
}

Resolver& CurrentResolver() {
  Resolver* resolver = g_current.load(std::memory_order_acquire);
  return resolver != nullptr ? *resolver : HostNameResolver();
}

ScopedResolver::ScopedResolver(Resolver& resolver)
    : previous_(g_current.exchange(&resolver, std::memory_order_acq_rel)) {}

ScopedResolver::~ScopedResolver() { g_current.store(previous_, std::memory_order_release); }

}  // namespace platform
