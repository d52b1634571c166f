// The connection table's side of the engine's connection events, run by
// the event dispatch on the engine read thread: the table is updated, the
// statistics and the daily log are fed, and the main dialog is told.
#pragma once

#include <functional>

#include "core/monitor/connection_post_throttle.h"
#include "core/monitor/connection_table.h"
#include "core/wire/app_engine_records.h"
#include "core/wire/process_info_source.h"

struct ConnectionEventContext {
  CConnectionTable* table = nullptr;
  // Names the program of a new connection; may answer nothing.
  CProcessInfoSource* agent = nullptr;
  CConnectionPostThrottle* throttle = nullptr;
  // The link's current monitoring value (posts are paced only while on).
  std::function<bool()> monitoring_on;
  // The long form of a Windows-form path.
  std::function<std::string(const std::string&)> long_path;
};

// ConnectionOpened: a new connection, a change of a known one, or (id 0)
// the engine's sign that records restored from "reports.log" and never
// confirmed are gone.
void OnConnectionOpened(const EngineEvent& event, const ConnectionEventContext& context);
// ConnectionTraffic: a known connection's new byte count.
void OnConnectionTraffic(const EngineEvent& event, const ConnectionEventContext& context);
// ConnectionClosed: the last byte count, the close line, removal.
void OnConnectionClosed(const EngineEvent& event, const ConnectionEventContext& context);
