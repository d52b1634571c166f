/*
 * Checks how CSystemInfo turns raw system facts into the texts shown to the user. Most tests hand
 * it a filled SystemFacts, so the results don't depend on the machine. The default constructor
 * gathers the facts itself: the Windows version comes from the prefix settings, the processor
 * count and memory from the host.
 */
#include "core/util/system_info.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_prefix.h"

namespace {

// Sets the version fields alone; the processor and memory fields keep their defaults, which the
// system text doesn't show.
platform::SystemFacts Facts(std::uint32_t platform_id, std::uint32_t major, std::uint32_t minor,
                            std::uint32_t build) {
  platform::SystemFacts facts;
  facts.os_platform = platform_id;
  facts.os_major = major;
  facts.os_minor = minor;
  facts.os_build = build;
  return facts;
}

TEST(CSystemInfoTest, SystemTextNamesTheOperatingSystem) {
  struct Case {
    std::uint32_t platform_id, major, minor, build;
    const char* expected;
  };
  // The platform number is decisive before the version: 4.0 is Windows NT 4.0 on platform 2 and
  // Windows 95 on platform 1. On platform 2 both 5.1 and 5.2 read as XP, and versions without a
  // name of their own show their number, as in "Windows 6.1".
  const Case cases[] = {
      {2, 5, 1, 2600, "Windows XP (5.1.2600)"},   {2, 5, 2, 3790, "Windows XP (5.2.3790)"},
      {2, 5, 0, 2195, "Windows 2000 (5.0.2195)"}, {2, 4, 0, 1381, "Windows NT 4.0 (4.0.1381)"},
      {2, 6, 1, 7601, "Windows 6.1 (6.1.7601)"},  {2, 3, 51, 1057, "Windows 3.51 (3.51.1057)"},
      {1, 3, 95, 1, "Windows 95 (3.95.1)"},       {1, 4, 0, 950, "Windows 95 (4.0.950)"},
      {1, 4, 10, 2222, "Windows 98 (4.10.2222)"}, {1, 4, 90, 3000, "Windows 98 (4.90.3000)"},
      {1, 5, 0, 1, "Windows ME (5.0.1)"},         {1, 6, 0, 1, "Windows ver ?? (6.0.1)"},
      {0, 3, 10, 0, "Win32s (3.10.0)"},           {3, 5, 1, 2600, "Unknown O/S (5.1.2600)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CSystemInfo(Facts(c.platform_id, c.major, c.minor, c.build)).system(), c.expected)
        << c.expected;
  }
}

TEST(CSystemInfoTest, ProcessorTypeByLevel) {
  struct Case {
    std::uint32_t level;
    const char* expected;
  };
  // Levels 5 and 6 have names; the others shown are put between "80" and "86", so 4 gives "80486"
  // and 15 gives "801586".
  const Case cases[] = {
      {5, "Pentium"}, {6, "Pentium Pro or Pentium II"}, {15, "801586"}, {4, "80486"}, {3, "80386"}};
  for (const Case& c : cases) {
    platform::SystemFacts facts;
    facts.processor_level = c.level;
    EXPECT_EQ(CSystemInfo(facts).processor_type(), c.expected) << c.level;
  }
}

TEST(CSystemInfoTest, MemoryInWholeMegabytes) {
  platform::SystemFacts facts;
  facts.total_physical = 512ull << 20;
  // One byte short of 201 MB, so rounding up or to the nearest would give 201.
  facts.available_physical = (200ull << 20) + (1 << 20) - 1;  // rounds down
  // 24 GB is 24 * 1024 = 24576 MB. The byte count must stay in 64 bits until it is divided.
  facts.total_page_file = 24ull << 30;                        // beyond 32 bits
  facts.available_page_file = 5ull << 30;
  CSystemInfo info(facts);
  EXPECT_EQ(info.total_physical_mb(), "512");
  EXPECT_EQ(info.available_physical_mb(), "200");
  EXPECT_EQ(info.total_page_file_mb(), "24576");
  EXPECT_EQ(info.available_page_file_mb(), "5120");
  // The virtual memory line is made from the page file figures.
  EXPECT_EQ(info.virtual_memory_line(), "Virtual memory (avail/total): 5120MB / 24576MB");
  EXPECT_EQ(info.physical_memory_line(), "Physical memory (avail/total): 200MB / 512MB");
}

TEST(CSystemInfoTest, PageTextJoinsTheFirstSevenTexts) {
  platform::SystemFacts facts = Facts(2, 5, 1, 2600);
  facts.processor_count = 2;
  facts.processor_level = 6;
  facts.total_physical = 1024ull << 20;
  facts.available_physical = 300ull << 20;
  facts.total_page_file = 3072ull << 20;
  facts.available_page_file = 2000ull << 20;
  // The available amount stands before the total in both pairs, 300|1024 and 2000|3072. The fields
  // have no labels, so a reader of this text depends on their order.
  EXPECT_EQ(CSystemInfo(facts).ToPageText(),
            "Windows XP (5.1.2600)|2|Pentium Pro or Pentium II|300|1024|2000|3072");
}

TEST(CSystemInfoTest, DefaultConstructorReadsTheHost) {
  // Must exist before the CSystemInfo, whose constructor reads the Windows version from the prefix
  // settings.
  rlx_test::ScopedTempPrefix prefix;  // default settings: XP
  CSystemInfo info;
  EXPECT_EQ(info.system(), "Windows XP (5.1.2600)");
  EXPECT_EQ(info.processor_count(), std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
  // The amount differs between machines, so the test asks only for something other than zero.
  EXPECT_NE(info.total_physical_mb(), "0");
}

}  // namespace
