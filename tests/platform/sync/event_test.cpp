/*
 * Exercises events that stay set until one wait takes the signal (auto) or until Reset (manual),
 * alone and through WaitAny over a list. A wait of 0 serves throughout as a probe of the state,
 * and on an auto-reset event a successful probe also clears it. Blocking waits run on a second
 * thread through std::async, and the time-out case runs on a fake clock that the test moves by
 * hand. An event also exposes a descriptor, so it can sit in one poll call with sockets.
 */
#include "platform/sync/event.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <thread>

#include "platform/base/fake_clock.h"

namespace platform {
namespace {

TEST(EventTest, AutoResetReleasesOnceHoweverOftenSet) {
  Event event(ResetMode::kAuto, false);
  EXPECT_EQ(event.Wait(0), kWaitTimeout);
  EXPECT_TRUE(event.Set());
  EXPECT_TRUE(event.Set());  // no counting: still one release
  EXPECT_EQ(event.Wait(0), kSuccess);
  EXPECT_EQ(event.Wait(0), kWaitTimeout);

  // TryConsume follows the same rule as a zero wait: the first call takes the signal and the
  // second finds none.
  Event initially_set(ResetMode::kAuto, true);
  EXPECT_TRUE(initially_set.TryConsume());
  EXPECT_FALSE(initially_set.TryConsume());

  // Reset throws away a signal that nobody has waited for yet.
  EXPECT_TRUE(event.Set());
  EXPECT_TRUE(event.Reset());
  EXPECT_EQ(event.Wait(0), kWaitTimeout);
}

TEST(EventTest, ManualResetStaysSetUntilReset) {
  Event event(ResetMode::kManual, true);
  EXPECT_EQ(event.Wait(0), kSuccess);
  EXPECT_EQ(event.Wait(0), kSuccess);
  EXPECT_TRUE(event.TryConsume());
  EXPECT_TRUE(event.TryConsume());
  EXPECT_TRUE(event.Reset());
  EXPECT_EQ(event.Wait(0), kWaitTimeout);
  EXPECT_FALSE(event.TryConsume());
  EXPECT_TRUE(event.Set());
  EXPECT_TRUE(event.Set());
  EXPECT_TRUE(event.Reset());  // one Reset clears however many Sets
  EXPECT_EQ(event.Wait(0), kWaitTimeout);
}

TEST(EventTest, WaitAnyPicksTheLowestSetIndex) {
  Event first(ResetMode::kAuto);
  Event second(ResetMode::kAuto);
  Event third(ResetMode::kManual);
  const std::array<Event*, 3> events = {&first, &second, &third};

  // The higher index is set first, so a result of 1 shows that position in the list decides and
  // not the order of the Set calls.
  third.Set();
  second.Set();
  WaitResult result = WaitAny(events, 0);
  EXPECT_EQ(result.status, kSuccess);
  EXPECT_EQ(result.index, 1u);
  // Only the winner's signal was consumed; the manual one stays set.
  result = WaitAny(events, 0);
  EXPECT_EQ(result.status, kSuccess);
  EXPECT_EQ(result.index, 2u);
  // Index 2 wins again because its event is manual-reset and a wait does not clear it; only the
  // Reset below does.
  result = WaitAny(events, 0);
  EXPECT_EQ(result.index, 2u);

  third.Reset();
  EXPECT_EQ(WaitAny(events, 0).status, kWaitTimeout);
}

TEST(EventTest, WaitAnyRejectsBadLists) {
  Event open_event;
  Event closed_event;
  closed_event.Close();
  const std::array<Event*, 2> with_null = {&open_event, nullptr};
  const std::array<Event*, 2> with_closed = {&open_event, &closed_event};
  EXPECT_EQ(WaitAny({}, 0).status, kErrorInvalidParameter);
  EXPECT_EQ(WaitAny(with_null, 0).status, kErrorInvalidHandle);
  // The wait is infinite and no event is set, so this returns only because the list is checked
  // before any waiting starts.
  EXPECT_EQ(WaitAny(with_closed, kInfinite).status, kErrorInvalidHandle);
}

// Reports the deadline of the first poll slice a waiter asks for, which
// tells the test that the waiter has read the start time.
class WatchedClock : public FakeClock {
 public:
  using FakeClock::FakeClock;
  // The waiter may ask for several slices, but a promise takes one value and throws on a second.
  // The exchange lets just the first call through; every call still gets the fake clock's answer.
  int PollTimeoutMs(std::uint64_t deadline_tick) override {
    if (!reported_.exchange(true)) first_deadline_.set_value(deadline_tick);
    return FakeClock::PollTimeoutMs(deadline_tick);
  }
  // May be called once per clock, since a promise hands out its future a single time.
  std::future<std::uint64_t> first_deadline() { return first_deadline_.get_future(); }

