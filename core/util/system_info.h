// CSystemInfo: a description of the computer as nine texts (the operating
// system, the processors, the memory), gathered once when the object is
// made. The main page's hardware box shows the first seven.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/system_facts.h"

// The name of the operating system of a platform (platform::kPlatform*)
// and version: "Windows XP", "Windows 98", "Windows 6.1", "Unknown O/S".
std::string SystemName(std::uint32_t platform_id, std::uint32_t major, std::uint32_t minor);
// The processor type of an x86 family level: 5 "Pentium", 6 "Pentium Pro
// or Pentium II", any other "80<level>86".
std::string ProcessorType(std::uint32_t level);

class CSystemInfo {
 public:
  // Gathers the texts from the host's facts now (platform::HostSystemFacts).
  CSystemInfo();
  // Builds the texts from given facts; tests use this.
  explicit CSystemInfo(const platform::SystemFacts& facts);

  // Texts 1 to 7 joined by "|":
  // system|processor count|processor type|avail phys MB|total phys MB|avail page MB|total page MB
  std::string ToPageText() const;

  // 1. "Windows XP (5.1.2600)": system name, then major.minor.build.
  const std::string& system() const { return system_; }
  // 2. Number of processors, "4".
  const std::string& processor_count() const { return processor_count_; }
  // 3. "Pentium" (level 5), "Pentium Pro or Pentium II" (level 6), else "80<level>86".
  const std::string& processor_type() const { return processor_type_; }
  // 4.-7. Memory in whole MB (rounded down), e.g. "512".
  const std::string& available_physical_mb() const { return available_physical_mb_; }
  const std::string& total_physical_mb() const { return total_physical_mb_; }
  const std::string& available_page_file_mb() const { return available_page_file_mb_; }
  const std::string& total_page_file_mb() const { return total_page_file_mb_; }
  // 8. "Virtual memory (avail/total): <a>MB / <t>MB" of the page file.
  const std::string& virtual_memory_line() const { return virtual_memory_line_; }
  // 9. "Physical memory (avail/total): <a>MB / <t>MB".
  const std::string& physical_memory_line() const { return physical_memory_line_; }

 private:
  std::string system_;
  std::string processor_count_;
  std::string processor_type_;
  std::string available_physical_mb_;
  std::string total_physical_mb_;
  std::string available_page_file_mb_;
  std::string total_page_file_mb_;
  std::string virtual_memory_line_;
  std::string physical_memory_line_;
};

// Whether the emulated system is of the Windows 95/98/ME line, where keys,
// folders and files are created without security attributes. False unless
// the prefix's settings say so (os_platform=1).
bool IsWin9x();
