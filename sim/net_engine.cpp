/*
 * A device server passes control requests to Handle, which answers from the platform's current
 * network tables, from the alert queue, or from the state left by the last configuration reload.
 * Queue, reload count and configuration share lock_, because QueueAlert and the getters may run on
 * other threads than the handler. The network tables are asked again for each request that needs
 * them, and nothing from them is kept here.
 */
#include "sim/net_engine.h"

#include <algorithm>

#include "platform/base/bytes.h"
#include "platform/net/net_tables.h"
#include "sim/net_records.h"

namespace sim {

platform::Status NetEngine::Start() {
  // The handler captures this, so the engine must exist until the server has stopped; the
  // destructor calls Stop as well.
  return server_.Start(std::string("\\\\.\\") + kInspectDeviceName,
                       [this](const platform::DeviceRequest& r) { return Handle(r); });
}

void NetEngine::Stop() { server_.Stop(); }

platform::DeviceReply NetEngine::Handle(const platform::DeviceRequest& request) {
  using platform::DeviceReply;
  switch (request.code) {
    case IOCTL_INSPECT_QUERY: {
      std::vector<std::uint8_t> value(4);
      // Reloads takes lock_ itself and the mutex is not recursive, so this case must not hold it.
      platform::PutLe32(value, 0, Reloads());
      return DeviceReply::Done(platform::kSuccess, value);
    }
    case IOCTL_INSPECT_GET_ADAPTERS: {
      // The engine fills in the console's table: entries past the count keep
      // what the console had in them.
      std::vector<std::uint8_t> table = request.input;
      // Gives the table its fixed size: shorter input is padded with zeros, longer input is cut.
      table.resize(kAdapterTableSize, 0);
      std::vector<AdapterEntry> adapters;
      for (const platform::NetAdapter& adapter : platform::CurrentNetTables().Adapters())
        adapters.push_back(AdapterRecord(adapter));
      EncodeAdapterTable(adapters, table);
      return DeviceReply::Done(platform::kSuccess, table);
    }
    case IOCTL_INSPECT_GET_ADAPTER_STATS: {
      platform::NetAdapterCounters counters;
      // The length test comes first, so the adapter index is decoded only when four bytes are
      // there.
      if (request.input.size() < 4 ||
          !platform::CurrentNetTables().Counters(platform::GetLe32(request.input, 0), &counters)) {
        return DeviceReply::Done(platform::kErrorInvalidParameter);
      }
      return DeviceReply::Done(platform::kSuccess, EncodeAdapterCounters(CountersRecord(counters)));
    }
    case IOCTL_INSPECT_GET_SESSIONS: {
      std::vector<ConnStateEntry> sessions;
      for (const platform::NetSocket& socket : platform::CurrentNetTables().Sockets())
        sessions.push_back(SessionRecord(socket));
      return DeviceReply::Done(platform::kSuccess, EncodeSessions(sessions));
    }
    case IOCTL_INSPECT_GET_ALERT: {
      std::lock_guard guard(lock_);
      if (alerts_.empty()) return DeviceReply::Done(platform::kErrorNoMoreItems);
      // Copied before pop_front destroys the queued element. Fetching an alert consumes it, oldest
      // first.
      const InspectAlertRecord alert = alerts_.front();
      alerts_.pop_front();
      return DeviceReply::Done(platform::kSuccess, std::vector<std::uint8_t>(alert.begin(), alert.end()));
    }
    case IOCTL_INSPECT_RELOAD_CONFIG: {
      // The registry is read before the lock is taken, so other threads do not wait for it; count
      // and configuration then change together.
      NetConfig config = ReadNetConfig();
      std::lock_guard guard(lock_);
      ++reloads_;
      config_ = std::move(config);
      return DeviceReply::Done(platform::kSuccess);
    }
    default:
      return DeviceReply::Done(platform::kErrorInvalidParameter);
  }
}

void NetEngine::QueueAlert(const InspectAlertRecord& alert) {
  std::lock_guard guard(lock_);
  alerts_.push_back(alert);
}

std::size_t NetEngine::QueuedAlerts() const {
  std::lock_guard guard(lock_);
  return alerts_.size();
}

std::uint32_t NetEngine::Reloads() const {
  std::lock_guard guard(lock_);
  return reloads_;
}

NetConfig NetEngine::LastConfig() const {
  std::lock_guard guard(lock_);
  return config_;
}

}  // namespace sim
