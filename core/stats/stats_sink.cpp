/*
 * Hands each monitor call unchanged to the global function of the same name, keeping no state of
 * its own.
 */
#include "core/stats/stats_sink.h"

#include "core/stats/bandwidth_history.h"
#include "core/stats/daily_log.h"
#include "core/stats/stat_stores.h"

// The leading "::" is needed here and in the methods below: without it the name would resolve to
// the member itself, which would call itself endlessly.
void CStatsSink::AddTrafficSample(const std::string& name, std::uint8_t bits, std::uint32_t remote_address,
                                  std::uint16_t port, std::uint64_t bytes, std::int32_t count) {
  ::AddTrafficSample(name, bits, remote_address, port, bytes, count);
}

void CStatsSink::AddRefusalSample(const EngineEvent& event, const std::string& name) {
  ::AddRefusalSample(event, name);
}

void CStatsSink::AddTrafficTotals(const EngineEvent& event) { ::AddTrafficTotals(event); }

void CStatsSink::LogConnectionEvent(std::uint32_t connection_id, std::string_view action,
                                    const EngineEvent& event) {
  ::LogConnectionEvent(connection_id, action, event);
}

void CStatsSink::LogConnectionClose(std::uint32_t connection_id) { ::LogConnectionClose(connection_id); }
