/*
 * A release store paired with an acquire load, so readers see everything written to the table
 * before it was set.
 */
#include "core/stats/logs_connections.h"

#include <atomic>

namespace {

std::atomic<CConnectionTable*> g_table{nullptr};

}  // namespace

void SetLogsConnectionTable(CConnectionTable* table) { g_table.store(table, std::memory_order_release); }

CConnectionTable* LogsConnectionTable() { return g_table.load(std::memory_order_acquire); }
