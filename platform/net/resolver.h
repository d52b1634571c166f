// Host-name lookup: the IPv4 addresses of a host name, and the name of an
// IPv4 address (reverse lookup). Everything that resolves names asks
// CurrentResolver(), so a test can install a
// FakeResolver with exactly the names, answers, failures and delays it
// needs, and no test depends on the network or the host's name files.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/status.h"
#include "platform/sync/event.h"

namespace platform {

class Resolver {
 public:
  virtual ~Resolver() = default;

  // The IPv4 addresses of host `name` (first octet most significant), in
  // the order the lookup gives them, into *addresses. Blocks until the
  // lookup answers or `abandon` (may be null) is set. kSuccess with at
  // least one address; kErrorNotFound when the name is unknown or has no
  // IPv4 address; kErrorTimeout when the name service could not be reached;
  // kErrorOperationAborted when `abandon` was set first (also when it was
  // set before the call): the lookup's answer, should it still come, is
  // dropped. An auto-reset `abandon` gives its signal to this call.
  // *addresses is empty unless kSuccess. Any thread.
  virtual Status Resolve(const std::string& name, Event* abandon, std::vector<std::uint32_t>* addresses) = 0;

  // The host name of IPv4 `address` (first octet most significant) into
  // *name. Blocks and ends as Resolve does: kSuccess with a non-empty name;
  // kErrorNotFound when the address has no name; kErrorTimeout;
  // kErrorOperationAborted when `abandon` was set first. *name is empty
  // unless kSuccess. Any thread.
  virtual Status ReverseResolve(std::uint32_t address, Event* abandon, std::string* name) = 0;
};

// The host's lookup (getaddrinfo for IPv4 stream addresses, getnameinfo
// with a name required for the reverse lookup). Each lookup
// runs on a helper thread of its own that owns everything it uses, so the
// caller can walk away from a lookup that hangs; the helper ends when the
// host's lookup returns. Holds no state.
class HostResolver : public Resolver {
 public:
  Status Resolve(const std::string& name, Event* abandon, std::vector<std::uint32_t>* addresses) override;
  Status ReverseResolve(std::uint32_t address, Event* abandon, std::string* name) override;
};

// A working resolver for tests: answers the names it was given. A delay
// passes on the platform clock (a FakeClock ends it when a test advances
// time) and ends early when the caller abandons the lookup. Names it does
// not know give kErrorNotFound at once. Thread-safe.
class FakeResolver : public Resolver {
 public:
  // `name` resolves to `addresses` after `delay_ms` (kInfinite: never; the
  // lookup only ends when abandoned). Replaces what `name` had.
  void SetAnswer(const std::string& name, std::vector<std::uint32_t> addresses, std::uint32_t delay_ms = 0);
  // `name` fails with `status` after `delay_ms`.
  void SetFailure(const std::string& name, Status status, std::uint32_t delay_ms = 0);
  // `address` has the name `name` after `delay_ms`; addresses without one
  // give kErrorNotFound at once.
  void SetReverseAnswer(std::uint32_t address, const std::string& name, std::uint32_t delay_ms = 0);

  // Every name asked so far, in order (also lookups still in progress).
  std::vector<std::string> asked() const;
  // Every address asked by reverse lookups so far, in order.
  std::vector<std::uint32_t> reverse_asked() const;
  // Lookups (of either kind) that have started and not yet returned.
  int in_progress() const;

  Status Resolve(const std::string& name, Event* abandon, std::vector<std::uint32_t>* addresses) override;
  Status ReverseResolve(std::uint32_t address, Event* abandon, std::string* name) override;

 private:
  struct Entry {
    Status status = kSuccess;
    std::vector<std::uint32_t> addresses;
    std::uint32_t delay_ms = 0;
  };
  struct ReverseEntry {
    Status status = kErrorNotFound;
    std::string name;
    std::uint32_t delay_ms = 0;
  };
  // Waits out `delay_ms` on the platform clock unless `abandon` comes first.
  Status Delay(std::uint32_t delay_ms, Event* abandon);

  mutable std::mutex lock_;
  std::map<std::string, Entry> entries_;
  std::map<std::uint32_t, ReverseEntry> reverse_entries_;
  std::vector<std::string> asked_;
  std::vector<std::uint32_t> reverse_asked_;
  int in_progress_ = 0;
};

// The host's resolver (a process-wide HostResolver).
Resolver& HostNameResolver();

// The resolver the process uses now: HostNameResolver() unless a test has
// installed another with ScopedResolver.
Resolver& CurrentResolver();

// Installs `resolver` for the lifetime of this object and restores the
// previous one afterwards. Tests only; `resolver` must outlive this object
// and every lookup started through it.
class ScopedResolver {
 public:
  explicit ScopedResolver(Resolver& resolver);
  ~ScopedResolver();
  ScopedResolver(const ScopedResolver&) = delete;
  ScopedResolver& operator=(const ScopedResolver&) = delete;

 private:
  Resolver* previous_;
};

}  // namespace platform
