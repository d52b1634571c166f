/*
 * Drives the window message queue from the test's own thread and from workers, checking delivery
 * order, what becomes of messages whose window is gone, how payloads travel and how a quit ends
 * nested loops. Each test attaches a RecordingWindow and posts to its handle; the window sees a
 * posted message only when PumpPendingMessages or RunMessageLoop runs the queue, while SendMessage
 * returns the procedure's result directly. Handles rather than objects cross threads.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "platform/ui/message_queue.h"
#include "platform/ui/window.h"
#include "tests/support/ui_fixture.h"

namespace platform::ui {
namespace {

// A top-level model window without a peer, recording what it receives.
class RecordingWindow : public Window {
 public:
  void Create() { Attach(nullptr, nullptr); }
  LResult WindowProc(Message& message) override {
    received.push_back({message.id, message.wparam});
    if (on_message) on_message(message);
    // The added 7 marks the result as this procedure's: SendMessage gives 7 for a live window and
    // 0 when the handle names none.
    return Window::WindowProc(message) + 7;
  }
  std::vector<std::pair<MessageId, WParam>> received;
  std::function<void(Message&)> on_message;
};

// Counts its own destruction, to prove a dropped payload is freed.
struct CountedPayload : Payload {
  explicit CountedPayload(int* count) : count_(count) {}
  ~CountedPayload() override { ++*count_; }
  int* count_;
};

using MessageQueueTest = rlx_test::UiTest;

TEST_F(MessageQueueTest, PostsArriveInOrderFromEveryThread) {
  RecordingWindow window;
  window.Create();
  PostMessage(window.hwnd(), kWmUser + 1, 1);
  // The worker copies the handle and never touches the window object. Joining before the last post
  // leaves 1, 2 to 50, 51 as the one correct order.
  std::thread worker([hwnd = window.hwnd()] {
    for (WParam i = 2; i <= 50; ++i) PostMessage(hwnd, kWmUser + 1, i);
  });
  worker.join();
  PostMessage(window.hwnd(), kWmUser + 1, 51);
  PumpPendingMessages();
  ASSERT_EQ(window.received.size(), 51u);
  for (WParam i = 0; i < 51; ++i) EXPECT_EQ(window.received[i].second, i + 1);
  window.DestroyWindow();
}

TEST_F(MessageQueueTest, PostToMissingWindowIsDroppedAndPayloadFreed) {
  int freed = 0;
  // The queue owns the payload even when the post fails, so the count is 1 at once, without a
  // pump.
  EXPECT_FALSE(PostMessage(0x7777, kWmUser, 0, 0, std::make_unique<CountedPayload>(&freed)));
  EXPECT_EQ(freed, 1);

  RecordingWindow window;
  window.Create();
  const Hwnd stale = window.hwnd();
  // Both posts are accepted because the window still exists. Destroying it before the pump drops
  // them: the payload's count goes from 1 to 2 and the task never runs.
  EXPECT_TRUE(PostMessage(stale, kWmUser, 0, 0, std::make_unique<CountedPayload>(&freed)));
  bool task_ran = false;
  EXPECT_TRUE(PostTask(stale, [&] { task_ran = true; }));
  window.DestroyWindow();
  PumpPendingMessages();
  EXPECT_EQ(freed, 2);
  EXPECT_FALSE(task_ran);
  EXPECT_TRUE(window.received.empty());

  // The object may get a window again; the old handle still names nothing.
  window.Create();
  EXPECT_NE(window.hwnd(), stale);
  EXPECT_FALSE(IsWindow(stale));
  EXPECT_EQ(SendMessage(stale, kWmUser), 0);
  EXPECT_EQ(SendMessage(window.hwnd(), kWmUser), 7);
  window.DestroyWindow();
}

TEST_F(MessageQueueTest, PayloadReachesTheWindowProcedure) {
  RecordingWindow window;
  window.Create();
  std::string seen;
  window.on_message = [&](Message& m) {
    if (auto* p = dynamic_cast<ValuePayload<std::string>*>(m.payload.get())) seen = p->value;
  };
  std::thread([hwnd = window.hwnd()] {
    PostMessage(hwnd, kWmUser, 0, 0, std::make_unique<ValuePayload<std::string>>("from a worker"));
  }).join();
  PumpPendingMessages();
  EXPECT_EQ(seen, "from a worker");
  window.DestroyWindow();
}

TEST_F(MessageQueueTest, QuitUnwindsNestedLoops) {
  RecordingWindow window;
  window.Create();
  int depth_returns = 0;
  window.on_message = [&](Message& m) {
    if (m.id != kWmUser) return;
    // A handler that runs a nested loop which would never end by itself.
    EXPECT_FALSE(RunLoopUntil([] { return false; }));
    ++depth_returns;
  };
  PostMessage(window.hwnd(), kWmUser);
  // Queued behind the message, so the nested loop is the one that meets the quit. RunLoopUntil
  // then returns false, the handler finishes, and the outer loop ends with 42.
  PostTask(window.hwnd(), [] { PostQuitMessage(42); });
  EXPECT_EQ(RunMessageLoop(), 42);
  EXPECT_EQ(depth_returns, 1);
  // The outermost loop has consumed the quit, so a later loop would not end at once.
  EXPECT_FALSE(QuitRequested());
  window.DestroyWindow();
}

}  // namespace
}  // namespace platform::ui
