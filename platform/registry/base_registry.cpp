// The base keys of a new local-machine hive and their one seeding
// commit. Thread rules in base_registry.h.
#include "platform/registry/base_registry.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/registry/hive.h"

namespace platform {
namespace {

// Builds a fixed list of registry keys and values in memory and writes it to a hive inside one
// transaction. Small encoders turn numbers, text and tag lists into the raw bytes a value stores,
// and the list pairs those bytes with a key path, name and type. The seeding loop walks the rows
// in order, opens or creates each row's key and fills in absent values; the first failure abandons
// the whole batch.
struct BaseValue {
  std::string_view key;
  std::string_view name;
  RegType type;
  std::vector<std::uint8_t> data;
};

// Lowest byte first, whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
std::vector<std::uint8_t> Dword(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// A REG_SZ or REG_MULTI_SZ: the text and its terminating NUL (a multi-string
// of one text gets the list's closing NUL from the caller's second "\0").
std::vector<std::uint8_t> Text(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// A load-order list: the count, then the tags.
std::vector<std::uint8_t> TagList(std::initializer_list<std::uint32_t> tags) {
  // The count is in entries, not bytes: five tags give a leading 5 and 24 bytes in total.
  std::vector<std::uint8_t> bytes = Dword(static_cast<std::uint32_t>(tags.size()));
  for (std::uint32_t tag : tags) {
    std::vector<std::uint8_t> word = Dword(tag);
    bytes.insert(bytes.end(), word.begin(), word.end());
  }
  return bytes;
}

// Keys and names are views of string literals, so they stay valid after this returns. A driver's
// Tag should appear in its group's list below: Tcpip has 4, NetBT has 5.
std::vector<BaseValue> BaseValues() {
  const std::string_view tcpip = "SYSTEM\\CurrentControlSet\\Services\\Tcpip";
  const std::string_view netbt = "SYSTEM\\CurrentControlSet\\Services\\NetBT";
  const std::string_view ndis = "SYSTEM\\CurrentControlSet\\Services\\NDIS";
  return {
      {tcpip, "DisplayName", kRegSz, Text("TCP/IP Protocol Driver")},
      {tcpip, "ErrorControl", kRegDword, Dword(1)},
      {tcpip, "Group", kRegSz, Text("PNP_TDI")},
      {tcpip, "ImagePath", kRegExpandSz, Text("System32\\DRIVERS\\tcpip.sys")},
      {tcpip, "Start", kRegDword, Dword(1)},
      {tcpip, "Tag", kRegDword, Dword(4)},
      {tcpip, "Type", kRegDword, Dword(1)},
      {netbt, "DisplayName", kRegSz, Text("NetBios over Tcpip")},
      {netbt, "ErrorControl", kRegDword, Dword(1)},
      {netbt, "Group", kRegSz, Text("PNP_TDI")},
      {netbt, "ImagePath", kRegExpandSz, Text("System32\\DRIVERS\\netbt.sys")},
      {netbt, "Start", kRegDword, Dword(1)},
      {netbt, "Tag", kRegDword, Dword(5)},
      {netbt, "Type", kRegDword, Dword(1)},
      {ndis, "DisplayName", kRegSz, Text("NDIS System Driver")},
      {ndis, "ErrorControl", kRegDword, Dword(1)},
      {ndis, "Group", kRegSz, Text("NDIS Wrapper")},
      {ndis, "ImagePath", kRegExpandSz, Text("System32\\DRIVERS\\ndis.sys")},
      {ndis, "Start", kRegDword, Dword(0)},
      {ndis, "Type", kRegDword, Dword(1)},
      {"SYSTEM\\CurrentControlSet\\Control\\GroupOrderList", "PNP_TDI", kRegBinary, TagList({1, 2, 3, 4, 5})},
      // The Run key exists on every machine and starts out without values.
      {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "", kRegNone, {}},
  };
}

}  // namespace

Status SeedBaseRegistry(Hive& hive) {
  if (Status s = hive.BeginTransaction(); s != kSuccess) return s;
  Status status = kSuccess;
  for (const BaseValue& value : BaseValues()) {
    std::int64_t id = 0;
    RegDisposition how{};
    // Missing parent keys are created too. Later rows with the same path find the key through the
    // transaction's own working tree, before anything is committed.
    status = hive.CreatePath(hive.root_id(), value.key, "", true, &id, &how);
    if (status != kSuccess) break;
    // Without this, the row would store an unnamed, empty value under the key.
    if (value.type == kRegNone) continue;  // the key alone
    std::uint32_t size = 0;
    if (hive.QueryValue(id, value.name, nullptr, nullptr, &size) == kSuccess) continue;
    status = hive.SetValue(id, value.name, value.type, value.data.data(),
                           static_cast<std::uint32_t>(value.data.size()));
    if (status != kSuccess) break;
  }
  // Reached after a failure too, because the transaction holds the hive's write gate until it
  // ends. If every row was already present, nothing was touched and no commit is counted.
  Status end = hive.EndTransaction(status == kSuccess);
  // A requested rollback itself returns kSuccess, so the loop's error must take precedence.
  return status != kSuccess ? status : end;
}

}  // namespace platform
