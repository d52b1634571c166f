// The stand-in network engine: serves \\.\Rezudaz with the adapters,
// adapter counters and TCP/UDP sockets of the platform's network tables
// (the host's, or a test's fake), alerts queued by a scenario or the
// control socket, and a configuration reload that re-reads NetCtrl.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "core/wire/network_engine_records.h"
#include "platform/io/device_server.h"
#include "sim/net_config.h"

namespace sim {

class NetEngine {
 public:
  NetEngine() = default;
  ~NetEngine() { Stop(); }
  NetEngine(const NetEngine&) = delete;
  NetEngine& operator=(const NetEngine&) = delete;

  platform::Status Start();
  void Stop();

  // Queues an alert for IOCTL_INSPECT_GET_ALERT. Any thread.
  void QueueAlert(const InspectAlertRecord& alert);
  std::size_t QueuedAlerts() const;

  // Number of reloads so far and what the last one read.
  std::uint32_t Reloads() const;
  NetConfig LastConfig() const;

 private:
  platform::DeviceReply Handle(const platform::DeviceRequest& request);

  mutable std::mutex lock_;
  std::deque<InspectAlertRecord> alerts_;
  std::uint32_t reloads_ = 0;
  NetConfig config_;
  platform::DeviceServer server_;  // last: stops before the state it uses goes
};

}  // namespace sim
