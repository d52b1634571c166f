/*
 * Folds settings changes into one pending command and drains pending commands and queued items
 * into a batch.
 */
#include "core/engine/engine_commands.h"

void MergeSettingsChange(PendingEngineCommands* pending, std::int32_t changed_lists) {
  // Read before the flag is set below: a waiting 1 followed by 0 stays 1.
  const bool rules_waiting = pending->settings_pending && pending->settings_value != 0;
  pending->settings_pending = true;
  if (!rules_waiting) pending->settings_value = changed_lists;
}

void FillWriteBatch(bool first_batch, PendingEngineCommands* pending, CommandItems* items,
                    std::vector<EngineCommand>* batch) {
  batch->clear();
  if (first_batch) {
    batch->push_back(EngineCommand::ClientHello());
    batch->push_back(EngineCommand::ClientStart());
  }
  if (pending->settings_pending) {
    batch->push_back(EngineCommand::SettingsChanged(pending->settings_value));
    pending->settings_pending = false;
    pending->settings_value = 0;
  }
  if (pending->monitoring_pending) {
    batch->push_back(EngineCommand::SetMonitoring(pending->monitoring_value));
    // The value stays, because SetConnectionMonitoring compares the next request with it.
    pending->monitoring_pending = false;
  }
  // A first batch with both pending commands fills 4 slots, leaving 16 of 20 for items.
  while (batch->size() < kWriteBatchMaxSlots && !items->empty()) {
    batch->push_back(EngineCommand::FromItem(items->front()));
    items->pop_front();
  }
}
