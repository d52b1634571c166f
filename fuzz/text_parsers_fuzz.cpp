// The console's text parsers of page and stored texts: numbers as the C
// runtime reads them, dotted addresses, port ranges, port-set texts and the
// network-rule editor's page codes. Besides the sanitizers' findings, each
// parser's documented invariants are checked.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/config/net_ports.h"
#include "core/config/net_rule.h"
#include "core/config/port_range.h"
#include "core/util/ipv4_text.h"
#include "platform/base/crt.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

void FuzzNumbers(const std::string& text) {
  platform::Atoi(text);
  platform::Atol(text);
  platform::Atoi64(text);
}

void FuzzAddress(const std::string& text) {
  const std::uint32_t address = ParseIpAddress(text);
  // Every address reads back from its own text.
  Check(ParseIpAddress(FormatIpAddress(address)) == address);
}

void FuzzPortRange(const std::string& text) {
  CPortRange range;
  range.Parse(text);
  Check(range.first <= range.last);
  CPortRange again;
  again.Parse(range.GetText());
  Check(again.IsEqual(range));
}

void FuzzPortSet(const std::string& text) {
  CNetPortSpec side;
  side.set = text;
  side.ParseSet();
  side.GetSetText();
  side.GetText();
  // The built text parses back to the same ports.
  const auto ports = side.port_set;
  side.BuildSet();
  side.ParseSet();
  Check(side.port_set == ports);
}

void FuzzRulePage(FuzzedDataProvider& input) {
  CNetRule rule;
  rule.Reset();
  const std::string action = input.ConsumeRandomLengthString(8);
  const std::string direction = input.ConsumeRandomLengthString(8);
  const std::string protocol = input.ConsumeRandomLengthString(8);
  const std::string alert = input.ConsumeRandomLengthString(8);
  rule.FromPageCodes(action, direction, protocol, alert);
  const std::string code = input.ConsumeRandomLengthString(16);
  const std::string type = input.ConsumeRandomLengthString(16);
  Check(rule.IcmpFromPage(code, type));
  const std::string select = input.ConsumeRandomLengthString(8);
  rule.IpProtoFromPage(select, input.ConsumeRemainingBytesAsString());

  // What the page shows of the rule reads back as the same rule.
  std::string codes[4];
  rule.ToPageCodes(&codes[0], &codes[1], &codes[2], &codes[3], false);
  CNetRule again;
  again.CopyFrom(rule);
  again.FromPageCodes(codes[0], codes[1], codes[2], codes[3]);
  std::string again_codes[4];
  again.ToPageCodes(&again_codes[0], &again_codes[1], &again_codes[2], &again_codes[3], false);
  for (int i = 0; i < 4; ++i) Check(codes[i] == again_codes[i]);
  std::string name;
  std::string icmp_code;
  std::string icmp_type;
  rule.IcmpToPage(&name, &icmp_code, &icmp_type);
  again.IcmpFromPage(icmp_code, icmp_type);
  Check(again.IcmpText() == rule.IcmpText());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  switch (input.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      FuzzNumbers(input.ConsumeRemainingBytesAsString());
      break;
    case 1:
      FuzzAddress(input.ConsumeRemainingBytesAsString());
      break;
    case 2:
      FuzzPortRange(input.ConsumeRemainingBytesAsString());
      break;
    case 3:
      FuzzPortSet(input.ConsumeRemainingBytesAsString());
      break;
    default:
      FuzzRulePage(input);
      break;
  }
  return 0;
}
