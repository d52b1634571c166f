// Host-name refresh: addresses of application rules, of the trusted-address
// list (AppCtrl\Addrs) and of network-rule sides can be host names; the
// engines work with numeric ranges, so two threads resolve the names and
// store the lowest to the highest address each name resolves to.
// AppAddressRefreshThread handles the application rules and the address
// list, NetRuleAddressRefreshThread the network rules. Both write back
// only when a range changed, and never over a change stored meanwhile:
// each write-back holds the store's lock and is dropped when a second read
// under that lock differs from the read the pass started from.
//
// Lookups go through the platform's resolver (CurrentResolver). The wake
// and cancel entry points may be called from any thread at any time, also
// before StartHostNameRefresh and after StopHostNameRefresh (they then do
// nothing).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/config/config_notify.h"
#include "core/config/net_address.h"
#include "core/config/rule_address.h"

// Set while the Settings sheet is shown; the sheet sets and clears it.
extern std::atomic<bool> SettingsSheetOpen;
// Increased by the Settings sheet when it opens and when it closes, so a
// pass can tell that the sheet was opened while it resolved.
extern std::atomic<std::uint32_t> SettingsEditCount;

// StartHostNameRefresh results.
inline constexpr int kHostNameRefreshStarted = 0;
// The application thread (or the events) could not be created; nothing runs.
inline constexpr int kHostNameRefreshAppThreadFailed = 2;
// The network thread could not be started; the application thread runs.
inline constexpr int kHostNameRefreshNetThreadFailed = 3;

// Waits of the threads, in milliseconds of the platform clock.
inline constexpr std::uint32_t kAppRefreshFirstWaitMs = 60000;
inline constexpr std::uint32_t kNetRefreshFirstWaitMs = 120000;
inline constexpr std::uint32_t kHostNameRefreshIntervalMs = 10800000;  // 3 hours
// While the Settings sheet is open: a second look after this pause, then a
// new try after kSettingsOpenRetryMs.
inline constexpr std::uint32_t kSettingsOpenLookAgainMs = 500;
inline constexpr std::uint32_t kSettingsOpenRetryMs = 30000;
// A pass whose results were dropped is repeated after this wait.
inline constexpr std::uint32_t kDroppedPassRetryMs = 2000;

// Creates the events and starts both threads. The application thread
// resolves 60 s after the start, the network thread 120 s after it, then
// every 3 hours and at once when woken. `notify.settings_changed` (1) is
// called after the application thread stored rules or addresses;
// WM_NETRULES_RESOLVED goes to the main dialog after the network thread
// stored rules. Returns kHostNameRefreshStarted (also when the refresh
// already runs), kHostNameRefreshAppThreadFailed or
// kHostNameRefreshNetThreadFailed. User-interface thread.
int StartHostNameRefresh(const ConfigNotify& notify);

// Stops both threads and waits for them to end: a lookup in progress is
// abandoned and its answer dropped, a pass in progress writes nothing more.
// Harmless when the refresh does not run. User-interface thread.
void StopHostNameRefresh();

// Resolves the host name of `address` (an application rule's or an
// address-list entry's): start and end become the lowest and highest
// address of the answer. False, with `address` unchanged, when the name is
// empty or does not resolve; otherwise whether start or end changed. Blocks
// for the lookup. Any thread.
bool ResolveAppAddress(CAddrSpec& address);

// Resolves the host name of a network-rule side: start and end become the
// lowest and highest address of the answer. False, with `side` unchanged,
// when the name is empty or does not resolve, when the answer is the
// side's range already or holds 0.0.0.0, and when the network rule list
// signalled the cancel event (CancelNetRuleAddressRefresh) while the
// answer was being taken; true when the range changed. Blocks for the
// lookup. Any thread.
bool ResolveNetRuleAddress(CNetAddrSpec& side);

// The host name of a network-rule side (empty when it has none).
std::string GetNetRuleAddressName(const CNetAddrSpec& side);

// A change to application rules or the address list was stored: the
// application thread resolves at once.
void WakeAppAddressRefresh();

// The network rule list is about to change rules: the network thread
// abandons its current pass (it writes nothing of it).
void CancelNetRuleAddressRefresh();

// The network rule list stored its change: the cancel signal is cleared and
// the network thread resolves at once.
void WakeNetRuleAddressRefresh();
