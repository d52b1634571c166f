/*
 * Counts the views that need connection events and calls set_ only when the count leaves 0 or
 * returns to it; surplus removals are ignored.
 */
#include "console/controls/connection_monitoring.h"

#include <utility>

#include "core/engine/engine_link.h"

CConnectionMonitoring::CConnectionMonitoring() : set_([](std::int32_t on) { SetConnectionMonitoring(on); }) {}

CConnectionMonitoring::CConnectionMonitoring(std::function<void(std::int32_t on)> set) : set_(std::move(set)) {}

void CConnectionMonitoring::AddUser() {
  if (users_++ == 0) set_(1);
}

void CConnectionMonitoring::RemoveUser() {
  if (users_ == 0) return;
  if (--users_ == 0) set_(0);
}
