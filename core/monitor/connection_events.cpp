/*
 * Applies the engine's open, traffic and close events to the connection table, then reports them
 * to the statistics sink and the post throttle. Events carry running byte totals, so the handlers
 * compare them with the stored total and pass on the difference. Lookup and store happen under one
 * hold of the table's lock, which is released before the sink and the throttle are called.
 */
#include "core/monitor/connection_events.h"

#include <mutex>
#include <optional>

#include "core/monitor/monitor_sink.h"
#include "core/wire/window_messages.h"

namespace {

// The byte difference since the stored count; nothing when the engine's
// count went down (it restarted counting), since a difference the other
// way would take traffic already counted back out of the statistics.
std::optional<std::uint64_t> TrafficDelta(std::uint64_t event_bytes, std::uint64_t stored_bytes) {
  // With 500 stored, an event of 800 gives 300 and an event of 200 gives nothing; an equal count
  // gives 0, which is still a value.
  if (event_bytes < stored_bytes) return std::nullopt;
  return event_bytes - stored_bytes;
}

bool MonitoringOn(const ConnectionEventContext& context) {
  // Calling an empty std::function would throw, so a missing callback counts as monitoring off.
  return context.monitoring_on && context.monitoring_on();
}

}  // namespace

void OnConnectionOpened(const EngineEvent& event, const ConnectionEventContext& context) {
  CConnectionTable& table = *context.table;
  const std::uint32_t id = event.ConnectionId();
  // Held from the lookup to the store so that both are seen as one step; the table's methods take
  // the same recursive lock again inside it.
  std::unique_lock lock(table.Lock());
  if (id == 0) {
    table.RemoveLoaded();
    return;
  }
  CConnRecord record;
  // The process must match as well as the id; an id now used by another process is handled as a
  // new connection and its old record is replaced.
  if (table.LookupConnection(id, &record) && record.process_id == event.ProcessId()) {
    // Marks the record as confirmed by a live event, so a later RemoveLoaded leaves it in place.
    record.loaded = 0;
    record.WidenAddresses(event.RemoteAddress());
    record.WidenPorts(event.Port());
    // Must be computed before the stored count is overwritten on the next line.
    const std::optional<std::uint64_t> delta = TrafficDelta(event.OpenedByteCount(), record.bytes);
    record.bytes = event.OpenedByteCount();
    record.bits |= event.ProtocolBit();
    record.flags |= event.ConnectionFlags();
    // Saved before the overwrite, because the sample below books the added bytes under the address
    // and port the record had until now.
    const std::uint32_t previous_address = record.remote_address;
    const std::uint16_t previous_port = record.port;
    record.remote_address = event.RemoteAddress();
    record.port = event.Port();
    table.PutConnRecord(record);
    lock.unlock();
    CMonitorSink& sink = CurrentMonitorSink();
    // The connection still counts once; a count that went down adds no bytes.
    sink.AddTrafficSample(record.application_path, record.bits, previous_address, previous_port,
                          delta.value_or(0), 1);
    sink.LogConnectionEvent(id, "change", event);
    context.throttle->PostChange(kConnectionUpdated, id, MonitoringOn(context));
    return;
  }
  // Starts from a fresh record, dropping whatever the lookup copied in for another process.
  record = CConnRecord(event.ProcessId(), id, event.RemoteAddress(), event.Port(), event.ProtocolBit(),
                       event.OpenedByteCount(), event.ConnectionFlags());
  // The agent is asked only when no stored record of this process supplies a path; a path found in
  // the table is used as it stands, without long_path.
  if (!table.FindPathOfProcess(event.ProcessId(), &record.application_path) && context.agent != nullptr) {
    // The table's lock stays held while the agent answers, so that a second
    // event of the same process finds this record's path.
    AgentProcessInfo info;
    context.agent->QueryProcess(event.ProcessId(), event.ProcessTag(), 0, &info);
    record.application_path = context.long_path ? context.long_path(info.program_path) : info.program_path;
  }
  table.PutConnRecord(record);
  lock.unlock();
  CMonitorSink& sink = CurrentMonitorSink();
  sink.AddTrafficSample(record.application_path, record.bits, record.remote_address, record.port,
                        record.bytes, 1);
  sink.LogConnectionEvent(id, "open", event);
  context.throttle->PostChange(kConnectionOpened, id, MonitoringOn(context));
}

void OnConnectionTraffic(const EngineEvent& event, const ConnectionEventContext& context) {
  CConnectionTable& table = *context.table;
  const std::uint32_t id = event.TrafficConnectionId();
  CConnRecord record;
  std::unique_lock lock(table.Lock());
  if (!table.LookupConnection(id, &record)) return;
  record.WidenAddresses(event.TrafficRemoteAddress());
  record.WidenPorts(event.Port());
  const std::optional<std::uint64_t> delta = TrafficDelta(event.TrafficByteCount(), record.bytes);
  // Stored even when the count went down, so counting resumes from the new base: with 900 stored,
  // an event of 100 adds no sample and a following 150 adds 50.
  record.bytes = event.TrafficByteCount();
  const std::uint32_t previous_address = record.remote_address;
  const std::uint16_t previous_port = record.port;
  record.remote_address = event.TrafficRemoteAddress();
  record.port = event.Port();
  table.PutConnRecord(record);
  lock.unlock();
  if (delta) {
    CurrentMonitorSink().AddTrafficSample(record.application_path, record.bits, previous_address,
                                          previous_port, *delta, 0);
  }
  context.throttle->PostChange(kConnectionUpdated, id, MonitoringOn(context));
}

void OnConnectionClosed(const EngineEvent& event, const ConnectionEventContext& context) {
  CConnectionTable& table = *context.table;
  const std::uint32_t id = event.ClosedConnectionId();
  CConnRecord record;
  bool found = false;
  std::optional<std::uint64_t> delta;
  {
    std::lock_guard lock(table.Lock());
    found = table.LookupConnection(id, &record);
    if (found) {
      delta = TrafficDelta(event.ClosedByteCount(), record.bytes);
      record.bytes = event.ClosedByteCount();
      table.PutConnRecord(record);
    }
  }
  CMonitorSink& sink = CurrentMonitorSink();
  if (found && delta) {
    sink.AddTrafficSample(record.application_path, record.bits, record.remote_address, record.port, *delta, 0);
  }
  sink.LogConnectionClose(id);
  // The record stays in the table while the last sample and the close line are written, and is
  // gone before the main dialog is told.
  table.Remove(id);
  context.throttle->PostClosed(id);
}
