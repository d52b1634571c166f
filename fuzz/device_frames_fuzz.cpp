// The device client against a device that answers anything: for every call
// the client makes, the device sends a scripted run of frames (completions
// and pending signs for this call or another, short or oversized frames,
// raw bytes), then one well-formed completion so that no call waits for the
// client's time-out. Whatever arrives, every call must end up complete once
// the device is closed, and the client must never read past a frame.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "fuzz/support/fuzz_prefix.h"
#include "platform/base/bytes.h"
#include "platform/io/device.h"
#include "platform/io/device_frame.h"
#include "platform/io/unix_socket.h"

namespace {

namespace frame = platform::device_frame;

constexpr char kDeviceName[] = "\\\\.\\FUZZDEV";

platform::UniqueFd& Listener() {
  static platform::UniqueFd fd;
  return fd;
}

std::vector<std::uint8_t> Frame(std::uint32_t kind, std::uint32_t id, std::uint32_t status,
                                const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> bytes(12);
  platform::PutLe32(bytes, 0, kind);
  platform::PutLe32(bytes, 4, id);
  platform::PutLe32(bytes, 8, status);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// The scripted frames for one call, taken from the input.
std::vector<std::vector<std::uint8_t>> Script(FuzzedDataProvider& input, std::uint32_t id) {
  std::vector<std::vector<std::uint8_t>> frames;
  const int count = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t target = id + input.ConsumeIntegralInRange<std::int32_t>(-1, 1);
    switch (input.ConsumeIntegralInRange(0, 3)) {
      case 0:
        frames.push_back(Frame(frame::kPending, target, 0, {}));
        frames.back().resize(frame::kPendingSize);
        break;
      case 1:
        frames.push_back(Frame(frame::kCompleted, target, input.ConsumeIntegral<std::uint32_t>(),
                               input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 96))));
        break;
      case 2: {  // a frame cut anywhere
        std::vector<std::uint8_t> cut = Frame(input.ConsumeIntegralInRange<std::uint32_t>(0, 5), target, 0, {});
        cut.resize(input.ConsumeIntegralInRange<std::size_t>(0, cut.size()));
        frames.push_back(cut);
        break;
      }
      default:
        frames.push_back(input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 32)));
    }
  }
  frames.push_back(Frame(frame::kCompleted, id, 0, {}));
  return frames;
}

// Serves one connection: answers each call with its script until the
// client closes.
void Serve(int fd, FuzzedDataProvider* input) {
  std::vector<std::uint8_t> message;
  for (;;) {
    if (platform::ReceiveWholeMessage(fd, frame::kCallHeaderSize + frame::kMaxPayload, &message, UINT64_MAX) !=
        platform::kSuccess)
      return;
    if (message.size() < 8 || platform::GetLe32(message, 0) != frame::kCall) continue;
    const std::uint32_t id = platform::GetLe32(message, 4);
    for (const std::vector<std::uint8_t>& bytes : Script(*input, id))
      if (platform::SendWholeMessage(fd, bytes, UINT64_MAX) != platform::kSuccess) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rlx_fuzz::FuzzPrefix();
  std::filesystem::path path;
  if (platform::SocketPathFor(platform::SocketKind::kDevice, kDeviceName, &path) != platform::kSuccess ||
      platform::ListenMessageSocket(path, &Listener()) != platform::kSuccess)
    abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider script(data, size / 2);
  FuzzedDataProvider calls(data + size / 2, size - size / 2);

  platform::Device device;
  if (device.Open(kDeviceName) != platform::kSuccess) abort();
  platform::UniqueFd served(::accept(Listener().get(), nullptr, nullptr));
  if (!served.valid()) abort();
  std::thread server(Serve, served.get(), &script);

  std::vector<platform::DeviceCall> records(4);
  for (platform::DeviceCall& call : records) {
    const std::vector<std::uint8_t> in = calls.ConsumeBytes<std::uint8_t>(calls.ConsumeIntegralInRange(0, 64));
    const std::uint32_t capacity = calls.ConsumeIntegralInRange<std::uint32_t>(0, 64);
    device.Control(calls.ConsumeIntegral<std::uint32_t>(), in, capacity, &call);
    std::vector<std::uint8_t> out(capacity + 1, 0xEE);
    std::uint32_t bytes = 0;
    if (call.GetResult(std::span(out).first(capacity), &bytes, false) == platform::kSuccess &&
        (bytes > capacity || out[capacity] != 0xEE))
      abort();
  }
  device.Close();
  for (platform::DeviceCall& call : records)
    if (!call.IsComplete()) abort();
  server.join();
  return 0;
}
