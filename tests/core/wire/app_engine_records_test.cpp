#include "core/wire/app_engine_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Record(std::initializer_list<std::pair<std::size_t, std::uint8_t>> set, std::size_t size = 40) {
  Bytes bytes(size, 0);
  for (auto [offset, value] : set) bytes[offset] = value;
  return bytes;
}

TEST(EngineEventTest, RequestHeadDecodesFromHandWrittenBytes) {
  const Bytes raw = Record({{0, 4},     {1, 2},     {2, 0x50},  {3, 0x00},  {4, 0x39},  {5, 0x30}, {8, 0xEF},
                            {9, 0xBE},  {12, 0x01}, {13, 0x00}, {14, 0x00}, {15, 0x0A}, {16, 7},   {20, 0xFF},
                            {21, 0xFF}, {22, 0xFF}, {23, 0xFF}, {24, 0x01}, {25, 0x09}, {39, 0xAA}});
  const EngineEvent e = EngineEvent::FromBytes(raw);
  EXPECT_EQ(4, e.Type());
  EXPECT_EQ(2, e.ProtocolBit());
  EXPECT_EQ(80, e.Port());
  EXPECT_EQ(12345u, e.ProcessId());
  EXPECT_EQ(0xBEEFu, e.ProcessTag());
  EXPECT_EQ(0x0A000001u, e.RemoteAddress());  // 10.0.0.1 in host order
  EXPECT_EQ(7u, e.RequestTag1());
  EXPECT_EQ(0xFFFFFFFFu, e.RequestTag2());
  EXPECT_EQ(0x0901, e.RequestFlags());
  const EngineEvent built = EngineEvent::Request(EngineEventType::AppConnectRequest, 2, 80, 12345, 0xBEEF,
                                                 0x0A000001, 7, 0xFFFFFFFF, 0x0901);
  Bytes expected = raw;
  expected[39] = 0;  // bytes the type does not name are 0 in a built record
  EXPECT_EQ(expected, Bytes(built.bytes.begin(), built.bytes.end()));
}

