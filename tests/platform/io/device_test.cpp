#include "platform/io/device.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <future>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/io/device_frame.h"
#include "platform/io/device_server.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

constexpr std::uint32_t kEcho = 1;    // completes at once with the input reversed
constexpr std::uint32_t kPend = 2;    // stays pending until the test completes it
constexpr std::uint32_t kRefuse = 3;  // fails at once

// A device that answers kEcho at once and parks kPend calls for the test.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kSuccess, server_.Start("\\\\.\\TESTDEV", [this](const DeviceRequest& request) {
      std::lock_guard guard(lock_);
      inputs_.push_back(request.input);
      if (request.code == kEcho)
        return DeviceReply::Done(kSuccess, {request.input.rbegin(), request.input.rend()});
      if (request.code == kPend) {
        parked_.push_back(request.token);
        return DeviceReply::Pending();
      }
      return DeviceReply::Done(kErrorNoMoreItems);
    }));
    ASSERT_EQ(kSuccess, device_.Open("\\\\.\\TESTDEV"));
  }

  std::uint64_t ParkedToken(std::size_t index) {
    std::lock_guard guard(lock_);
    return parked_.at(index);
  }

  rlx_test::ScopedTempPrefix prefix_;
  std::mutex lock_;
  std::vector<std::vector<std::uint8_t>> inputs_;
  std::vector<std::uint64_t> parked_;
  DeviceServer server_;  // after what its handler uses, so it stops first
  Device device_;
};

TEST_F(DeviceTest, CallCompletingAtOnceDeliversOutputAndByteCount) {
  const std::vector<std::uint8_t> input{1, 2, 3};
  DeviceCall call;
  ASSERT_EQ(kSuccess, device_.Control(kEcho, input, 16, &call));
  EXPECT_TRUE(call.IsComplete());
  std::vector<std::uint8_t> output(8, 0xEE);
  std::uint32_t bytes = 0;
  EXPECT_EQ(kSuccess, call.GetResult(output, &bytes, false));
  EXPECT_EQ(3u, bytes);
  // Sentinels prove that nothing past the byte count was written.
  EXPECT_EQ((std::vector<std::uint8_t>{3, 2, 1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}), output);
}

TEST_F(DeviceTest, OutputIsCutToTheCallsCapacity) {
  const std::vector<std::uint8_t> input{1, 2, 3, 4, 5};
  std::vector<std::uint8_t> output(2);
  std::uint32_t bytes = 0;
  EXPECT_EQ(kSuccess, device_.ControlSync(kEcho, input, output, &bytes));
  EXPECT_EQ(2u, bytes);
  EXPECT_EQ((std::vector<std::uint8_t>{5, 4}), output);
}

TEST_F(DeviceTest, DeviceErrorIsTheCallsResult) {
  DeviceCall call;
  EXPECT_EQ(kErrorNoMoreItems, device_.Control(kRefuse, {}, 4, &call));
  EXPECT_EQ(kErrorNoMoreItems, call.GetResult({}, nullptr, false));
}

TEST_F(DeviceTest, PendingCallCompletesLaterWhileOtherCallsGoOut) {
  Event done;
  DeviceCall read(&done);
  std::vector<std::uint8_t> input{9, 8};
  ASSERT_EQ(kErrorIoPending, device_.Control(kPend, input, 64, &read));
  input[0] = 0;  // input was copied when the call was made
  EXPECT_EQ(kErrorIoPending, read.GetResult({}, nullptr, false));

  // A second call on the same handle completes while the first pends.
  std::vector<std::uint8_t> echoed(1);
  EXPECT_EQ(kSuccess, device_.ControlSync(kEcho, std::vector<std::uint8_t>{7}, echoed, nullptr));
  EXPECT_FALSE(read.IsComplete());

  const std::vector<std::uint8_t> result{4, 5, 6};
  EXPECT_TRUE(server_.Complete(ParkedToken(0), kSuccess, result));
  EXPECT_EQ(kSuccess, done.Wait(kInfinite));
  std::vector<std::uint8_t> output(3);
  std::uint32_t bytes = 0;
  EXPECT_EQ(kSuccess, read.GetResult(output, &bytes, true));
  EXPECT_EQ(result, output);
  std::lock_guard guard(lock_);
  EXPECT_EQ((std::vector<std::uint8_t>{9, 8}), inputs_.at(0));
}

