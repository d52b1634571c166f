// The two decisions on the road of an application request that are taken
// without the user: a notice of an approved connection checked against the
// application rules, and a connection request answered once from how the
// user answered the same program before.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/config/app_rule.h"
#include "core/engine/app_request.h"

// DecideFromCounters results.
inline constexpr int kDecideAsk = 0;
inline constexpr int kDecideAllowByApps = 1;
inline constexpr int kDecideBlockByApps = -1;
inline constexpr int kDecideAllowByCache = 2;
inline constexpr int kDecideBlockByCache = -2;

// Looks at the request's answer counters (answer_counters.h): those of the
// Cache when the request has no parent path (weight 2), those of its rule
// entry when it has a parent and flag 0x0100 (weight 1); other requests
// are never decided. With both counts non-zero the answer is the weight
// when allowed / blocked >= 2 (integer division) and minus the weight when
// blocked / allowed >= 2; otherwise when one exceeds the other by 3 or
// more. 0: ask the user. Clears flag 0x0100 when its rule entry is
// missing. A request whose program digest is all zero is always asked;
// its counters are neither read nor written, but its flag 0x0100 is
// cleared all the same when it has no rule entry.
// Engine read thread.
int DecideFromCounters(CAppRequest* request);

// Checks a notice of a connection that the engine has already approved
// against the application rules, read from the store (ReadAppRules), and
// takes the request over. The deciding rule is the first with the same
// program path and the same parent path (or the parent "-"), compared with
// case, that covers the connection: any connection for a trusted program
// (type 1), otherwise the protocol bit, the port and, when flag 0x0001 is
// set, the remote address. A changed program digest sets flag 0x0004, a
// changed parent digest 0x0200. A matched request goes to KnownProcesses
// (unless `found`: its process is known already) or is freed; an
// unmatched one gets flags 0x0008 and 0x0010 and joins PendingRequests, and
// WM_ENGINE_REQUEST is posted. A store that cannot be read drops the
// notice. Engine read thread.
void MatchRequestToRules(std::unique_ptr<CAppRequest> request, bool found);

// The same against a rule list the caller has read.
void MatchRequestAgainst(std::unique_ptr<CAppRequest> request, bool found, std::span<const CAppRule> rules);

// The application rules as the engine read thread matches notices against
// them: read from the store once, and read again whenever any process has
// committed a change to the local-machine hive since (the registry's change
// count), so the copy always equals a fresh read. Reading 1,000 rules takes
// milliseconds, far more than a notice may cost. Used by one thread.
class CAppRulesSnapshot {
 public:
  // The current rules; false when the store cannot be read.
  bool Get(std::span<const CAppRule>* rules);

 private:
  std::vector<CAppRule> rules_;
  bool valid_ = false;
  std::uint64_t change_count_ = 0;
};
