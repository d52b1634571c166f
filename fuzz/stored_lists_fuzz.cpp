// The stored configuration read back from a registry that anything may have
// written: the input becomes keys and values under the product key (the
// list keys, their entries and sub-keys, with the value names the stores
// use and others, of every type and size), committed at once; then every
// store's reader and the answer counters run over it.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/firewall_settings.h"
#include "core/config/net_rules_store.h"
#include "core/config/port_list.h"
#include "core/config/prompt_queue_settings.h"
#include "core/config/zones.h"
#include "core/engine/app_request.h"
#include "core/engine/request_matching.h"
#include "core/util/registry_values.h"
#include "fuzz/support/fuzz_prefix.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/transaction.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

// An entry is picked by an index drawn from the input, so adding, removing or reordering entries
// changes what saved inputs mean: a byte of 8 picks entry 0 of these eight, but would pick entry 8
// of nine.
constexpr std::array kListKeys = {"AppCtrl\\Apps", "AppCtrl\\Addrs", "AppCtrl\\Zones", "AppCtrl\\Cache",
                                  "NetCtrl\\Rules", "AppCtrl", "NetCtrl", "AppCtrl\\Ports"};
constexpr std::array kSubKeys = {"Addr", "Port", "Time", "Source", "Destination"};
constexpr std::array kValueNames = {
    "Num",       "Type",       "Filename",   "ParentFilename", "SHA1",      "SHA1Parent", "AddrType",
    "AddrStart", "AddrEnd",    "Name",       "Zone",           "PortStart", "PortEnd",    "Protocol",
    "Flags",     "Response",   "NumConn",    "TillTime",       "NumTimes",  "Start",      "End",
    "Set",       "Action",     "Direction",  "IcmpType",       "IcmpCode",  "IpProto",    "Days",
    "Negation",  "StartHour",  "StopHour",   "Mode",           "MaxNum",    "MaxWait",    "MaxAppWait",
    "Allow",     "Deny",       "ShowWindow", "Options",    "Limit"};

// Appends a list key to the product key, then up to three levels; two of the four choices for a
// level are numbers from 0 to 24. Drawing "AppCtrl\Apps", depth 2, number 3 and "Addr" gives
// "AppCtrl\Apps\3\Addr" under the product key.
std::string KeyPath(FuzzedDataProvider& input) {
  std::string path = std::string(kProductKey) + "\\" + input.PickValueInArray(kListKeys);
  const int depth = input.ConsumeIntegralInRange(0, 3);
  for (int level = 0; level < depth; ++level) {
    path += "\\";
    switch (input.ConsumeIntegralInRange(0, 3)) {
      case 0:
      case 1:
        path += std::to_string(input.ConsumeIntegralInRange(0, 24));
        break;
      case 2:
        path += input.PickValueInArray(kSubKeys);
        break;
      default: {
        std::string name = input.ConsumeRandomLengthString(12);
        // A random name may hold backslashes and zero bytes; a backslash would split it into
        // further levels and exceed the depth limit, so both become '_'.
        for (char& c : name)
          if (c == '\\' || c == '\0') c = '_';
        // An empty name would leave an empty level in the path or a backslash at its end.
        path += name.empty() ? "x" : name;
      }
    }
  }
  return path;
}

void WriteValue(FuzzedDataProvider& input, const RegKey& key) {
  // Unlike a key name in KeyPath, a random value name is passed on as drawn, so it may be empty or
  // hold backslashes and zero bytes.
  const std::string name =
      input.ConsumeBool() ? input.PickValueInArray(kValueNames) : input.ConsumeRandomLengthString(16);
  const platform::RegType type = input.PickValueInArray(
      {platform::kRegDword, platform::kRegSz, platform::kRegBinary, platform::kRegMultiSz, platform::kRegNone});
  std::vector<std::uint8_t> bytes;
  // A second draw decides whether a DWORD gets exactly four bytes; otherwise it is filled like the
  // other types, with up to 64 bytes and fewer when the input runs out, so its size may not fit
  // its type.
  if (type == platform::kRegDword && input.ConsumeBool()) {
    const std::uint32_t value = input.ConsumeBool() ? 0xFFFFFFFFu : input.ConsumeIntegral<std::uint32_t>();
    bytes.assign(reinterpret_cast<const std::uint8_t*>(&value), reinterpret_cast<const std::uint8_t*>(&value) + 4);
  } else {
    bytes = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 64));
  }
  key.SetValue(name, type, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void FillRegistry(FuzzedDataProvider& input) {
  platform::Transaction transaction(RegRoot::kLocalMachine);
  RegKey product;
  if (RegKey::Create(RegRoot::kLocalMachine, kProductKey, platform::kKeyAllAccess, nullptr, &product, nullptr) !=
      platform::kSuccess)
    return;
  // The prefix outlives a single input, so what the previous one committed is deleted first;
  // otherwise a failure could depend on earlier inputs and not reproduce from its own.
  product.DeleteTree("");
  // An exhausted provider returns the lowest value of each range, so further steps would only open
  // "AppCtrl\Apps" at depth 0 and write no values.
  for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
    RegKey key;
    if (RegKey::Create(RegRoot::kLocalMachine, KeyPath(input), platform::kKeyAllAccess, nullptr, &key, nullptr) !=
        platform::kSuccess)
      continue;
    const int values = input.ConsumeIntegralInRange(0, 4);
    for (int value = 0; value < values; ++value) WriteValue(input, key);
  }
  transaction.Commit();
}

void ReadEverything(FuzzedDataProvider& input) {
  std::vector<CAppRule> rules;
  int rule_keys = 0;
  ReadAppRules(&rules, &rule_keys);
  std::vector<CZone> zones;
  ReadZones(&zones);
  std::vector<CAddrSpec> addresses;
  int address_keys = 0;
  LoadAddrList(&addresses, &address_keys);
  std::vector<CNetRule> net_rules;
  ReadNetRules(&net_rules);
  CPortList ports;
  ReadPortList(&ports);
  CPromptQueueSettings prompt;
  CFirewallSettings settings(prompt);
  settings.ReadAll();
  settings.ToPageText();

  // A request of a program the rules may name, decided by the counters.
  EngineEvent event{};
  CAppRequest request(event);
  // Taking the first rule's own file name gives the lookup a stored entry to meet; the fixed path
  // serves when no rule was read.
  request.program_path = rules.empty() ? "C:\\a.exe" : rules.front().filename;
  request.program_digest[0] = input.ConsumeIntegral<std::uint8_t>();
  request.request_flags = input.ConsumeIntegral<std::uint16_t>();
  DecideFromCounters(&request);
}

}  // namespace

// libFuzzer calls this once before the first input, so the prefix is in place when FillRegistry
// first writes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rlx_fuzz::FuzzPrefix();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Both calls draw from one provider: bytes the fill leaves over shape the request, and with none
  // left its digest byte and flags are 0.
  FillRegistry(input);
  ReadEverything(input);
  return 0;
}
