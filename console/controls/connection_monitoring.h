// Connection monitoring shared by the views that show live connections
// (the main page's connection list, the Connections window): the engine
// sends connection events while at least one of them is showing, so one
// view closing never stops the other's updates. UI thread only.
#pragma once

#include <cstdint>
#include <functional>

class CConnectionMonitoring {
 public:
  // `set` switches the engine's monitoring (SetConnectionMonitoring by
  // default).
  CConnectionMonitoring();
  explicit CConnectionMonitoring(std::function<void(std::int32_t on)> set);

  // A view starts showing connections: the first one switches monitoring
  // on.
  void AddUser();
  // A view stops: the last one switches monitoring off. Without users
  // nothing happens.
  void RemoveUser();
  int users() const { return users_; }

 private:
  std::function<void(std::int32_t)> set_;
  int users_ = 0;
};
