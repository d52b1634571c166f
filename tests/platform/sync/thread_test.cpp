#include "platform/sync/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "platform/sync/critical_section.h"
#include "platform/sync/event.h"

namespace platform {
namespace {

TEST(ThreadTest, StopRequestReachesTheWorker) {
  Thread thread;
  Event started;
  std::string name;
  std::atomic<bool> saw_stop{false};
  ASSERT_TRUE(thread.Start("rlx-monitor-refresh", [&](std::stop_token stop) {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
    name = buffer;
    started.Set();
    // Blocks until the stop request arrives, with no time-out to fall back on.
    Event stopped;
    std::stop_callback wake(stop, [&] { stopped.Set(); });
    stopped.Wait(kInfinite);
    saw_stop = stop.stop_requested();
  }));
  EXPECT_TRUE(thread.joinable());
  EXPECT_FALSE(thread.Start("second", [](std::stop_token) {}));  // one worker at a time
  ASSERT_EQ(started.Wait(kInfinite), kSuccess);
  thread.RequestStop();
  thread.Join();
  EXPECT_FALSE(thread.joinable());
  EXPECT_TRUE(saw_stop);
  // The host refuses names over 15 characters; the cut one must have been set.
  EXPECT_EQ(name, "rlx-monitor-ref");

  // Joined, the object can run another worker.
  std::atomic<bool> ran{false};
  ASSERT_TRUE(thread.Start("again", [&](std::stop_token) { ran = true; }));
  thread.Join();
  EXPECT_TRUE(ran);
}

TEST(ThreadTest, DestructorStopsAndJoins) {
  // The worker uses state owned next to the Thread; the destructor must not
  // return while the worker can still touch it.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  Event started;
  {
    Thread thread;
    ASSERT_TRUE(thread.Start("worker", [&, finished](std::stop_token stop) {
      Event stopped;
      std::stop_callback wake(stop, [&] { stopped.Set(); });
      started.Set();
      stopped.Wait(kInfinite);
      *finished = true;
    }));
    ASSERT_EQ(started.Wait(kInfinite), kSuccess);
  }
  EXPECT_TRUE(*finished);
}

TEST(CriticalSectionTest, OwnerReentersOthersAreKeptOut) {
  CriticalSection section;
  section.Enter();
  EXPECT_TRUE(section.TryEnter());  // recursive for the holder
  auto other_try = [&] {
    return std::async(std::launch::async,
                      [&] {
                        const bool got = section.TryEnter();
                        if (got) section.Leave();
                        return got;
                      })
        .get();
  };
  EXPECT_FALSE(other_try());
  section.Leave();
  EXPECT_FALSE(other_try());  // still held once
  section.Leave();
  EXPECT_TRUE(other_try());
  {
    std::lock_guard guard(section);
    std::unique_lock nested(section);
    EXPECT_FALSE(other_try());
  }
  EXPECT_TRUE(other_try());
}

}  // namespace
}  // namespace platform
