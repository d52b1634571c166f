/*
 * Checks the network engine's adapter table, session snapshot and alert records against fixed
 * offsets, then checks how decoding copes with counts that are too large and buffers that are too
 * short. Counts are limited both by the record's capacity and by the bytes present. Byte order
 * varies by field: counts are little-endian, while addresses are stored high byte first, so a
 * change to one field must not assume the order of its neighbour.
 */
#include "core/wire/network_engine_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(NetworkRecordTest, AdapterTableLayoutAndClamps) {
  // The fill value makes bytes that the encoder leaves alone visible; a zeroed table could not
  // tell them from written zeros.
  Bytes table(kAdapterTableSize, 0xEE);
  AdapterEntry eth{"eth0", 7, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}};
  ASSERT_TRUE(EncodeAdapterTable(std::vector<AdapterEntry>{eth}, table));
  EXPECT_EQ(1, table[0]);
  EXPECT_EQ('e', table[4]);
  EXPECT_EQ(0, table[8]);
  // The table is stored by column, not by adapter: 32 names of 256 bytes from 4, then 32
  // eight-byte places from 8196, then the two address columns of 6 bytes each from 8452 and 8644.
  EXPECT_EQ(7, table[8196]);
  EXPECT_EQ(1, table[8452]);
  EXPECT_EQ(6, table[8644]);
  EXPECT_EQ(0xEE, table[4 + 256]);  // entry 1 was left as it was

  table[0] = 200;                                              // more adapters than the table holds
  std::fill(table.begin() + 4, table.begin() + 4 + 256, 'n');  // a name without its NUL
  auto adapters = DecodeAdapterTable(table, table.size());
  EXPECT_EQ(32u, adapters.size());
  EXPECT_EQ(std::string(255, 'n'), adapters[0].name);
  // Only the entries whose last field came back whole count.
  EXPECT_EQ(3u, DecodeAdapterTable(table, kAdapterMac2Offset + 6 * 3 + 5).size());
  // Two bytes are less than the count field itself, so the table reads as empty.
  EXPECT_EQ(0u, DecodeAdapterTable(table, 2).size());
}

TEST(NetworkRecordTest, SessionsTravelInNetworkOrderAndClamp) {
  // The ports show the order: 51000 is 0xC738 and is sent as 0xC7, 0x38, though the session count
  // before the entries goes low byte first.
  const ConnStateEntry entry{6, 0, 4, 0xC0A80001, 0x08080808, 51000, 443};
  const Bytes snapshot = EncodeSessions(std::vector<ConnStateEntry>{entry, entry});
  ASSERT_EQ(2u + 44, snapshot.size());
  EXPECT_EQ((Bytes{2, 0, 6, 0, 4, 0, 0, 0, 192, 168, 0, 1, 8, 8, 8, 8, 0, 0, 0, 0, 0xC7, 0x38, 0x01, 0xBB}),
            Bytes(snapshot.begin(), snapshot.begin() + 24));
  EXPECT_EQ(2u, DecodeSessions(snapshot, snapshot.size()).size());
  EXPECT_EQ(entry, DecodeSessions(snapshot, snapshot.size())[1]);
  // A session takes 22 bytes, so losing one byte drops the second session and keeps the first.
  EXPECT_EQ(1u, DecodeSessions(snapshot, snapshot.size() - 1).size());
  Bytes oversized(kSessionsSize, 0);
  oversized[0] = 0xFF;
  oversized[1] = 0xFF;
  EXPECT_EQ(kMaxSessions, DecodeSessions(oversized, oversized.size()).size());
}

TEST(NetworkRecordTest, AlertRecordsPutFieldsAtTheirOffsets) {
  // The fields are packed without alignment. The source address fills 17..20 and the destination
  // 21..24, high byte first, but the rule index at 25 starts with its low byte. Source port 1025
  // is 0x0401, so byte 29 is 4 and byte 30 is 1.
  const auto packet = EncodePacketAlert({6, 0x0A000001, 0x0A000002, 4, 2, 2, 1025, 80, 0x02});
  EXPECT_EQ(3, packet[0]);
  EXPECT_EQ(6, packet[12]);
  EXPECT_EQ(10, packet[17]);
  EXPECT_EQ(2, packet[24]);
  EXPECT_EQ(4, packet[25]);
  EXPECT_EQ(2, packet[27]);
  EXPECT_EQ(0x04, packet[29]);
  EXPECT_EQ(0x01, packet[30]);
  EXPECT_EQ(80, packet[32]);
  EXPECT_EQ(0x02, packet[33]);
  // The packet count is little-endian, 1000 = 0x03E8 with 0xE8 at 15. Attackers start at 19 with
  // room for 20, so the duration stays at 19 + 20 * 4 = 99 even with two of them.
  const auto flood = EncodeFloodAlert({1, {0x01020304, 0x05060708}, 1000, 30});
  EXPECT_EQ(4, flood[0]);
  EXPECT_EQ(2, flood[13]);
  EXPECT_EQ(0xE8, flood[15]);
  EXPECT_EQ(1, flood[19]);
  EXPECT_EQ(8, flood[26]);
  EXPECT_EQ(30, flood[99]);
  // Ports start at 19 and take two bytes each, low byte first: 508 of them end at 19 + 1016 =
  // 1035, the first byte left 0. The other 92 are dropped and the stored count is lowered to
  // match.
  const auto scan = EncodePortScanAlert({17, 0x0A000003, std::vector<std::uint16_t>(600, 0x0102)});
  EXPECT_EQ(5, scan[0]);
  EXPECT_EQ(508, scan[17] | (scan[18] << 8));  // as many probes as the record holds
  EXPECT_EQ(0x02, scan[19]);
  EXPECT_EQ(0x01, scan[1034]);
  EXPECT_EQ(0, scan[1035]);
}

