/*
 * Builds allow rules out of firewall requests and writes them behind the stored ones.
 * MakeLearnedRule works in memory alone; StoreLearnedRules then asks the digests and writes the
 * batch in one go. ApproveAllPending runs the whole chain over the queue, while a caller with its
 * own requests takes the steps one by one.
 */
#include "editors/wizard/learned_rules.h"

#include "core/config/app_rules_store.h"
#include "core/engine/engine_link.h"
#include "core/engine/engine_queues.h"

CAddrSpec LookUpLocalZone(const std::string& default_zone) {
  CAddrSpec zone;
  zone.SetZone(default_zone);
  return zone;
}

CAppRule MakeLearnedRule(const CAppRequest& request, const CAddrSpec& zone, std::uint16_t first_port,
                         std::uint16_t last_port) {
  CAppRule rule;
  rule.type = kRuleList;
  rule.filename = request.program_path;
  rule.parent_filename = request.parent_path;
  const bool zone_missing = zone.start == kUnresolvedAddress && zone.end == kUnresolvedAddress;
  // A request with no address given does not count as outside, so it takes the zone when there is
  // one.
  const bool outside = (request.request_flags & kRequestAddressGiven) != 0 && !zone.Contains(request.remote_address);
  if (zone_missing || outside) {
    rule.address.Clear();
    rule.address.SetRange(0, 0xFFFFFFFFu);
  } else {
    rule.address = zone;
  }
  // Both ends count: with a range of 2000 to 2100, port 2050 opens the whole range and port 80
  // gives 80 to 80.
  if (first_port <= request.port && request.port <= last_port) {
    rule.ports.first = first_port;
    rule.ports.last = last_port;
  } else {
    rule.ports.first = request.port;
    rule.ports.last = request.port;
  }
  rule.protocol.mask = request.protocol_bit;
  rule.response = kResponseAllow;
  rule.limited = 0;
  rule.num_conn = -1;
  rule.till_time = 0;
  rule.num_times = 0;
  return rule;
}

bool StoreLearnedRules(std::span<CAppRule> rules, const ConfigNotify& notify) {
  for (CAppRule& rule : rules) rule.QueryHashes();
  return AppendAppRules(rules, notify);
}

int ApproveAllPending(const std::string& default_zone, std::uint16_t first_port, std::uint16_t last_port) {
  const CAddrSpec zone = LookUpLocalZone(default_zone);
  const CRequestQueue::Requests requests = PendingRequests.TakeAll();
  if (requests.empty()) return 0;
  std::vector<CAppRule> rules;
  rules.reserve(requests.size());
  for (const auto& request : requests) rules.push_back(MakeLearnedRule(*request, zone, first_port, last_port));
  if (!StoreLearnedRules(rules, EngineSettingsNotify())) return 0;
  return static_cast<int>(rules.size());
}
