/*
 * Translates the network engine's adapter table, adapter counters, session snapshot and alert
 * records to and from plain structures. Byte order varies by field: counts, ids and counters are
 * little-endian, while IPv4 addresses and the ports of sessions and packet alerts are in network
 * order. Encoders cut lists to what the layout holds, and the table and session decoders limit the
 * stored count to the entries that arrived whole. Alerts share one fixed-size record whose first
 * four bytes select the layout of the rest.
 */
#include "core/wire/network_engine_records.h"

#include <algorithm>

#include "platform/base/bytes.h"

using platform::GetLe16;
using platform::GetLe32;
using platform::PutLe16;
using platform::PutLe32;

namespace {

// Network order: the highest byte first.
void PutBe32(std::span<std::uint8_t> b, std::size_t offset, std::uint32_t v) {
  // The shifts run 24, 16, 8, 0, so 0xC0A80001 is stored as C0 A8 00 01.
  for (int i = 0; i < 4; ++i)
    b[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void PutBe16(std::span<std::uint8_t> b, std::size_t offset, std::uint16_t v) {
  b[offset] = static_cast<std::uint8_t>(v >> 8);
  b[offset + 1] = static_cast<std::uint8_t>(v & 0xFF);
}
std::uint32_t GetBe32(std::span<const std::uint8_t> b, std::size_t offset) {
  // Each high byte is widened to 32 unsigned bits before its shift; as a promoted signed int, a
  // byte of 0x80 or more would not fit after a shift by 24.
  return (std::uint32_t{b[offset]} << 24) | (std::uint32_t{b[offset + 1]} << 16) |
         (std::uint32_t{b[offset + 2]} << 8) | b[offset + 3];
}
std::uint16_t GetBe16(std::span<const std::uint8_t> b, std::size_t offset) {
  return static_cast<std::uint16_t>((b[offset] << 8) | b[offset + 1]);
}

}  // namespace

bool EncodeAdapterTable(std::span<const AdapterEntry> adapters, std::span<std::uint8_t> table) {
  if (table.size() < kAdapterTableSize) return false;
  // Adapters past the limit are left out, and table bytes belonging to unused entries keep what
  // the caller had in them.
  const std::size_t count = std::min(adapters.size(), kMaxAdapters);
  PutLe32(table, 0, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    platform::WriteFixedString(table.subspan(kAdapterNamesOffset + kAdapterNameSize * i, kAdapterNameSize),
                               adapters[i].name);
    PutLe32(table, kAdapterIdsOffset + 4 * i, adapters[i].id);
    std::copy(adapters[i].mac1.begin(), adapters[i].mac1.end(),
              table.begin() + static_cast<std::ptrdiff_t>(kAdapterMac1Offset + 6 * i));
    std::copy(adapters[i].mac2.begin(), adapters[i].mac2.end(),
              table.begin() + static_cast<std::ptrdiff_t>(kAdapterMac2Offset + 6 * i));
  }
  return true;
}

std::vector<AdapterEntry> DecodeAdapterTable(std::span<const std::uint8_t> table,
                                             std::size_t bytes_returned) {
  const std::size_t valid = std::min(table.size(), bytes_returned);
  if (valid < 4) return {};
  std::size_t count = std::min<std::size_t>(GetLe32(table, 0), kMaxAdapters);
  // Entry i is whole only when its last field, the second MAC address,
  // lies within the valid bytes.
  while (count > 0 && kAdapterMac2Offset + 6 * count > valid) --count;
  std::vector<AdapterEntry> adapters(count);
  for (std::size_t i = 0; i < count; ++i) {
    // One byte less than the field is read, so a name that fills its field without a terminator
    // still cannot run into the next one.
    adapters[i].name = platform::ReadFixedString(
        table.subspan(kAdapterNamesOffset + kAdapterNameSize * i, kAdapterNameSize - 1));
    adapters[i].id = GetLe32(table, kAdapterIdsOffset + 4 * i);
    std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(kAdapterMac1Offset + 6 * i), 6,
                adapters[i].mac1.begin());
    std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(kAdapterMac2Offset + 6 * i), 6,
                adapters[i].mac2.begin());
  }
  return adapters;
}

