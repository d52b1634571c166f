/*
 * Builds the facts from two sources: the prefix's settings for the version, and sysconf and /proc
 * for the hardware. HostSystemFacts reads the /proc files and passes their text on to the two
 * parsers, which see nothing but that text; ForEachField walks the lines for both and their
 * callbacks decide when to stop. A missing or malformed value ends in a default or in zero, so no
 * step has a failure to report.
 */
#include "platform/system/system_facts.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/fs/prefix.h"

namespace platform {
namespace {

// The result is a view into `text` and must not outlive it.
std::string_view Trim(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A whole unsigned decimal number, nothing before or after it.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A sign, an overflow or a leftover such as the "x" of "26x" all give nullopt: from_chars
  // reports the first two in `ec` and stops short of the end for the last.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Calls `line_fn(key, value)` for each "key: value" line of a /proc text,
// both trimmed, until it returns false.
template <typename LineFn>
void ForEachField(std::string_view text, LineFn line_fn) {
  while (!text.empty()) {
    auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    auto colon = line.find(':');
    // Lines without a colon, such as the blank ones between processors, are skipped; only the
    // first colon splits, so a value may hold more.
    if (colon == std::string_view::npos) continue;
    if (!line_fn(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)))) return;
  }
}

// Reads to the end of the stream instead of asking for a size, which /proc files report as 0. A
// file that cannot be opened gives an empty string.
std::string ReadWholeFile(const char* path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <typename Number>
Number SettingNumber(std::string_view key, Number fallback) {
  // Number comes from the type of `fallback`, so a setting too large for the field does not parse
  // and falls back too.
  return ParseNumber<Number>(PrefixSetting(key, "")).value_or(fallback);
}

}  // namespace

void ReadOsVersion(SystemFacts* facts) {
  const SystemFacts defaults;
  facts->os_platform = SettingNumber("os_platform", defaults.os_platform);
  facts->os_build = SettingNumber("os_build", defaults.os_build);
  std::string version = PrefixSetting("os_version", "");
  std::string_view text = version;
  auto dot = text.find('.');
  auto major = ParseNumber<std::uint32_t>(text.substr(0, dot));
  auto minor =
      dot == std::string_view::npos ? std::nullopt : ParseNumber<std::uint32_t>(text.substr(dot + 1));
  // Both halves must parse or both defaults apply, so a version is never mixed from the two:
  // "5.1.2600" leaves "1.2600" as the minor part and is refused whole.
  bool parsed = major.has_value() && minor.has_value();
  facts->os_major = parsed ? *major : defaults.os_major;
  facts->os_minor = parsed ? *minor : defaults.os_minor;
}

std::uint32_t ProcessorLevelFromCpuInfo(std::string_view cpuinfo) {
  std::optional<std::uint32_t> family;
  ForEachField(cpuinfo, [&](std::string_view key, std::string_view value) {
    if (key != "cpu family") return true;
    family = ParseNumber<std::uint32_t>(value);
    // Stops at the first processor, even when its value does not parse.
    return false;
  });
  return family.value_or(6);
}

void MemoryFromMemInfo(std::string_view meminfo, SystemFacts* facts) {
  std::uint64_t mem_total = 0, mem_available = 0, swap_total = 0, swap_free = 0;
  ForEachField(meminfo, [&](std::string_view key, std::string_view value) {
    std::uint64_t* target = key == "MemTotal"       ? &mem_total
                            : key == "MemAvailable" ? &mem_available
                            : key == "SwapTotal"    ? &swap_total
                            : key == "SwapFree"     ? &swap_free
                                                    : nullptr;
    // Keys must match in full, so SwapCached is passed over.
    if (target == nullptr) return true;
    // "16303856 kB": the kernel's kB are KiB.
    auto unit = value.find(' ');
    *target = ParseNumber<std::uint64_t>(value.substr(0, unit)).value_or(0) * 1024;
    return true;
  });
  facts->total_physical = mem_total;
  facts->available_physical = mem_available;
  facts->total_page_file = mem_total + swap_total;
  facts->available_page_file = mem_available + swap_free;
}

SystemFacts HostSystemFacts() {
  SystemFacts facts;
  ReadOsVersion(&facts);
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf answers -1 on failure; the count stays at least 1.
  facts.processor_count = online > 0 ? static_cast<std::uint32_t>(online) : 1;
  facts.processor_level = ProcessorLevelFromCpuInfo(ReadWholeFile("/proc/cpuinfo"));
  MemoryFromMemInfo(ReadWholeFile("/proc/meminfo"), &facts);
  return facts;
}

}  // namespace platform
