// The commands that wait for the engine write thread: the two pending
// commands (SettingsChanged, SetMonitoring), whose latest value wins, and
// the items of CommandQueue. All of it is guarded by CommandQueueLock.
#pragma once

#include <cstdint>
#include <vector>

#include "core/wire/app_engine_records.h"

struct PendingEngineCommands {
  bool settings_pending = false;
  // The change kind to send: 1 rules or lists, 0 settings values only.
  std::int32_t settings_value = 0;
  bool monitoring_pending = false;
  // The current monitoring state (1 on, 0 off); kept after sending.
  std::int32_t monitoring_value = 0;
};

// Records a configuration change. A pending change of rules or lists stays
// pending as such when a change of values only follows before it is sent,
// so the engine still reloads the rules. Caller holds CommandQueueLock.
void MergeSettingsChange(PendingEngineCommands* pending, std::int32_t changed_lists);

// Builds the next write batch into *batch (at most 20 slots): on the first
// batch ClientHello and ClientStart, then the pending SettingsChanged and
// SetMonitoring, then items from the head of CommandQueue while room
// remains. What does not fit stays queued. Caller holds CommandQueueLock.
void FillWriteBatch(bool first_batch, PendingEngineCommands* pending, std::vector<EngineCommand>* batch);
