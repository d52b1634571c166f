#include <algorithm>
#include <string>
#include <vector>

#include "core/config/config_keys.h"
#include "core/config/zones.h"
#include "core/util/adapter_list.h"
#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"
#include "setup/default_config.h"

namespace {

bool IsDialUp(std::int32_t type) { return type == kAdapterPpp || type == kAdapterSlip; }

// "Local Area Network " for the first, "Local Area Network 2" for the
// second, ...
std::string NumberedName(const char* base, int number) {
  return number == 1 ? std::string(base) : std::string(base) + std::to_string(number);
}

void WriteDefaultZone(const std::string& name) {
  platform::RegKey app_ctrl;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyWrite, &app_ctrl) ==
      platform::kSuccess)
    WriteRegString(app_ctrl, "DefaultZone", name);
}

}  // namespace

void CreateAdapterZones() {
  CAdapterList adapters;
  adapters.Refresh();
  std::vector<CZone> stored;
  ReadZones(&stored);

  int local_count = 0;
  int dial_up_count = 0;
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    const CAdapterInfo& adapter = adapters.at(i);
    const std::uint32_t address = ParseIpAddress(adapter.GetIpAddress());
    const bool dial_up = IsDialUp(adapter.type);
    const std::uint32_t mask = dial_up ? 0xFF000000 : ParseIpAddress(adapter.GetMask());
    const std::uint32_t start = address & mask;
    const std::uint32_t end = address | ~mask;
    // An adapter without an address (not connected) would make a zone of
    // every address, and as the default zone every prompt would offer to
    // trust the whole Internet: such an adapter gets no zone and no number.
    if (address == 0 || (start == 0 && end == 0xFFFFFFFF)) continue;
    const std::string name = dial_up ? NumberedName("Internet ", ++dial_up_count)
                                     : NumberedName("Local Area Network ", ++local_count);
    const auto existing = std::find_if(stored.begin(), stored.end(),
                                       [&](const CZone& zone) { return zone.start == start && zone.end == end; });
    if (existing != stored.end()) {
      if (!dial_up && local_count == 1) WriteDefaultZone(existing->name);
      continue;
    }
    if (!dial_up && local_count == 1) WriteDefaultZone(name);
    if (AddZone(start, end, name)) stored.push_back(CZone{name, start, end});
  }
}