TEST(NetworkRecordTest, AlertRecordsDecodeFieldByField) {
  const PacketAlert packet{1, 0x0A000001, 0xC0A801FF, 65535, 1, 2, 0x0302, 80, 0x12};
  const InspectAlert p = DecodeInspectAlert(EncodePacketAlert(packet));
  EXPECT_EQ(kAlertPacket, p.kind);
  EXPECT_EQ(packet.ip_protocol, p.packet.ip_protocol);
  EXPECT_EQ(packet.source_address, p.packet.source_address);
  EXPECT_EQ(packet.destination_address, p.packet.destination_address);
  EXPECT_EQ(packet.rule_index, p.packet.rule_index);
  EXPECT_EQ(packet.direction, p.packet.direction);
  EXPECT_EQ(packet.action, p.packet.action);
  EXPECT_EQ(0x0302, p.packet.source_port);  // ICMP type 3 in byte 29, code 2 in byte 30
  EXPECT_EQ(packet.destination_port, p.packet.destination_port);
  EXPECT_EQ(packet.tcp_flags, p.packet.tcp_flags);

  InspectAlertRecord flood = EncodeFloodAlert({0x41, {0x01020304, 0x05060708}, -5, 30});
  flood[13] = 44;  // more hosts than the record has room for
  const InspectAlert f = DecodeInspectAlert(flood);
  EXPECT_EQ(kAlertFlood, f.kind);
  EXPECT_EQ(0x41, f.flood.flood_bits);
  // The reported host count is kept as 44 although the list stops at 20, so loops must go by the
  // list's size and not by this number.
  EXPECT_EQ(44, f.flood_hosts);
  EXPECT_EQ(-5, f.flood.packets);
  EXPECT_EQ(30, f.flood.duration_seconds);
  ASSERT_EQ(20u, f.flood.attackers.size());
  EXPECT_EQ(0x05060708u, f.flood.attackers[1]);
  EXPECT_EQ(0u, f.flood.attackers[2]);

  const InspectAlert s = DecodeInspectAlert(EncodePortScanAlert({6, 0x0A000003, {80, 0xFFFE, 21}}));
  EXPECT_EQ(kAlertPortScan, s.kind);
  EXPECT_EQ(6, s.scan.protocol);
  EXPECT_EQ(0x0A000003u, s.scan.attacker);
  EXPECT_EQ(3, s.scan_probes);
  EXPECT_EQ((std::vector<std::uint16_t>{80, 0xFFFE, 21}), s.scan.ports);
  InspectAlertRecord many = EncodePortScanAlert({6, 1, {}});
  many[17] = many[18] = 0xFF;
  EXPECT_EQ(508u, DecodeInspectAlert(many).scan.ports.size());
  // A scan encoded without ports still decodes to a list of one, so an empty list is no sign of a
  // scan without probes.
  EXPECT_EQ(1u, DecodeInspectAlert(EncodePortScanAlert({6, 1, {}})).scan.ports.size());

  // A short buffer reads as zero-filled.
  const InspectAlertRecord whole = EncodePacketAlert(packet);
  // 22 bytes keep just the first byte of the destination address at 21, so 0xC0A801FF reads as
  // 0xC0000000.
  const Bytes head(whole.begin(), whole.begin() + 22);
  const InspectAlert cut = DecodeInspectAlert(head);
  EXPECT_EQ(kAlertPacket, cut.kind);
  EXPECT_EQ(0xC0000000u, cut.packet.destination_address);
  EXPECT_EQ(0, cut.packet.destination_port);
  EXPECT_EQ(0, DecodeInspectAlert(Bytes{}).kind);
}

}  // namespace
