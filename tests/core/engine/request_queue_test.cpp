// The prompt queue's rules without a window: expiry by MaxWait and the
// requests that stay, the expiry timer's period, the MaxNum trim that spares
// the shown request, and the current index after every removal. Times are
// seconds of the queue's clock, given by the test.
#include "core/engine/request_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t kNow = 100'000;  // seconds

// A request named by its port, queued `age` seconds before kNow.
std::unique_ptr<CAppRequest> Queued(std::uint16_t port, std::uint64_t age, std::uint16_t flags = 0,
                                    std::string program = "C:\\App\\app.exe") {
  auto request = std::make_unique<CAppRequest>(EngineEvent::Request(
      EngineEventType::AppConnectRequest, kProtoTcpOut, port, 400, 7, 0, port, port, flags));
  request->program_path = std::move(program);
  request->queued_time = kNow - age;
  return request;
}

std::vector<int> Ports(const CRequestQueue& queue) {
  std::vector<int> ports;
  for (const CAppRequest& request : queue.Snapshot()) ports.push_back(request.port);
  return ports;
}

CPromptQueueSettings Settings(std::int32_t max_wait, std::int32_t max_app_wait) {
  CPromptQueueSettings settings;
  settings.set_max_wait(max_wait);
  settings.set_max_app_wait(max_app_wait);
  return settings;
}

