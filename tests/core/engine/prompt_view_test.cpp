// What the application prompt shows for a request, by its flags, paths,
// protocol, age and choices, without a window: one table for the page's
// case, sub-case, alert, allow text and options, one for the address
// choice with and without zones, and one for what Allow and Deny do.
#include "core/engine/prompt_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_strings.h"
#include "platform/res/resource_bundle.h"

namespace {

constexpr std::uint64_t kNow = 50'000;  // seconds
// In seconds, like the times it is compared with.
constexpr std::int32_t kMaxAppWait = 120;
constexpr std::uint32_t kRemote = 0x5DB8D822;  // 93.184.216.34

// The view's texts come from the installed core strings, so they must be in place before a view is
// chosen. The answer test at the end compares no texts and does without this fixture.
class PromptViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::res::ResourceBundle bundle;
    AddCoreStrings(&bundle.strings);
    platform::res::InstallResources(bundle);
  }
  void TearDown() override { platform::res::InstallResources({}); }
};

// An outgoing TCP request to port 443 of a program with a parent, queued
// `age` seconds ago, never shown yet.
CAppRequest Request(std::uint16_t flags, std::uint64_t age = 0) {
  CAppRequest request(EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 443, 400, 7,
                                           kRemote, 1, 2, flags));
  request.program_path = "C:\\Program Files\\App\\App.exe";
  request.program_folder = "C:\\Program Files\\App";
  request.program_file_name = "App.exe";
  request.parent_path = "C:\\Windows\\Explorer.EXE";
  // The subtraction is unsigned, so an age above kNow would wrap round to a time far in the
  // future.
  request.queued_time = kNow - age;
  return request;
}

