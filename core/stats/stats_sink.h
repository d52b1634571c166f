// The statistics, the bandwidth history and the daily log as the engine
// read thread's monitor sink.
#pragma once

#include "core/monitor/monitor_sink.h"

// Forwards every call to AddTrafficSample, AddRefusalSample,
// AddTrafficTotals, LogConnectionEvent and LogConnectionClose. Installed
// with SetMonitorSink before the engine link starts.
class CStatsSink : public CMonitorSink {
 public:
  void AddTrafficSample(const std::string& name, std::uint8_t bits, std::uint32_t remote_address,
                        std::uint16_t port, std::uint64_t bytes, std::int32_t count) override;
  void AddRefusalSample(const EngineEvent& event, const std::string& name) override;
  void AddTrafficTotals(const EngineEvent& event) override;
  void LogConnectionEvent(std::uint32_t connection_id, std::string_view action, const EngineEvent& event) override;
  void LogConnectionClose(std::uint32_t connection_id) override;
};