// ControlEach gives each call what Control would have given it: outputs
// and statuses per record, pending calls completed later in any order, a
// record still busy refused on its own.
TEST_F(DeviceTest, ControlEachGivesEveryCallItsOwnResult) {
  const std::vector<std::uint8_t> input{1, 2};
  DeviceCall echoes[2];
  Status statuses[2] = {kErrorGenFailure, kErrorGenFailure};
  device_.ControlEach(kEcho, input, 8, echoes, statuses);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(kSuccess, statuses[i]);
    std::vector<std::uint8_t> output(2);
    EXPECT_EQ(kSuccess, echoes[i].GetResult(output, nullptr, false));
    EXPECT_EQ((std::vector<std::uint8_t>{2, 1}), output);
  }
  device_.ControlEach(kRefuse, {}, 8, echoes, statuses);
  EXPECT_EQ(kErrorNoMoreItems, statuses[0]);
  EXPECT_EQ(kErrorNoMoreItems, statuses[1]);

  DeviceCall reads[2];
  Status pending[3];
  device_.ControlEach(kPend, input, 8, reads, std::span(pending, 2));
  EXPECT_EQ(kErrorIoPending, pending[0]);
  EXPECT_EQ(kErrorIoPending, pending[1]);
  // A record whose call still pends is refused, and nothing goes out.
  device_.ControlEach(kPend, input, 8, std::span(reads, 1), std::span(pending + 2, 1));
  EXPECT_EQ(kErrorInvalidParameter, pending[2]);
  {
    std::lock_guard guard(lock_);
    ASSERT_EQ(2u, parked_.size());
  }
  EXPECT_TRUE(server_.Complete(ParkedToken(1), kSuccess, std::vector<std::uint8_t>{20}));
  EXPECT_TRUE(server_.Complete(ParkedToken(0), kSuccess, std::vector<std::uint8_t>{10}));
  for (int i = 0; i < 2; ++i) {
    std::vector<std::uint8_t> output(1);
    EXPECT_EQ(kSuccess, reads[i].GetResult(output, nullptr, true));
    EXPECT_EQ(10 * (i + 1), output[0]);
  }
}

TEST_F(DeviceTest, CancelEndsOnePendingCall) {
  Event done;
  DeviceCall first(&done);
  DeviceCall second;
  ASSERT_EQ(kErrorIoPending, device_.Control(kPend, {}, 4, &first));
  ASSERT_EQ(kErrorIoPending, device_.Control(kPend, {}, 4, &second));
  first.Cancel();
  EXPECT_EQ(kSuccess, done.Wait(kInfinite));
  EXPECT_EQ(kErrorOperationAborted, first.GetResult({}, nullptr, false));
  EXPECT_FALSE(server_.Complete(ParkedToken(0), kSuccess, {}));  // the device no longer holds it
  EXPECT_TRUE(server_.Complete(ParkedToken(1), kSuccess, {}));
  EXPECT_EQ(kSuccess, second.GetResult({}, nullptr, true));
}

TEST_F(DeviceTest, CloseCancelsEveryPendingCall) {
  Event done_a;
  Event done_b;
  DeviceCall a(&done_a);
  DeviceCall b(&done_b);
  ASSERT_EQ(kErrorIoPending, device_.Control(kPend, {}, 4, &a));
  ASSERT_EQ(kErrorIoPending, device_.Control(kPend, {}, 4, &b));
  device_.Close();
  EXPECT_EQ(kSuccess, done_a.Wait(0));
  EXPECT_EQ(kSuccess, done_b.Wait(0));
  EXPECT_EQ(kErrorOperationAborted, a.GetResult({}, nullptr, false));
  EXPECT_EQ(kErrorOperationAborted, b.GetResult({}, nullptr, false));
  EXPECT_EQ(kErrorInvalidHandle, device_.Control(kEcho, {}, 4, &a));
}

TEST_F(DeviceTest, StoppedDeviceFailsItsPendingCalls) {
  DeviceCall call;
  ASSERT_EQ(kErrorIoPending, device_.Control(kPend, {}, 4, &call));
  server_.Stop();
  EXPECT_EQ(kErrorBrokenPipe, call.GetResult({}, nullptr, true));
}

// A device played frame by frame by the test, so that it can send what the
// serving helper never would.
class RawDeviceTest : public ::testing::Test {
 protected:
  static constexpr char kName[] = "\\\\.\\RAWDEV";