TEST_F(PromptViewTest, CaseAlertAndAnswersFollowTheRequest) {
  constexpr std::uint16_t kGiven = kRequestAddressGiven;
  // The alert is markup for the page, which is why it holds a line break tag and why a path put
  // into it has to be escaped, as the row with C:\<b>& checks.
  const std::string kParentChanged =
      "The parent of application has changed!<br>New Parent: C:\\Windows\\Explorer.EXE";
  struct Case {
    const char* name;
    std::uint16_t flags;
    std::uint64_t age;
    const char* program;  // null: the request's own
    const char* parent;   // null: the request's own
    std::int32_t trust;
    std::string case_code, sub_case, alert, allow;
    std::int32_t options;
  };
  // Several rows pin down what wins when conditions meet. A changed program gives case 1 even with
  // the notification or invisible flag. The timeout alert needs an age above the limit, so 121
  // seconds shows it and 120 does not, and a changed parent replaces it. A missing parent replaces
  // the alert of a changed program but leaves its case at 1. The invisible text is appended with a
  // leading space, which remains when it stands alone. Options follow the earlier trust choice,
  // yet an invisible program gets 2 even if it was trusted before.
  const Case cases[] = {
      {"a normal prompt", kGiven, 0, nullptr, nullptr, 0, "5", "1", "", "Allow", 0},
      {"trusted before", kGiven, 0, nullptr, nullptr, 1, "5", "1", "", "Allow", 1},
      {"waited past MaxAppWait", kGiven, kMaxAppWait + 1, nullptr, nullptr, 0, "5", "1",
       "The connection has timed out - rule can still be set.", "Allow", 0},
      {"waited exactly MaxAppWait", kGiven, kMaxAppWait, nullptr, nullptr, 0, "5", "1", "", "Allow", 0},
      {"program changed", kGiven | kRequestProgramChanged, 0, nullptr, nullptr, 0, "1", "0",
       "The SHA1 signature for this application has changed.", "SHA1", 0},
      {"notification only", kGiven | kRequestNotificationOnly, 0, nullptr, nullptr, 0, "2", "0",
       "This connection has been approved - notification only.", "OK", 0},
      {"approved before the service", kGiven | kRequestNoticeUncovered | kRequestKeepAfterMaxWait, 0, nullptr,
       nullptr, 0, "3", "0", "Connection approved before service started", "Allow", 0},
      {"invisible", kGiven | kRequestInvisible, 0, nullptr, nullptr, 1, "4", "0",
       " Application is invisible!", "Allow", 2},
      {"invisible and changed", kGiven | kRequestInvisible | kRequestProgramChanged, 0, nullptr, nullptr, 0,
       "1", "0", "The SHA1 signature for this application has changed. Application is invisible!", "SHA1", 2},
      {"changed outranks notification", kGiven | kRequestProgramChanged | kRequestNotificationOnly, 0,
       nullptr, nullptr, 0, "1", "0", "The SHA1 signature for this application has changed.", "SHA1", 0},
      {"parent changed", kGiven | kRequestParentChanged, 0, nullptr, nullptr, 0, "5", "3", kParentChanged,
       "Allow", 0},
      {"parent's digest changed", kGiven | kRequestParentDigestChanged, kMaxAppWait + 1, nullptr, nullptr, 0,
       "5", "3", kParentChanged, "Allow", 0},
      {"parent path escaped", kGiven | kRequestParentChanged, 0, nullptr, "C:\\<b>&", 0, "5", "3",
       "The parent of application has changed!<br>New Parent: C:\\&lt;b&gt;&amp;", "Allow", 0},
      {"parent gone", kGiven, 0, nullptr, "", 1, "6", "0", "Parent application has gone!", "Allow", 2},
      {"parent gone outranks every alert", kGiven | kRequestProgramChanged, 0, nullptr, "", 0, "1", "0",
       "Parent application has gone!", "SHA1", 0},
      {"application exited", kGiven, 0, "", nullptr, 0, "5", "1", "The application has exited.", "OK", 0},
      {"exited and invisible", kGiven | kRequestInvisible, 0, "", nullptr, 0, "4", "0",
       "The application has exited. Application is invisible!", "OK", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAppRequest request = Request(c.flags, c.age);
    // A null pointer keeps the request's own path, whereas an empty string is a value of its own:
    // it means that the program has exited or the parent has gone.
    if (c.program != nullptr) request.program_path = c.program;
    if (c.parent != nullptr) request.parent_path = c.parent;
    request.trust_choice = c.trust;
    const CPromptView view = ChoosePromptView(request, {}, 0, 1, kNow, kMaxAppWait);
    EXPECT_EQ(c.case_code, view.case_code);
    EXPECT_EQ(c.sub_case, view.sub_case);
    EXPECT_EQ(c.alert, view.alert);
    EXPECT_EQ(c.allow, view.allow_text);
    EXPECT_EQ(c.options, view.options);
  }
}

TEST_F(PromptViewTest, TextsOfTheRequestAndItsPlaceInTheQueue) {
  // The position is counted from 0 but shown from 1, so index 1 of 3 reads as 2 of 3.
  const CPromptView view = ChoosePromptView(Request(kRequestAddressGiven), {}, 1, 3, kNow, kMaxAppWait);
  EXPECT_EQ("app.exe", view.application_name);
  EXPECT_EQ("explorer.exe", view.parent_name);
  EXPECT_EQ("TCP outgoing", view.protocol_text);
  EXPECT_EQ("Port: 443 (https)", view.port_text);
  EXPECT_EQ(": 93.184.216.34", view.address_text);
  EXPECT_EQ("2 of 3", view.position_text);
  EXPECT_TRUE(view.arrows);
  EXPECT_EQ(2, view.port_choice);  // a new request offers any port
  // A single request has no neighbours to move to, so the arrows are off.
  EXPECT_FALSE(ChoosePromptView(Request(kRequestAddressGiven), {}, 0, 1, kNow, kMaxAppWait).arrows);

  // The direction gives the sub-case of a normal prompt.
  struct Direction {
    std::uint8_t bit;
    const char* text;
    const char* sub_case;
  };
  // Incoming gives sub-case 2 and outgoing 1 for both TCP and UDP. A protocol bit of 0 matches no
  // direction and gives an empty text and sub-case 0.
  for (const Direction& d :
       {Direction{kProtoTcpIn, "TCP incoming", "2"}, Direction{kProtoTcpOut, "TCP outgoing", "1"},
        Direction{kProtoUdpIn, "UDP incoming", "2"}, Direction{kProtoUdpOut, "UDP outgoing", "1"},
        Direction{0, "", "0"}}) {
    CAppRequest request = Request(kRequestAddressGiven);
    request.protocol_bit = d.bit;
    const CPromptView shown = ChoosePromptView(request, {}, 0, 1, kNow, kMaxAppWait);
    EXPECT_EQ(d.text, shown.protocol_text) << int{d.bit};
    EXPECT_EQ(d.sub_case, shown.sub_case) << int{d.bit};
  }
}

TEST_F(PromptViewTest, AddressChoiceByZonesAndByTheRequestsEarlierChoice) {
  const std::vector<CZone> zones = {{"Office", 0x0A000000, 0x0AFFFFFF}, {"Web", 0x5DB80000, 0x5DB8FFFF}};
  // Address choice 0 is this address only, 1 any address and 2 a zone. The shown choice is what
  // the page displays and the stored one is what the request keeps, and the two can differ.
  struct Case {
    const char* name;
    std::uint16_t flags;
    std::int32_t address_choice;  // the request's, -1 never shown
    std::int32_t zone_index;
    bool with_zones;
    std::int32_t shown_choice;
    std::int32_t stored_choice, stored_zone;
    bool zone_list_shown, zone_list_enabled;
    const char* address_text;
  };
  // On first showing, the choice is the zone that holds the address, or any address if there are
  // no zones or no address. A choice made earlier is kept, but without an address choice 0 cannot
  // be shown: the page shows 1 while the request keeps 0. The zone list is enabled only for choice
  // 2. It is shown only if zones exist and the case is the normal one, so the notification row has
  // it enabled yet hidden.
  const Case cases[] = {
      {"first shown, in the second zone", kRequestAddressGiven, -1, 0, true, 2, 2, 1, true, true,
       ": 93.184.216.34"},
      {"first shown, no zones", kRequestAddressGiven, -1, 0, false, 1, 1, 0, false, false, ": 93.184.216.34"},
      {"first shown, no address to place", 0, -1, 0, true, 1, 1, 0, true, false, "Listen (no address)"},
      {"chosen before: this address only", kRequestAddressGiven, 0, 1, true, 0, 0, 1, true, false,
       ": 93.184.216.34"},
      {"this address only without an address shows any", 0, 0, 0, true, 1, 0, 0, true, false,
       "Listen (no address)"},
      {"the zone list only in the normal case", kRequestAddressGiven | kRequestNotificationOnly, -1, 0, true,
       2, 2, 1, false, true, ": 93.184.216.34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAppRequest request = Request(c.flags);
    request.address_choice = c.address_choice;
    request.zone_index = c.zone_index;
    // The spans only refer to the zones, so the vector has to live as long as they are used.
    const std::span<const CZone> shown_zones =
        c.with_zones ? std::span<const CZone>(zones) : std::span<const CZone>();
    const CPromptView view = ChoosePromptView(request, shown_zones, 0, 1, kNow, kMaxAppWait);
    EXPECT_EQ(c.shown_choice, view.address_choice);
    EXPECT_EQ(c.stored_choice, view.request_address_choice);
    EXPECT_EQ(c.stored_zone, view.request_zone_index);
    EXPECT_EQ(c.zone_list_shown, view.zone_list_shown);
    EXPECT_EQ(c.zone_list_enabled, view.zone_list_enabled);
    EXPECT_EQ(c.address_text, view.address_text);
  }
}

// Which answer Allow and Deny give, by the case shown and the options.
TEST(PromptAnswerTest, AllowAndDenyByCaseAndOptions) {
  using enum PromptAnswer;
  struct Case {
    const char* case_code;
    std::int32_t options;
    PromptAnswer allow, deny;
  };
  // The options decide between once and a stored rule in case 5 only. Case 3 still allows as a
  // rule with options 2, and case 4 allows just once with options 0, the value that means remember
  // in case 5. An empty case code gives no answer, so a click before anything is shown decides
  // nothing.
  const Case cases[] = {
      {"5", 0, kAllowAsRule, kDisallowAsRule},  // remember
      {"5", 1, kAllowAsRule, kDisallowOnce},    // trust: a deny stores nothing
      {"5", 2, kAllowOnce, kDisallowOnce},      // do not remember
      {"1", 0, kAllowAsRule, kDisallowOnce},    // fresh digests or not now
      {"3", 2, kAllowAsRule, kDisallowOnce},
      {"2", 0, kDismiss, kDismiss},  // a notification is only acknowledged
      {"4", 0, kAllowOnce, kDisallowOnce},
      {"6", 1, kAllowOnce, kDisallowOnce},
      {"", 0, kNone, kNone},  // nothing shown yet
  };
  for (const Case& c : cases) {
    // The case code and options are printed on failure because the rows have no names.
    EXPECT_EQ(c.allow, AllowAnswer(c.case_code, c.options)) << c.case_code << " " << c.options;
    EXPECT_EQ(c.deny, DenyAnswer(c.case_code, c.options)) << c.case_code << " " << c.options;
  }
}

}  // namespace
