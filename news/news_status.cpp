/*
 * Keeps the daily stamp and the stored texts in the registry, and converts the stamp between a
 * local time and its 16 bytes. IsUpdateCheckDue reads the stamp before a run's downloads and
 * StampUpdateCheck replaces it after them; both sides must agree on the field order in
 * EncodeStatusTime and DecodeStatusTime.
 */
#include "news/news_status.h"

#include <cstdint>
#include <tuple>

#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"
#include "platform/registry/reg_key.h"

const char kStatusKeyPath[] = "SYSTEM\\Software\\Norvane\\Vudizevi Zadozazo\\AppCtrl\\Status";

namespace {

constexpr char kLastUpdateChecked[] = "LastUpdateChecked";
constexpr std::uint32_t kStampBytes = 16;

// Reads come through here too, so a first run creates the key, finds no stamp in it and is due.
bool OpenStatusKey(std::string_view key_path, platform::RegKey* key) {
  AllUsersSecurity security;
  return platform::RegKey::Create(platform::RegRoot::kLocalMachine, key_path, platform::kKeyAllAccess,
                                  security.attributes(), key, nullptr) == platform::kSuccess;
}

bool WriteStamp(const platform::RegKey& key, const platform::BrokenDownTime& now) {
  const std::string bytes = EncodeStatusTime(now);
  return WriteRegBinary(key, kLastUpdateChecked, bytes.data(), kStampBytes) == platform::kSuccess;
}

// Leaves out the day of week, so two stamps compare by calendar date alone.
std::tuple<int, int, int> DateOf(const platform::BrokenDownTime& time) {
  return {time.year, time.month, time.day};
}

}  // namespace

std::string EncodeStatusTime(const platform::BrokenDownTime& time) {
  const int fields[8] = {time.year, time.month, time.day_of_week, time.day,
                         time.hour, time.minute, time.second,      time.milliseconds};
  std::string bytes(kStampBytes, '\0');
  for (int i = 0; i < 8; ++i) {
    // Low byte first: 500 milliseconds is 0x01F4 and is stored as F4 01 in bytes 14 and 15.
    bytes[2 * i] = static_cast<char>(fields[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>((fields[i] >> 8) & 0xFF);
  }
  return bytes;
}

platform::BrokenDownTime DecodeStatusTime(std::string_view bytes) {
  auto field = [&](int i) {
    // The casts keep a byte such as 0xF4 from turning negative where char is signed, which would
    // spoil the high bits of the result.
    return static_cast<int>(static_cast<unsigned char>(bytes[2 * i]) |
                            (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  };
  platform::BrokenDownTime time;
  // Must come before the first call of field, which does no bounds check; short input gives a
  // default time.
  if (bytes.size() < kStampBytes) return time;
  time.year = field(0);
  time.month = field(1);
  time.day_of_week = field(2);
  time.day = field(3);
  time.hour = field(4);
  time.minute = field(5);
  time.second = field(6);
  time.milliseconds = field(7);
  return time;
}

bool IsUpdateCheckDue() {
  platform::RegKey key;
  // Without the key the check counts as not due, so the run fetches nothing.
  if (!OpenStatusKey(kStatusKeyPath, &key)) return false;
  const platform::BrokenDownTime now = platform::LocalNow();

  std::string stored(kStampBytes, '\0');
  std::uint32_t size = kStampBytes;
  platform::RegType type = platform::kRegNone;
  if (key.QueryValue(kLastUpdateChecked, &type, stored.data(), &size) != platform::kSuccess ||
      type != platform::kRegBinary || size != kStampBytes) {
    return true;
  }
  const platform::BrokenDownTime last = DecodeStatusTime(stored);
  // Only hours are compared within a day: after a stamp at 15:50, 15:10 is not due but 14:59 is.
  return DateOf(last) != DateOf(now) || now.hour < last.hour;
}

bool StampUpdateCheck() {
  platform::RegKey key;
  // The clock is read again here, so a run that passes midnight is stamped with the new day.
  if (OpenStatusKey(kStatusKeyPath, &key)) WriteStamp(key, platform::LocalNow());
  return true;
}

bool WriteStatusValue(std::string_view value_name, std::string_view text, std::string_view key_path) {
  platform::RegKey key;
  if (!OpenStatusKey(key_path, &key)) return false;
  std::string bytes(text);
  // The zero byte counts in the stored size: "abc" takes four bytes, an empty text one.
  bytes.push_back('\0');
  return WriteRegBinary(key, value_name, bytes.data(), static_cast<std::uint32_t>(bytes.size())) ==
         platform::kSuccess;
}
