// Every record that arrives from outside the console over a device or the
// agent's pipe, decoded from arbitrary bytes: the application engine's read
// batches (and the write batches as the stand-in decodes them), the agent's
// requests and replies, and the network engine's adapter table, adapter
// counters, sessions snapshot and alert reads. What decodes must encode and decode again
// to the same records.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/wire/agent_records.h"
#include "core/wire/app_engine_records.h"
#include "core/wire/network_engine_records.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

void ReadBatch(std::span<const std::uint8_t> bytes, std::size_t returned) {
  const std::vector<EngineEvent> events = DecodeReadBatch(bytes, returned);
  Check(events.size() <= kReadBatchMaxRecords);
  const std::vector<std::uint8_t> encoded = EncodeReadBatch(events);
  const std::vector<EngineEvent> again = DecodeReadBatch(encoded, encoded.size());
  Check(EncodeReadBatch(again) == encoded);
}

void WriteBatch(std::span<const std::uint8_t> bytes) {
  std::vector<EngineCommand> commands;
  if (!DecodeWriteBatch(bytes, &commands)) return;
  Check(!commands.empty() && commands.size() <= kWriteBatchMaxSlots);
  const std::vector<std::uint8_t> encoded = EncodeWriteBatch(commands);
  std::vector<EngineCommand> again;
  Check(DecodeWriteBatch(encoded, &again));
  Check(EncodeWriteBatch(again) == encoded);
}

void AgentMessages(std::span<const std::uint8_t> bytes, std::uint32_t command) {
  AgentRequest request;
  DecodeAgentRequest(bytes, &request);
  AgentVersion version;
  DecodeAgentVersionReply(bytes, &version);
  AgentProcessInfo info;
  if (DecodeAgentProcessInfo(command, bytes, &info)) {
    const std::vector<std::uint8_t> encoded = EncodeAgentProcessInfo(command, info);
    AgentProcessInfo again;
    Check(DecodeAgentProcessInfo(command, encoded, &again));
    Check(again.program_path == info.program_path && again.parent_path == info.parent_path);
  }
}

void NetworkEngineReplies(std::span<const std::uint8_t> bytes, std::size_t returned) {
  const std::vector<AdapterEntry> adapters = DecodeAdapterTable(bytes, returned);
  Check(adapters.size() <= kMaxAdapters);
  std::vector<std::uint8_t> table(kAdapterTableSize);
  Check(EncodeAdapterTable(adapters, table));
  Check(DecodeAdapterTable(table, table.size()).size() == adapters.size());

  AdapterCounters counters;
  DecodeAdapterCounters(bytes, &counters);

  const std::vector<ConnStateEntry> sessions = DecodeSessions(bytes, returned);
  Check(sessions.size() <= kMaxSessions);
  const std::vector<std::uint8_t> snapshot = EncodeSessions(sessions);
  Check(DecodeSessions(snapshot, snapshot.size()) == sessions);

  // An alert read's reply: the bytes returned, and nothing else, make the
  // record.
  const InspectAlertRecord alert = AlertRecordFromReply(bytes, returned);
  const std::size_t kept = std::min({returned, bytes.size(), alert.size()});
  Check(std::equal(alert.begin(), alert.begin() + static_cast<std::ptrdiff_t>(kept), bytes.begin()));
  Check(std::all_of(alert.begin() + static_cast<std::ptrdiff_t>(kept), alert.end(),
                    [](std::uint8_t byte) { return byte == 0; }));
  DecodeInspectAlert(alert);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int family = input.ConsumeIntegralInRange(0, 3);
  const std::uint32_t command = input.ConsumeBool() ? kAgentCommandProcessInfo : kAgentCommandFileDigests;
  // The device's byte count may claim more or less than the buffer holds.
  const std::size_t returned = input.ConsumeIntegral<std::uint16_t>();
  const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();
  switch (family) {
    case 0:
      ReadBatch(bytes, returned);
      break;
    case 1:
      WriteBatch(bytes);
      break;
    case 2:
      AgentMessages(bytes, command);
      break;
    default:
      NetworkEngineReplies(bytes, returned);
      break;
  }
  return 0;
}
