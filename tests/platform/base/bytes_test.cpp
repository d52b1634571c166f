/*
 * Holds two ways of accessing little-endian fields to one handwritten record: cursors that advance
 * and remember a failure, and free functions that take an offset and keep no state. Comparing both
 * with fixed bytes catches an error that a write followed by a read would cancel out. Fixed-width
 * text fields are covered in both styles. Buffers start out filled with 0xCC, so a byte that was
 * skipped or wrongly touched shows up.
 */
#include "platform/base/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace {

// A record laid out by hand: u8 7, u16 0x1234, u32 0xA1B2C3D4, i32 -2,
// u64 0x0102030405060708, i64 INT64_MIN, then the 6-byte text field "ab".
constexpr std::array<std::uint8_t, 33> kRecord = {
    0x07,                                            // u8
    0x34, 0x12,                                      // u16
    0xD4, 0xC3, 0xB2, 0xA1,                          // u32
    0xFE, 0xFF, 0xFF, 0xFF,                          // i32 -2
    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // u64
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,  // i64 min
    'a',  'b',  0x00, 0x00, 0x00, 0x00,              // text field
};

TEST(BytesTest, CursorsEncodeAndDecodeTheLittleEndianLayout) {
  std::array<std::uint8_t, kRecord.size()> buffer;
  // Zero would be a poor filler here: the record contains zeros, and a writer that skipped them
  // would go unnoticed.
  buffer.fill(0xCC);
  ByteWriter writer(buffer);
  writer.PutU8(7);
  writer.PutLe16(0x1234);
  writer.PutLe32(0xA1B2C3D4);
  writer.PutLeI32(-2);
  writer.PutLe64(0x0102030405060708);
  writer.PutLeI64(INT64_MIN);
  // The two letters are followed by four NULs, so the field takes its full 6 bytes whatever the
  // text length.
  writer.PutFixedString(6, "ab");
  EXPECT_TRUE(writer.ok());
  // The fields add up to 1 + 2 + 4 + 4 + 8 + 8 + 6 = 33 bytes, the whole buffer.
  EXPECT_EQ(writer.remaining(), 0u);
  EXPECT_EQ(buffer, kRecord);

  // The bytes carry no type marks, so the reads must follow the order and widths of the writes.
  ByteReader reader(kRecord);
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::int32_t i32 = 0;
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  std::string text;
  EXPECT_TRUE(reader.GetU8(&u8));
  EXPECT_TRUE(reader.GetLe16(&u16));
  EXPECT_TRUE(reader.GetLe32(&u32));
  EXPECT_TRUE(reader.GetLeI32(&i32));
  EXPECT_TRUE(reader.GetLe64(&u64));
  EXPECT_TRUE(reader.GetLeI64(&i64));
  EXPECT_TRUE(reader.GetFixedString(6, &text));
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(u8, 7);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(u32, 0xA1B2C3D4u);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(u64, 0x0102030405060708u);
  EXPECT_EQ(i64, INT64_MIN);
  EXPECT_EQ(text, "ab");
}

TEST(BytesTest, OffsetAccessReadsAndWritesFieldsInPlace) {
  // The offsets are running sums of the field widths: 0, 1, 3, 7, 11 and 19.
  EXPECT_EQ(GetU8(kRecord, 0), 7);
  EXPECT_EQ(GetLe16(kRecord, 1), 0x1234);
  EXPECT_EQ(GetLe32(kRecord, 3), 0xA1B2C3D4u);
  EXPECT_EQ(GetLeI32(kRecord, 7), -2);
  EXPECT_EQ(GetLe64(kRecord, 11), 0x0102030405060708u);
  EXPECT_EQ(GetLeI64(kRecord, 19), INT64_MIN);

  std::array<std::uint8_t, 8> buffer;
  buffer.fill(0xCC);
  // Covers bytes 2 to 5, lowest byte first; the neighbours on both sides keep their 0xCC.
  EXPECT_TRUE(PutLe32(buffer, 2, 0x11223344));
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 8>{0xCC, 0xCC, 0x44, 0x33, 0x22, 0x11, 0xCC, 0xCC}));
  EXPECT_TRUE(PutLeI64(buffer, 0, -1));
  // -1 has all 64 bits set, which read back unsigned is the largest value.
  EXPECT_EQ(GetLe64(buffer, 0), UINT64_MAX);
}

