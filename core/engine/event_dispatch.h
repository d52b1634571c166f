// The engine event dispatch: every record of a read batch, in batch order,
// on the engine read thread. It checks the engine's version, turns
// connection requests and notices into requests completed with their
// program, answers what the console can answer alone, queues the rest for
// the user, keeps the connection table and feeds the statistics.
#pragma once

#include <cstdint>
#include <functional>

#include "core/engine/request_matching.h"
#include "core/monitor/connection_events.h"
#include "core/wire/app_engine_records.h"
#include "core/wire/process_info_source.h"

// What the dispatch works with; set up by the engine link (or a test) and
// used by the read thread alone.
struct EngineDispatchContext {
  // The connection table, the agent, the post pacing, the monitoring value
  // and the long-path function (connections.agent answers for requests
  // too).
  ConnectionEventContext connections;
  // The rules notices are matched against; null reads the store for every
  // notice.
  CAppRulesSnapshot* rules = nullptr;
  // The console's own process: its requests are allowed at once.
  std::uint32_t own_process_id = 0;
  // The engine has another version: stop both engine threads (after this
  // batch) and wake the write thread.
  std::function<void()> stop_link;
  // A verdict was queued on CommandQueue: wake the write thread.
  std::function<void()> wake_writer;
  // NotifySettingsChanged.
  std::function<void(std::int32_t changed_lists)> settings_changed;
};

void DispatchEngineEvent(const EngineEvent& event, const EngineDispatchContext& context);