std::vector<std::uint8_t> EncodeAdapterCounters(const AdapterCounters& counters) {
  std::vector<std::uint8_t> r(kAdapterStatsSize);
  // The two groups lie back to back: first at 4 to 19, second at 20 to 35. Bytes 0 to 3 and those
  // from 36 on stay 0.
  for (std::size_t k = 0; k < 4; ++k) {
    PutLe32(r, 4 + 4 * k, counters.first[k]);
    PutLe32(r, 20 + 4 * k, counters.second[k]);
  }
  return r;
}

bool DecodeAdapterCounters(std::span<const std::uint8_t> r, AdapterCounters* counters) {
  // 36 is the end of the last counter, so a reply without the unused tail is still accepted. On
  // false the caller's counters are unchanged.
  if (r.size() < 36) return false;
  for (std::size_t k = 0; k < 4; ++k) {
    counters->first[k] = GetLe32(r, 4 + 4 * k);
    counters->second[k] = GetLe32(r, 20 + 4 * k);
  }
  return true;
}

std::vector<std::uint8_t> EncodeSessions(std::span<const ConnStateEntry> entries) {
  const std::size_t count = std::min(entries.size(), kMaxSessions);
  std::vector<std::uint8_t> r(2 + count * kConnStateEntrySize);
  PutLe16(r, 0, static_cast<std::uint16_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const ConnStateEntry& e = entries[i];
    // Entries start right after the 2-byte count, so entry 1 begins at 24 with 22-byte entries.
    // Bytes 14 to 17 of an entry are not set and stay 0.
    const std::size_t at = 2 + i * kConnStateEntrySize;
    r[at] = e.protocol;
    r[at + 1] = e.udp_state;
    PutLe32(r, at + 2, e.tcp_state);
    PutBe32(r, at + 6, e.source_address);
    PutBe32(r, at + 10, e.destination_address);
    PutBe16(r, at + 18, e.source_port);
    PutBe16(r, at + 20, e.destination_port);
  }
  return r;
}

std::vector<ConnStateEntry> DecodeSessions(std::span<const std::uint8_t> snapshot,
                                           std::size_t bytes_returned) {
  const std::size_t valid = std::min(snapshot.size(), bytes_returned);
  if (valid < 2) return {};
  // A count word of 10 with 50 valid bytes gives (50 - 2) / 22 = 2 entries; the partial third is
  // ignored.
  const std::size_t count =
      std::min<std::size_t>({GetLe16(snapshot, 0), kMaxSessions, (valid - 2) / kConnStateEntrySize});
  std::vector<ConnStateEntry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 2 + i * kConnStateEntrySize;
    ConnStateEntry& e = entries[i];
    e.protocol = snapshot[at];
    e.udp_state = snapshot[at + 1];
    e.tcp_state = GetLe32(snapshot, at + 2);
    e.source_address = GetBe32(snapshot, at + 6);
    e.destination_address = GetBe32(snapshot, at + 10);
    e.source_port = GetBe16(snapshot, at + 18);
    e.destination_port = GetBe16(snapshot, at + 20);
  }
  return entries;
}

// Many fields sit at odd offsets, such as the addresses at 17 and 21, so the record is filled
// field by field and cannot be replaced by copying an ordinary aligned struct.
InspectAlertRecord EncodePacketAlert(const PacketAlert& a) {
  InspectAlertRecord r{};
  platform::PutLeI32(r, 0, kAlertPacket);
  r[12] = a.ip_protocol;
  PutBe32(r, 17, a.source_address);
  PutBe32(r, 21, a.destination_address);
  PutLe16(r, 25, a.rule_index);
  r[27] = a.direction;
  r[28] = a.action;
  PutBe16(r, 29, a.source_port);
  PutBe16(r, 31, a.destination_port);
  r[33] = a.tcp_flags;
  return r;
}

