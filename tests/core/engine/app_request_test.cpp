/*
 * Checks how a pending request is built from an engine event, how two requests compare, and how
 * the global queue hands its requests out in that order. The comparison is tested first field by
 * field with chosen pairs, then as a strict weak order over a random set, which std::sort needs to
 * behave at all. The last test pushes requests into PendingRequests and takes them out sorted,
 * with paths first brought to their spelling on disk. That queue is shared by the whole process,
 * so the test must leave it empty.
 */
#include "core/engine/app_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "core/engine/engine_queues.h"
#include "tests/support/temp_prefix.h"

namespace {

// Takes only the fields these tests vary. Process id, process tag, first request tag and flags are
// fixed, so they cannot influence a comparison.
std::unique_ptr<CAppRequest> Make(std::string program, std::string parent, std::uint8_t bit,
                                  std::uint16_t port, std::uint32_t address, std::uint32_t tag2) {
  auto request = std::make_unique<CAppRequest>(
      EngineEvent::Request(EngineEventType::AppConnectRequest, bit, port, 1, 0, address, 0, tag2, 0));
  // The event carries no paths, so they are filled in after construction.
  request->program_path = std::move(program);
  request->parent_path = std::move(parent);
  return request;
}

TEST(CAppRequestTest, BuiltFromTheRequestHeadWithPromptDefaults) {
  // The numbers passed in are nearly all different, so two swapped fields would show up in the
  // checks.
  const CAppRequest request(EngineEvent::Request(EngineEventType::ApprovedNotice, 8, 53, 100, 200, 0x0A000001,
                                                 3, 4, kRequestAddressGiven | kRequestNotificationOnly));
  EXPECT_EQ(4, request.kind);
  EXPECT_EQ(8, request.protocol_bit);
  EXPECT_EQ(53, request.port);
  EXPECT_EQ(100u, request.process_id);
  EXPECT_EQ(200u, request.process_tag);
  EXPECT_EQ(0x0A000001u, request.remote_address);
  EXPECT_EQ(3u, request.request_tag1);
  EXPECT_EQ(4u, request.request_tag2);
  EXPECT_EQ(3, request.request_flags);
  // Derived from the numeric port by the constructor.
  EXPECT_EQ("53", request.port_text);
  EXPECT_TRUE(request.program_path.empty());
  EXPECT_EQ(Sha1Digest{}, request.program_digest);
  EXPECT_EQ(0u, request.queued_time);
  // The event supplies none of these four choices. They are the starting values set on
  // construction.
  EXPECT_EQ(-1, request.address_choice);
  EXPECT_EQ(0, request.zone_index);
  EXPECT_EQ(2, request.port_choice);
  EXPECT_EQ(0, request.trust_choice);
}

TEST(ComparePendingRequestsTest, OrderOfTheFields) {
  // Later program path first, case ignored; then parent likewise.
  EXPECT_LT(ComparePendingRequests(*Make("C:\\b.exe", "", 2, 80, 0, 0), *Make("C:\\a.exe", "", 2, 80, 0, 0)),
            0);
  // Both paths differ in case only, and the result must be exactly 0, so case may not serve as a
  // tie-break either.
  EXPECT_EQ(
      ComparePendingRequests(*Make("C:\\A.EXE", "x", 2, 80, 0, 0), *Make("c:\\a.exe", "X", 2, 80, 0, 0)), 0);
  // The first request has the higher port, yet it comes first because the later parent path
  // decides before the port is looked at.
  EXPECT_LT(ComparePendingRequests(*Make("p", "z", 2, 80, 0, 0), *Make("p", "y", 1, 1, 0, 0)), 0);
  // Then port ascending: 25 before 80.
  EXPECT_LT(ComparePendingRequests(*Make("p", "q", 2, 25, 0, 0), *Make("p", "q", 2, 80, 0, 0)), 0);
  // Addresses and tags are unsigned: 0xF0000000 comes after 0x10000000,
  // whereas a signed difference of the two would say the opposite.
  EXPECT_LT(
      ComparePendingRequests(*Make("p", "q", 2, 80, 0x10000000, 0), *Make("p", "q", 2, 80, 0xF0000000, 0)),
      0);
  // With equal addresses the second tag decides. Read as signed, 0x80000001 would be negative and
  // come first.
  EXPECT_LT(ComparePendingRequests(*Make("p", "q", 2, 80, 1, 1), *Make("p", "q", 2, 80, 1, 0x80000001)), 0);
}

TEST(ComparePendingRequestsTest, IsAStrictWeakOrderOverRandomSets) {
  // A fixed seed keeps a failure repeatable with the same build.
  std::mt19937 random(20240601);
  const char* paths[] = {"C:\\a.exe", "C:\\B.exe", "c:\\b.exe", "C:\\c.exe"};
  // Values at the extremes make a signed difference overflow.
  const std::uint32_t values[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF};
  std::vector<std::unique_ptr<CAppRequest>> set;
  for (int i = 0; i < 60; ++i) {
    // The small pools make ties frequent, including paths equal but for case. Without ties the
    // equality checks below would have little to test.
    set.push_back(Make(paths[random() % 4], paths[random() % 4],
                       static_cast<std::uint8_t>(1u << (random() % 4)),
                       static_cast<std::uint16_t>(random() % 3), values[random() % 6], values[random() % 6]));
  }
  for (const auto& a : set) {
    EXPECT_EQ(0, ComparePendingRequests(*a, *a));
    for (const auto& b : set) {
      const int ab = ComparePendingRequests(*a, *b);
      const int ba = ComparePendingRequests(*b, *a);
      // Swapping the arguments must flip the sign.
      ASSERT_EQ(ab<0, ba> 0);
      ASSERT_EQ(ab == 0, ba == 0);
      for (const auto& c : set) {
        if (ab < 0 && ComparePendingRequests(*b, *c) < 0) {
          ASSERT_LT(ComparePendingRequests(*a, *c), 0);
        }
        // Being equal must carry over as well: if a ties with b and b with c, then a ties with c.
        if (ab == 0 && ComparePendingRequests(*b, *c) == 0) {
          ASSERT_EQ(0, ComparePendingRequests(*a, *c));
        }
      }
    }
  }
}

TEST(SortPendingRequestsTest, TakesLongFormsThenSorts) {
  rlx_test::ScopedTempPrefix prefix;
  std::filesystem::create_directories(prefix.drive_c() / "Apps");
  // The file is spelled "Apps\Zed.exe" while the request below says "apps\zed.exe", so the result
  // shows whether the spelling on disk was taken.
  std::ofstream(prefix.drive_c() / "Apps" / "Zed.exe") << "z";
  PendingRequests.Push(Make("C:\\apps\\zed.exe", "", 2, 80, 0, 0));
  PendingRequests.Push(Make("C:\\Missing\\b.exe", "", 2, 80, 0, 0));
  PendingRequests.Push(Make("C:\\Missing\\b.exe", "", 2, 25, 0, 0));
  // Paths sort in descending order, so the two under Missing precede the one under Apps. Between
  // those two the port decides, 25 before 80.
  const CRequestQueue::Requests sorted = PendingRequests.TakeAllSorted();
  EXPECT_TRUE(PendingRequests.Empty());
  ASSERT_EQ(3u, sorted.size());
  EXPECT_EQ("C:\\Missing\\b.exe", sorted[0]->program_path);  // kept: not on disk
  EXPECT_EQ(25, sorted[0]->port);
  EXPECT_EQ(80, sorted[1]->port);
  EXPECT_EQ("C:\\Apps\\Zed.exe", sorted[2]->program_path);
}

}  // namespace
