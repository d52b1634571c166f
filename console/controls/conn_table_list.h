// CConnTableList: the sessions list of the main page (view "6"): protocol,
// source, destination and state of every session that the network engine
// tracks, filled from the rows of the connection-state thread
// (CConnTableSessions) when it posts WM_SESSIONS_READY. UI thread only.
#pragma once

#include "console/controls/styled_list_ctrl.h"

class CConnTableSessions;

class CConnTableList : public CStyledListCtrl {
 public:
  // The columns "Protocol", "Source", "Destination" and "State"; TRUE.
  // Called when the Sessions view is first shown.
  BOOL Init();
  bool initialised() const { return initialised_; }

  // Replaces the rows with those that `sessions` has ready (WM_SESSIONS_READY).
  // Before Init nothing happens and the rows stay with `sessions`.
  void Fill(CConnTableSessions& sessions);

 private:
  bool initialised_ = false;
};