TEST(RequestQueueTest, PurgeDropsExpiredRequestsAndGivesTheTimersNextPeriod) {
  struct Queued_ {
    std::uint16_t port;
    std::uint64_t age;
    std::uint16_t flags = 0;
    bool program = true;
  };
  struct Case {
    const char* name;
    std::int32_t max_wait, max_app_wait;
    bool keep_all;
    std::vector<Queued_> queued;
    int current;
    std::vector<int> left;
    int current_after;
    std::uint32_t period;
  };
  const Case cases[] = {
      {"first due in 10 s", 60, 120, false, {{1, 50}}, 0, {1}, 0, 10},
      {"first due in 1 s: at least 2", 60, 120, false, {{1, 59}}, 0, {1}, 0, 2},
      {"just arrived: at most 300", 600, 600, false, {{1, 0}}, 0, {1}, 0, 300},
      {"the program's own wait is shorter", 600, 30, false, {{1, 10}}, 0, {1}, 0, 20},
      {"exactly MaxWait old goes, a second younger stays", 60, 120, false, {{1, 60}, {2, 59}}, 1, {2}, 0, 2},
      {"kept after MaxWait: the timer fires every 2 s",
       60,
       120,
       false,
       {{1, 500, kRequestKeepAfterMaxWait}},
       0,
       {1},
       0,
       2},
      {"keep all keeps the old", 60, 120, true, {{1, 500}, {2, 10}}, 1, {1, 2}, 1, 2},
      {"no program goes even with keep all", 60, 120, true, {{1, 10, 0, false}, {2, 10}}, 1, {2}, 0, 50},
      {"the shown request stays shown after older ones go",
       60,
       120,
       false,
       {{1, 70}, {2, 65}, {3, 5}},
       2,
       {3},
       0,
       55},
      {"the shown request gone: the next one is shown",
       60,
       120,
       false,
       {{1, 5}, {2, 65}, {3, 5}},
       1,
       {1, 3},
       1,
       55},
      {"the last one shown and gone: the new last", 60, 120, false, {{1, 5}, {2, 65}}, 1, {1}, 0, 55},
      {"all gone: no timer, no current", 60, 120, false, {{1, 61}, {2, 70}}, 1, {}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRequestQueue queue;
    for (const Queued_& q : c.queued)
      queue.Push(Queued(q.port, q.age, q.flags, q.program ? "C:\\a.exe" : ""));
    int current = c.current;
    EXPECT_EQ(c.period, queue.PurgeExpired(Settings(c.max_wait, c.max_app_wait), kNow, c.keep_all, &current));
    EXPECT_EQ(c.left, Ports(queue));
    EXPECT_EQ(c.current_after, current);
  }
}

// Early after the host started the clock is below MaxWait: nothing counts
// as older than 0.
TEST(RequestQueueTest, PurgeSoonAfterStartDropsNothingYounger) {
  CRequestQueue queue;
  auto request = Queued(1, 0);
  request->queued_time = 5;
  queue.Push(std::move(request));
  int current = 0;
  EXPECT_EQ(60u, queue.PurgeExpired(Settings(60, 120), 5, false, &current));
  EXPECT_EQ(1u, queue.Size());
}

TEST(RequestQueueTest, TrimToMaxNumTakesTheOldestAndSparesTheShownOne) {
  struct Case {
    const char* name;
    int count;
    std::int32_t max_num;
    bool spare_current;
    int current;
    std::vector<int> left;  // empty: from `first_left` to count - 1
    int first_left;
    int current_after;
  };
  const Case cases[] = {
      // MaxNum 20 and 30 queued: the oldest go until 20 remain, never the
      // one the user looks at.
      {"shown one among the newest", 30, 20, true, 25, {}, 10, 15},
      {"shown one is the oldest",
       30,
       20,
       true,
       0,
       {0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
       0,
       0},
      {"not spared after an answer", 30, 20, false, 0, {}, 10, 0},
      {"an index outside the queue starts at the first", 4, 2, true, 9, {0, 3}, 0, 0},
      {"no index yet starts at the first", 4, 2, true, -1, {0, 3}, 0, 0},
      {"within MaxNum nothing goes", 3, 3, true, 2, {}, 0, 2},
      {"empty queue: no current", 0, 20, true, 3, {}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRequestQueue queue;
    for (int i = 0; i < c.count; ++i) queue.Push(Queued(static_cast<std::uint16_t>(i), 0));
    std::vector<int> left = c.left;
    if (left.empty()) {
      for (int i = c.first_left; i < c.count; ++i) left.push_back(i);
    }
    int current = c.current;
    EXPECT_EQ(static_cast<int>(left.size()), queue.TrimTo(c.max_num, c.spare_current, &current));
    EXPECT_EQ(left, Ports(queue));
    EXPECT_EQ(c.current_after, current);
  }
}

TEST(RequestQueueTest, TakingKeepsTheCurrentIndexOnTheShownRequest) {
  CRequestQueue queue;
  for (std::uint16_t port = 1; port <= 5; ++port) queue.Push(Queued(port, 0));
  int current = 2;  // port 3
  std::vector<int> answered;
  queue.TakeEachIf([](const CAppRequest& request) { return request.port % 2 == 0; }, &current,
                   [&](std::unique_ptr<CAppRequest> taken) {
                     // A request the engine queues while one is answered is
                     // walked too.
                     if (taken->port == 2) queue.Push(Queued(6, 0));
                     answered.push_back(taken->port);
                   });
  EXPECT_EQ((std::vector<int>{2, 4, 6}), answered);
  EXPECT_EQ((std::vector<int>{1, 3, 5}), Ports(queue));
  EXPECT_EQ(1, current);  // still port 3

  current = 2;
  EXPECT_EQ(5, queue.TakeCurrent(&current)->port);
  EXPECT_EQ(1, current);  // the new last
  current = 7;
  EXPECT_EQ(nullptr, queue.TakeCurrent(&current));
  EXPECT_EQ(7, current);  // an invalid index takes nothing and stays
  EXPECT_EQ(2u, queue.Size());

  EXPECT_FALSE(queue.VisitAt(2, [](CAppRequest&) { ADD_FAILURE() << "no request at 2"; }));
  EXPECT_TRUE(queue.VisitAt(1, [](CAppRequest& request) { request.trust_choice = 1; }));
  EXPECT_EQ(1, queue.Snapshot()[1].trust_choice);
}

// A request of the same process takes the queued one's program and parent;
// the process id alone is not enough (the system reuses ids).
TEST(RequestQueueTest, CopyProcessOfNeedsTheSameIdAndTag) {
  CRequestQueue queue;
  auto first = Queued(1, 0, 0, "C:\\First\\first.exe");
  first->process_tag = 8;
  queue.Push(std::move(first));
  auto second = Queued(2, 0, 0, "C:\\Second\\second.exe");
  second->parent_path = "C:\\Windows\\explorer.exe";
  second->program_digest.fill(5);
  queue.Push(std::move(second));
  queue.Push(Queued(3, 0, 0, "C:\\Third\\third.exe"));  // same id and tag, later

  CAppRequest asked(
      EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 80, 400, 7, 0, 9, 9, 0));
  ASSERT_TRUE(queue.CopyProcessOf(&asked));
  EXPECT_EQ("C:\\Second\\second.exe", asked.program_path);
  EXPECT_EQ("C:\\Windows\\explorer.exe", asked.parent_path);
  EXPECT_EQ(5, asked.program_digest[0]);
  EXPECT_EQ(80, asked.port);  // the request's own fields stay

  CAppRequest other(
      EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 80, 400, 6, 0, 9, 9, 0));
  EXPECT_FALSE(queue.CopyProcessOf(&other));
  EXPECT_TRUE(other.program_path.empty());
}

// The engine read thread queues while the user-interface thread takes.
TEST(RequestQueueTest, EveryRequestQueuedFromAnotherThreadIsTakenOnce) {
  CRequestQueue queue;
  constexpr int kRequests = 2000;
  std::thread engine([&queue] {
    for (int i = 0; i < kRequests; ++i) queue.Push(Queued(static_cast<std::uint16_t>(i), 0));
  });
  std::vector<int> taken;
  while (static_cast<int>(taken.size()) < kRequests) {
    int current = 0;
    queue.PurgeExpired(Settings(60, 120), kNow, false, &current);
    for (const auto& request : queue.TakeAll()) taken.push_back(request->port);
  }
  engine.join();
  ASSERT_EQ(kRequests, static_cast<int>(taken.size()));
  for (int i = 0; i < kRequests; ++i) ASSERT_EQ(i, taken[static_cast<std::size_t>(i)]);
}

}  // namespace