TEST(BytesTest, OffsetAccessOutsideTheBufferTouchesNothing) {
  std::array<std::uint8_t, 8> buffer;
  buffer.fill(0xCC);
  const auto untouched = buffer;
  // 5 + 4 = 9, one more than the 8 bytes there are.
  EXPECT_FALSE(PutLe32(buffer, 5, 1));       // straddles the end
  EXPECT_FALSE(PutLe16(buffer, 8, 1));       // starts at the end
  EXPECT_FALSE(PutU8(buffer, SIZE_MAX, 1));  // offset + size would wrap around
  // In 64 bits, SIZE_MAX - 3 + 8 wraps to 4, which a check of the plain sum against 8 would let
  // pass.
  EXPECT_FALSE(PutLe64(buffer, SIZE_MAX - 3, 1));
  EXPECT_EQ(buffer, untouched);
  // A refused read returns 0, so the result alone does not tell it from a stored zero.
  EXPECT_EQ(GetLe32(buffer, 5), 0u);
  EXPECT_EQ(GetLe64(buffer, SIZE_MAX - 3), 0u);
  EXPECT_TRUE(PutLe64(buffer, 0, 1));  // exactly fills the buffer
}

TEST(BytesTest, CursorsRefuseAnOverrunAndStayFailed) {
  std::array<std::uint8_t, 6> buffer;
  buffer.fill(0xCC);
  ByteWriter writer(buffer);
  EXPECT_TRUE(writer.PutLe32(0x01020304));
  EXPECT_FALSE(writer.PutLe32(0x05060708));  // 2 bytes left: nothing of it is written
  EXPECT_FALSE(writer.ok());
  EXPECT_FALSE(writer.PutLe16(0x0A0B));  // would fit, but the record is already broken
  // Neither refused write moved the cursor on from the first 4 bytes.
  EXPECT_EQ(writer.position(), 4u);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 6>{0x04, 0x03, 0x02, 0x01, 0xCC, 0xCC}));

  ByteReader reader(buffer);
  std::uint32_t value = 0;
  // Preset to a nonzero value to show that a refused read sets its output to 0 and does not leave
  // it as it was.
  std::uint16_t small = 0xFFFF;
  EXPECT_TRUE(reader.Skip(4));
  EXPECT_FALSE(reader.GetLe32(&value));
  EXPECT_FALSE(reader.ok());
  // Two bytes remain and would be enough, but the earlier failure makes each later read fail too.
  EXPECT_FALSE(reader.GetLe16(&small));
  EXPECT_EQ(small, 0);
  EXPECT_EQ(reader.position(), 4u);
  std::string text = "stale";
  EXPECT_FALSE(reader.GetFixedString(1, &text));
  EXPECT_EQ(text, "");
}

TEST(BytesTest, FixedStringsStayInsideTheirField) {
  // The field is the middle 5 bytes; the sentinels around it must survive.
  std::array<std::uint8_t, 7> buffer;
  buffer.fill(0xCC);
  const std::span<std::uint8_t> field = std::span(buffer).subspan(1, 5);

  // The padding runs to the end of the field, so no bytes of an earlier text remain behind a
  // shorter one.
  EXPECT_TRUE(WriteFixedString(field, "ab"));
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 7>{0xCC, 'a', 'b', 0, 0, 0, 0xCC}));
  EXPECT_EQ(ReadFixedString(field), "ab");

  // Four characters are the most that fit in 5 bytes, because the last one is kept for the NUL.
  EXPECT_TRUE(WriteFixedString(field, "abcd"));  // exactly field.size() - 1
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 7>{0xCC, 'a', 'b', 'c', 'd', 0, 0xCC}));

  // Unlike a refused integer write, this one does change the field: false here means the text was
  // shortened to "abcd".
  EXPECT_FALSE(WriteFixedString(field, "abcdefgh"));  // cut, still terminated
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 7>{0xCC, 'a', 'b', 'c', 'd', 0, 0xCC}));
  EXPECT_EQ(ReadFixedString(field), "abcd");

  EXPECT_TRUE(WriteFixedString(field, ""));
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 7>{0xCC, 0, 0, 0, 0, 0, 0xCC}));

  // A field of no bytes has no room even for the NUL, so nothing is written.
  EXPECT_FALSE(WriteFixedString(std::span(buffer).subspan(0, 0), "x"));
  EXPECT_EQ(buffer[0], 0xCC);

  // A field filled to the brim by its sender has no NUL: reading stops at its end.
  const std::array<std::uint8_t, 6> unterminated = {'w', 'x', 'y', 'z', 'Q', 'Q'};
  // The two Q bytes lie just behind the field and would appear in the result if reading ran on to
  // find a NUL.
  EXPECT_EQ(ReadFixedString(std::span(unterminated).subspan(0, 4)), "wxyz");

  bool cut = false;
  std::array<std::uint8_t, 4> record;
  record.fill(0xCC);
  ByteWriter writer(record);
  // The cursor treats a shortened text differently from WriteFixedString: it returns true, stays
  // ok and reports the loss only through the flag. Three bytes hold "lo" and the NUL.
  EXPECT_TRUE(writer.PutFixedString(3, "long", &cut));
  EXPECT_TRUE(cut);
  EXPECT_TRUE(writer.ok());
  EXPECT_EQ(record, (std::array<std::uint8_t, 4>{'l', 'o', 0, 0xCC}));
}

}  // namespace
}  // namespace platform
