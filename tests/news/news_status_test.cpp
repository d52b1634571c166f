/*
 * Checks the once-a-day update check against real registry bytes. A test stores a binary time
 * stamp, sets the fake clock, then asks IsUpdateCheckDue, which compares the calendar dates of the
 * two. The helpers read and write the value through RegKey directly, so a test can also tell
 * whether a question changed what is stored. The clock must be set before a check or a stamp is
 * made, because both take the current time from it.
 */
#include "news/news_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/fake_clock.h"
#include "platform/registry/reg_key.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::BrokenDownTime;
using platform::RegKey;
using platform::RegRoot;

// Local time is UTC on this fake clock.
std::int64_t UnixMs(int year, int month, int day, int hour) {
  // Zeroing leaves minutes and seconds at 0, so a result always falls on a full hour.
  std::tm tm{};
  // tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  // timegm reads the fields as UTC, so the host's time zone has no effect. The cast comes before
  // the multiplication so that the milliseconds are computed in 64 bits.
  return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

// Going through ToUtc also fills in the day of the week, which is part of the stored stamp.
BrokenDownTime Time(int year, int month, int day, int hour) { return platform::ToUtc(UnixMs(year, month, day, hour)); }

// A missing key, a missing value and a value that is not binary all come back empty, just like a
// stored value of no bytes.
std::vector<std::uint8_t> ReadValue(const char* name) {
  RegKey key;
  if (RegKey::Open(RegRoot::kLocalMachine, kStatusKeyPath, platform::kKeyRead, &key) != platform::kSuccess)
    return {};
  std::vector<std::uint8_t> data(100000);
  // The size goes in as the buffer's capacity and comes out as the stored length, to which the
  // vector is then cut.
  std::uint32_t size = static_cast<std::uint32_t>(data.size());
  platform::RegType type = 0;
  if (key.QueryValue(name, &type, data.data(), &size) != platform::kSuccess || type != platform::kRegBinary)
    return {};
  data.resize(size);
  return data;
}

// A failed ASSERT leaves only this helper; the calling test carries on.
void WriteStamp(const std::string& bytes) {
  RegKey key;
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, kStatusKeyPath, platform::kKeyAllAccess, nullptr, &key, nullptr),
            platform::kSuccess);
  ASSERT_EQ(key.SetValue("LastUpdateChecked", platform::kRegBinary, bytes.data(),
                         static_cast<std::uint32_t>(bytes.size())),
            platform::kSuccess);
}

std::string StoredStamp() {
  const std::vector<std::uint8_t> bytes = ReadValue("LastUpdateChecked");
  return std::string(bytes.begin(), bytes.end());
}

class NewsStatusTest : public ::testing::Test {
 protected:
  rlx_test::ScopedTempPrefix prefix_;
  platform::FakeClock clock_;
  // Must stay below clock_: it refers to that clock, and members are destroyed in reverse order,
  // so the clock is uninstalled while it still exists.
  platform::ScopedClock scoped_clock_{clock_};
};

TEST_F(NewsStatusTest, StampLayout) {
  const BrokenDownTime time{2024, 2, 4, 29, 23, 58, 7, 321};
  const std::string bytes = EncodeStatusTime(time);
  // Eight little-endian 16-bit fields, with the weekday between month and day: 2024 is 0x07E8,
  // stored E8 07, and 321 ms is 0x0141, stored 41 01. The length is given because the bytes
  // contain zeros.
  EXPECT_EQ(bytes, std::string("\xE8\x07\x02\x00\x04\x00\x1D\x00\x17\x00\x3A\x00\x07\x00\x41\x01", 16));
  const BrokenDownTime back = DecodeStatusTime(bytes);
  EXPECT_EQ(EncodeStatusTime(back), bytes);
}

// Whether a check is due; the due check itself never moves the stamp, so
// a day whose downloads fail is tried again.
TEST_F(NewsStatusTest, DueOncePerCalendarDate) {
  struct Case {
    const char* what;
    BrokenDownTime stored;
    BrokenDownTime now;
    bool due;
  };
  const Case cases[] = {
      {"earlier the same day", Time(2024, 3, 10, 8), Time(2024, 3, 10, 15), false},
      {"the same hour", Time(2024, 3, 10, 15), Time(2024, 3, 10, 15), false},
      {"yesterday at a later hour", Time(2024, 3, 9, 22), Time(2024, 3, 10, 7), true},
      {"the same day of the last month", Time(2024, 2, 10, 8), Time(2024, 3, 10, 15), true},
      {"the same day of the last year", Time(2023, 3, 10, 8), Time(2024, 3, 10, 15), true},
      {"new year's eve to new year", Time(2023, 12, 31, 23), Time(2024, 1, 1, 0), true},
      {"end of a month to the next", Time(2024, 1, 31, 12), Time(2024, 2, 1, 12), true},
      {"later the same day (clock set back)", Time(2024, 3, 10, 20), Time(2024, 3, 10, 9), true},
      {"a later date (clock set back)", Time(2024, 3, 11, 8), Time(2024, 3, 10, 15), true},
  };
  for (const Case& c : cases) {
    WriteStamp(EncodeStatusTime(c.stored));
    clock_.SetUnixTimeMs(UnixMs(c.now.year, c.now.month, c.now.day, c.now.hour));
    EXPECT_EQ(IsUpdateCheckDue(), c.due) << c.what;
    // A second question must get the same answer, since asking does not count as checking.
    EXPECT_EQ(IsUpdateCheckDue(), c.due) << c.what << ", asked again";
    EXPECT_EQ(StoredStamp(), EncodeStatusTime(c.stored)) << c.what;
  }
}

TEST_F(NewsStatusTest, UnreadableStampIsDueAndLeftAlone) {
  clock_.SetUnixTimeMs(UnixMs(2024, 3, 10, 15));
  EXPECT_TRUE(IsUpdateCheckDue()) << "no Status key yet";
  EXPECT_TRUE(ReadValue("LastUpdateChecked").empty());
  EXPECT_TRUE(IsUpdateCheckDue()) << "still never checked";

  // A stamp is 16 bytes long; these are one byte short and one byte over.
  for (const std::string& damaged : {std::string(15, '\x01'), std::string(17, '\x01')}) {
    WriteStamp(damaged);
    EXPECT_TRUE(IsUpdateCheckDue()) << damaged.size() << " bytes";
    EXPECT_EQ(StoredStamp(), damaged);
  }
  // Stamping replaces the 17 damaged bytes left by the loop with a valid stamp.
  EXPECT_TRUE(StampUpdateCheck());
  EXPECT_FALSE(IsUpdateCheckDue()) << "checked today";
}

TEST_F(NewsStatusTest, StampAndStatusValues) {
  clock_.SetUnixTimeMs(UnixMs(2025, 6, 1, 12));
  EXPECT_TRUE(StampUpdateCheck());
  // The fake clock stands still between the two calls, so even the milliseconds match.
  EXPECT_EQ(StoredStamp(), EncodeStatusTime(platform::LocalNow()));

  ASSERT_TRUE(WriteStatusValue("News", "caf\xE9 news", kStatusKeyPath));
  const std::vector<std::uint8_t> news = ReadValue("News");
  // Nine characters plus the terminating NUL make 10 bytes. 0xE9 stays a single byte, so the text
  // is stored without conversion to UTF-8.
  EXPECT_EQ(std::string(news.begin(), news.end()), std::string("caf\xE9 news\0", 10));
}

}  // namespace
