// The computer's network adapters as the main page's summary and the
// install-time adapter zones see them: CAdapterInfo (one adapter) and
// CAdapterList (all of them, read from the platform's adapter information),
// with the type texts and the adapter text of the summary. No thread of its
// own: the adapter watcher (core/monitor/adapter_watch.h) refreshes a list
// on its thread, rlxsetup on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Adapter types of the adapter information.
inline constexpr std::int32_t kAdapterOther = 1;
inline constexpr std::int32_t kAdapterEthernet = 6;
inline constexpr std::int32_t kAdapterTokenRing = 9;
inline constexpr std::int32_t kAdapterFddi = 15;
inline constexpr std::int32_t kAdapterPpp = 23;
inline constexpr std::int32_t kAdapterLoopback = 24;
inline constexpr std::int32_t kAdapterSlip = 28;

// One adapter. A new record has every text empty and type 0.
class CAdapterInfo {
 public:
  void SetIpAddress(std::string_view address) { ip_address_ = address; }
  void SetMask(std::string_view mask) { mask_ = mask; }
  // The first six bytes of `hardware_address` as "00-0C-29-3A-B1-07"
  // (upper-case hexadecimal); missing bytes count as 0.
  void SetMacAddress(std::span<const std::uint8_t> hardware_address);

  const std::string& GetDescription() const { return description; }
  const std::string& GetIpAddress() const { return ip_address_; }
  const std::string& GetMask() const { return mask_; }
  const std::string& GetMacText() const { return mac_; }

  std::string description;
  std::int32_t type = 0;

 private:
  std::string ip_address_;
  std::string mask_;
  std::string mac_;
};

// The adapters, owning their records. Used on one thread at a time.
class CAdapterList {
 public:
  // Empties the list and fills it from the platform's adapter information
  // (CurrentNetTables), in its order: description, the first IPv4 address
  // and its mask (0.0.0.0 for an adapter without one), the hardware
  // address and the type. Loopback adapters are left out, as the adapter
  // information leaves them out.
  void Refresh();

  std::size_t size() const { return adapters_.size(); }
  const CAdapterInfo& at(std::size_t i) const { return *adapters_.at(i); }
  void Add(std::unique_ptr<CAdapterInfo> adapter) { adapters_.push_back(std::move(adapter)); }

 private:
  std::vector<std::unique_ptr<CAdapterInfo>> adapters_;
};

// "Other", "Ethernet Adapter", "Tokenring Adapter", "FDDI Adapter", "PPP
// Dial-up Adapter", "Loopback Adapter", "SLIP Dial-up Adapter" for types
// 1, 6, 9, 15, 23, 24, 28; "Unknown" for any other.
std::string AdapterTypeText(std::int32_t type);

// The summary's adapter text: one record per adapter in list order,
// joined by "~", each record description, IP address, mask, type text and
// MAC text joined by "|". A "|" or "~" inside a description becomes "_",
// so every record has five fields. Not cut; the watcher cuts what it posts.
std::string BuildAdapterText(const CAdapterList& list);
