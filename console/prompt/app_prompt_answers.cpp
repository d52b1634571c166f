// The application prompt's answers: verdicts to the application engine,
// rules in the store (which also answer the other queued requests they
// cover), fresh digests for changed programs, and the answer counters.
//
// Every answer takes the current request out of the queue together with
// the choices shown for it (TakeCurrentRequest) and uses only that
// snapshot: the redraw that moves the prompt to the next request, and
// resets the choices, runs once, after everything of the answer is done.
#include <algorithm>
#include <mutex>

#include "console/framework/product.h"
#include "console/prompt/dlg_app_prompt.h"
#include "core/config/app_rules_store.h"
#include "core/engine/answer_counters.h"
#include "core/engine/engine_link.h"
#include "core/engine/engine_queues.h"
#include "platform/base/crt.h"
#include "platform/ui/message_box.h"

namespace {

constexpr char kRulesNotStoredText[] =
    "The rule could not be stored: the list of application rules is in use by another program "
    "or could not be written.\n\nYour answer holds for this connection only; the program will "
    "be asked about again.";

}  // namespace

CDlgAppPrompt::Answer CDlgAppPrompt::TakeCurrentRequest() {
  Answer answer;
  // The choices are copied before the request is taken, because TakeCurrent gets a pointer to
  // current_index_ and the later redraw sets the choice members back to 0.
  answer.choices.address_choice = address_choice_;
  answer.choices.port_choice = port_choice_;
  answer.choices.options = options_;
  answer.choices.port_text = port_range_text_;
  answer.choices.zone_name = SelectedZoneName();
  // A zone choice without a zone is never sent: the narrowest answer, the
  // request's own address, goes instead.
  if (answer.choices.address_choice == 2 && answer.choices.zone_name.empty()) answer.choices.address_choice = 0;
  // A current index that is not valid yields a null request, so each handler tests it first and
  // then returns without verdict, counter or redraw.
  answer.request = PendingRequests.TakeCurrent(&current_index_);
  return answer;
}

void CDlgAppPrompt::SendAnswer(const CAppRequest& request, const CPromptChoices& choices,
                               std::uint16_t verdict) {
  // Both ends start at the request's own address, so choice 0 needs no branch. The range includes
  // both ends: choice 1 sends 0 to 0xFFFFFFFF, every 32-bit address.
  std::uint32_t first_address = request.remote_address;
  std::uint32_t last_address = request.remote_address;
  if (choices.address_choice == 1) {
    first_address = 0;
    last_address = 0xFFFFFFFF;
  } else if (choices.address_choice == 2) {
    CAddrSpec zone;
    // The name is looked up in zones_, which is filled when the window is created and cleared by
    // DestroyWindow.
    zone.SetZone(choices.zone_name, zones_);
    first_address = zone.start;
    last_address = zone.end;
  }
  std::uint16_t first_port = request.port;
  std::uint16_t last_port = request.port;
  // The page callback sets only 0 or 2, so choice 1 comes from the view chosen for the request,
  // and its text from the request's port_text.
  if (choices.port_choice == 1) {
    CPortRange range;
    range.Parse(choices.port_text);
    first_port = range.first;
    last_port = range.last;
  } else if (choices.port_choice == 2) {
    first_port = 0;
    last_port = 0xFFFF;
  }
  // A program that waited past MaxAppWait has been answered by the engine
  // already; a rule may still have been stored for it.
  if (request.queued_time < SecondsBefore(QueueSeconds(), queue_.max_app_wait()) || request.request_tag1 == 0)
    return;
  // Only requests still inside the wait get here: if the cutoff works out at 940, one queued at
  // 940 is answered and one queued at 939 is not. The ports and addresses may be wider than the
  // request, but the tags and protocol bit are its own.
  QueueAppVerdict(AppVerdict(request.request_tag1, request.request_tag2, verdict, request.protocol_bit, first_port,
                             last_port, first_address, last_address));
}

// Each handler takes the request and redraws by itself. kNone does neither, so the request stays
// current in the queue.
void CDlgAppPrompt::RunAnswer(PromptAnswer answer) {
  switch (answer) {
    case PromptAnswer::kAllowAsRule:
      OnAllowAsRule();
      break;
    case PromptAnswer::kDisallowAsRule:
      OnDisallowAsRule();
      break;
    case PromptAnswer::kAllowOnce:
      OnAllowOnce();
      break;
    case PromptAnswer::kDisallowOnce:
      OnDisallowOnce();
      break;
    case PromptAnswer::kDismiss:
      OnDismissNotification();
      break;
    case PromptAnswer::kNone:
      break;
  }
}

