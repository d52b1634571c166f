#include "core/util/registry_values.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/snapshot.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::RegKey;

class RegistryValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegKey::Create(platform::RegRoot::kLocalMachine, "Software\\Test", platform::kKeyAllAccess,
                             nullptr, &key_, nullptr),
              platform::kSuccess);
  }

  void SetRaw(const char* name, platform::RegType type, const void* data, std::uint32_t size) {
    ASSERT_EQ(key_.SetValue(name, type, data, size), platform::kSuccess);
  }

  rlx_test::ScopedTempPrefix prefix_;
  RegKey key_;
};

TEST_F(RegistryValuesTest, DwordAndFlagDefaults) {
  EXPECT_EQ(WriteRegDword(key_, "Num", 42), platform::kSuccess);
  EXPECT_EQ(ReadRegDword(key_, "num", 7), 42u);
  EXPECT_EQ(ReadRegDword(key_, "Missing", 7), 7u);

  // Eight bytes do not fit the four a DWORD read asks for: the default.
  const std::uint64_t wide = 1;
  SetRaw("Wide", platform::kRegBinary, &wide, sizeof wide);
  EXPECT_EQ(ReadRegDword(key_, "Wide", 9), 9u);

  EXPECT_TRUE(ReadRegBool(key_, "Missing", 5));  // a default of 5 reads as 1
  EXPECT_FALSE(ReadRegBool(key_, "Missing", 0));
  WriteRegDword(key_, "Flag", 17);
  EXPECT_TRUE(ReadRegBool(key_, "Flag", 0));
  WriteRegBool(key_, "Flag", false);
  EXPECT_EQ(ReadRegDword(key_, "Flag", 9), 0u);
}

TEST_F(RegistryValuesTest, BinaryReadZeroFillsOnFailure) {
  std::array<std::uint8_t, 20> digest;
  digest.fill(0xAB);
  EXPECT_EQ(WriteRegBinary(key_, "Hash", digest.data(), 20), platform::kSuccess);
  std::array<std::uint8_t, 20> read{};
  ReadRegBinary(key_, "Hash", read.data(), 20);
  EXPECT_EQ(read, digest);

  std::array<std::uint8_t, 32> longer;
  longer.fill(0xCD);
  SetRaw("Long", platform::kRegBinary, longer.data(), 32);
  read.fill(0x11);
  ReadRegBinary(key_, "Long", read.data(), 20);
  EXPECT_EQ(read, (std::array<std::uint8_t, 20>{}));
  read.fill(0x11);
  ReadRegBinary(key_, "Missing", read.data(), 20);
  EXPECT_EQ(read, (std::array<std::uint8_t, 20>{}));
}

TEST_F(RegistryValuesTest, StringsKeepTheirNul) {
  EXPECT_EQ(WriteRegString(key_, "Path", "C:\\App\\app.exe"), platform::kSuccess);
  platform::RegType type = 0;
  std::uint32_t size = 0;
  ASSERT_EQ(key_.QueryValue("Path", &type, nullptr, &size), platform::kSuccess);
  EXPECT_EQ(type, platform::kRegSz);
  EXPECT_EQ(size, 15u);  // 14 characters and the NUL
  EXPECT_EQ(ReadRegString(key_, "Path", "x"), "C:\\App\\app.exe");
  EXPECT_EQ(ReadRegString(key_, "Missing", "fallback"), "fallback");

  // Stored without a NUL, or with text after an inner NUL.
  SetRaw("Raw", platform::kRegSz, "abc", 3);
  EXPECT_EQ(ReadRegString(key_, "Raw", "x"), "abc");
  SetRaw("Inner", platform::kRegBinary, "ab\0cd", 5);
  EXPECT_EQ(ReadRegString(key_, "Inner", "x"), "ab");

  // Texts of any length, around the reader's first buffer, come back whole.
  for (std::size_t length : {255u, 256u, 257u, 3000u}) {
    const std::string text(length, 'p');
    ASSERT_EQ(WriteRegString(key_, "Long", text), platform::kSuccess);
    EXPECT_EQ(ReadRegString(key_, "Long", "x"), text) << length;
    SetRaw("Long", platform::kRegSz, text.data(), static_cast<std::uint32_t>(length));  // no NUL
    EXPECT_EQ(ReadRegString(key_, "Long", "x"), text) << length;
  }
}

