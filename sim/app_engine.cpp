/*
 * Plays a device that hands out events and takes in commands. Handle serves each control: a write
 * is recorded, and a read is answered from the queues or parked in waiting_ until Inject or
 * InjectRawBatch calls Deliver. The queues change only under lock_, and whenever it is free,
 * parked reads and undelivered batches or events never exist together.
 */
#include "sim/app_engine.h"

#include <algorithm>

namespace sim {

platform::Status AppEngine::Start() {
  return server_.Start(kEngineDeviceName, [this](const platform::DeviceRequest& r) { return Handle(r); });
}

void AppEngine::Stop() { server_.Stop(); }

platform::DeviceReply AppEngine::Handle(const platform::DeviceRequest& request) {
  std::lock_guard guard(lock_);
  if (request.code == IOCTL_ENGINE_WRITE) {
    // The engine takes exactly the count word and its slots: an input of any
    // other length (a whole 804-byte buffer for fewer slots) is refused.
    std::vector<EngineCommand> commands;
    // Decoding alone is not enough: two commands must come in exactly 4 + 2 * kEngineRecordSize
    // bytes. Nothing is recorded from a refused batch.
    if (!DecodeWriteBatch(request.input, &commands) ||
        request.input.size() != 4 + commands.size() * kEngineRecordSize)
      return platform::DeviceReply::Done(platform::kErrorInvalidParameter);
    received_.insert(received_.end(), commands.begin(), commands.end());
    if (observer_) {
      for (const EngineCommand& command : commands) observer_(command);
    }
    return platform::DeviceReply::Done(platform::kSuccess);
  }
  if (request.code != IOCTL_ENGINE_READ) return platform::DeviceReply::Done(platform::kErrorInvalidParameter);
  // The count word takes 4 bytes and a record 40: a 100-byte output has room for 96 / 40 = 2
  // records. The test for less than 4 comes first because the unsigned subtraction would wrap.
  const std::size_t room =
      request.output_capacity < 4
          ? 0
          : std::min<std::size_t>(kReadBatchMaxRecords, (request.output_capacity - 4) / 40);
  if (room == 0) return platform::DeviceReply::Done(platform::kErrorInsufficientBuffer);
  if (!raw_batches_.empty()) {
    std::vector<std::uint8_t> batch = std::move(raw_batches_.front());
    raw_batches_.pop_front();
    return platform::DeviceReply::Done(platform::kSuccess, std::move(batch));
  }
  if (queued_.empty()) {
    waiting_.push_back({request.token, room});
    return platform::DeviceReply::Pending();
  }
  // With 30 events queued and room for 21, this read takes 21 and leaves 9 for the next.
  const std::size_t count = std::min(room, queued_.size());
  std::vector<EngineEvent> batch(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(count));
  queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(count));
  return platform::DeviceReply::Done(platform::kSuccess, EncodeReadBatch(batch));
}

void AppEngine::Deliver() {
  while (!raw_batches_.empty() && !waiting_.empty()) {
    const Waiting read = waiting_.front();
    waiting_.pop_front();
    // The read is used up whatever Complete returns, but the batch leaves the queue only when a
    // read has accepted it; otherwise the next waiting read is tried with the same batch.
    if (server_.Complete(read.token, platform::kSuccess, raw_batches_.front())) raw_batches_.pop_front();
  }
  while (!queued_.empty() && !waiting_.empty()) {
    const Waiting read = waiting_.front();
    waiting_.pop_front();
    const std::size_t count = std::min(read.room, queued_.size());
    std::vector<EngineEvent> batch(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(count));
    // A read that was cancelled or whose console went away takes nothing;
    // its events stay for the next read.
    if (server_.Complete(read.token, platform::kSuccess, EncodeReadBatch(batch))) {
      queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(count));
    }
  }
}

void AppEngine::Inject(const std::vector<EngineEvent>& events) {
  std::lock_guard guard(lock_);
  queued_.insert(queued_.end(), events.begin(), events.end());
  Deliver();
}

void AppEngine::SetCommandObserver(std::function<void(const EngineCommand&)> observer) {
  std::lock_guard guard(lock_);
  observer_ = std::move(observer);
}

void AppEngine::InjectRawBatch(std::vector<std::uint8_t> batch) {
  std::lock_guard guard(lock_);
  raw_batches_.push_back(std::move(batch));
  Deliver();
}

std::vector<EngineCommand> AppEngine::ReceivedCommands() const {
  std::lock_guard guard(lock_);
  return received_;
}

std::vector<AppVerdict> AppEngine::ReceivedVerdicts() const {
  std::vector<AppVerdict> verdicts;
  // ReceivedCommands takes lock_ and returns a copy, so this method must not hold the lock itself.
  for (const EngineCommand& command : ReceivedCommands()) {
    AppVerdict verdict;
    if (AppVerdict::Decode(command.bytes, &verdict)) verdicts.push_back(verdict);
  }
  return verdicts;
}

void AppEngine::ClearReceived() {
  std::lock_guard guard(lock_);
  received_.clear();
}

std::size_t AppEngine::QueuedEvents() const {
  std::lock_guard guard(lock_);
  return queued_.size();
}

// A cancelled read still counts here until a delivery has tried its token.
std::size_t AppEngine::WaitingReads() const {
  std::lock_guard guard(lock_);
  return waiting_.size();
}

}  // namespace sim