// case_ and options_ are read here, before the handler's redraw replaces them. A caller that wants
// another outcome must set options_ first, as the Esc key does with 2.
void CDlgAppPrompt::Allow() { RunAnswer(AllowAnswer(case_, options_)); }

void CDlgAppPrompt::Deny() { RunAnswer(DenyAnswer(case_, options_)); }

void CDlgAppPrompt::OnDismissNotification() {
  StopAttention();
  // Taking the request out is the whole effect; its choices are dropped unused.
  Answer answer = TakeCurrentRequest();
  if (!answer.request) return;
  ShowCurrentRequest(false);
}

// A request without a parent counts in the cache counter. One with a parent counts in the apps
// counter only when it is flagged invisible; with a parent and no such flag, nothing is counted.
void CDlgAppPrompt::CountOnceAnswer(const CAppRequest& request, bool allowed) {
  const std::string_view counter = allowed ? kNumAllowed : kNumBlocked;
  if (request.parent_path.empty()) {
    AddOneToCacheCounter(request, counter);
  } else if ((request.request_flags & kRequestInvisible) != 0) {
    AddOneToAppsCounter(request, counter);
  }
}

void CDlgAppPrompt::OnAllowOnce() {
  StopAttention();
  Answer answer = TakeCurrentRequest();
  if (!answer.request) return;
  SendAnswer(*answer.request, answer.choices, kVerdictAllowOnce);
  // The count does not depend on the verdict: it is also made when SendAnswer sent nothing because
  // the request had waited too long.
  CountOnceAnswer(*answer.request, true);
  ShowCurrentRequest(false);
}

void CDlgAppPrompt::OnDisallowOnce() {
  StopAttention();
  Answer answer = TakeCurrentRequest();
  if (!answer.request) return;
  SendAnswer(*answer.request, answer.choices, kVerdictBlockOnce);
  CountOnceAnswer(*answer.request, false);
  ShowCurrentRequest(false);
}

void CDlgAppPrompt::OnDisallowAsRule() {
  StopAttention();
  Answer answer = TakeCurrentRequest();
  if (!answer.request) return;
  // The rule comes first, and storing it also answers the other requests it covers. This request
  // is already out of the queue, so that sweep cannot reach it and it needs its own SendAnswer.
  const bool stored = AddRuleForRequest(answer, false);
  SendAnswer(*answer.request, answer.choices, kVerdictDenyRule);
  if (!stored) ReportRulesNotStored();
  ShowCurrentRequest(false);
}

void CDlgAppPrompt::OnAllowAsRule() {
  StopAttention();
  Answer answer = TakeCurrentRequest();
  if (!answer.request) return;
  // The order of the tests matters: a notification wins over both digest flags, and a request with
  // both of those is refreshed by its program only.
  const std::uint16_t flags = answer.request->request_flags;
  if ((flags & kRequestNotificationOnly) != 0) {
    // Approved already: no verdict and no rule.
  } else if ((flags & kRequestProgramChanged) != 0) {
    RefreshDigestsAndAnswer(answer, false);
  } else if ((flags & kRequestParentDigestChanged) != 0) {
    RefreshDigestsAndAnswer(answer, true);
  } else {
    const bool stored = AddRuleForRequest(answer, true);
    SendAnswer(*answer.request, answer.choices, kVerdictAllowRule);
    if (!stored) ReportRulesNotStored();
  }
  ShowCurrentRequest(false);
}

