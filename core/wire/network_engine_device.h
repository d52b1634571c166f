// CInspectDevice: the console's one handle on the network engine's device
// (\\.\Rezudaz). One object lives for the console's lifetime, reached
// through a program-wide pointer that stays null when the device is
// missing. Shared by the user-interface thread and the connection-state
// thread: every call holds the object's lock, so two threads never have a
// call in flight on it at once, and each call has completed, output copied,
// before it returns.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/wire/network_engine_records.h"
#include "platform/io/device.h"
#include "platform/sync/critical_section.h"

class CInspectDevice {
 public:
  // Opens "\\.\" + `device_name` ("Rezudaz"). When that fails the object
  // stays closed and every call returns false (Query -1) without touching
  // the device.
  explicit CInspectDevice(std::string_view device_name);
  virtual ~CInspectDevice();
  CInspectDevice(const CInspectDevice&) = delete;
  CInspectDevice& operator=(const CInspectDevice&) = delete;

  bool IsOpen() const { return opened_; }

  // IOCTL_INSPECT_GET_ADAPTERS on adapter_table. On success the count word
  // of the table is clamped to 32 and to the entries the device returned
  // whole, and each listed name ends within its 256-byte field; entries
  // past the count keep what they held.
  bool GetAdapters();

  // The adapters of the table as last fetched (the first count entries).
  std::vector<AdapterEntry> Adapters() const;

  // IOCTL_INSPECT_GET_ADAPTER_STATS for one adapter id into `counters`
  // (48 bytes).
  bool GetAdapterStats(std::uint32_t adapter_id, std::span<std::uint8_t> counters);

  // IOCTL_INSPECT_GET_SESSIONS into `snapshot` (90114 bytes). On success
  // the count word is clamped to 4096 and to the entries returned whole.
  bool GetSessions(std::span<std::uint8_t> snapshot);

  // IOCTL_INSPECT_GET_ALERT into `alert` (1036 bytes): false when no alert
  // waits. The bytes of a record that the engine did not return are 0.
  bool GetNextAlert(std::span<std::uint8_t> alert);

  // Up to alerts.size() waiting alerts, oldest first, into alerts[0..n);
  // returns n. Each record is one IOCTL_INSPECT_GET_ALERT call, as
  // GetNextAlert makes it, but all the calls are sent before the first
  // answer is collected, so that the batch costs one round trip to the
  // engine instead of one per alert. The engine answers the calls in the
  // order they were sent; a call that fails (none waited, or an error) is
  // skipped and the alerts of the calls after it are kept, in order. n is
  // alerts.size() only when every call brought an alert: more may wait.
  std::size_t GetNextAlerts(std::span<InspectAlertRecord> alerts);

  // IOCTL_INSPECT_RELOAD_CONFIG: the network configuration in the registry
  // changed.
  bool ReloadConfig();

  // The engine's 32-bit value (IOCTL_INSPECT_QUERY); -1 when the device is
  // not open or the call fails.
  std::int32_t Query();

  // Input and output of GetAdapters, read by the users after it succeeded.
  std::array<std::uint8_t, kAdapterTableSize> adapter_table{};

 private:
  bool Call(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
            std::uint32_t* bytes);

  platform::CriticalSection lock_;
  bool opened_ = false;
  platform::Device device_;
};
