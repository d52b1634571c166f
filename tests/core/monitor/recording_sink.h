// A statistics and log sink that records what it is given, installed for
// the lifetime of one test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/monitor/monitor_sink.h"

namespace rlx_test {

// The fields stand in the order of AddTrafficSample's parameters, and the tests' brace lists rely
// on that order. The defaulted comparison lets them compare whole vectors.
struct TrafficSample {
  std::string name;
  std::uint8_t bits = 0;
  std::uint32_t remote_address = 0;
  std::uint16_t port = 0;
  std::uint64_t bytes = 0;
  std::int32_t count = 0;
  bool operator==(const TrafficSample&) const = default;
};

// Installs itself on construction. The destructor sets the sink to null and does not bring back an
// earlier one, so two recorders must not overlap.
class RecordingSink : public CMonitorSink {
 public:
  RecordingSink() { SetMonitorSink(this); }
  ~RecordingSink() override { SetMonitorSink(nullptr); }

  void AddTrafficSample(const std::string& name, std::uint8_t bits, std::uint32_t remote_address,
                        std::uint16_t port, std::uint64_t bytes, std::int32_t count) override {
    std::lock_guard guard(lock_);
    traffic_.push_back({name, bits, remote_address, port, bytes, count});
  }
  void AddRefusalSample(const EngineEvent&, const std::string& name) override {
    std::lock_guard guard(lock_);
    refusals_.push_back(name);
  }
  // Gives "open 5" for action "open" and id 5. Closes go to the same list, so a test sees the
  // order of both kinds.
  void LogConnectionEvent(std::uint32_t connection_id, std::string_view action, const EngineEvent&) override {
    std::lock_guard guard(lock_);
    log_.push_back(std::string(action) + " " + std::to_string(connection_id));
  }
  void LogConnectionClose(std::uint32_t connection_id) override {
    std::lock_guard guard(lock_);
    log_.push_back("close " + std::to_string(connection_id));
  }

  // Returns a copy made under the lock, so the caller can compare it while other threads still add
  // samples.
  std::vector<TrafficSample> traffic() const {
    std::lock_guard guard(lock_);
    return traffic_;
  }
  std::vector<std::string> refusals() const {
    std::lock_guard guard(lock_);
    return refusals_;
  }
  std::vector<std::string> log() const {
    std::lock_guard guard(lock_);
    return log_;
  }

 private:
  // Mutable because the const readers lock it too.
  mutable std::mutex lock_;
  std::vector<TrafficSample> traffic_;
  std::vector<std::string> refusals_;
  std::vector<std::string> log_;
};

}  // namespace rlx_test
