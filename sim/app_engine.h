// The stand-in application engine: serves \\.\OSTMON. A read control waits
// until events exist and then returns a batch of up to 21 of them; a write
// control's commands and verdicts are recorded for the tests and the
// control socket to read back.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "core/wire/app_engine_records.h"
#include "platform/io/device_server.h"

namespace sim {

class AppEngine {
 public:
  AppEngine() = default;
  ~AppEngine() { Stop(); }
  AppEngine(const AppEngine&) = delete;
  AppEngine& operator=(const AppEngine&) = delete;

  platform::Status Start();
  void Stop();

  // Queues events for the console; a read that waits gets them at once.
  // Any thread.
  void Inject(const std::vector<EngineEvent>& events);
  // Queues one read result exactly as given (count word and records), for
  // tests of a console that meets a malformed or short batch. It goes to
  // the next read, before any queued events. Any thread.
  void InjectRawBatch(std::vector<std::uint8_t> batch);

  // Calls `observer` (on the device's serving thread, with the engine's
  // lock held: it must be quick and must not call back) for every command
  // slot as it arrives; an empty function removes it. For measurements of
  // the console's answer time.
  void SetCommandObserver(std::function<void(const EngineCommand&)> observer);

  // Every command slot received so far, in order (verdicts included).
  std::vector<EngineCommand> ReceivedCommands() const;
  // The verdicts among them.
  std::vector<AppVerdict> ReceivedVerdicts() const;
  void ClearReceived();

  std::size_t QueuedEvents() const;
  std::size_t WaitingReads() const;

 private:
  platform::DeviceReply Handle(const platform::DeviceRequest& request);
  // Hands queued events to waiting reads; lock_ held.
  void Deliver();

  mutable std::mutex lock_;
  std::deque<EngineEvent> queued_;
  std::deque<std::vector<std::uint8_t>> raw_batches_;
  struct Waiting {
    std::uint64_t token;
    std::size_t room;  // records that fit the read's output
  };
  std::deque<Waiting> waiting_;
  std::vector<EngineCommand> received_;
  std::function<void(const EngineCommand&)> observer_;
  platform::DeviceServer server_;  // last: stops before the state it uses goes
};

}  // namespace sim
