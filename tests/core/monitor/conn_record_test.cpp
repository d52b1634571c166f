/*
 * Checks how a connection record is stored in a file and how its address and port ranges grow. A
 * record is written as a length-prefixed path followed by a fixed block, and records follow one
 * another with nothing between them, so each read starts where the last one ended.
 */
#include "core/monitor/conn_record.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/bytes.h"
#include "tests/support/temp_prefix.h"

namespace {

class ConnRecordTest : public ::testing::Test {
 protected:
  std::string PathOf(const char* name) { return (dir_.path() / name).string(); }

  rlx_test::ScopedTempDir dir_;
};

CConnRecord Sample(std::string path) {
  // The byte count is above 32 bits, so a field cut to 32 bits would come back as 5. Widening then
  // stretches the addresses up to 0x0A000009 and the ports down to 80, giving the range 80 to 443.
  CConnRecord record(77, 9, 0x0A000001, 443, 2, 0x1'0000'0005, 1);
  record.application_path = std::move(path);
  record.WidenAddresses(0x0A000009);
  record.WidenPorts(80);
  return record;
}

TEST_F(ConnRecordTest, StoredFormRoundTripsAndHasTheFixedLayout) {
  const CConnRecord written = Sample("C:\\Program Files\\a.e");  // 20 bytes
  platform::File file;
  ASSERT_EQ(platform::kSuccess, file.Open(PathOf("r"), platform::OpenMode::kCreateAlways));
  ASSERT_TRUE(written.Write(file));
  ASSERT_TRUE(CConnRecord().Write(file));
  std::uint64_t size = 0;
  ASSERT_EQ(platform::kSuccess, file.Size(&size));
  // Each record takes 4 bytes for the length, then the path, then 37 fixed bytes: 4 + 20 + 37 =
  // 61, and 4 + 0 + 37 = 41 for the empty one.
  EXPECT_EQ(61u + 41u, size);
  file.Close();

  std::ifstream raw(PathOf("r"), std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(raw)), {});
  EXPECT_EQ(20u, platform::GetLe32(bytes, 0));
  EXPECT_EQ(77u, platform::GetLe32(bytes, 24));             // process id after the path
  // The record's own port stays 443 although WidenPorts(80) lowered the start of the range.
  EXPECT_EQ(443u, platform::GetLe16(bytes, 44));            // port
  EXPECT_EQ(0x1'0000'0005u, platform::GetLe64(bytes, 51));  // all 64 bits of the count
  EXPECT_EQ(1u, platform::GetLe16(bytes, 59));

  ASSERT_EQ(platform::kSuccess, file.Open(PathOf("r"), platform::OpenMode::kRead));
  CConnRecord read;
  ASSERT_TRUE(read.Read(file));
  EXPECT_EQ(written.application_path, read.application_path);
  EXPECT_EQ(1, read.loaded);
  EXPECT_EQ(0x0A000001u, read.first_address);
  EXPECT_EQ(0x0A000009u, read.last_address);
  EXPECT_EQ(80u, read.first_port);
  EXPECT_EQ(443u, read.last_port);
  EXPECT_EQ(written.bytes, read.bytes);
  CConnRecord empty;
  ASSERT_TRUE(empty.Read(file));
  EXPECT_EQ("", empty.application_path);
  EXPECT_FALSE(CConnRecord().Read(file));  // end of file
}

TEST_F(ConnRecordTest, LengthBeyondTheFileOrAShortRecordFailsTheRead) {
  struct Case {
    const char* name;
    std::uint32_t length;
    std::size_t bytes_after_length;
  };
  // A length near 4 GiB must fail before anything is allocated for it.
  for (const Case& c : {Case{"huge", 0xFFFFFFF0u, 100}, Case{"short", 5, 5 + 30}}) {
    // In the "short" case the 5 path bytes are all present, but 30 bytes follow where the fixed
    // block needs 37, so the read must fail after the path.
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes(4 + c.bytes_after_length, 'x');
    platform::PutLe32(bytes, 0, c.length);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened for reading.
    std::ofstream(PathOf(c.name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    platform::File file;
    ASSERT_EQ(platform::kSuccess, file.Open(PathOf(c.name), platform::OpenMode::kRead));
    CConnRecord record;
    EXPECT_FALSE(record.Read(file));
  }
}

TEST(ConnRecordRangeTest, WideningIgnoresZeroAndStartsFromTheFirstValue) {
  // Address and port start at 0, which means no value yet. The first nonzero value therefore
  // becomes both ends of the range, instead of leaving 0 as the lowest.
  CConnRecord record(1, 2, 0, 0, 2, 0, 0);
  record.WidenAddresses(0);
  EXPECT_EQ(0u, record.first_address);
  record.WidenAddresses(0xC0000001);
  EXPECT_EQ(0xC0000001u, record.first_address);
  EXPECT_EQ(0xC0000001u, record.last_address);
  // As a signed number 0xC0000001 is negative, so a signed comparison would not take 0x0A000001 as
  // the new lowest address.
  record.WidenAddresses(0x0A000001);  // compared unsigned
  record.WidenAddresses(0xFF000001);
  EXPECT_EQ(0x0A000001u, record.first_address);
  EXPECT_EQ(0xFF000001u, record.last_address);
  record.WidenPorts(8080);
  record.WidenPorts(21);
  EXPECT_EQ(21u, record.first_port);
  EXPECT_EQ(8080u, record.last_port);
}

}  // namespace
