/*
 * Runs a background thread that sleeps until the view is shown, then refreshes at a fixed pause
 * until it is hidden or stopped. A refresh passes its rows through rows_ under the lock and posts
 * a message, after which the receiver collects them with TakeRows. The model and the names have no
 * lock, so two refreshes must not overlap.
 */
#include "core/monitor/conn_table_sessions.h"

#include <array>
#include <utility>

#include "core/wire/main_dialog_post.h"
#include "core/wire/network_engine_device.h"
#include "core/wire/window_messages.h"

CConnTableSessions::CConnTableSessions(CInspectDevice* device) : device_(device) {}

CConnTableSessions::~CConnTableSessions() { Stop(); }

bool CConnTableSessions::Start() {
  if (thread_.joinable()) return false;
  return thread_.Start("rlx-sessions", [this](std::stop_token stop) { ConnTableThread(stop); });
}

void CConnTableSessions::SetRunning(bool running) {
  running_.store(running);
  // Set after the flag, so the woken thread finds the flag already on.
  if (running) start_.Set();
}

void CConnTableSessions::Stop() {
  running_.store(false);
  quit_.Set();
  thread_.Join();
}

void CConnTableSessions::ConnTableThread(std::stop_token stop) {
  const std::array<platform::Event*, 2> events = {&quit_, &start_};
  while (!stop.stop_requested()) {
    const platform::WaitResult woken = platform::WaitAny(events, platform::kInfinite);
    if (woken.status != platform::kSuccess || woken.index == 0) return;
    while (running_.load()) {
      ConnTableRefresh();
      // The pause is a wait on the quit event: success means Stop was called, a timeout means the
      // next refresh is due.
      if (quit_.Wait(kConnTableRefreshMs) == platform::kSuccess) return;
    }
  }
}

int CConnTableSessions::ConnTableRefresh() {
  if (MainDialogWindow() == platform::ui::kNoWindow || device_ == nullptr || !device_->IsOpen()) return 0;
  std::vector<std::uint8_t> snapshot(kSessionsSize);
  std::vector<ConnStateEntry> entries;
  if (device_->GetSessions(snapshot)) entries = DecodeSessions(snapshot, snapshot.size());
  model_.Build(entries);
  if (first_build_) {
    // The rows show at once; their names come with the next refresh.
    HandOver(model_.ListRows());
    HostNameMap names;
    if (ResolveHostNames(model_.Addresses(), {}, &quit_, &names) == platform::kSuccess) {
      names_ = std::move(names);
      first_build_ = false;
    }
    return 1;
  }
  HostNameMap names;
  // The answer needs a map of its own, because ResolveHostNames clears it before reading the known
  // names; passing names_ for both would lose them.
  if (ResolveHostNames(model_.Addresses(), names_, &quit_, &names) != platform::kSuccess) return 1;
  // Only the addresses of this snapshot are kept for the next one.
  names_ = std::move(names);
  model_.ApplyNames(names_);
  HandOver(model_.ListRows());
  return 1;
}

void CConnTableSessions::HandOver(std::vector<ConnTableListRow> rows) {
  {
    std::lock_guard guard(session_rows_lock_);
    rows_ = std::move(rows);
  }
  PostToMainDialog(WM_SESSIONS_READY);
}

bool CConnTableSessions::TakeRows(std::vector<ConnTableListRow>* rows) {
  std::lock_guard guard(session_rows_lock_);
  if (!rows_) return false;
  *rows = std::move(*rows_);
  // A moved-from optional still holds a value, so without the reset the next call would report
  // rows again.
  rows_.reset();
  return true;
}
