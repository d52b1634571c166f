// The device client: a handle on a device of the prefix ("\\.\NAME", served
// on the socket <prefix>/dev/NAME) and its I/O controls.
//
// An I/O control carries a control code, an input buffer (copied when the
// call is made) and an output capacity. The device either completes it at
// once, with a status and a byte count, or leaves it pending until it
// completes it later; the caller then waits for the call, cancels it, or
// closes the handle, which cancels every call still pending. Several calls
// can be in flight on one handle at once (a read stays pending while writes
// go out). Output is delivered when the caller collects the result, so no
// buffer of the caller is ever written behind its back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "platform/base/status.h"
#include "platform/io/unix_socket.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"

namespace platform {

namespace device_detail {
struct CallState;
}

// The caller's record of one I/O control, the counterpart of an overlapped
// record. It may be reused for the next call once the previous one has
// completed. Destroying a record whose call is still pending cancels the
// call. One thread uses a record at a time; the device completes it from
// its own receiving thread.
class DeviceCall {
 public:
  // `event` (not owned; may be null) is set each time a call of this record
  // completes, also when it is cancelled. It must outlive the record.
  explicit DeviceCall(Event* event = nullptr);
  ~DeviceCall();
  DeviceCall(const DeviceCall&) = delete;
  DeviceCall& operator=(const DeviceCall&) = delete;

  // True once the call has completed (successfully, with an error or
  // cancelled). False for a record that was never used.
  bool IsComplete() const;

  // Waits until the call completes, at most `timeout_ms` of the platform
  // clock (kInfinite: no limit): kSuccess or kWaitTimeout;
  // kErrorInvalidParameter for a record that was never used.
  Status Wait(std::uint32_t timeout_ms);

  // The call's result. With `wait` the caller blocks until the call
  // completes; without, a pending call gives kErrorIoPending and nothing
  // else. Once complete: copies the output into `output` (cut to its size),
  // stores the byte count in *bytes (when not null) and returns the call's
  // status: kSuccess, the device's error, kErrorOperationAborted after a
  // cancel or close, kErrorBrokenPipe when the device went away.
  Status GetResult(std::span<std::uint8_t> output, std::uint32_t* bytes, bool wait);

  // Asks the device to cancel the call; returns at once. The call then
  // completes with kErrorOperationAborted unless the device completed it
  // first. Harmless on a completed or unused record.
  void Cancel();

 private:
  friend class Device;
  Event* event_;
  std::shared_ptr<device_detail::CallState> state_;
};

class Device {
 public:
  Device();
  // Closes the handle (see Close).
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Opens the device "\\.\NAME". kErrorFileNotFound when no device of that
  // name is served, kErrorInvalidParameter for a malformed name,
  // kErrorInvalidHandle when this object is already open. Owner thread.
  Status Open(std::string_view windows_name);

  bool is_open() const;

  // Starts an I/O control on `call` (which must not have a call pending).
  // kSuccess: the call completed at once, successfully; its result is ready
  // on `call`. kErrorIoPending: the device left it pending. Any other
  // status: the call failed, at once or because the device is gone; the
  // same status is the record's result. Input longer than 128 KiB, or a
  // capacity above it, gives kErrorInvalidParameter. Any thread; calls from
  // several threads may be in flight together.
  Status Control(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t output_capacity,
                 DeviceCall* call);

  // Starts the same I/O control on each of `calls` (none may have a call
  // pending) and stores in statuses[i] what Control would have returned
  // for calls[i]. Every call is sent before the first answer is awaited:
  // the device takes them in this order, one after the other, as it takes
  // calls made one by one, but the caller waits for the device once for
  // all of them instead of once each. Any thread.
  void ControlEach(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t output_capacity,
                   std::span<DeviceCall> calls, std::span<Status> statuses);

  // The synchronous form: makes the call and waits for it however long it
  // stays pending, then copies the output and byte count (`bytes` may be
  // null). For devices whose calls always complete. Any thread.
  Status ControlSync(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                     std::uint32_t* bytes);

  // Cancels every pending call (each completes with kErrorOperationAborted
  // and its event is set), stops the receiving thread and closes the
  // socket. Idempotent. Must not run concurrently with Control on another
  // thread.
  void Close();

 private:
  friend class DeviceCall;
  // Sends the call frame of a new call on `call`: kSuccess when it is in
  // flight; else the failure, which is also the record's result.
  Status SendCall(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t output_capacity,
                  DeviceCall* call);
  // Waits until the device has answered the call in flight on `call` (the
  // I/O time-out at most, then it is cancelled): Control's result.
  Status AwaitAnswer(DeviceCall* call);
  void ReceiveLoop(std::stop_token stop);
  void SendCancel(std::uint32_t call_id);
  // Completes every call in flight with `status`; with `gone`, later calls
  // fail at once with it too.
  void FailAll(Status status, bool gone = false);

  UniqueFd fd_;
  Thread receiver_;
  std::mutex lock_;  // guards next_id_, gone_, in_flight_ and sending on fd_
  std::uint32_t next_id_ = 1;
  // Set when the receiving thread has ended: no answer can arrive any more.
  std::optional<Status> gone_;
  std::map<std::uint32_t, std::shared_ptr<device_detail::CallState>> in_flight_;
};

}  // namespace platform
