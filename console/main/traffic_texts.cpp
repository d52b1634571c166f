/*
 * Turns byte counts into the texts of the traffic graphs. Adapter counters are first added up over
 * repeated calls of AddAdapterCounters and then formatted as four shares, while connection records
 * are grouped, sorted and formatted in one call. Both texts get their figures from Percent, with
 * one decimal.
 */
#include "console/main/traffic_texts.h"

#include <algorithm>
#include <cstdio>

#include "core/monitor/conn_record.h"
#include "platform/base/crt.h"

namespace {

std::string Percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%0.1f", value);
  return text;
}

}  // namespace

void AddAdapterCounters(const std::array<std::uint32_t, 4>& first, const std::array<std::uint32_t, 4>& second,
                        ProtocolTotals* totals) {
  // The sum wraps before it is widened: 4294967295 and 2 add 1 to the total.
  for (std::size_t k = 0; k < 4; ++k) {
    // The engine's pair is summed as one unsigned 32-bit number.
    (*totals)[k] += static_cast<std::uint32_t>(first[k] + second[k]);
  }
}

std::string ProtocolSharesText(const ProtocolTotals& totals) {
  double total = 0;
  for (std::uint64_t value : totals) total += static_cast<double>(value);
  if (total <= 0) return "";
  std::string text;
  for (std::size_t k = 0; k < 4; ++k) {
    if (k > 0) text += '|';
    // Totals of 3, 1, 0 and 0 give "75.0|25.0|0.0|0.0".
    text += Percent(static_cast<double>(totals[k]) * 100 / total);
  }
  return text;
}

std::string AppTrafficText(const std::vector<CConnRecord>& connections) {
  struct Item {
    std::string path;
    std::string key;
    std::uint64_t bytes = 0;
  };
  std::vector<Item> items;
  std::uint64_t total = 0;
  for (const CConnRecord& record : connections) {
    total += record.bytes;
    const std::string key = platform::ToLowerAscii(record.application_path);
    auto it = std::find_if(items.begin(), items.end(), [&key](const Item& item) { return item.key == key; });
    if (it == items.end()) {
      items.push_back({record.application_path, key, record.bytes});
    } else {
      it->bytes += record.bytes;
    }
  }
  // Paths with equal counts stay in the order in which they were first met.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.bytes > b.bytes; });
  std::string text;
  for (const Item& item : items) {
    const double share = total != 0 ? static_cast<double>(item.bytes) * 100 / static_cast<double>(total) : 0;
    // The unrounded share is tested, so 1.04 is kept and shown as "1.0"; the bytes of dropped
    // paths still count in total.
    if (share <= 1.0) continue;
    if (!text.empty()) text += '~';
    text += item.path + '|' + Percent(share);
  }
  return text;
}