void CDlgAppPrompt::RefreshDigestsAndAnswer(const Answer& answer, bool by_parent) {
  const CAppRequest& request = *answer.request;
  const std::string full_path = request.program_folder + "\\" + request.program_file_name;
  // Both strings outlive the lambdas below that use key by reference: one belongs to the answer,
  // the other is the local above.
  const std::string& key = by_parent ? request.parent_path : full_path;
  auto matches = [&](const CAppRule& rule) {
    return platform::EqualsNoCase(by_parent ? rule.parent_filename : rule.filename, key);
  };
  // The agent is asked with no store lock held; the digests then go into a
  // fresh read under the lock, so an edit stored meanwhile is kept.
  std::vector<CAppRule> rules;
  int key_count = 0;
  std::vector<CAppRule> refreshed;
  bool stored = true;
  if (ReadAppRules(&rules, &key_count)) {
    for (const CAppRule& rule : rules) {
      if (!matches(rule)) continue;
      CAppRule fresh = rule;
      // Works on a copy, so the list just read stays as it was and only matching rules cost a
      // query.
      fresh.QueryHashes();
      refreshed.push_back(fresh);
    }
    stored = ModifyAppRules(
        [&refreshed](std::vector<CAppRule>& stored_rules) {
          // Rules are paired by program and parent together. With one program stored under parents
          // A and B, each rule gets the digests queried for its own pair. Only the two digests are
          // copied, so other fields keep what the store holds now.
          for (CAppRule& rule : stored_rules) {
            for (const CAppRule& fresh : refreshed) {
              if (platform::EqualsNoCase(rule.filename, fresh.filename) &&
                  platform::EqualsNoCase(rule.parent_filename, fresh.parent_filename)) {
                rule.sha1 = fresh.sha1;
                rule.sha1_parent = fresh.sha1_parent;
                break;
              }
            }
          }
          return true;
        },
        EngineSettingsNotify());
  }
  SendAnswer(request, answer.choices, kVerdictAllowRule);

  const std::uint16_t flag = by_parent ? kRequestParentDigestChanged : kRequestProgramChanged;
  // Takes only requests that carry the same flag and the same path. They share this answer's
  // choices, yet with choice 0 SendAnswer still uses each one's own address and port.
  PendingRequests.TakeEachIf(
      [&](const CAppRequest& other) {
        const std::string& other_key = by_parent ? other.parent_path : other.program_path;
        return (other.request_flags & flag) != 0 && platform::EqualsNoCase(other_key, key);
      },
      &current_index_,
      [&](std::unique_ptr<CAppRequest> taken) { SendAnswer(*taken, answer.choices, kVerdictAllowRule); });
  if (!stored) ReportRulesNotStored();
}

void CDlgAppPrompt::ReportRulesNotStored() {
  platform::ui::MessageBox(hwnd(), kRulesNotStoredText, kProductCaption,
                           platform::ui::kMbOk | platform::ui::kMbIconWarning);
}

// Builds the rule from the same choices SendAnswer reads, so the stored rule and the verdict
// describe the same addresses and ports. The two mappings must be changed together.
bool CDlgAppPrompt::AddRuleForRequest(const Answer& answer, bool allow) {
  const CAppRequest& request = *answer.request;
  const CPromptChoices& choices = answer.choices;
  CAppRule rule;
  rule.type = choices.options == 1 ? kRuleTrusted : kRuleList;
  rule.filename = request.program_path;
  rule.parent_filename = request.parent_path;
  rule.response = allow ? kResponseAllow : kResponseDeny;
  rule.limited = 0;
  rule.num_conn = -1;
  rule.till_time = 0;
  rule.num_times = 0;
  rule.protocol.mask = request.protocol_bit;
  if (choices.address_choice == 0) {
    rule.address.SetSingle(request.remote_address);
  } else if (choices.address_choice == 1) {
    rule.address.SetRange(0, 0xFFFFFFFF);
  } else {
    rule.address.SetZone(choices.zone_name, zones_);
  }
  if (choices.port_choice == 0) {
    // A single port is a range with equal ends: port 443 becomes 443 to 443.
    rule.ports.first = rule.ports.last = request.port;
  } else if (choices.port_choice == 1) {
    rule.ports.Parse(choices.port_text);
  } else {
    rule.ports.first = 0;
    rule.ports.last = 0xFFFF;
  }
  rule.QueryHashes();  // before the store lock: it may wait for the agent

  const bool stored = ModifyAppRules(
      [&rule](std::vector<CAppRule>& rules) {
        rules.push_back(rule);
        // The list is kept in CompareAppRules order, so the appended rule is sorted into place
        // before the list is stored. std::sort does not keep the order of rules that compare
        // equal.
        std::sort(rules.begin(), rules.end(),
                  [](const CAppRule& a, const CAppRule& b) { return CompareAppRules(a, b) < 0; });
        return true;
      },
      EngineSettingsNotify());
  if (!stored) return false;

  // The other waiting requests that the new rule covers get its answer.
  const bool trusted = rule.type == kRuleTrusted;
  const std::uint16_t verdict = trusted || allow ? kVerdictAllowRule : kVerdictDenyRule;
  PendingRequests.TakeEachIf(
      [&](const CAppRequest& other) {
        if (!platform::EqualsNoCase(other.program_path, rule.filename) ||
            !platform::EqualsNoCase(other.parent_path, rule.parent_filename))
          return false;
        // A trusted rule covers every waiting request of this program and parent. Otherwise a rule
        // for ports 80 to 90 takes a request on port 85 with the same protocol and leaves one on
        // port 95 queued. The address is compared only when the request carries one.
        return trusted || (other.protocol_bit == rule.protocol.mask && rule.ports.Contains(other.port) &&
                           ((other.request_flags & kRequestAddressGiven) == 0 ||
                            rule.address.Contains(other.remote_address)));
      },
      &current_index_, [&](std::unique_ptr<CAppRequest> taken) { SendAnswer(*taken, choices, verdict); });
  return true;
}