 private:
  std::atomic<bool> reported_{false};
  std::promise<std::uint64_t> first_deadline_;
};

TEST(EventTest, WaitAnyTimesOutExactlyWhenTheFakeClockPassesTheDeadline) {
  // Declared before the ScopedClock so that it outlives the installation that refers to it.
  WatchedClock clock(5000);
  ScopedClock install(clock);
  std::future<std::uint64_t> deadline = clock.first_deadline();
  Event first;
  Event second;
  const std::array<Event*, 2> events = {&first, &second};

  std::future<WaitResult> waiter = std::async(std::launch::async, [&] { return WaitAny(events, 1000); });
  // Blocks until the waiter has fixed its deadline, 5000 + 1000. Were the clock moved earlier, the
  // waiter could start from 6000 and wait for 7000, a time the test never reaches.
  EXPECT_EQ(deadline.get(), 6000u);
  // The two steps bring the clock to 5999 and then to 6000, the deadline itself.
  clock.Advance(999);
  clock.Advance(1);
  const WaitResult result = waiter.get();
  EXPECT_EQ(result.status, kWaitTimeout);
  // Both events were left alone.
  EXPECT_EQ(first.Wait(0), kWaitTimeout);
  EXPECT_EQ(second.Wait(0), kWaitTimeout);
}

TEST(EventTest, SetFromAnotherThreadReleasesAWaiter) {
  Event event(ResetMode::kAuto);
  std::future<Status> waiter = std::async(std::launch::async, [&] { return event.Wait(kInfinite); });
  // This may run before or after the other thread starts to wait. Both orders work, since the
  // signal stays until a wait takes it.
  event.Set();
  EXPECT_EQ(waiter.get(), kSuccess);
  EXPECT_EQ(event.Wait(0), kWaitTimeout);  // the waiter consumed the signal
}

TEST(EventTest, SetAndResetAfterCloseAreHarmless) {
  Event event(ResetMode::kManual, true);
  // The event was set when it was made, so the failures below show that closing also puts a
  // pending signal out of reach. The second Close must be tolerated too.
  event.Close();
  EXPECT_FALSE(event.is_open());
  EXPECT_EQ(event.fd(), -1);
  EXPECT_FALSE(event.Set());
  EXPECT_FALSE(event.Reset());
  EXPECT_FALSE(event.TryConsume());
  EXPECT_EQ(event.Wait(0), kErrorInvalidHandle);
  event.Close();
}

TEST(EventTest, DescriptorCanBePolledBesideASocket) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  Event event(ResetMode::kAuto);
  // Takes a snapshot without blocking and returns readability as {event, socket}. Polling consumes
  // nothing, so repeated calls see the same state.
  auto poll_both = [&] {
    std::array<pollfd, 2> entries = {{{event.fd(), POLLIN, 0}, {sockets[0], POLLIN, 0}}};
    EXPECT_GE(poll(entries.data(), entries.size(), 0), 0);
    return std::array<bool, 2>{(entries[0].revents & POLLIN) != 0, (entries[1].revents & POLLIN) != 0};
  };

  EXPECT_EQ(poll_both(), (std::array<bool, 2>{false, false}));
  // This byte is never read, so the socket stays readable in all later snapshots and only the
  // event's half changes.
  ASSERT_EQ(write(sockets[1], "x", 1), 1);
  EXPECT_EQ(poll_both(), (std::array<bool, 2>{false, true}));
  event.Set();
  EXPECT_EQ(poll_both(), (std::array<bool, 2>{true, true}));
  EXPECT_TRUE(event.TryConsume());
  EXPECT_EQ(poll_both(), (std::array<bool, 2>{false, true}));
  close(sockets[0]);
  close(sockets[1]);
}

}  // namespace
}  // namespace platform
