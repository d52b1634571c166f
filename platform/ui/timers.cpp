#include "platform/ui/timers.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/base/clock.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/timers_internal.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

struct Timer {
  std::uint32_t period_ms = 1;
  std::uint64_t due_tick = 0;
  std::uint64_t generation = 0;  // tells a re-armed timer from the one that fired
};

using TimerKey = std::pair<Hwnd, std::uintptr_t>;

// UI thread only, so no lock.
std::map<TimerKey, Timer> g_timers;
std::uint64_t g_generation = 0;
GSource* g_source = nullptr;

std::uint64_t NextDue() {
  std::uint64_t next = UINT64_MAX;
  for (const auto& [key, timer] : g_timers) next = std::min(next, timer.due_tick);
  return next;
}

bool AnyDue() { return !g_timers.empty() && TickCount64() >= NextDue(); }

// The poll time-out comes from the platform clock, so that a fake clock
// decides when a timer is due exactly as it does for every other wait.
gboolean TimerPrepare(GSource*, gint* timeout) {
  if (g_timers.empty()) {
    *timeout = -1;
    return FALSE;
  }
  if (AnyDue()) {
    *timeout = 0;
    return TRUE;
  }
  *timeout = CurrentClock().PollTimeoutMs(NextDue());
  return FALSE;
}

gboolean TimerCheck(GSource*) { return AnyDue(); }

gboolean TimerDispatch(GSource*, GSourceFunc, gpointer) {
  const std::uint64_t now = TickCount64();
  std::vector<std::pair<TimerKey, std::uint64_t>> due;
  for (auto& [key, timer] : g_timers) {
    if (timer.due_tick <= now) {
      // The next period counts from now: a late timer does not fire in a
      // burst to catch up.
      timer.due_tick = now + timer.period_ms;
      due.emplace_back(key, timer.generation);
    }
  }
  for (const auto& [key, generation] : due) {
    auto it = g_timers.find(key);
    // Killed or re-armed by an earlier handler of this round.
    if (it == g_timers.end() || it->second.generation != generation) continue;
    SendMessage(key.first, kWmTimer, key.second, 0);
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_timer_funcs = {TimerPrepare, TimerCheck, TimerDispatch, nullptr, nullptr, nullptr};

}  // namespace

bool SetTimer(Hwnd hwnd, std::uintptr_t id, std::uint32_t period_ms) {
  if (!IsWindow(hwnd)) return false;
  Timer& timer = g_timers[{hwnd, id}];
  timer.period_ms = std::max<std::uint32_t>(period_ms, 1);
  timer.due_tick = TickCount64() + timer.period_ms;
  timer.generation = ++g_generation;
  return true;
}

bool KillTimer(Hwnd hwnd, std::uintptr_t id) { return g_timers.erase({hwnd, id}) > 0; }

namespace internal {

void StartTimers() {
  if (g_source != nullptr) return;
  g_source = g_source_new(&g_timer_funcs, sizeof(GSource));
  g_source_set_can_recurse(g_source, TRUE);
  g_source_attach(g_source, nullptr);
}

void StopTimers() {
  g_timers.clear();
  if (g_source == nullptr) return;
  g_source_destroy(g_source);
  g_source_unref(g_source);
  g_source = nullptr;
}

void KillWindowTimers(Hwnd hwnd) {
  std::erase_if(g_timers, [hwnd](const auto& entry) { return entry.first.first == hwnd; });
}

}  // namespace internal
}  // namespace platform::ui
