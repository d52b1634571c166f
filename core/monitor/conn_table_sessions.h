// The connection-state thread of the Sessions view. While the view is shown
// it reads the network engine's sessions snapshot every 3000 ms, builds the
// rows (CConnTable) with the names of their addresses and posts
// WM_SESSIONS_READY to the main dialog, whose sessions list then takes the
// rows (TakeRows).
//
// The rows lock (SessionRowsLock) guards only the hand-over of the rows:
// the device call and the reverse lookups, which can take seconds, run
// without it, so the user-interface thread never waits for a name server.
// A refresh replaces the rows that the list has not taken yet. The events
// exist from construction, so a start or quit signalled before the thread
// runs is kept; Stop joins the thread, abandoning a lookup in progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/monitor/conn_table.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"

class CInspectDevice;

// The pause between two refreshes while the view is shown.
inline constexpr std::uint32_t kConnTableRefreshMs = 3000;

class CConnTableSessions {
 public:
  // `device`: the network engine's device, or null when it is missing; it
  // must outlive this object.
  explicit CConnTableSessions(CInspectDevice* device);
  // Stop().
  ~CConnTableSessions();
  CConnTableSessions(const CConnTableSessions&) = delete;
  CConnTableSessions& operator=(const CConnTableSessions&) = delete;

  // Starts ConnTableThread, which waits for SetRunning(true); false when
  // it is already running or cannot be started. A SetRunning(true) or Stop
  // before it is kept. User-interface thread.
  bool Start();
  // The Sessions view was shown (true: the flag is set and the thread
  // woken) or hidden (false: refreshes stop after the current pause).
  void SetRunning(bool running);
  // Clears the flag, sets the quit event (ending the pause and any lookup)
  // and joins the thread. Harmless when it does not run; final (a thread
  // started afterwards ends at once).
  void Stop();

  // One refresh: the snapshot read, the rows built and handed over, the
  // post. 0 when there is no main dialog window or no open device (nothing
  // changes), 1 otherwise. A failed read hands over no rows, so the list
  // empties. The first refresh hands its rows over with dotted addresses
  // and looks the names up afterwards; later ones look up only addresses
  // that the refresh before did not have, then hand rows with names over.
  // kErrorOperationAborted lookups (Stop) end it without a hand-over.
  int ConnTableRefresh();

  // The rows of the last refresh that the list has not taken: true and the
  // rows (then gone from here), or false when no refresh came since the
  // last take. Any thread; holds SessionRowsLock only for the move.
  bool TakeRows(std::vector<ConnTableListRow>* rows);

 private:
  void ConnTableThread(std::stop_token stop);
  void HandOver(std::vector<ConnTableListRow> rows);

  CInspectDevice* const device_;
  // Refresh thread only.
  CConnTable model_;
  HostNameMap names_;
  bool first_build_ = true;

  std::mutex session_rows_lock_;
  std::optional<std::vector<ConnTableListRow>> rows_;

  std::atomic<bool> running_{false};
  platform::Event start_{platform::ResetMode::kAuto};
  // Manual: once set it ends every wait and lookup of the thread.
  platform::Event quit_{platform::ResetMode::kManual};
  platform::Thread thread_;
};