// The batch reads each value as the single reads do, defaults and
// fallbacks included, also for a key that cannot be read; one batch reads
// key after key, and no read shows anything of the one before it. Both
// ways: copies outside a snapshot, in place inside one.
class RegistryValuesBatchTest : public RegistryValuesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RegistryValuesBatchTest, BatchReadsAsTheSingleReads) {
  const std::uint64_t wide = 1;
  SetRaw("Wide", platform::kRegBinary, &wide, sizeof wide);
  SetRaw("Short", platform::kRegBinary, "\x07", 1);
  WriteRegDword(key_, "Num", 42);
  WriteRegString(key_, "Path", "C:\\App\\app.exe");
  SetRaw("Raw", platform::kRegSz, "abc", 3);
  const std::string long_text(3000, 'p');
  WriteRegString(key_, "Long", long_text);
  std::array<std::uint8_t, 20> digest;
  digest.fill(0xAB);
  WriteRegBinary(key_, "Hash", digest.data(), 20);
  std::array<std::uint8_t, 32> longer;
  longer.fill(0xCD);
  SetRaw("LongHash", platform::kRegBinary, longer.data(), 32);

  // Another key whose values are longer where key_'s are short: a DWORD of
  // four bytes where key_ has one, a longer path.
  RegKey other;
  ASSERT_EQ(key_.CreateSubKey("Other", platform::kKeyAllAccess, nullptr, &other, nullptr), platform::kSuccess);
  WriteRegDword(other, "Short", 0xFFFFFFFFu);
  WriteRegString(other, "Path", "C:\\Program Files\\Other\\other.exe");
  WriteRegString(other, "Raw", "x");

  RegKey closed;
  std::optional<platform::ReadSnapshot> snapshot;
  if (GetParam()) snapshot.emplace(platform::RegRoot::kLocalMachine);
  RegValueBatch batch;
  const std::size_t dwords[] = {batch.Dword("Num"), batch.Dword("Missing"), batch.Dword("Wide"),
                                batch.Dword("Short")};
  const std::size_t texts[] = {batch.Text("Path"), batch.Text("Raw"), batch.Text("Long"), batch.Text("Missing")};
  std::array<std::uint8_t, 20> hashes[3];
  for (auto& hash : hashes) hash.fill(0x11);
  batch.Binary("Hash", hashes[0].data(), 20);
  batch.Binary("LongHash", hashes[1].data(), 20);
  batch.Binary("Missing", hashes[2].data(), 20);
  for (const RegKey* key : {&key_, &other, &key_, &closed}) {
    SCOPED_TRACE(key == &other ? "other" : key == &closed ? "closed" : "key_");
    batch.Read(*key);
    const char* const dword_names[] = {"Num", "Missing", "Wide", "Short"};
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(batch.TakeDword(dwords[i], 9), ReadRegDword(*key, dword_names[i], 9)) << dword_names[i];
    const char* const text_names[] = {"Path", "Raw", "Long", "Missing"};
    for (std::size_t i = 0; i < 4; ++i) {
      std::string text = "old contents";
      batch.TakeText(texts[i], "fallback", &text);
      EXPECT_EQ(text, ReadRegString(*key, text_names[i], "fallback")) << text_names[i];
      // Read in place only when it was read whole: not a missing text, nor
      // one longer than the batch holds.
      std::string_view peeked;
      // In place, a long text is there whole too.
      const bool whole = key != &closed && (i < 2 || (GetParam() && i == 2 && key == &key_));
      ASSERT_EQ(batch.PeekText(texts[i], &peeked), whole) << text_names[i];
      if (whole) {
        EXPECT_EQ(peeked, text) << text_names[i];
      }
    }
    const char* const binary_names[] = {"Hash", "LongHash", "Missing"};
    for (std::size_t i = 0; i < 3; ++i) {
      std::array<std::uint8_t, 20> single;
      single.fill(0x11);
      ReadRegBinary(*key, binary_names[i], single.data(), 20);
      EXPECT_EQ(hashes[i], single) << binary_names[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CopiedAndInPlace, RegistryValuesBatchTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "InPlace" : "Copied"; });

TEST_F(RegistryValuesTest, HklmStringReadsTextsBoundedByTheirSize) {
  SetRaw("News", platform::kRegBinary, "hello", 5);  // no NUL at all
  EXPECT_EQ(ReadHklmString("News", "Software\\Test"), "hello");

  std::string big(5000, 'x');  // fills the 5000-byte buffer without a NUL
  SetRaw("Big", platform::kRegBinary, big.data(), static_cast<std::uint32_t>(big.size()));
  EXPECT_EQ(ReadHklmString("Big", "Software\\Test"), big);

  std::string bigger(5001, 'x');
  SetRaw("Bigger", platform::kRegSz, bigger.data(), static_cast<std::uint32_t>(bigger.size()));
  EXPECT_EQ(ReadHklmString("Bigger", "Software\\Test"), "");
  EXPECT_EQ(ReadHklmString("News", "Software\\Missing"), "");
}

}  // namespace
