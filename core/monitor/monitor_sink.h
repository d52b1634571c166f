// Where the engine read thread hands traffic, refusals and connection
// changes for the statistics, the bandwidth history and the daily
// connection log. The process-wide sink does nothing until one is
// installed: the console installs the statistics' own (CStatsSink, one
// floor up in core/stats) at start-up, tests a recording one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/wire/app_engine_records.h"

class CMonitorSink {
 public:
  virtual ~CMonitorSink() = default;

  // Traffic of one connection: `name` the program path, `bytes` the byte
  // difference since the last sample (the whole count for a new
  // connection), `count` 1 for an opened or changed connection and 0
  // for traffic and close events. Engine read thread.
  virtual void AddTrafficSample(const std::string& name, std::uint8_t bits, std::uint32_t remote_address,
                                std::uint16_t port, std::uint64_t bytes, std::int32_t count);
  // A refused connection and the refused program's path ("" when unknown).
  virtual void AddRefusalSample(const EngineEvent& event, const std::string& name);
  // The engine's six traffic totals (a TrafficTotals event).
  virtual void AddTrafficTotals(const EngineEvent& event);
  // The daily log line of an opened ("open") or changed ("change")
  // connection; called after the connection table holds it.
  virtual void LogConnectionEvent(std::uint32_t connection_id, std::string_view action,
                                  const EngineEvent& event);
  // The daily log line of a closed connection; called before the table
  // drops it.
  virtual void LogConnectionClose(std::uint32_t connection_id);
};

// The sink in use: the do-nothing one unless SetMonitorSink installed
// another. Any thread.
CMonitorSink& CurrentMonitorSink();

// Installs `sink` (not owned; null restores the do-nothing sink). The sink
// must outlive its use: install it before the engine link starts and
// remove it after the link has shut down.
void SetMonitorSink(CMonitorSink* sink);
