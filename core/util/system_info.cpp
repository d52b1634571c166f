/*
 * Turns numeric facts about the host into display texts, and answers whether the system is of the
 * 9x line. CSystemInfo formats everything once in its constructor and afterwards only hands out or
 * joins the stored strings, while IsWin9x reads the version anew on each call.
 */
#include "core/util/system_info.h"

#include <cstdint>

// The platform is decided first because version numbers overlap: 5.0 is "Windows ME" on the 9x
// platform but "Windows 2000" on NT. NT versions without a name of their own show their numbers,
// so 6.1 gives "Windows 6.1".
std::string SystemName(std::uint32_t platform_id, std::uint32_t major, std::uint32_t minor) {
  switch (platform_id) {
    case platform::kPlatformWin32s:
      return "Win32s";
    case platform::kPlatformWindows9x:
      if (major < 4) return "Windows 95";
      if (major == 4) return minor == 0 ? "Windows 95" : "Windows 98";
      if (major == 5) return "Windows ME";
      return "Windows ver ??";
    case platform::kPlatformNt:
      if (major == 4) return "Windows NT 4.0";
      if (major == 5) return minor == 0 ? "Windows 2000" : "Windows XP";
      return "Windows " + std::to_string(major) + "." + std::to_string(minor);
    default:
      return "Unknown O/S";
  }
}

std::string ProcessorType(std::uint32_t level) {
  if (level == 5) return "Pentium";
  if (level == 6) return "Pentium Pro or Pentium II";
  // Level 4 gives "80486" and level 15 gives "801586".
  return "80" + std::to_string(level) + "86";
}

namespace {

// Whole megabytes, rounded down; 64-bit so hosts with 4 GB and more read
// right.
std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20); }

}  // namespace

CSystemInfo::CSystemInfo() : CSystemInfo(platform::HostSystemFacts()) {}

// Members are initialized in the order the class declares them. The two memory lines read the
// megabyte texts, so they must stay declared after them. 536870912 bytes become "512".
CSystemInfo::CSystemInfo(const platform::SystemFacts& facts)
    : system_(SystemName(facts.os_platform, facts.os_major, facts.os_minor) + " (" +
              std::to_string(facts.os_major) + "." + std::to_string(facts.os_minor) + "." +
              std::to_string(facts.os_build) + ")"),
      processor_count_(std::to_string(facts.processor_count)),
      processor_type_(ProcessorType(facts.processor_level)),
      available_physical_mb_(Megabytes(facts.available_physical)),
      total_physical_mb_(Megabytes(facts.total_physical)),
      available_page_file_mb_(Megabytes(facts.available_page_file)),
      total_page_file_mb_(Megabytes(facts.total_page_file)),
      virtual_memory_line_("Virtual memory (avail/total): " + available_page_file_mb_ + "MB / " +
                           total_page_file_mb_ + "MB"),
      physical_memory_line_("Physical memory (avail/total): " + available_physical_mb_ + "MB / " +
                            total_physical_mb_ + "MB") {}

std::string CSystemInfo::ToPageText() const {
  return system_ + "|" + processor_count_ + "|" + processor_type_ + "|" + available_physical_mb_ + "|" +
         total_physical_mb_ + "|" + available_page_file_mb_ + "|" + total_page_file_mb_;
}

bool IsWin9x() {
  platform::SystemFacts facts;
  platform::ReadOsVersion(&facts);
  return facts.os_platform == platform::kPlatformWindows9x;
}
