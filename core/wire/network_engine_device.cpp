#include "core/wire/network_engine_device.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/bytes.h"

CInspectDevice::CInspectDevice(std::string_view device_name) {
  opened_ = device_.Open("\\\\.\\" + std::string(device_name)) == platform::kSuccess;
}

CInspectDevice::~CInspectDevice() { device_.Close(); }

bool CInspectDevice::Call(std::uint32_t code, std::span<const std::uint8_t> input,
                          std::span<std::uint8_t> output, std::uint32_t* bytes) {
  if (!opened_) return false;
  std::uint32_t returned = 0;
  const bool ok = device_.ControlSync(code, input, output, &returned) == platform::kSuccess;
  if (bytes != nullptr) *bytes = std::min<std::uint32_t>(returned, static_cast<std::uint32_t>(output.size()));
  return ok;
}

bool CInspectDevice::GetAdapters() {
  std::lock_guard guard(lock_);
  const std::array<std::uint8_t, kAdapterTableSize> input = adapter_table;
  std::array<std::uint8_t, kAdapterTableSize> output = adapter_table;
  std::uint32_t bytes = 0;
  if (!Call(IOCTL_INSPECT_GET_ADAPTERS, input, output, &bytes)) return false;
  std::copy_n(output.begin(), bytes, adapter_table.begin());
  // The users index the table by its count: it must not lead them past the
  // 32 entries or into bytes the engine did not return, and every name they
  // read must end inside its field.
  const std::vector<AdapterEntry> whole = DecodeAdapterTable(adapter_table, bytes);
  platform::PutLe32(adapter_table, 0, static_cast<std::uint32_t>(whole.size()));
  for (std::size_t i = 0; i < whole.size(); ++i) {
    adapter_table[kAdapterNamesOffset + kAdapterNameSize * i + kAdapterNameSize - 1] = 0;
  }
  return true;
}

std::vector<AdapterEntry> CInspectDevice::Adapters() const {
  return DecodeAdapterTable(adapter_table, kAdapterTableSize);
}

bool CInspectDevice::GetAdapterStats(std::uint32_t adapter_id, std::span<std::uint8_t> counters) {
  std::lock_guard guard(lock_);
  std::uint8_t input[4];
  platform::PutLe32(input, 0, adapter_id);
  return Call(IOCTL_INSPECT_GET_ADAPTER_STATS, input, counters, nullptr);
}

bool CInspectDevice::GetSessions(std::span<std::uint8_t> snapshot) {
  std::lock_guard guard(lock_);
  std::uint32_t bytes = 0;
  if (!Call(IOCTL_INSPECT_GET_SESSIONS, {}, snapshot, &bytes)) return false;
  if (snapshot.size() < 2) return true;
  // The count must not lead the users past 4096 entries or into bytes the
  // engine did not return.
  const std::size_t whole = bytes < 2 ? 0 : (bytes - 2) / kConnStateEntrySize;
  const std::size_t count = std::min<std::size_t>({platform::GetLe16(snapshot, 0), kMaxSessions, whole});
  platform::PutLe16(snapshot, 0, static_cast<std::uint16_t>(count));
  return true;
}

bool CInspectDevice::GetNextAlert(std::span<std::uint8_t> alert) {
  std::lock_guard guard(lock_);
  std::uint32_t bytes = 0;
  if (!Call(IOCTL_INSPECT_GET_ALERT, {}, alert, &bytes)) return false;
  // A short reply must not leave the caller's earlier alert in the tail.
  std::fill(alert.begin() + bytes, alert.end(), 0);
  return true;
}

std::size_t CInspectDevice::GetNextAlerts(std::span<InspectAlertRecord> alerts) {
  std::lock_guard guard(lock_);
  if (!opened_ || alerts.empty()) return 0;
  // Each call keeps its own record until it is collected; the lock keeps
  // the other thread's calls out of the batch.
  const std::size_t count = alerts.size();
  const std::unique_ptr<platform::DeviceCall[]> calls(new platform::DeviceCall[count]);
  std::vector<platform::Status> started(count);
  device_.ControlEach(IOCTL_INSPECT_GET_ALERT, {}, kInspectAlertSize, std::span(calls.get(), count), started);
  std::size_t taken = 0;
  InspectAlertRecord reply{};
  for (std::size_t i = 0; i < count; ++i) {
    if (started[i] != platform::kSuccess && started[i] != platform::kErrorIoPending) continue;
    std::uint32_t bytes = 0;
    if (calls[i].GetResult(reply, &bytes, true) != platform::kSuccess) continue;
    alerts[taken++] = AlertRecordFromReply(reply, bytes);
  }
  return taken;
}

bool CInspectDevice::ReloadConfig() {
  std::lock_guard guard(lock_);
  return Call(IOCTL_INSPECT_RELOAD_CONFIG, {}, {}, nullptr);
}

std::int32_t CInspectDevice::Query() {
  std::lock_guard guard(lock_);
  std::uint8_t value[4];
  platform::PutLe32(value, 0, 0xFFFFFFFF);
  std::uint8_t input[4];
  std::copy(std::begin(value), std::end(value), std::begin(input));
  if (!Call(IOCTL_INSPECT_QUERY, input, value, nullptr)) return -1;
  return platform::GetLeI32(value, 0);
}
