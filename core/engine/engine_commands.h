// The commands that wait for the engine write thread: the two pending
// commands (SettingsChanged, SetMonitoring), whose latest value wins, and
// the items of CommandQueue. The engine link keeps all of it under the
// queue's lock (CCommandQueue::With).
#pragma once

#include <cstdint>
#include <vector>

#include "core/engine/command_queue.h"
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
// so the engine still reloads the rules. Under the queue's lock.
void MergeSettingsChange(PendingEngineCommands* pending, std::int32_t changed_lists);

// Builds the next write batch into *batch (at most 20 slots): on the first
// batch ClientHello and ClientStart, then the pending SettingsChanged and
// SetMonitoring, then items from the head of *items (the command queue's)
// while room remains. What does not fit stays queued. Under the queue's
// lock.
void FillWriteBatch(bool first_batch, PendingEngineCommands* pending, CommandItems* items,
                    std::vector<EngineCommand>* batch);
