// The stand-in network engine: serves \\.\Rezudaz with the host's adapters,
// adapter counters and TCP/UDP sockets, alerts queued by a scenario or the
// control socket, and a configuration reload that re-reads NetCtrl.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/wire/inspect_records.h"
#include "platform/io/device_server.h"

namespace sim {

// What the engine read from the registry at its last reload.
struct NetConfig {
  bool key_found = false;
  std::vector<std::pair<std::string, std::uint32_t>> values;  // NetCtrl's DWORD values
  std::uint32_t rule_count = 0;                               // sub-keys of NetCtrl\Rules
};

class NetEngine {
 public:
  // Where the tables come from; each defaults to the host. Tests replace
  // them to control what the engine answers.
  struct Sources {
    std::function<std::vector<AdapterEntry>()> adapters;
    std::function<bool(std::uint32_t, AdapterCounters*)> counters;
    std::function<std::vector<ConnStateEntry>()> sessions;
  };

  NetEngine();
  ~NetEngine() { Stop(); }
  NetEngine(const NetEngine&) = delete;
  NetEngine& operator=(const NetEngine&) = delete;

  platform::Status Start();
  void Stop();

  // Replaces the sources; before Start.
  void SetSources(Sources sources) { sources_ = std::move(sources); }

  // Queues an alert for IOCTL_INSPECT_GET_ALERT. Any thread.
  void QueueAlert(const InspectAlertRecord& alert);
  std::size_t QueuedAlerts() const;

  // Number of reloads so far and what the last one read.
  std::uint32_t Reloads() const;
  NetConfig LastConfig() const;

 private:
  platform::DeviceReply Handle(const platform::DeviceRequest& request);

  Sources sources_;
  mutable std::mutex lock_;
  std::deque<InspectAlertRecord> alerts_;
  std::uint32_t reloads_ = 0;
  NetConfig config_;
  platform::DeviceServer server_;  // last: stops before the state it uses goes
};

// Reads the network engine's configuration key (HKLM, the product's key,
// NetCtrl) from the registry of the current prefix.
NetConfig ReadNetConfig();

}  // namespace sim
