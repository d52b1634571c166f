/*
 * Holds the process-wide pointer to the installed sink, and the empty default methods that let a
 * sink override just what it needs. CurrentMonitorSink turns null into g_do_nothing, so callers
 * use the reference without a check.
 */
#include "core/monitor/monitor_sink.h"

#include <atomic>

void CMonitorSink::AddTrafficSample(const std::string&, std::uint8_t, std::uint32_t, std::uint16_t,
                                    std::uint64_t, std::int32_t) {}
void CMonitorSink::AddRefusalSample(const EngineEvent&, const std::string&) {}
void CMonitorSink::AddTrafficTotals(const EngineEvent&) {}
void CMonitorSink::LogConnectionEvent(std::uint32_t, std::string_view, const EngineEvent&) {}
void CMonitorSink::LogConnectionClose(std::uint32_t) {}

namespace {

CMonitorSink g_do_nothing;
std::atomic<CMonitorSink*> g_sink{nullptr};

}  // namespace

CMonitorSink& CurrentMonitorSink() {
  CMonitorSink* sink = g_sink.load(std::memory_order_acquire);
  return sink != nullptr ? *sink : g_do_nothing;
}

// The release store pairs with the acquire load in CurrentMonitorSink: a thread that sees the new
// pointer also sees the sink's finished construction.
void SetMonitorSink(CMonitorSink* sink) { g_sink.store(sink, std::memory_order_release); }