InspectAlertRecord EncodeFloodAlert(const FloodAlert& a) {
  InspectAlertRecord r{};
  platform::PutLeI32(r, 0, kAlertFlood);
  r[12] = a.flood_bits;
  // 20 addresses fill bytes 19 to 98 exactly; one more would overwrite the duration at 99.
  const std::size_t hosts = std::min<std::size_t>(a.attackers.size(), 20);
  PutLe16(r, 13, static_cast<std::uint16_t>(hosts));
  platform::PutLeI32(r, 15, a.packets);
  for (std::size_t i = 0; i < hosts; ++i) PutBe32(r, 19 + 4 * i, a.attackers[i]);
  platform::PutLeI32(r, 99, a.duration_seconds);
  return r;
}

InspectAlertRecord EncodePortScanAlert(const PortScanAlert& a) {
  InspectAlertRecord r{};
  platform::PutLeI32(r, 0, kAlertPortScan);
  r[12] = a.protocol;
  PutBe32(r, 13, a.attacker);
  // The list may use the rest of the record: (1036 - 19) / 2 = 508 ports. Unlike the ports of a
  // packet alert, these are little-endian.
  const std::size_t probes = std::min<std::size_t>(a.ports.size(), (kInspectAlertSize - 19) / 2);
  PutLe16(r, 17, static_cast<std::uint16_t>(probes));
  for (std::size_t i = 0; i < probes; ++i) PutLe16(r, 19 + 2 * i, a.ports[i]);
  return r;
}

InspectAlert DecodeInspectAlert(std::span<const std::uint8_t> record) {
  // A short record reads as if zero-filled to its full size.
  InspectAlertRecord r{};
  std::copy_n(record.begin(), std::min(record.size(), r.size()), r.begin());
  const auto byte = [&](std::size_t at) { return r[at]; };
  InspectAlert alert;
  // Only the part matching the kind is filled; for an unknown kind the caller gets the number
  // alone, with the other parts at their defaults.
  alert.kind = platform::GetLeI32(r, 0);
  if (alert.kind == kAlertPacket) {
    PacketAlert& p = alert.packet;
    p.ip_protocol = byte(12);
    p.source_address = GetBe32(r, 17);
    p.destination_address = GetBe32(r, 21);
    p.rule_index = GetLe16(r, 25);
    p.direction = byte(27);
    p.action = byte(28);
    p.source_port = GetBe16(r, 29);
    p.destination_port = GetBe16(r, 31);
    p.tcp_flags = byte(33);
  } else if (alert.kind == kAlertFlood) {
    FloodAlert& f = alert.flood;
    f.flood_bits = byte(12);
    alert.flood_hosts = GetLe16(r, 13);
    f.packets = platform::GetLeI32(r, 15);
    // All 20 slots are read whatever the count says, so unused ones appear as address 0 and
    // flood_hosts tells how many were reported.
    for (std::size_t i = 0; i < 20; ++i) f.attackers.push_back(GetBe32(r, 19 + 4 * i));
    f.duration_seconds = platform::GetLeI32(r, 99);
  } else if (alert.kind == kAlertPortScan) {
    PortScanAlert& s = alert.scan;
    s.protocol = byte(12);
    s.attacker = GetBe32(r, 13);
    alert.scan_probes = GetLe16(r, 17);
    // At least one slot is read, so ports is never empty for a scan: a count of 0 still yields the
    // value at 19. A count of 600 yields 508 ports while scan_probes keeps 600, so loops must go
    // by the size of ports.
    const std::size_t slots = std::clamp<std::size_t>(alert.scan_probes, 1, (kInspectAlertSize - 19) / 2);
    for (std::size_t i = 0; i < slots; ++i) s.ports.push_back(GetLe16(r, 19 + 2 * i));
  }
  return alert;
}

InspectAlertRecord AlertRecordFromReply(std::span<const std::uint8_t> reply, std::size_t bytes_returned) {
  InspectAlertRecord record{};
  // Only the returned bytes are taken, because GetNextAlerts reuses one reply buffer and its tail
  // may still hold the previous alert.
  std::copy_n(reply.begin(), std::min({bytes_returned, reply.size(), record.size()}), record.begin());
  return record;
}
