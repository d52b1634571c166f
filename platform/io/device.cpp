#include "platform/io/device.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <utility>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/base/clock.h"
#include "platform/io/device_frame.h"

namespace platform {
namespace device_detail {

struct CallState {
  std::mutex lock;
  std::condition_variable changed;
  bool answered = false;  // the device said "pending" or completed the call
  bool done = false;
  Status status = kSuccess;
  std::vector<std::uint8_t> output;
  Event* event = nullptr;    // cleared when the record lets go of the call
  Device* device = nullptr;  // for Cancel while the call is in flight
  std::uint32_t id = 0;
  std::uint32_t capacity = 0;  // a completion with more output is malformed

  // Marks the call complete once; later completions (a cancel racing the
  // device's answer) are ignored.
  void Complete(Status result, std::vector<std::uint8_t> bytes) {
    std::lock_guard guard(lock);
    if (done) return;
    done = true;
    answered = true;
    status = result;
    output = std::move(bytes);
    if (event != nullptr) event->Set();
    changed.notify_all();
  }

  void MarkAnswered() {
    std::lock_guard guard(lock);
    answered = true;
    changed.notify_all();
  }

  // Waits under `guard` until `predicate` holds or the platform clock
  // reaches `deadline`; true when it holds.
  template <typename Predicate>
  bool WaitUntil(std::unique_lock<std::mutex>& guard, std::uint64_t deadline, Predicate predicate) {
    Clock& clock = CurrentClock();
    while (!predicate()) {
      const int slice = clock.PollTimeoutMs(deadline);
      if (slice < 0) {
        changed.wait(guard);
      } else if (slice == 0) {
        return predicate();
      } else {
        changed.wait_for(guard, std::chrono::milliseconds(slice));
      }
    }
    return true;
  }
};

}  // namespace device_detail

using device_detail::CallState;

DeviceCall::DeviceCall(Event* event) : event_(event) {}

DeviceCall::~DeviceCall() {
  if (!state_) return;
  bool pending = false;
  {
    std::lock_guard guard(state_->lock);
    state_->event = nullptr;  // the event may die with this record
    pending = !state_->done;
  }
  if (pending) Cancel();
}

bool DeviceCall::IsComplete() const {
  if (!state_) return false;
  std::lock_guard guard(state_->lock);
  return state_->done;
}

Status DeviceCall::Wait(std::uint32_t timeout_ms) {
  if (!state_) return kErrorInvalidParameter;
  std::unique_lock guard(state_->lock);
  return state_->WaitUntil(guard, DeadlineAfter(timeout_ms), [this] { return state_->done; }) ? kSuccess
                                                                                              : kWaitTimeout;
}

Status DeviceCall::GetResult(std::span<std::uint8_t> output, std::uint32_t* bytes, bool wait) {
  if (!state_) return kErrorInvalidParameter;
  std::unique_lock guard(state_->lock);
  if (!state_->done) {
    if (!wait) return kErrorIoPending;
    state_->WaitUntil(guard, std::numeric_limits<std::uint64_t>::max(), [this] { return state_->done; });
  }
  const std::size_t count = std::min(output.size(), state_->output.size());
  std::copy_n(state_->output.begin(), count, output.begin());
  if (bytes != nullptr) *bytes = static_cast<std::uint32_t>(state_->output.size());
  return state_->status;
}

void DeviceCall::Cancel() {
  if (!state_) return;
  Device* device = nullptr;
  std::uint32_t id = 0;
  {
    std::lock_guard guard(state_->lock);
    if (state_->done) return;
    device = state_->device;
    id = state_->id;
  }
  if (device != nullptr) device->SendCancel(id);
}

Device::Device() = default;

Device::~Device() { Close(); }

Status Device::Open(std::string_view windows_name) {
  if (fd_.valid()) return kErrorInvalidHandle;
  std::filesystem::path path;
  Status status = SocketPathFor(SocketKind::kDevice, windows_name, &path);
  if (status != kSuccess) return status;
  status = ConnectTrustedMessageSocket(path, DefaultTrustedServerUids(), &fd_);
  if (status != kSuccess) return status;
  {
    std::lock_guard guard(lock_);
    gone_.reset();
  }
  if (!receiver_.Start("device-recv", [this](std::stop_token stop) { ReceiveLoop(std::move(stop)); })) {
    fd_.Reset();
    return kErrorNotEnoughMemory;
  }
  return kSuccess;
}

bool Device::is_open() const { return fd_.valid(); }

Status Device::Control(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t output_capacity,
                       DeviceCall* call) {
  const Status sent = SendCall(code, input, output_capacity, call);
  return sent == kSuccess ? AwaitAnswer(call) : sent;
}

void Device::ControlEach(std::uint32_t code, std::span<const std::uint8_t> input,
                         std::uint32_t output_capacity, std::span<DeviceCall> calls,
                         std::span<Status> statuses) {
  const std::size_t count = std::min(calls.size(), statuses.size());
  for (std::size_t i = 0; i < count; ++i) statuses[i] = SendCall(code, input, output_capacity, &calls[i]);
  for (std::size_t i = 0; i < count; ++i) {
    if (statuses[i] == kSuccess) statuses[i] = AwaitAnswer(&calls[i]);
  }
}

Status Device::SendCall(std::uint32_t code, std::span<const std::uint8_t> input,
                        std::uint32_t output_capacity, DeviceCall* call) {
  if (call->state_) {
    std::lock_guard guard(call->state_->lock);
    if (!call->state_->done) return kErrorInvalidParameter;
  }
  auto state = std::make_shared<CallState>();
  state->event = call->event_;
  state->device = this;
  state->capacity = output_capacity;
  call->state_ = state;
  if (call->event_ != nullptr) call->event_->Reset();
  if (!fd_.valid()) {
    state->Complete(kErrorInvalidHandle, {});
    return kErrorInvalidHandle;
  }
  if (input.size() > device_frame::kMaxPayload || output_capacity > device_frame::kMaxPayload) {
    state->Complete(kErrorInvalidParameter, {});
    return kErrorInvalidParameter;
  }

  std::vector<std::uint8_t> frame(device_frame::kCallHeaderSize + input.size());
  std::lock_guard guard(lock_);
  if (gone_) {
    // The device went away: nothing could ever answer this call.
    state->Complete(*gone_, {});
    return *gone_;
  }
  state->id = next_id_++;
  PutLe32(frame, 0, device_frame::kCall);
  PutLe32(frame, 4, state->id);
  PutLe32(frame, 8, code);
  PutLe32(frame, 12, output_capacity);
  std::copy(input.begin(), input.end(), frame.begin() + device_frame::kCallHeaderSize);
  in_flight_[state->id] = state;
  const Status sent = SendWholeMessage(fd_.get(), frame, DeadlineAfter(IoTimeoutMs()));
  if (sent != kSuccess) {
    in_flight_.erase(state->id);
    state->Complete(sent, {});
  }
  return sent;
}

Status Device::AwaitAnswer(DeviceCall* call) {
  const std::shared_ptr<CallState> state = call->state_;
  std::unique_lock guard(state->lock);
  if (!state->WaitUntil(guard, DeadlineAfter(IoTimeoutMs()), [&] { return state->answered; })) {
    // The device does not answer at all: the call fails rather than hang
    // the caller; the device is told to drop it.
    guard.unlock();
    SendCancel(state->id);
    state->Complete(kErrorTimeout, {});
    return kErrorTimeout;
  }
  if (!state->done) return kErrorIoPending;
  return state->status;
}

Status Device::ControlSync(std::uint32_t code, std::span<const std::uint8_t> input,
                           std::span<std::uint8_t> output, std::uint32_t* bytes) {
  DeviceCall call;
  if (bytes != nullptr) *bytes = 0;
  const Status started = Control(code, input, static_cast<std::uint32_t>(output.size()), &call);
  if (started != kSuccess && started != kErrorIoPending) return started;
  return call.GetResult(output, bytes, true);
}

void Device::SendCancel(std::uint32_t call_id) {
  std::uint8_t frame[device_frame::kCancelSize];
  PutLe32(frame, 0, device_frame::kCancel);
  PutLe32(frame, 4, call_id);
  std::lock_guard guard(lock_);
  if (!fd_.valid() || in_flight_.count(call_id) == 0) return;
  SendWholeMessage(fd_.get(), frame, DeadlineAfter(IoTimeoutMs()));
}

void Device::ReceiveLoop(std::stop_token stop) {
  std::vector<std::uint8_t> frame;
  while (!stop.stop_requested()) {
    const Status status =
        ReceiveWholeMessage(fd_.get(), device_frame::kCompletedHeaderSize + device_frame::kMaxPayload, &frame,
                            std::numeric_limits<std::uint64_t>::max());
    if (status != kSuccess) break;  // the device went away, or Close shut the socket
    if (frame.size() < device_frame::kPendingSize) continue;
    const std::uint32_t kind = GetLe32(frame, 0);
    const std::uint32_t id = GetLe32(frame, 4);
    std::shared_ptr<CallState> state;
    {
      std::lock_guard guard(lock_);
      auto found = in_flight_.find(id);
      if (found == in_flight_.end()) continue;
      state = found->second;
      if (kind == device_frame::kCompleted) in_flight_.erase(found);
    }
    if (kind == device_frame::kPending) {
      state->MarkAnswered();
    } else if (kind == device_frame::kCompleted) {
      // The call has left the table: it must complete here, or nothing
      // (not even Close) would ever complete it. A completion without its
      // status word, or with more output than the call asked for, is not
      // the device's answer: the call fails.
      if (frame.size() < device_frame::kCompletedHeaderSize ||
          frame.size() - device_frame::kCompletedHeaderSize > state->capacity) {
        state->Complete(kErrorGenFailure, {});
      } else {
        state->Complete(
            GetLe32(frame, 8),
            std::vector<std::uint8_t>(frame.begin() + device_frame::kCompletedHeaderSize, frame.end()));
      }
    }
  }
  // Calls still in flight can no longer complete, and neither can later
  // ones: the device is gone.
  FailAll(kErrorBrokenPipe, true);
}

void Device::FailAll(Status status, bool gone) {
  std::map<std::uint32_t, std::shared_ptr<CallState>> failed;
  {
    std::lock_guard guard(lock_);
    failed.swap(in_flight_);
    if (gone) gone_ = status;
  }
  for (auto& [id, state] : failed) state->Complete(status, {});
}

void Device::Close() {
  if (!fd_.valid()) return;
  // Closing cancels: pending calls complete as aborted before the receiving
  // thread could report them as a lost device.
  FailAll(kErrorOperationAborted);
  shutdown(fd_.get(), SHUT_RDWR);
  receiver_.RequestStop();
  receiver_.Join();
  std::lock_guard guard(lock_);
  fd_.Reset();
}

}  // namespace platform
