/*
 * Fixes the layout of the 40-byte engine events and commands, and the rules for packing them into
 * batches. Hand-written bytes are the reference: builders must produce them and accessors must
 * read them back. A batch is a 4-byte little-endian count followed by records, with at most 21
 * events when reading and 20 commands when writing. The read decoder keeps what arrived whole,
 * while the write decoder refuses a batch that is not exact.
 */
#include "core/wire/app_engine_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a record from its nonzero bytes alone, so a comparison with the result also proves that
// all other bytes are 0. Offsets are not checked and must be below `size`; if one is listed twice,
// the later value wins.
Bytes Record(std::initializer_list<std::pair<std::size_t, std::uint8_t>> set, std::size_t size = 40) {
  Bytes bytes(size, 0);
  for (auto [offset, value] : set) bytes[offset] = value;
  return bytes;
}

TEST(EngineEventTest, RequestHeadDecodesFromHandWrittenBytes) {
  // Numbers are stored low byte first: 0x39, 0x30 at 4..5 is 0x3039 = 12345, and 1, 0, 0, 0x0A at
  // 12..15 is 0x0A000001. Byte 39 holds a value that no accessor checked here reads, to show that
  // decoding tolerates it.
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

// Each case pairs a builder with the exact record it must give. The checks after the loop pick
// cases by index, so a new case belongs at the end of the table, or those indexes must move with
// it.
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
  // Decoding starts from the hand-written bytes rather than the built event, so a wrong offset
  // used by both builder and accessor cannot cancel out.
  const EngineEvent opened = EngineEvent::FromBytes(cases[1].expected);
  EXPECT_EQ(9u, opened.ConnectionId());
  // The eight bytes at 24..31 run from 8 down to 1, so reading them in the wrong order or only as
  // 32 bits gives another number.
  EXPECT_EQ(0x0102030405060708ULL, opened.OpenedByteCount());
  EXPECT_EQ(1, opened.ConnectionFlags());
  // 300 is 0x012C, stored as 0x2C at byte 8 and 1 at byte 9; a one-byte read would give 44.
  EXPECT_EQ(300u, EngineEvent::FromBytes(cases[2].expected).ClosedByteCount());
  const EngineEvent traffic = EngineEvent::FromBytes(cases[3].expected);
  // Traffic events keep the address at 4 and the connection id at 8, where opened events have them
  // at 12 and 16. That is why traffic has accessors of its own: the general ones would read other
  // fields.
  EXPECT_EQ(0x01020304u, traffic.TrafficRemoteAddress());
  EXPECT_EQ(9u, traffic.TrafficConnectionId());
  EXPECT_EQ(5u, traffic.TrafficByteCount());
  // The index counts from 0, so Total(5) is the sixth total, at byte 4 + 4 * 5 = 24.
  EXPECT_EQ(6u, EngineEvent::FromBytes(cases[4].expected).Total(5));
  EXPECT_EQ(88u, EngineEvent::FromBytes(cases[6].expected).ParentProcessTag());
}

TEST(CommandTest, VerdictAndCommandSlotsMatchTheirBytes) {
  // The two ports are equal here, so this case does not show which comes first; the two addresses
  // differ and do fix their order, at 16 and 20.
  const AppVerdict verdict(0x11223344, 5, kVerdictAllowOnce, 2, 80, 80, 0x0A000001, 0xFFFFFFFF);
  const auto item = verdict.Encode();
  const Bytes expected_verdict{5,  2, 33, 0, 0x44, 0x33, 0x22, 0x11, 5,    0,    0,    0,
                               80, 0, 80, 0, 1,    0,    0,    0x0A, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(expected_verdict, Bytes(item.begin(), item.end()));
  AppVerdict decoded;
  ASSERT_TRUE(AppVerdict::Decode(item, &decoded));
  EXPECT_EQ(verdict, decoded);
  // An item of another kind must be refused, not read as a verdict with misplaced fields.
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
         // A verdict item is 24 bytes and a command slot 40, so the remaining 16 must be 0.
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
  // Numbers the records 1 to 21 in their type byte. The loop below can then tell that each was
  // read from its own place, 40 bytes apart after the 4-byte count.
  for (std::size_t i = 0; i < 21; ++i) buffer[4 + 40 * i] = static_cast<std::uint8_t>(i + 1);
  struct Case {
    std::uint32_t count;
    std::size_t bytes_returned;
    std::size_t expected;
  } cases[] = {
      {0, 848, 0},           {3, 848, 3},        {21, 848, 21},           {25, 848, 21},
      {0xFFFFFFFF, 848, 21}, {5, 4 + 2 * 40, 2}, {5, 4 + 2 * 40 + 39, 2}, {5, 3, 0},
  };
  // The result is the smallest of the count, 21 and the whole records returned. With a count of 5
  // and 4 + 2 * 40 + 39 bytes, the third record lacks one byte and is dropped, leaving 2. Three
  // bytes do not even hold the count, so nothing is read.
  for (const Case& c : cases) {
    buffer[0] = static_cast<std::uint8_t>(c.count);
    buffer[1] = static_cast<std::uint8_t>(c.count >> 8);
    buffer[2] = static_cast<std::uint8_t>(c.count >> 16);
    buffer[3] = static_cast<std::uint8_t>(c.count >> 24);
    const auto events = DecodeReadBatch(buffer, c.bytes_returned);
    ASSERT_EQ(c.expected, events.size()) << c.count << " " << c.bytes_returned;
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(i + 1, events[i].Type());
  }
  // The encoder cuts 30 events to 21 and writes the cut number as the count, so the count always
  // matches the records that follow.
  std::vector<EngineEvent> many(30, EngineEvent::OutOfMemory());
  const Bytes encoded = EncodeReadBatch(many);
  EXPECT_EQ(4u + 21 * 40, encoded.size());
  EXPECT_EQ(21, encoded[0]);
}

TEST(BatchTest, WriteBatchCarriesAtMost20SlotsAndItsExactLength) {
  std::vector<EngineCommand> commands(25, EngineCommand::ClientStart());
  commands[0] = EngineCommand::ClientHello();
  const Bytes batch = EncodeWriteBatch(commands);
  // Of 25 commands the first 20 are encoded, giving 804 bytes; the caller has to send the other
  // five in another batch.
  ASSERT_EQ(4u + 20 * 40, batch.size());
  EXPECT_EQ(20, batch[0]);
  EXPECT_EQ(1, batch[4]);
  // Byte 44 is the type byte of the second slot, 4 + 40, and 8 is the start command's type.
  EXPECT_EQ(8, batch[44]);
  std::vector<EngineCommand> decoded;
  ASSERT_TRUE(DecodeWriteBatch(batch, &decoded));
  EXPECT_EQ(20u, decoded.size());
  Bytes bad = batch;
  // The length still fits 20 slots, so a count of 21 is both over the limit and more than the
  // bytes hold.
  bad[0] = 21;
  EXPECT_FALSE(DecodeWriteBatch(bad, &decoded));
  bad[0] = 0;
  EXPECT_FALSE(DecodeWriteBatch(bad, &decoded));
  // One missing byte refuses the whole batch, whereas a read batch would only lose its last
  // record.
  EXPECT_FALSE(DecodeWriteBatch(Bytes(batch.begin(), batch.end() - 1), &decoded));
}

}  // namespace
