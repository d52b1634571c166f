/*
 * Buffers alert records read from the device: Fetch drops those already taken and appends new ones
 * behind the rest, and Take hands them out in that order.
 */
#include "core/alerts/alert_fetch.h"

#include <algorithm>
#include <span>

#include "core/wire/network_engine_device.h"

CAlertFetch::CAlertFetch(std::size_t batch) : batch_(std::max<std::size_t>(batch, 1)) {}

bool CAlertFetch::Fetch(CInspectDevice& device) {
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(next_));
  next_ = 0;
  const std::size_t have = held_.size();
  // If a batch of 8 brings only 3, the next call asks for 1; once that one arrives, the call after
  // asks for 8 again.
  const std::size_t wanted = ran_out_ ? 1 : batch_;
  held_.resize(have + wanted);
  const std::size_t fetched = device.GetNextAlerts(std::span(held_).subspan(have));
  held_.resize(have + fetched);
  ran_out_ = fetched < wanted;
  return !ran_out_;
}

bool CAlertFetch::Take(InspectAlertRecord* record) {
  if (held() == 0) return false;
  *record = held_[next_++];
  return true;
}
