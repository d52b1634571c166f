#include "core/monitor/host_name_refresh.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/net_rules_store.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"
#include "platform/net/resolver.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"

std::atomic<bool> SettingsSheetOpen{false};
std::atomic<std::uint32_t> SettingsEditCount{0};

namespace {

using platform::Event;
using platform::ResetMode;

struct RefreshState {
  ConfigNotify notify;
  // Cleared by the stop; the application thread ends when it finds it clear.
  std::atomic<bool> running{true};
  Event app_wake;
  Event net_wake;
  // Set by the stop and left set: it ends both threads' waits and abandons
  // any lookup in progress.
  Event exit{ResetMode::kManual};
  // Signalled by the network rule list before it changes rules.
  Event net_cancel;
  // Set while the network thread waits and when a pass was cancelled; a
  // pass writes its results only when it is clear.
  std::atomic<bool> net_pass_void{false};
  platform::Thread app_thread;
  platform::Thread net_thread;
};

std::mutex g_lock;
std::shared_ptr<RefreshState> g_state;

std::shared_ptr<RefreshState> CurrentState() {
  std::lock_guard guard(g_lock);
  return g_state;
}

enum class PassResult { kUnchanged, kWritten, kDropped };

bool Stopping(RefreshState& state) { return state.exit.TryConsume(); }

// Consumes a cancel signal of the network rule list; marks the pass void.
bool Cancelled(RefreshState& state) {
  if (!state.net_cancel.TryConsume()) return false;
  state.net_pass_void = true;
  return true;
}

// Waits for `wake` or the stop, at most `wait_ms`.
void WaitForWake(RefreshState& state, Event& wake, std::uint32_t wait_ms) {
  const std::array<Event*, 2> events = {&state.exit, &wake};
  platform::WaitAny(events, wait_ms);
}

bool LookUp(const std::string& name, Event* abandon, std::vector<std::uint32_t>* addresses) {
  return platform::CurrentResolver().Resolve(name, abandon, addresses) == platform::kSuccess &&
         !addresses->empty();
}

bool ResolveAppAddressWith(CAddrSpec& address, Event* abandon) {
  if (address.host_name.empty()) return false;
  std::vector<std::uint32_t> addresses;
  if (!LookUp(address.host_name, abandon, &addresses)) return false;
  const CAddrSpec before = address;
  address.start = address.end = addresses.front();
  for (const std::uint32_t a : addresses) {
    if (a < address.start) address.start = a;
    if (a > address.end) address.end = a;
  }
  return !address.IsSameRange(before);
}

// `state` null: no refresh runs, so there is no cancel event to look at.
bool ResolveNetSideWith(CNetAddrSpec& side, RefreshState* state) {
  if (side.host_name.empty()) return false;
  std::vector<std::uint32_t> addresses;
  if (!LookUp(side.host_name, state != nullptr ? &state->exit : nullptr, &addresses)) return false;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (state != nullptr && Cancelled(*state)) return false;
    const std::uint32_t a = addresses[i];
    if (i == 0 || a < low) low = a;
    if (i == 0 || a > high) high = a;
  }
  if ((low == side.start && high == side.end) || low == 0 || high == 0) return false;
  side.start = low;
  side.end = high;
  return true;
}

// True when the Settings sheet is open or was opened or closed since the
// pass noted `edit_count`: the user may be editing the same lists.
bool SheetInTheWay(std::uint32_t edit_count) {
  return SettingsSheetOpen.load() || SettingsEditCount.load() != edit_count;
}

PassResult RefreshAppRules(RefreshState& state, std::uint32_t edit_count) {
  std::vector<CAppRule> read;
  int key_count = 0;
  if (!ReadAppRules(&read, &key_count)) return PassResult::kUnchanged;
  std::vector<CAppRule> rules = read;
  bool changed = false;
  for (CAppRule& rule : rules) {
    if (rule.address.kind == kAddrHostName) changed |= ResolveAppAddressWith(rule.address, &state.exit);
  }
  if (!changed || !state.running) return PassResult::kUnchanged;
  // Held from the second read to the write, so no edit lands between them.
  std::lock_guard guard(AppRulesLock);
  if (SheetInTheWay(edit_count)) return PassResult::kDropped;
  std::vector<CAppRule> now;
  int now_count = 0;
  if (!ReadAppRules(&now, &now_count) || now_count != key_count || now != read) return PassResult::kDropped;
  return WriteAppRules(rules, key_count) ? PassResult::kWritten : PassResult::kUnchanged;
}

PassResult RefreshAddrList(RefreshState& state, std::uint32_t edit_count) {
  std::vector<CAddrSpec> read;
  int key_count = 0;
  if (!LoadAddrList(&read, &key_count)) return PassResult::kUnchanged;
  std::vector<CAddrSpec> list = read;
  bool changed = false;
  for (CAddrSpec& entry : list) {
    if (entry.kind == kAddrHostName) changed |= ResolveAppAddressWith(entry, &state.exit);
  }
  if (!changed || !state.running) return PassResult::kUnchanged;
  std::lock_guard guard(AddrListLock);
  if (SheetInTheWay(edit_count)) return PassResult::kDropped;
  std::vector<CAddrSpec> now;
  int now_count = 0;
  if (!LoadAddrList(&now, &now_count) || now_count != key_count || now != read) return PassResult::kDropped;
  return SaveAddrList(list, key_count) ? PassResult::kWritten : PassResult::kUnchanged;
}

