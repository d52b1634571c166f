// Reads one stored list of the prefix named by RLX_PREFIX once, through the
// store's own reader, and prints how many records it gave and how many
// registry calls that took. With /usr/bin/time -v it shows what a damaged
// list (one laid with rlxreg) costs a reader in time and memory:
//
//   read_stored_list ports|addrs|zones|netrules|apps|cache
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/net_rules_store.h"
#include "core/config/port_list.h"
#include "core/config/zones.h"
#include "core/engine/answer_counters.h"
#include "platform/registry/reg_key.h"

namespace {

// The number of records the reader gave; -1 for an unknown list.
long long ReadList(std::string_view list) {
  if (list == "ports") {
    CPortList ports;
    ReadPortList(&ports);
    return static_cast<long long>(ports.ranges.size());
  }
  if (list == "addrs") {
    std::vector<CAddrSpec> addresses;
    int keys = 0;
    LoadAddrList(&addresses, &keys);
    return static_cast<long long>(addresses.size());
  }
  if (list == "zones") {
    std::vector<CZone> zones;
    ReadZones(&zones);
    return static_cast<long long>(zones.size());
  }
  if (list == "netrules") {
    std::vector<CNetRule> rules;
    ReadNetRules(&rules);
    return static_cast<long long>(rules.size());
  }
  if (list == "apps") {
    std::vector<CAppRule> rules;
    int keys = 0;
    ReadAppRules(&rules, &keys);
    return static_cast<long long>(rules.size());
  }
  if (list == "cache") {
    // A program the cache does not hold: the search looks at every entry.
    EngineEvent event{};
    CAppRequest request(event);
    request.program_digest.fill(0x5A);
    int allowed = 0, blocked = 0;
    ReadCacheCounters(request, &allowed, &blocked);
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_stored_list ports|addrs|zones|netrules|apps|cache\n");
    return 2;
  }
  const std::uint64_t calls_before = platform::RegistryCallsOnThisThread();
  const long long records = ReadList(argv[1]);
  if (records < 0) {
    std::fprintf(stderr, "read_stored_list: unknown list %s\n", argv[1]);
    return 2;
  }
  std::printf("%s: %lld records, %llu registry calls\n", argv[1], records,
              static_cast<unsigned long long>(platform::RegistryCallsOnThisThread() - calls_before));
  return 0;
}