  void SetUp() override {
    std::filesystem::path path;
    ASSERT_EQ(kSuccess, SocketPathFor(SocketKind::kDevice, kName, &path));
    ASSERT_EQ(kSuccess, ListenMessageSocket(path, &listener_));
    ASSERT_EQ(kSuccess, device_.Open(kName));
    peer_.Reset(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(peer_.valid());
  }

  static std::vector<std::uint8_t> Frame(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> frame(words.size() * 4);
    std::size_t offset = 0;
    for (std::uint32_t word : words) {
      PutLe32(frame, offset, word);
      offset += 4;
    }
    return frame;
  }

  void Send(const std::vector<std::uint8_t>& frame) {
    ASSERT_EQ(kSuccess, SendWholeMessage(peer_.get(), frame, std::numeric_limits<std::uint64_t>::max()));
  }

  // Starts a call with an output capacity of 4 on another thread (Control
  // waits for the device's first answer), and answers its call frame with
  // `first_answer` built from the call's id.
  std::future<Status> StartCall(
      DeviceCall* call, const std::function<std::vector<std::uint8_t>(std::uint32_t id)>& first_answer) {
    std::future<Status> started =
        std::async(std::launch::async, [this, call] { return device_.Control(7, {}, 4, call); });
    std::vector<std::uint8_t> frame;
    EXPECT_EQ(kSuccess,
              ReceiveWholeMessage(peer_.get(), 1024, &frame, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(device_frame::kCall, GetLe32(frame, 0));
    Send(first_answer(GetLe32(frame, 4)));
    return started;
  }

  rlx_test::ScopedTempPrefix prefix_;
  UniqueFd listener_;
  UniqueFd peer_;
  Device device_;
};

// A completion without its whole header, or with more output than the call
// can take, is no answer: the call fails, whether it was pending or not,
// and the device goes on serving.
TEST_F(RawDeviceTest, ShortOrOversizedCompletionFailsTheCall) {
  const auto completion = [](std::uint32_t id, std::size_t length) {
    std::vector<std::uint8_t> frame = Frame({device_frame::kCompleted, id, kSuccess, 0x01020304, 5});
    frame.resize(length);
    return frame;
  };
  struct Case {
    const char* name;
    std::size_t length;  // of the completion frame; 12 is the header, 16 fills the capacity
  } cases[] = {
      {"8 bytes", 8}, {"9 bytes", 9}, {"10 bytes", 10}, {"11 bytes", 11}, {"output above capacity", 17}};
  for (const Case& c : cases) {
    Event done;
    DeviceCall pending(&done);
    std::uint32_t id = 0;
    std::future<Status> started = StartCall(&pending, [&](std::uint32_t call_id) {
      id = call_id;
      return Frame({device_frame::kPending, call_id});
    });
    ASSERT_EQ(kErrorIoPending, started.get()) << c.name;
    Send(completion(id, c.length));
    ASSERT_EQ(kSuccess, done.Wait(20000)) << c.name;  // the bound only keeps a fault from hanging the suite
    EXPECT_EQ(kErrorGenFailure, pending.GetResult({}, nullptr, false)) << c.name;

    DeviceCall at_once;
    EXPECT_EQ(kErrorGenFailure,
              StartCall(&at_once, [&](std::uint32_t call_id) { return completion(call_id, c.length); }).get())
        << c.name;
    EXPECT_EQ(kErrorGenFailure, at_once.GetResult({}, nullptr, false)) << c.name;
  }
  DeviceCall good;
  EXPECT_EQ(kSuccess, StartCall(&good, [&](std::uint32_t call_id) { return completion(call_id, 16); }).get());
  std::vector<std::uint8_t> output(4);
  std::uint32_t bytes = 0;
  EXPECT_EQ(kSuccess, good.GetResult(output, &bytes, false));
  EXPECT_EQ(4u, bytes);
  EXPECT_EQ((std::vector<std::uint8_t>{4, 3, 2, 1}), output);
}

// Once the device has gone away (here: its empty message, which a
// message-mode socket cannot tell from the end of the connection), no call
// can be answered: a new one fails at once instead of waiting out the
// answer time.
TEST_F(RawDeviceTest, CallAfterTheDeviceWentAwayFailsAtOnce) {
  Event done;
  DeviceCall pending(&done);
  ASSERT_EQ(kErrorIoPending,
            StartCall(&pending, [](std::uint32_t id) { return Frame({device_frame::kPending, id}); }).get());
  Send({});
  ASSERT_EQ(kSuccess, done.Wait(20000));  // the bound only keeps a fault from hanging the suite
  EXPECT_EQ(kErrorBrokenPipe, pending.GetResult({}, nullptr, false));

  DeviceCall later;
  EXPECT_EQ(kErrorBrokenPipe, device_.Control(7, {}, 4, &later));
  EXPECT_EQ(kErrorBrokenPipe, later.GetResult({}, nullptr, false));
}

TEST(DeviceOpenTest, NamesAndMissingDevices) {
  rlx_test::ScopedTempPrefix prefix;
  struct Case {
    const char* name;
    Status expected;
  } cases[] = {
      {"\\\\.\\NOSUCH", kErrorFileNotFound},  {"NOSUCH", kErrorInvalidParameter},
      {"\\\\.\\", kErrorInvalidParameter},    {"\\\\.\\..", kErrorInvalidParameter},
      {"\\\\.\\a/b", kErrorInvalidParameter}, {"\\\\.\\a\\b", kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    Device device;
    EXPECT_EQ(c.expected, device.Open(c.name)) << c.name;
    EXPECT_FALSE(device.is_open());
  }
}

}  // namespace
}  // namespace platform
