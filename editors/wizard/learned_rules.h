// Allow rules from the requests the firewall let through while it learned:
// the rule of one request, and the approval of every pending request at
// once (learning without prompts).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/config/app_rule.h"
#include "core/config/config_notify.h"
#include "core/engine/app_request.h"

// The local zone of learned rules: the zone named `default_zone` as
// CAddrSpec::SetZone finds it (unresolved when no stored zone has the name).
CAddrSpec LookUpLocalZone(const std::string& default_zone);

// The allow rule of one request: address by the local zone (any address when
// the zone is not stored, or when the request's remote address is given and
// lies outside it; otherwise the zone), ports the learning range when it
// holds the request's port, else the port alone; program and parent paths
// of the request. Digests are not asked here.
CAppRule MakeLearnedRule(const CAppRequest& request, const CAddrSpec& zone, std::uint16_t first_port,
                         std::uint16_t last_port);

// Asks the digests of `rules` (no store lock held), then stores them behind
// the stored rules in one edit of the store (AppendAppRules), announced
// through `notify` once committed. The result of the write.
bool StoreLearnedRules(std::span<CAppRule> rules, const ConfigNotify& notify = {});

// Every pending request becomes an allow rule (MakeLearnedRule) stored
// behind the stored rules and announced to the engine; the queue is
// emptied. The number of rules stored; 0 with an empty queue or when the
// write failed.
int ApproveAllPending(const std::string& default_zone, std::uint16_t first_port, std::uint16_t last_port);
