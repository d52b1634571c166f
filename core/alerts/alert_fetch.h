// CAlertFetch: the network engine's waiting alerts, taken from the device a
// batch at a time and handed to the alert poll one by one. A flood of
// thousands of alerts then costs one round trip to the engine per batch
// rather than one per alert, while every call stays the device's plain
// one-alert read. Once the engine has run out, the next fetch asks for a
// single alert, so an idle console makes one call per poll, not a batch.
// Alerts fetched but not yet handed over (a poll that stopped at its
// limit) stay held for the next poll, so none is lost.
// One thread at a time (the alerts list's UI thread).
#pragma once

#include <cstddef>
#include <vector>

#include "core/wire/network_engine_records.h"

class CInspectDevice;

// Alerts fetched together; 500 (the most a poll takes) is a whole number of
// batches.
inline constexpr std::size_t kAlertFetchBatch = 50;

class CAlertFetch {
 public:
  // `batch`: calls per round trip, at least 1; 1 is one round trip per
  // alert.
  explicit CAlertFetch(std::size_t batch = kAlertFetchBatch);

  // Fetches up to one batch from `device` (not null, may be closed), or a
  // single alert when the last fetch found the engine empty, and holds
  // its alerts behind those already held. True when every read brought an
  // alert, so more may wait; false when the engine ran out.
  bool Fetch(CInspectDevice& device);
  // The oldest held alert into *record; false when none is held.
  bool Take(InspectAlertRecord* record);

  std::size_t held() const { return held_.size() - next_; }

 private:
  std::size_t batch_;
  std::vector<InspectAlertRecord> held_;
  std::size_t next_ = 0;
  bool ran_out_ = true;
};
