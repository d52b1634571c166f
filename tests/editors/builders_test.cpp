// The port and address builders with fake pages: the port builder's mode
// decision, its OK and refusals; the address builder's types, its fields
// and what OK collects.
#include "core/config/zones.h"
#include "editors/rules/dlg_app_rule_ip.h"
#include "editors/rules/dlg_build_port.h"
#include "platform/ui/classic_controls.h"
#include "tests/editors/editor_fixture.h"

namespace rlx_test {
namespace {

// One builder serves every Open of a test, so its ports carry over from one run to the next unless
// Open sets them again. The tests act through the page's calls and read the ports after the dialog
// has closed.
class PortBuilderTest : public EditorTest {
 protected:
  // Opens the builder on first..last; `inside` runs once the page is bound.
  int Open(std::uint16_t first, std::uint16_t last, const std::function<void()>& inside) {
    // The ports go in before the dialog runs because the builder derives its mode, its texts and
    // the enabled boxes from them on opening.
    builder_.first_port = first;
    builder_.last_port = last;
    return RunModal(builder_, [this] { return builder_.page_bound(); }, inside);
  }
  ui::WebView* view() { return builder_.browser().view(); }
  CDlgBuildPort builder_{external_};
};

TEST_F(PortBuilderTest, ModeFollowsThePortsItOpensWith) {
  struct Case {
    std::uint16_t first, last;
    const char* mode;
    bool first_enabled, last_enabled;
    const char* first_text;
    const char* last_text;
  };
  // Equal ports open as a single port, the full 0 to 65535 as any port, and other spans as a
  // range. 0 to 0 is therefore port 0 and not "any". Port 80 is shown with its service, while 0,
  // 1000, 2000 and 65535 stay bare numbers. A disabled box is still filled.
  const Case cases[] = {{80, 80, "0", true, false, "80(TCP-http)", "80(TCP-http)"},
                        {0, 0, "0", true, false, "0", "0"},
                        {1000, 2000, "1", true, true, "1000", "2000"},
                        {0, 65535, "2", false, false, "0", "65535"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(Open(c.first, c.last,
                   [&] {
                     // The page receives the mode as text, in the one argument of its fill call.
                     EXPECT_EQ(LastCall(view(), "RLX_fnSetInitialValues"), (std::vector<std::string>{c.mode}));
                     EXPECT_EQ(builder_.first_combo()->enabled(), c.first_enabled);
                     EXPECT_EQ(builder_.last_combo()->enabled(), c.last_enabled);
                     EXPECT_EQ(builder_.first_combo()->text(), c.first_text);
                     EXPECT_EQ(builder_.last_combo()->text(), c.last_text);
                     Call(view(), "fnPBCancel");
                   }),
              ui::kIdCancel);
  }
}

// The page loaded anew after its web process ended shows the kind the user
// chose, not the one the builder opened with.
TEST_F(PortBuilderTest, APageLoadedAnewGetsTheKindChosen) {
  std::vector<std::string> fill;
  EXPECT_EQ(Open(80, 80,
                 [&] {
                   // The builder opened on 80 to 80, which is mode "0"; this makes the current
                   // mode differ from the opening one, so the two can be told apart after the
                   // reload.
                   Call(view(), "fnPBPortRange");
                   const std::string url = headless::Navigations(*view()).back();
                   // Going to the same address again stands for the reload: the page starts empty
                   // and has to be filled a second time.
                   view()->Navigate(url);
                   // The messages of the new load must run before the last fill call is read, or
                   // the call found would be the one from the opening.
                   ui::PumpPendingMessages();
                   fill = LastCall(view(), "RLX_fnSetInitialValues");
                   Call(view(), "fnPBCancel");
                 }),
            ui::kIdCancel);
  EXPECT_EQ(fill, (std::vector<std::string>{"1"}));
}

TEST_F(PortBuilderTest, OkReadsServicesAndNumbersAndRefusesOutOfRange) {
  struct Case {
    const char* kind;  // the page's radio
    const char* first;
    const char* last;
    std::uint16_t want_first, want_last;
  };
  // The number at the start of a text is what counts, and the service after it may be in either
  // case. For a single port the end follows the start, so the "9" is ignored and "echo" gives 0 to
  // 0. For any port both texts are ignored.
  const Case cases[] = {{"fnPBPortRange", "3000", "2000", 3000, 3000},  // the end is never below the start
                        {"fnPBPortRange", "21(tcp-FTP)", "80(TCP-http)", 21, 80},
                        {"fnPBSinglePort", "echo", "9", 0, 0},  // a name alone reads as 0
                        {"fnPBPortAny", "", "", 0, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    ASSERT_EQ(Open(5, 6,
                   [&] {
                     // Opening on 5 to 6 gives range mode with both boxes enabled, so the texts
                     // can be typed before the kind is chosen.
                     builder_.first_combo()->UserSetText(c.first);
                     builder_.last_combo()->UserSetText(c.last);
                     Call(view(), c.kind);
                     Call(view(), "fnPBOK");
                   }),
              ui::kIdOk);
    EXPECT_EQ(builder_.first_port, c.want_first);
    EXPECT_EQ(builder_.last_port, c.want_last);
  }
  // One value above the range and one below it. The kind stays a range, so the end box is read and
  // checked.
  for (const char* bad : {"70000", "-1"}) {
    SCOPED_TRACE(bad);
    // The list of message boxes grows across the loop, so each pass compares with the count it
    // started from.
    const std::size_t boxes = headless::MessageBoxes().size();
    EXPECT_EQ(Open(5, 6,
                   [&] {
                     builder_.last_combo()->UserSetText(bad);
                     Call(view(), "fnPBOK");
                     // A refused OK leaves the dialog open with its ports untouched, and the user
                     // can correct the text.
                     EXPECT_TRUE(builder_.exists());
                     Call(view(), "fnPBCancel");
                   }),
              ui::kIdCancel);
    ASSERT_EQ(headless::MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(headless::MessageBoxes().back().text, "Please enter a valid port number. The range is: 0 - 65535");
    // The first port was valid, yet it is not stored on its own: after a refusal and Cancel both
    // ports are those the builder opened with.
    EXPECT_EQ(builder_.first_port, 5);
    EXPECT_EQ(builder_.last_port, 6);
  }
}

class AddressBuilderTest : public EditorTest {
 protected:
  // This waits for a native radio button and not for the page, so `inside` may run before the page
  // has loaded. A test that needs the loaded page has to wait for it.
  int Open(const CAddrSpec& address, const std::function<void()>& inside) {
    builder_.address = address;
    return RunModal(
        builder_, [this] { return builder_.exists() && builder_.GetDlgItem(CDlgAppRuleIP::IDC_SINGLE) != nullptr; },
        inside);
  }
  ui::Button* Radio(int id) { return builder_.Item<ui::Button>(id); }
  ui::IpAddress* Field(int id) { return builder_.Item<ui::IpAddress>(id); }
  // OK belongs to the page, so it is given as the page's call and not as a click on a native
  // button.
  void Ok() { Call(builder_.browser().view(), "fnARIPApplyOK"); }

  CDlgAppRuleIP builder_{external_};
};

TEST_F(AddressBuilderTest, TypeOfTheOpenedAddressAndItsFields) {
  CAddrSpec any;
  // The whole address space is stored as a range, but the builder has to open it as Any.
  any.SetRange(0, 0xFFFFFFFF);
  CAddrSpec range;
  range.SetRange(0x0A000001, 0x0A000009);
  CAddrSpec single;
  single.SetSingle(0x0A000005);
  CAddrSpec zone;
  zone.kind = kAddrZone;
  zone.zone_name = "Office";
  // The order of the rows matters, since all of them share one builder. The zone comes first,
  // while the label still has its first text. The single address then changes it to "IP Address:",
  // and Any has to put "Start Range:" back.
  const std::tuple<CAddrSpec, int, bool, bool, std::string> cases[] = {
      // A zone or a name leaves the label as it was: first, the template's.
      {zone, CDlgAppRuleIP::kZone, false, false, "Start Range:"},
      {single, CDlgAppRuleIP::kSingle, true, false, "IP Address:"},
      {any, CDlgAppRuleIP::kAny, false, false, "Start Range:"},
      {range, CDlgAppRuleIP::kRange, true, true, "Start Range:"}};
  for (const auto& one : cases) {
    // Captured by value: clang 14 cannot capture structured bindings.
    const auto& [address, type, start_on, end_on, label] = one;
    SCOPED_TRACE(type);
    EXPECT_EQ(Open(address,
                   [&, type = type, start_on = start_on, end_on = end_on, label = label] {
                     EXPECT_EQ(builder_.type(), type);
                     EXPECT_EQ(Field(CDlgAppRuleIP::IDC_START)->enabled(), start_on);
                     EXPECT_EQ(Field(CDlgAppRuleIP::IDC_END)->enabled(), end_on);
                     EXPECT_EQ(builder_.GetDlgItem(CDlgAppRuleIP::IDC_LABEL)->text(), label);
                     // No zones stored: the Zone radio is disabled, its list empty.
                     EXPECT_FALSE(Radio(CDlgAppRuleIP::IDC_ZONE_RADIO)->enabled());
                     EXPECT_EQ(builder_.Item<ui::ComboBox>(CDlgAppRuleIP::IDC_ZONE)->count(), 0);
                     Call(builder_.browser().view(), "fnARIPApplyCancel");
                   }),
              ui::kIdCancel);
  }
}

TEST_F(AddressBuilderTest, SingleRadioReadsSingleOnceThePageHasLoaded) {
  CAddrSpec single;
  EXPECT_EQ(Open(single,
                 [&] {
                   // Open returns control as soon as the radio exists, so the label is read after
                   // the document is ready.
                   ui::RunLoopUntil([&] { return builder_.browser().view()->document_ready(); });
                   EXPECT_EQ(Radio(CDlgAppRuleIP::IDC_SINGLE)->text(), "Single");
                   Ok();
                 }),
            ui::kIdOk);
}

TEST_F(AddressBuilderTest, RangeSwitchedToSingleStoresEndEqualToStart) {
  CAddrSpec range;
  range.SetRange(0x0A000001, 0x0A000009);
  ASSERT_EQ(Open(range,
                 [&] {
                   // The end field held the 9 of the range. Switching to Single disables it, and
                   // OK then takes the start for both ends instead of the old value.
                   Radio(CDlgAppRuleIP::IDC_SINGLE)->UserClick();
                   EXPECT_FALSE(Field(CDlgAppRuleIP::IDC_END)->enabled());
                   Ok();
                 }),
            ui::kIdOk);
  EXPECT_EQ(builder_.address.kind, kAddrSingle);
  EXPECT_EQ(builder_.address.start, 0x0A000001u);
  EXPECT_EQ(builder_.address.end, 0x0A000001u);
}

TEST_F(AddressBuilderTest, ZonesFillTheListAndTheStoredZoneIsSelected) {
  std::vector<CZone> zones(2);
  zones[0].name = "Home";
  zones[1].name = "Office";
  // The zones are stored before the dialog opens, because it fills its list from them then. This
  // also enables the Zone radio, which is disabled when no zones exist.
  ASSERT_TRUE(WriteZones(zones, 0));
  CAddrSpec zone;
  zone.kind = kAddrZone;
  zone.zone_name = "Office";
  ASSERT_EQ(Open(zone,
                 [&] {
                   EXPECT_TRUE(Radio(CDlgAppRuleIP::IDC_ZONE_RADIO)->enabled());
                   // "Office" is the second stored zone, so its index is 1; the builder finds it
                   // by the name in the address.
                   EXPECT_EQ(builder_.Item<ui::ComboBox>(CDlgAppRuleIP::IDC_ZONE)->cur_sel(), 1);
                   // Choosing the other entry shows that OK stores the name now selected and not
                   // the one it opened with.
                   builder_.Item<ui::ComboBox>(CDlgAppRuleIP::IDC_ZONE)->UserSelect(0);
                   Ok();
                 }),
            ui::kIdOk);
  EXPECT_EQ(builder_.address.kind, kAddrZone);
  EXPECT_EQ(builder_.address.zone_name, "Home");
}

// Mend: a host name chosen after "Any" holds the unresolved mark, not the
// 0.0.0.0 - 255.255.255.255 the address fields still show; an unchanged
// name keeps the range it was resolved to.
TEST_F(AddressBuilderTest, NewHostNameHoldsTheUnresolvedMark) {
  CAddrSpec any;
  any.SetRange(0, 0xFFFFFFFF);
  ASSERT_EQ(Open(any,
                 [&] {
                   // The radio is chosen before the name is typed, so the address changes its kind
                   // from a range to a host name.
                   Radio(CDlgAppRuleIP::IDC_NAME_RADIO)->UserClick();
                   builder_.Item<ui::Edit>(CDlgAppRuleIP::IDC_NAME)->UserSetText("mail.example.org");
                   Ok();
                 }),
            ui::kIdOk);
  EXPECT_EQ(builder_.address.kind, kAddrHostName);
  EXPECT_EQ(builder_.address.host_name, "mail.example.org");
  EXPECT_EQ(builder_.address.start, kUnresolvedAddress);
  EXPECT_EQ(builder_.address.end, kUnresolvedAddress);

  CAddrSpec resolved;
  resolved.kind = kAddrHostName;
  resolved.host_name = "mail.example.org";
  resolved.start = 0x5DB8D822;
  resolved.end = 0x5DB8D823;
  // OK without any edit must give back the resolved range exactly, so opening and confirming a
  // rule does not lose it.
  ASSERT_EQ(Open(resolved, [&] { Ok(); }), ui::kIdOk);
  EXPECT_EQ(builder_.address.start, 0x5DB8D822u);
  EXPECT_EQ(builder_.address.end, 0x5DB8D823u);

  // The same resolved address is opened again, this time with another name typed. The stored range
  // belonged to the old name and must not be kept for the new one.
  ASSERT_EQ(Open(resolved,
                 [&] {
                   builder_.Item<ui::Edit>(CDlgAppRuleIP::IDC_NAME)->UserSetText("news.example.org");
                   Ok();
                 }),
            ui::kIdOk);
  EXPECT_EQ(builder_.address.start, kUnresolvedAddress);
}

}  // namespace
}  // namespace rlx_test
