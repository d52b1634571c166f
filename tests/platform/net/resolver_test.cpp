/*
 * Tests name lookups in both directions, on the host's resolver and on a fake that answers from a
 * script. The host tests use a numeric name or an abandon event that is already set, so they
 * depend on no name service. The two tests with a delay run the lookup on a second thread under a
 * fake clock, and must learn that it is waiting before they move the clock or abandon it.
 */
#include "platform/net/resolver.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/base/fake_clock.h"

namespace platform {
namespace {

// Reports the deadline of the first poll slice a waiter asks for, which
// tells the test that the fake lookup has started its delay.
class WatchedClock : public FakeClock {
 public:
  // Runs on the thread of the lookup. A promise may be set only once and a second set_value
  // throws, so the atomic exchange lets just the first call report; later slices go straight to
  // the base clock.
  int PollTimeoutMs(std::uint64_t deadline_tick) override {
    if (!reported_.exchange(true)) first_deadline_.set_value(deadline_tick);
    return FakeClock::PollTimeoutMs(deadline_tick);
  }
  // May be called once per clock, because a promise hands out its future only once.
  std::future<std::uint64_t> first_deadline() { return first_deadline_.get_future(); }

 private:
  std::atomic<bool> reported_{false};
  std::promise<std::uint64_t> first_deadline_;
};

TEST(ResolverTest, HostLookupOfANumericNameNeedsNoNameService) {
  std::vector<std::uint32_t> addresses;
  ASSERT_EQ(kSuccess, HostNameResolver().Resolve("10.1.2.3", nullptr, &addresses));
  EXPECT_EQ(std::vector<std::uint32_t>{0x0A010203}, addresses);
}

TEST(ResolverTest, HostLookupAlreadyAbandonedReturnsAbortedWithoutAddresses) {
  // The event starts out set. The name is numeric and would resolve at once, so an aborted status
  // shows that abandoning wins over an answer at hand.
  Event abandon(ResetMode::kManual, true);
  std::vector<std::uint32_t> addresses{1};
  EXPECT_EQ(kErrorOperationAborted, HostNameResolver().Resolve("10.1.2.3", &abandon, &addresses));
  EXPECT_TRUE(addresses.empty());
}

TEST(ResolverTest, FakeAnswersFailsAndRecordsWhatWasAsked) {
  FakeResolver fake;
  fake.SetAnswer("two.example", {0x0A000005, 0x0A000002});
  fake.SetFailure("down.example", kErrorTimeout);
  ScopedResolver installed(fake);
  struct Case {
    const char* name;
    Status status;
    std::vector<std::uint32_t> addresses;
  };
  const Case cases[] = {
      {"two.example", kSuccess, {0x0A000005, 0x0A000002}},
      {"down.example", kErrorTimeout, {}},
      {"unknown.example", kErrorNotFound, {}},
  };
  for (const Case& c : cases) {
    // The 7 is a leftover that must vanish: a failed lookup clears the output, and a successful
    // one replaces it instead of appending.
    std::vector<std::uint32_t> addresses{7};
    EXPECT_EQ(c.status, CurrentResolver().Resolve(c.name, nullptr, &addresses)) << c.name;
    EXPECT_EQ(c.addresses, addresses) << c.name;
  }
  EXPECT_EQ((std::vector<std::string>{"two.example", "down.example", "unknown.example"}), fake.asked());
  EXPECT_EQ(0, fake.in_progress());
}

TEST(ResolverTest, HostReverseLookupAlreadyAbandonedReturnsAbortedWithoutAName) {
  Event abandon(ResetMode::kManual, true);
  std::string name = "stale";
  EXPECT_EQ(kErrorOperationAborted, HostNameResolver().ReverseResolve(0x7F000001, &abandon, &name));
  EXPECT_TRUE(name.empty());
}

TEST(ResolverTest, FakeReverseAnswersNamesItKnowsAndRecordsEveryAddress) {
  FakeResolver fake;
  fake.SetReverseAnswer(0x0A000001, "gateway.example");
  ScopedResolver installed(fake);
  std::string name = "stale";
  EXPECT_EQ(kSuccess, CurrentResolver().ReverseResolve(0x0A000001, nullptr, &name));
  EXPECT_EQ("gateway.example", name);
  EXPECT_EQ(kErrorNotFound, CurrentResolver().ReverseResolve(0x0A000002, nullptr, &name));
  EXPECT_TRUE(name.empty());
  EXPECT_EQ((std::vector<std::uint32_t>{0x0A000001, 0x0A000002}), fake.reverse_asked());
  // Forward and reverse questions are recorded apart.
  EXPECT_TRUE(fake.asked().empty());
}

TEST(ResolverTest, FakeDelayPassesOnThePlatformClock) {
  WatchedClock clock;
  ScopedClock install(clock);
  FakeResolver fake;
  fake.SetAnswer("slow.example", {0x01020304}, 2000);
  std::future<std::uint64_t> deadline = clock.first_deadline();
  std::vector<std::uint32_t> addresses;
  auto lookup =
      std::async(std::launch::async, [&] { return fake.Resolve("slow.example", nullptr, &addresses); });
  // Getting the deadline proves that the lookup took its start time before the clock moves. Were
  // the clock advanced first, the deadline would lie 2000 beyond the new time and the lookup would
  // never end.
  ASSERT_EQ(FakeClock::kDefaultStartTick + 2000, deadline.get());
  EXPECT_EQ(1, fake.in_progress());
  clock.Advance(2000);
  EXPECT_EQ(kSuccess, lookup.get());
  EXPECT_EQ(std::vector<std::uint32_t>{0x01020304}, addresses);
}

TEST(ResolverTest, AbandoningEndsALookupThatWouldNeverAnswer) {
  WatchedClock clock;
  ScopedClock install(clock);
  FakeResolver fake;
  // With an infinite delay no advance of the clock can end the lookup, so only the abandon event
  // is left to do it.
  fake.SetAnswer("hangs.example", {0x01020304}, kInfinite);
  std::future<std::uint64_t> deadline = clock.first_deadline();
  Event abandon(ResetMode::kManual);
  std::vector<std::uint32_t> addresses;
  auto lookup =
      std::async(std::launch::async, [&] { return fake.Resolve("hangs.example", &abandon, &addresses); });
  deadline.wait();  // the lookup is waiting
  abandon.Set();
  EXPECT_EQ(kErrorOperationAborted, lookup.get());
  EXPECT_TRUE(addresses.empty());
  EXPECT_EQ(0, fake.in_progress());
}

}  // namespace
}  // namespace platform
