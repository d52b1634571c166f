// What the system asks the host platform about the computer: the operating
// system's version, the processors and the memory. The version is the
// emulated one from the prefix's settings; processors and memory are the
// host's own.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kPlatformWin32s = 0;
inline constexpr std::uint32_t kPlatformWindows9x = 1;  // the 95/98/ME line
inline constexpr std::uint32_t kPlatformNt = 2;

struct SystemFacts {
  std::uint32_t os_platform = kPlatformNt;  // kPlatform...
  std::uint32_t os_major = 5;
  std::uint32_t os_minor = 1;
  std::uint32_t os_build = 2600;
  std::uint32_t processor_count = 1;
  std::uint32_t processor_level = 6;  // x86 family: 5 Pentium, 6 Pentium Pro and later, 15 ...
  // Memory in bytes.
  std::uint64_t total_physical = 0;
  std::uint64_t available_physical = 0;
  std::uint64_t total_page_file = 0;
  std::uint64_t available_page_file = 0;
};

// Gathers the facts now: the OS version from the current prefix's settings
// (os_platform, default 2; os_version "major.minor", default "5.1";
// os_build, default 2600; a value that does not parse counts as missing),
// the processors online, the processor level from /proc/cpuinfo and the
// memory from /proc/meminfo (zeros when it cannot be read). Any thread.
SystemFacts HostSystemFacts();

// Fills only the OS version fields of `facts` from the prefix's settings,
// as HostSystemFacts does; cheap enough for every key or file creation.
void ReadOsVersion(SystemFacts* facts);

// The processor level from the text of /proc/cpuinfo: the "cpu family" of
// the first processor listed, 6 when there is none (non-x86 hosts).
std::uint32_t ProcessorLevelFromCpuInfo(std::string_view cpuinfo);

// Fills the four memory figures of `facts` from the text of /proc/meminfo
// (figures in kB there, bytes here; a missing line counts as 0):
//   physical:  total MemTotal, available MemAvailable;
//   page file: total MemTotal + SwapTotal, available MemAvailable + SwapFree.
// The host platform's "page file" figures are its commit limit, which is
// backed by RAM and the page file together, so RAM plus swap is the host's
// equivalent rather than swap alone.
void MemoryFromMemInfo(std::string_view meminfo, SystemFacts* facts);

}  // namespace platform
