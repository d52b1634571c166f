/*
 * Settles requests without the user in two separate ways. A notice is compared with the rules in
 * list order and then either ends quietly or is flagged, stamped with the queue's time and
 * announced to the main dialog. A connection request is judged by how one-sided its earlier
 * answers are. The snapshot spares a caller that matches many notices from reading the store for
 * each one; it hands its list to MatchRequestAgainst.
 */
#include "core/engine/request_matching.h"

#include <atomic>

#include "core/config/app_rules_store.h"
#include "core/engine/answer_counters.h"
#include "core/engine/engine_queues.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"
#include "platform/registry/reg_key.h"

namespace {

bool Covers(const CAppRule& rule, const CAppRequest& request) {
  if (rule.filename != request.program_path) return false;
  // A rule parent that begins with '-' accepts any parent path, and MatchRequestAgainst accepts
  // any parent digest for it as well.
  if (rule.parent_filename != request.parent_path && !rule.parent_filename.starts_with('-')) return false;
  if (rule.type == kRuleTrusted) return true;
  if ((rule.protocol.mask & request.protocol_bit) == 0) return false;
  if (!rule.ports.Contains(request.port)) return false;
  return (request.request_flags & kRequestAddressGiven) == 0 || rule.address.Contains(request.remote_address);
}

}  // namespace

// The span points into rules_, so it holds only until the next call, which may refill the vector.
// After a failed read valid_ stays false, and the next call tries again.
bool CAppRulesSnapshot::Get(std::span<const CAppRule>* rules) {
  // The count is taken before the read: a commit during the read moves it
  // again, and the next call reads once more.
  std::uint64_t change_count = 0;
  const bool counted =
      platform::RegistryChangeCount(platform::RegRoot::kLocalMachine, &change_count) == platform::kSuccess;
  if (!valid_ || !counted || change_count != change_count_) {
    int key_count = 0;
    valid_ = ReadAppRules(&rules_, &key_count);
    change_count_ = change_count;
  }
  *rules = rules_;
  return valid_;
}

void MatchRequestToRules(std::unique_ptr<CAppRequest> request, bool found) {
  std::vector<CAppRule> rules;
  int key_count = 0;
  if (!ReadAppRules(&rules, &key_count)) return;
  MatchRequestAgainst(std::move(request), found, rules);
}

void MatchRequestAgainst(std::unique_ptr<CAppRequest> request, bool found, std::span<const CAppRule> rules) {
  bool matched = false;
  for (const CAppRule& rule : rules) {
    if (!Covers(rule, *request)) continue;
    // The first covering rule decides; later rules are never looked at.
    if (request->program_digest != rule.sha1) {
      request->request_flags |= kRequestProgramChanged;
    } else if (request->parent_digest == rule.sha1_parent || rule.parent_filename.starts_with('-')) {
      matched = true;
    } else {
      request->request_flags |= kRequestParentDigestChanged;
    }
    break;
  }
  if (matched) {
    if (found) return;
    KnownProcesses.Push(std::move(request));
    return;
  }
  // All fields are written before Push gives the request to a queue that other threads use. The
  // message goes last, so that its handler can find the request there.
  request->request_flags |= kRequestNoticeUncovered | kRequestKeepAfterMaxWait;
  request->queued_time = QueueSeconds();
  PendingRequests.Push(std::move(request));
  PostToMainDialog(WM_ENGINE_REQUEST);
}

int DecideFromCounters(CAppRequest* request) {
  if (IsZeroDigest(request->program_digest)) {
    // An unhashed program has no counters to read, but a request that
    // stands for a rule entry still loses the mark when there is none.
    if (!request->parent_path.empty() && (request->request_flags & kRequestInvisible) != 0 &&
        !HasAppsEntry(*request))
      request->request_flags &= static_cast<std::uint16_t>(~kRequestInvisible);
    return kDecideAsk;
  }
  int allowed = 0;
  int blocked = 0;
  // A request with a parent but without the invisible flag reads no counters: both counts stay 0
  // and it ends as ask.
  int weight = 1;
  if (request->parent_path.empty()) {
    ReadCacheCounters(*request, &allowed, &blocked);
    weight = 2;
  } else if ((request->request_flags & kRequestInvisible) != 0) {
    if (!ReadAppsCounters(*request, &allowed, &blocked)) {
      request->request_flags &= static_cast<std::uint16_t>(~kRequestInvisible);
      return kDecideAsk;
    }
  }
  if (allowed != 0 && blocked != 0) {
    // Integer division: 5 allowed and 2 blocked give 2 and allow, while 3 and 2 give 1 one way and
    // 0 the other, so the user is asked.
    if (allowed / blocked >= 2) return weight;
    if (blocked / allowed >= 2) return -weight;
    return kDecideAsk;
  }
  // At least one count is 0 here, so 3 to 0 decides and 2 to 0 still asks.
  if (allowed - blocked >= 3) return weight;
  if (blocked - allowed >= 3) return -weight;
  return kDecideAsk;
}
