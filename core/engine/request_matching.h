// The two decisions on the road of an application request that are taken
// without the user: a notice of an approved connection checked against the
// application rules, and a connection request answered once from how the
// user answered the same program before.
#pragma once

#include <memory>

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
// missing. A request whose program digest is all zero is always asked.
// Engine read thread.
int DecideFromCounters(CAppRequest* request);