void AppAddressRefreshThread(RefreshState& state) {
  std::uint32_t wait_ms = kAppRefreshFirstWaitMs;
  for (;;) {
    WaitForWake(state, state.app_wake, wait_ms);
    if (!state.running) return;
    if (SettingsSheetOpen) {
      if (state.exit.Wait(kSettingsOpenLookAgainMs) == platform::kSuccess) return;
      if (SettingsSheetOpen) {
        wait_ms = kSettingsOpenRetryMs;
        continue;
      }
    }
    wait_ms = kHostNameRefreshIntervalMs;
    const std::uint32_t edit_count = SettingsEditCount;
    const PassResult rules = RefreshAppRules(state, edit_count);
    const PassResult addresses = RefreshAddrList(state, edit_count);
    if (rules == PassResult::kDropped || addresses == PassResult::kDropped) wait_ms = kDroppedPassRetryMs;
    if ((rules == PassResult::kWritten || addresses == PassResult::kWritten) &&
        state.notify.settings_changed) {
      state.notify.settings_changed(1);
    }
    if (!state.running) return;
  }
}

PassResult RefreshNetRules(RefreshState& state) {
  std::vector<CNetRule> read;
  if (!ReadNetRules(&read)) return PassResult::kUnchanged;
  std::vector<CNetRule> rules = read;
  bool changed = false;
  for (CNetRule& rule : rules) {
    if (Cancelled(state)) break;
    changed |= ResolveNetSideWith(rule.addresses.source, &state);
    if (Cancelled(state)) break;
    changed |= ResolveNetSideWith(rule.addresses.destination, &state);
  }
  if (!changed || state.net_pass_void || Stopping(state)) return PassResult::kUnchanged;
  // The last cancel check and the write share the store's lock: a list
  // change signals the cancel event before it stores, so either this pass
  // sees the signal or the list's store waits until this write is done.
  std::lock_guard guard(NetRulesLock);
  if (Cancelled(state)) return PassResult::kUnchanged;
  std::vector<CNetRule> now;
  if (!ReadNetRules(&now) || now != read) return PassResult::kDropped;
  // A rule of a protocol the engine does not know makes the result false
  // with every rule stored; the list rereads either way.
  RewriteNetRules(rules, static_cast<int>(rules.size()));
  PostToMainDialog(WM_NETRULES_RESOLVED);
  return PassResult::kWritten;
}

void NetRuleAddressRefreshThread(RefreshState& state) {
  std::uint32_t wait_ms = kNetRefreshFirstWaitMs;
  if (Stopping(state)) return;
  for (;;) {
    state.net_pass_void = true;
    WaitForWake(state, state.net_wake, wait_ms);
    state.net_pass_void = false;
    if (Stopping(state)) return;
    // A pass dropped because the store changed under it is repeated soon; a
    // cancelled one waits for the list's wake after its store.
    wait_ms =
        RefreshNetRules(state) == PassResult::kDropped ? kDroppedPassRetryMs : kHostNameRefreshIntervalMs;
    if (Stopping(state)) return;
  }
}

}  // namespace

int StartHostNameRefresh(const ConfigNotify& notify) {
  std::lock_guard guard(g_lock);
  if (g_state) return kHostNameRefreshStarted;
  auto state = std::make_shared<RefreshState>();
  state->notify = notify;
  for (const Event* event : {&state->app_wake, &state->net_wake, &state->exit, &state->net_cancel}) {
    if (!event->is_open()) return kHostNameRefreshAppThreadFailed;
  }
  // The threads use the state through a plain reference: the stop joins
  // them before its last owner lets it go.
  RefreshState* raw = state.get();
  if (!state->app_thread.Start("rlx-appnames", [raw](std::stop_token) { AppAddressRefreshThread(*raw); })) {
    return kHostNameRefreshAppThreadFailed;
  }
  g_state = state;
  if (!state->net_thread.Start("rlx-netnames",
                               [raw](std::stop_token) { NetRuleAddressRefreshThread(*raw); })) {
    return kHostNameRefreshNetThreadFailed;
  }
  return kHostNameRefreshStarted;
}

void StopHostNameRefresh() {
  std::shared_ptr<RefreshState> state;
  {
    std::lock_guard guard(g_lock);
    state = std::move(g_state);
  }
  if (!state) return;
  state->running = false;
  state->exit.Set();
  state->app_wake.Set();
  state->net_wake.Set();
  state->app_thread.Join();
  state->net_thread.Join();
}

bool ResolveAppAddress(CAddrSpec& address) {
  const std::shared_ptr<RefreshState> state = CurrentState();
  return ResolveAppAddressWith(address, state ? &state->exit : nullptr);
}

bool ResolveNetRuleAddress(CNetAddrSpec& side) { return ResolveNetSideWith(side, CurrentState().get()); }

std::string GetNetRuleAddressName(const CNetAddrSpec& side) { return side.host_name; }

void WakeAppAddressRefresh() {
  if (const std::shared_ptr<RefreshState> state = CurrentState()) state->app_wake.Set();
}

void CancelNetRuleAddressRefresh() {
  if (const std::shared_ptr<RefreshState> state = CurrentState()) state->net_cancel.Set();
}

void WakeNetRuleAddressRefresh() {
  if (const std::shared_ptr<RefreshState> state = CurrentState()) {
    state->net_cancel.Reset();
    state->net_wake.Set();
  }
}
