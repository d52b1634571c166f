/*
 * Checks how facts about the host are derived: processor level and memory sizes from the text of
 * /proc files, the reported Windows version from a settings file in the prefix, and the user name
 * from the user database. The parsers take text directly, so fixed samples can stand for hosts of
 * other kinds. The fixture tests go through HostSystemFacts and a temporary prefix instead. Input
 * that is missing or unreadable gives defaults or zeros and not an error.
 */
#include "platform/system/system_facts.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/system/user_name.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

// The two processors differ on purpose: a parser that kept the last family would return 6, which
// is also the fallback value.
constexpr char kIntelCpuInfo[] =
    "processor\t: 0\n"
    "vendor_id\t: GenuineIntel\n"
    "cpu family\t: 15\n"
    "model\t\t: 4\n"
    "model name\t: Intel(R) CPU @ 3.00GHz\n"
    "\n"
    "processor\t: 1\n"
    "vendor_id\t: GenuineIntel\n"
    "cpu family\t: 6\n";

// Non-x86 hosts list no family at all.
constexpr char kArmCpuInfo[] =
    "processor\t: 0\n"
    "BogoMIPS\t: 50.00\n"
    "Features\t: fp asimd evtstrm\n"
    "CPU implementer\t: 0x41\n";

TEST(CpuInfoTest, ProcessorLevelIsTheFirstCpuFamily) {
  // The first family, 15, wins. Text with no family line gives 6.
  EXPECT_EQ(ProcessorLevelFromCpuInfo(kIntelCpuInfo), 15u);
  EXPECT_EQ(ProcessorLevelFromCpuInfo(kArmCpuInfo), 6u);
  EXPECT_EQ(ProcessorLevelFromCpuInfo(""), 6u);
  EXPECT_EQ(ProcessorLevelFromCpuInfo("cpu family\t: 5"), 5u);  // last line without newline
}

TEST(MemInfoTest, FiguresInBytesWithSwapInThePageFile) {
  // 62.5 GiB of RAM and 8 GiB of swap: every figure is beyond 32 bits.
  constexpr char kMemInfo[] =
      "MemTotal:       65536000 kB\n"
      "MemFree:         1000000 kB\n"
      "MemAvailable:   40000000 kB\n"
      "Buffers:          123456 kB\n"
      "SwapCached:            0 kB\n"
      "SwapTotal:       8388608 kB\n"
      "SwapFree:        8000000 kB\n"
      "HugePages_Total:       0\n";
  SystemFacts facts;
  // Available memory comes from MemAvailable and not from the smaller MemFree. The page file
  // figures are RAM plus swap, so the total is (65536000 + 8388608) * 1024 bytes.
  MemoryFromMemInfo(kMemInfo, &facts);
  EXPECT_EQ(facts.total_physical, 65536000ull * 1024);
  EXPECT_EQ(facts.available_physical, 40000000ull * 1024);
  EXPECT_EQ(facts.total_page_file, (65536000ull + 8388608ull) * 1024);
  EXPECT_EQ(facts.available_page_file, (40000000ull + 8000000ull) * 1024);
}

TEST(MemInfoTest, MissingLinesCountAsZero) {
  // No swap lines and no MemAvailable, as a trimmed-down /proc might show.
  SystemFacts facts;
  // A leftover value that must be overwritten with zero. MemFree is present in the text but does
  // not stand in for the missing MemAvailable.
  facts.available_physical = 99;
  MemoryFromMemInfo("MemTotal:        524288 kB\nMemFree: 1000 kB\n", &facts);
  // 524288 kB is 512 MiB, and with no swap the page file total is the same figure.
  EXPECT_EQ(facts.total_physical, 512ull << 20);
  EXPECT_EQ(facts.available_physical, 0u);
  EXPECT_EQ(facts.total_page_file, 512ull << 20);
  EXPECT_EQ(facts.available_page_file, 0u);

  SystemFacts empty;
  MemoryFromMemInfo("", &empty);
  EXPECT_EQ(empty.total_physical, 0u);
  EXPECT_EQ(empty.total_page_file, 0u);
}

class HostSystemFactsTest : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // HostSystemFacts reads it. Each call replaces the earlier contents.
  void WriteSettings(const std::string& text) { std::ofstream(prefix_.root() / "settings") << text; }

  rlx_test::ScopedTempPrefix prefix_;
};

// No settings are written here, so the version must come from the built-in defaults, 5.1 build
// 2600.
TEST_F(HostSystemFactsTest, DefaultPrefixReportsXp) {
  SystemFacts facts = HostSystemFacts();
  EXPECT_EQ(facts.os_platform, kPlatformNt);
  EXPECT_EQ(facts.os_major, 5u);
  EXPECT_EQ(facts.os_minor, 1u);
  EXPECT_EQ(facts.os_build, 2600u);
  EXPECT_EQ(facts.processor_count, static_cast<std::uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_GT(facts.total_physical, 0u);
  EXPECT_GE(facts.total_page_file, facts.total_physical);
}

TEST_F(HostSystemFactsTest, VersionComesFromTheSettings) {
  // The minor version is the whole number after the dot, so 4.10 gives ten and not one.
  WriteSettings("os_platform=1\nos_version=4.10\nos_build=2222\n");
  SystemFacts facts = HostSystemFacts();
  EXPECT_EQ(facts.os_platform, kPlatformWindows9x);
  EXPECT_EQ(facts.os_major, 4u);
  EXPECT_EQ(facts.os_minor, 10u);
  EXPECT_EQ(facts.os_build, 2222u);
}

TEST_F(HostSystemFactsTest, UnreadableSettingsFallBackToDefaults) {
  // Each value fails in its own way: a word for a number, a version without a minor part, and
  // nothing at all. The version falls back as a whole, so the 6 is not kept as the major number.
  WriteSettings("os_platform=two\nos_version=6\nos_build=\n");
  SystemFacts facts = HostSystemFacts();
  EXPECT_EQ(facts.os_platform, kPlatformNt);
  EXPECT_EQ(facts.os_major, 5u);
  EXPECT_EQ(facts.os_minor, 1u);
  EXPECT_EQ(facts.os_build, 2600u);
}

TEST(UserNameTest, NamesTheEffectiveUser) {
  std::string name = UserName();
  ASSERT_FALSE(name.empty());
  // The user database wins over $USER, which a caller can set to anything.
  if (passwd* entry = getpwuid(geteuid()); entry != nullptr) {
    EXPECT_EQ(name, entry->pw_name);
  }
}

}  // namespace
}  // namespace platform
