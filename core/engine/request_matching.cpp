#include "core/engine/request_matching.h"

#include "core/engine/answer_counters.h"

int DecideFromCounters(CAppRequest* request) {
  if (IsZeroDigest(request->program_digest)) return kDecideAsk;
  int allowed = 0;
  int blocked = 0;
  int weight = 1;
  if (request->parent_path.empty()) {
    allowed = ReadCacheCounter(*request, kNumAllowed);
    blocked = ReadCacheCounter(*request, kNumBlocked);
    weight = 2;
  } else if ((request->request_flags & kRequestInvisible) != 0) {
    allowed = ReadAppsCounter(*request, kNumAllowed);
    blocked = ReadAppsCounter(*request, kNumBlocked);
    if (allowed == -1 && blocked == -1) {
      request->request_flags &= static_cast<std::uint16_t>(~kRequestInvisible);
      return kDecideAsk;
    }
  }
  if (allowed != 0 && blocked != 0) {
    if (allowed / blocked >= 2) return weight;
    if (blocked / allowed >= 2) return -weight;
    return kDecideAsk;
  }
  if (allowed - blocked >= 3) return weight;
  if (blocked - allowed >= 3) return -weight;
  return kDecideAsk;
}