TEST(EngineEventTest, OtherTypesEncodeAndDecodeTheirFields) {
  struct Case {
    const char* name;
    EngineEvent built;
    Bytes expected;
  } cases[] = {
      {"hello", EngineEvent::Hello(1, 0, 7, 1), Record({{0, 1}, {4, 1}, {12, 7}, {16, 1}})},
      {"opened", EngineEvent::Opened(8, 0x1234, 5, 6, 0x7F000001, 9, 0x0102030405060708ULL, 1),
       Record({{0, 8},
               {1, 8},
               {2, 0x34},
               {3, 0x12},
               {4, 5},
               {8, 6},
               {12, 1},
               {15, 0x7F},
               {16, 9},
               {24, 8},
               {25, 7},
               {26, 6},
               {27, 5},
               {28, 4},
               {29, 3},
               {30, 2},
               {31, 1},
               {32, 1}})},
      {"closed", EngineEvent::Closed(9, 300), Record({{0, 9}, {4, 9}, {8, 0x2C}, {9, 1}})},
      {"traffic", EngineEvent::Traffic(443, 0x01020304, 9, 5),
       Record({{0, 10}, {2, 0xBB}, {3, 1}, {4, 4}, {5, 3}, {6, 2}, {7, 1}, {8, 9}, {16, 5}})},
      {"totals", EngineEvent::Totals({1, 2, 3, 4, 5, 6}),
       Record({{0, 11}, {4, 1}, {8, 2}, {12, 3}, {16, 4}, {20, 5}, {24, 6}})},
      {"refused", EngineEvent::Refused(1, 25, 3, 4, 0x0A000002, 11),
       Record({{0, 12}, {1, 1}, {2, 25}, {4, 3}, {8, 4}, {12, 2}, {15, 0x0A}, {16, 11}})},
      {"parent", EngineEvent::ParentInfo(77, 88), Record({{0, 15}, {4, 77}, {8, 88}})},
      {"nomem", EngineEvent::OutOfMemory(), Record({{0, 7}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Bytes(c.built.bytes.begin(), c.built.bytes.end())) << c.name;
  }
  const EngineEvent opened = EngineEvent::FromBytes(cases[1].expected);
  EXPECT_EQ(9u, opened.ConnectionId());
  EXPECT_EQ(0x0102030405060708ULL, opened.OpenedByteCount());
  EXPECT_EQ(1, opened.ConnectionFlags());
  EXPECT_EQ(300u, EngineEvent::FromBytes(cases[2].expected).ClosedByteCount());
  const EngineEvent traffic = EngineEvent::FromBytes(cases[3].expected);
  EXPECT_EQ(0x01020304u, traffic.TrafficRemoteAddress());
  EXPECT_EQ(9u, traffic.TrafficConnectionId());
  EXPECT_EQ(5u, traffic.TrafficByteCount());
  EXPECT_EQ(6u, EngineEvent::FromBytes(cases[4].expected).Total(5));
  EXPECT_EQ(88u, EngineEvent::FromBytes(cases[6].expected).ParentProcessTag());
}

TEST(CommandTest, VerdictAndCommandSlotsMatchTheirBytes) {
  const AppVerdict verdict(0x11223344, 5, kVerdictAllowOnce, 2, 80, 80, 0x0A000001, 0xFFFFFFFF);
  const auto item = verdict.Encode();
  const Bytes expected_verdict{5,  2, 33, 0, 0x44, 0x33, 0x22, 0x11, 5,    0,    0,    0,
                               80, 0, 80, 0, 1,    0,    0,    0x0A, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(expected_verdict, Bytes(item.begin(), item.end()));
  AppVerdict decoded;
  ASSERT_TRUE(AppVerdict::Decode(item, &decoded));
  EXPECT_EQ(verdict, decoded);
  EXPECT_FALSE(AppVerdict::Decode(ForgetConnectionItem(1), &decoded));

  struct Case {
    const char* name;
    EngineCommand built;
    Bytes expected;
  } cases[] = {
      {"hello", EngineCommand::ClientHello(), Record({{0, 1}})},
      {"start", EngineCommand::ClientStart(), Record({{0, 8}})},
      {"settings lists", EngineCommand::SettingsChanged(1), Record({{0, 6}, {2, 4}})},
      {"settings values", EngineCommand::SettingsChanged(0),
       Record({{0, 6}, {2, 4}, {16, 0xFF}, {17, 0xFF}, {18, 0xFF}, {19, 0xFF}})},
      {"monitoring", EngineCommand::SetMonitoring(1), Record({{0, 10}, {4, 1}})},
      // Type 13 at byte 0, the id at 4..7, bytes 1..3 and 8..39 zero.
      {"forget", EngineCommand::ForgetConnection(0x0A0B0C0D),
       Record({{0, 13}, {4, 0x0D}, {5, 0x0C}, {6, 0x0B}, {7, 0x0A}})},
      {"verdict slot", EngineCommand::FromItem(item),
       [&] {
         Bytes b(40, 0);
         std::copy(expected_verdict.begin(), expected_verdict.end(), b.begin());
         return b;
       }()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, Bytes(c.built.bytes.begin(), c.built.bytes.end())) << c.name;
}

TEST(BatchTest, ReadBatchHandlesAtMost21RecordsAndOnlyWholeOnes) {
  Bytes buffer(kReadBatchBufferSize, 0);
  for (std::size_t i = 0; i < 21; ++i) buffer[4 + 40 * i] = static_cast<std::uint8_t>(i + 1);
  struct Case {
    std::uint32_t count;
    std::size_t bytes_returned;
    std::size_t expected;
  } cases[] = {
      {0, 848, 0},           {3, 848, 3},        {21, 848, 21},           {25, 848, 21},
      {0xFFFFFFFF, 848, 21}, {5, 4 + 2 * 40, 2}, {5, 4 + 2 * 40 + 39, 2}, {5, 3, 0},
  };
  for (const Case& c : cases) {
    buffer[0] = static_cast<std::uint8_t>(c.count);
    buffer[1] = static_cast<std::uint8_t>(c.count >> 8);
    buffer[2] = static_cast<std::uint8_t>(c.count >> 16);
    buffer[3] = static_cast<std::uint8_t>(c.count >> 24);
    const auto events = DecodeReadBatch(buffer, c.bytes_returned);
    ASSERT_EQ(c.expected, events.size()) << c.count << " " << c.bytes_returned;
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(i + 1, events[i].Type());
  }
  std::vector<EngineEvent> many(30, EngineEvent::OutOfMemory());
  const Bytes encoded = EncodeReadBatch(many);
  EXPECT_EQ(4u + 21 * 40, encoded.size());
  EXPECT_EQ(21, encoded[0]);
}

TEST(BatchTest, WriteBatchCarriesAtMost20SlotsAndItsExactLength) {
  std::vector<EngineCommand> commands(25, EngineCommand::ClientStart());
  commands[0] = EngineCommand::ClientHello();
  const Bytes batch = EncodeWriteBatch(commands);
  ASSERT_EQ(4u + 20 * 40, batch.size());
  EXPECT_EQ(20, batch[0]);
  EXPECT_EQ(1, batch[4]);
  EXPECT_EQ(8, batch[44]);
  std::vector<EngineCommand> decoded;
  ASSERT_TRUE(DecodeWriteBatch(batch, &decoded));
  EXPECT_EQ(20u, decoded.size());
  Bytes bad = batch;
  bad[0] = 21;
  EXPECT_FALSE(DecodeWriteBatch(bad, &decoded));
  bad[0] = 0;
  EXPECT_FALSE(DecodeWriteBatch(bad, &decoded));
  EXPECT_FALSE(DecodeWriteBatch(Bytes(batch.begin(), batch.end() - 1), &decoded));
}

TEST(AgentMessageTest, RequestsHaveTheirFixedLayouts) {
  const Bytes version = EncodeAgentVersionRequest();
  EXPECT_EQ((Bytes{0x41, 0x4C, 0x58, 0x52, 1, 0, 0, 0}), version);
  const Bytes process = EncodeAgentProcessRequest(0x1234, 0x99, 1);
  EXPECT_EQ(
      (Bytes{0x41, 0x4C, 0x58, 0x52, 3, 0, 0, 0, 0x34, 0x12, 0, 0, 1, 0, 0, 0, 0x99, 0, 0, 0, 1, 0, 0, 0}),
      process);
  Bytes digests;
  ASSERT_TRUE(EncodeAgentFileDigestRequest("C:\\a.exe", "-", &digests));
  ASSERT_EQ(528u, digests.size());
  EXPECT_EQ('C', digests[8]);
  EXPECT_EQ(0, digests[8 + 8]);
  EXPECT_EQ('-', digests[268]);
  EXPECT_EQ(0, digests[269]);
  AgentRequest request;
  ASSERT_TRUE(DecodeAgentRequest(digests, &request));
  EXPECT_EQ("C:\\a.exe", request.program_path);
  EXPECT_EQ("-", request.parent_path);
  // 259 characters fit with their NUL; 260 would be cut, so nothing is encoded.
  EXPECT_TRUE(EncodeAgentFileDigestRequest(std::string(259, 'a'), "-", &digests));
  EXPECT_FALSE(EncodeAgentFileDigestRequest(std::string(260, 'a'), "-", &digests));
  EXPECT_FALSE(EncodeAgentFileDigestRequest("-", std::string(300, 'b'), &digests));
  Bytes wrong_tag = process;
  wrong_tag[0] = 0;
  EXPECT_FALSE(DecodeAgentRequest(wrong_tag, &request));
}

TEST(AgentMessageTest, ProcessInfoReplyRoundTripsAndRejectsShortOrForeignReplies) {
  AgentProcessInfo info;
  info.found = 1;
  info.program_digest_valid = 1;
  info.program_path = "C:\\Program Files\\App\\app.exe";
  info.program_digest.fill(0xAB);
  info.parent_digest_valid = 1;
  info.parent_path = "C:\\Windows\\explorer.exe";
  info.parent_digest.fill(0xCD);
  const Bytes reply = EncodeAgentProcessInfo(kAgentCommandProcessInfo, info);
  ASSERT_EQ(592u, reply.size());
  EXPECT_EQ(4, reply[4]);
  EXPECT_EQ(1, reply[12]);
  EXPECT_EQ('C', reply[20]);
  EXPECT_EQ(0xAB, reply[280]);
  EXPECT_EQ(1, reply[308]);
  EXPECT_EQ('C', reply[312]);
  EXPECT_EQ(0xCD, reply[591]);
  AgentProcessInfo decoded;
  ASSERT_TRUE(DecodeAgentProcessInfo(kAgentCommandProcessInfo, reply, &decoded));
  EXPECT_EQ(info.program_path, decoded.program_path);
  EXPECT_EQ(info.parent_path, decoded.parent_path);
  EXPECT_EQ(info.program_digest, decoded.program_digest);
  EXPECT_EQ(info.parent_digest, decoded.parent_digest);

  EXPECT_FALSE(
      DecodeAgentProcessInfo(kAgentCommandProcessInfo, Bytes(reply.begin(), reply.end() - 1), &decoded));
  EXPECT_FALSE(
      DecodeAgentProcessInfo(kAgentCommandFileDigests, reply, &decoded));  // 592 is not a digest reply
  Bytes other_command = reply;
  other_command[4] = 6;
  EXPECT_FALSE(DecodeAgentProcessInfo(kAgentCommandProcessInfo, other_command, &decoded));

  // A path field without its NUL gives at most 259 characters.
  Bytes unterminated = reply;
  std::fill(unterminated.begin() + 20, unterminated.begin() + 280, 'x');
  ASSERT_TRUE(DecodeAgentProcessInfo(kAgentCommandProcessInfo, unterminated, &decoded));
  EXPECT_EQ(std::string(259, 'x'), decoded.program_path);

  const Bytes digest_reply = EncodeAgentProcessInfo(kAgentCommandFileDigests, info);
  EXPECT_EQ(600u, digest_reply.size());
  EXPECT_TRUE(DecodeAgentProcessInfo(kAgentCommandFileDigests, digest_reply, &decoded));
}

TEST(AgentMessageTest, VersionReply) {
  const Bytes reply = EncodeAgentVersionReply({1, 0, 42});
  EXPECT_EQ((Bytes{0x41, 0x4C, 0x58, 0x52, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0}), reply);
  AgentVersion version;
  ASSERT_TRUE(DecodeAgentVersionReply(reply, &version));
  EXPECT_EQ(42u, version.build);
  EXPECT_FALSE(DecodeAgentVersionReply(Bytes(reply.begin(), reply.begin() + 16), &version));
}

TEST(NetworkRecordTest, AdapterTableLayoutAndClamps) {
  Bytes table(kAdapterTableSize, 0xEE);
  AdapterEntry eth{"eth0", 7, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}};
  ASSERT_TRUE(EncodeAdapterTable(std::vector<AdapterEntry>{eth}, table));
  EXPECT_EQ(1, table[0]);
  EXPECT_EQ('e', table[4]);
  EXPECT_EQ(0, table[8]);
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
  EXPECT_EQ(0u, DecodeAdapterTable(table, 2).size());
}

TEST(NetworkRecordTest, SessionsTravelInNetworkOrderAndClamp) {
  const ConnStateEntry entry{6, 0, 4, 0xC0A80001, 0x08080808, 51000, 443};
  const Bytes snapshot = EncodeSessions(std::vector<ConnStateEntry>{entry, entry});
  ASSERT_EQ(2u + 44, snapshot.size());
  EXPECT_EQ((Bytes{2, 0, 6, 0, 4, 0, 0, 0, 192, 168, 0, 1, 8, 8, 8, 8, 0, 0, 0, 0, 0xC7, 0x38, 0x01, 0xBB}),
            Bytes(snapshot.begin(), snapshot.begin() + 24));
  EXPECT_EQ(2u, DecodeSessions(snapshot, snapshot.size()).size());
  EXPECT_EQ(entry, DecodeSessions(snapshot, snapshot.size())[1]);
  EXPECT_EQ(1u, DecodeSessions(snapshot, snapshot.size() - 1).size());
  Bytes oversized(kSessionsSize, 0);
  oversized[0] = 0xFF;
  oversized[1] = 0xFF;
  EXPECT_EQ(kMaxSessions, DecodeSessions(oversized, oversized.size()).size());
}

TEST(NetworkRecordTest, AlertRecordsPutFieldsAtTheirOffsets) {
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
  const auto flood = EncodeFloodAlert({1, {0x01020304, 0x05060708}, 1000, 30});
  EXPECT_EQ(4, flood[0]);
  EXPECT_EQ(2, flood[13]);
  EXPECT_EQ(0xE8, flood[15]);
  EXPECT_EQ(1, flood[19]);
  EXPECT_EQ(8, flood[26]);
  EXPECT_EQ(30, flood[99]);
  const auto scan = EncodePortScanAlert({17, 0x0A000003, std::vector<std::uint16_t>(600, 0x0102)});
  EXPECT_EQ(5, scan[0]);
  EXPECT_EQ(508, scan[17] | (scan[18] << 8));  // as many probes as the record holds
  EXPECT_EQ(0x02, scan[19]);
  EXPECT_EQ(0x01, scan[1034]);
  EXPECT_EQ(0, scan[1035]);
}

}  // namespace
