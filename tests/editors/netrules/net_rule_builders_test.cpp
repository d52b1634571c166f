// The address and port builders: the kind each side opens as, what OK
// stores for each kind, set editing and the messages of refused ports.
#include "core/config/zones.h"
#include <ostream>

#include "tests/editors/netrules/net_rule_fixture.h"

namespace rlx_test {
namespace {

// --- Address builder ---

struct OpenCase {
  const char* name;
  friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
  // The side as stored, put into the builder before it opens.
  CNetAddrSpec side;
  // First argument of the page's fill, a code of its own and not the stored type: a stored range
  // opens as 2, as 4 when it names a zone and as 5 when it holds a host name.
  int page_type;
  bool start_enabled, end_enabled, zone_enabled;
};

class AddressBuilderOpenTest : public NetRulesTest, public ::testing::WithParamInterface<OpenCase> {};

// Opens the builder on the stored side, copies what page and controls show from inside the modal
// loop, then cancels. The checks follow once DoModal has returned.
TEST_P(AddressBuilderOpenTest, SideOpensAsItsKind) {
  const OpenCase& c = GetParam();
  // Two zones, so that the zone list's selection can be told from its default: a side without a
  // zone name shows "Office", the first, while "ZoneOverRange" must move to "Lab".
  std::vector<CZone> zones = {{"Office", Ip(10, 0, 0, 0), Ip(10, 0, 0, 255)}, {"Lab", Ip(10, 9, 0, 0), Ip(10, 9, 0, 9)}};
  ASSERT_TRUE(WriteZones(zones, 0));
  CDlgNwIP& ip = editor().address_builder();
  // The builder works on the side held here, so it is set before DoModal.
  ip.address() = c.side;
  std::vector<std::string> init;
  bool start = false, end = false, zone = false;
  std::string zone_text;
  // Set up before DoModal, which blocks until the dialog ends. The steps therefore have to end it
  // themselves, here through the page's Cancel, or the test would hang.
  OnceBound(ip, [&] {
    init = LastCall(ip, "RLX_FnSetInitValues");
    start = ip.start_control()->enabled();
    end = ip.end_control()->enabled();
    zone = ip.zone_combo()->enabled();
    // Read even where the list is disabled: it still has a selection then.
    zone_text = ip.zone_combo()->ItemText(ip.zone_combo()->cur_sel());
    Page(ip, "fnIPDlgApplyCancel");
  });
  EXPECT_EQ(ip.DoModal(&host_), platform::ui::kIdCancel);
  // The fill is the kind's code as decimal text and the host name. "Name" gives {"5",
  // "db.example"}; "ZoneOverRange" gives {"4", ""}, the zone being shown by the list and not by
  // this call.
  EXPECT_EQ(init, (std::vector<std::string>{std::to_string(c.page_type), c.side.host_name}));
  EXPECT_EQ(start, c.start_enabled);
  EXPECT_EQ(end, c.end_enabled);
  EXPECT_EQ(zone, c.zone_enabled);
  EXPECT_EQ(zone_text, c.side.zone_name.empty() ? "Office" : c.side.zone_name);
}

// The order in a side is type, negation, start, end, zone name, host name. The last row holds a
// type that is none of the known kinds: the page gets 0 and both address controls stay usable.
INSTANTIATE_TEST_SUITE_P(
    Sides, AddressBuilderOpenTest,
    ::testing::Values(OpenCase{"Single", {kNetAddrSingle, 0, Ip(1, 2, 3, 4), 0, "", ""}, 1, true, false, false},
                      OpenCase{"Range", {kNetAddrRange, 0, 1, 2, "", ""}, 2, true, true, false},
                      OpenCase{"Masked", {kNetAddrMaskRange, 0, 1, 2, "", ""}, 3, true, true, false},
                      // A range side that names a zone opens as the zone.
                      OpenCase{"ZoneOverRange", {kNetAddrRange, 0, 1, 2, "Lab", ""}, 4, false, false, true},
                      OpenCase{"Name", {kNetAddrRange, 0, 1, 2, "", "db.example"}, 5, false, false, false},
                      OpenCase{"Any", {kNetAddrAny, 0, 0, 0xFFFFFFFF, "", ""}, 6, false, false, false},
                      OpenCase{"UnknownType", {3, 0, 0, 0, "", ""}, 0, true, true, false}),
    [](const auto& test) { return std::string(test.param.name); });

struct ApplyCase {
  const char* name;
  friend void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }
  // The side the builder opens on; its negation has to come through OK unchanged.
  CNetAddrSpec before;
  const char* kind;  // the radio the user picks ("" none)
  // Entered only where the picked kind leaves the control enabled; the zeros of the zone, "Any"
  // and name rows are placeholders.
  std::uint32_t start_control, end_control;
  // Sent as the argument of the page's OK, the way a typed name reaches the dialog.
  const char* host_name;
  CNetAddrSpec after;
};

class AddressBuilderApplyTest : public NetRulesTest, public ::testing::WithParamInterface<ApplyCase> {};

// Picks a kind, fills the controls that are on, sends OK and compares the whole stored side, so a
// field left over from the former kind fails the test.
TEST_P(AddressBuilderApplyTest, OkStoresTheKindsRow) {
  const ApplyCase& c = GetParam();
  std::vector<CZone> zones = {{"Office", Ip(10, 0, 0, 0), Ip(10, 0, 0, 255)}};
  ASSERT_TRUE(WriteZones(zones, 0));
  CDlgNwIP& ip = editor().address_builder();
  ip.address() = c.before;
  OnceBound(ip, [&] {
    // An empty kind sends no call, so the dialog keeps the kind it opened as. The two name rows
    // that start from kNamedSide use this.
    if (*c.kind != '\0') {
      Page(ip, "fnSetNWIPType", {c.kind});
      // The kind decides which controls are enabled, so its call must be handled before the checks
      // below.
      platform::ui::PumpPendingMessages();
    }
    if (ip.start_control()->enabled()) ip.start_control()->SetAddress(c.start_control);
    if (ip.end_control()->enabled()) ip.end_control()->SetAddress(c.end_control);
    Page(ip, "fnIPDlgApplyOK", {c.host_name});
  });
  EXPECT_EQ(ip.DoModal(&host_), platform::ui::kIdOk);
  EXPECT_EQ(ip.address(), c.after);
}

// Negated and with two different addresses, so the rows can show what OK keeps: "Any" replaces the
// range and clears the name but leaves negation at 1, and "SameName" must return this side
// untouched.
const CNetAddrSpec kNamedSide{kNetAddrRange, 1, Ip(10, 0, 0, 7), Ip(10, 0, 0, 8), "", "db.example"};

INSTANTIATE_TEST_SUITE_P(
    Kinds, AddressBuilderApplyTest,
    ::testing::Values(
        // "Single IP": end = start whatever the end control shows.
        ApplyCase{"SingleIp", kNamedSide, "1", Ip(1, 2, 3, 4), Ip(9, 9, 9, 9), "",
                  {kNetAddrSingle, 1, Ip(1, 2, 3, 4), Ip(1, 2, 3, 4), "", ""}},
        // A range typed backwards is kept so.
        ApplyCase{"RangeBackwards", {}, "2", Ip(10, 0, 0, 9), Ip(10, 0, 0, 1), "",
                  {kNetAddrRange, 0, Ip(10, 0, 0, 9), Ip(10, 0, 0, 1), "", ""}},
        ApplyCase{"Masked", {}, "3", Ip(192, 168, 0, 0), Ip(255, 255, 0, 0), "",
                  {kNetAddrMaskRange, 0, Ip(192, 168, 0, 0), Ip(255, 255, 0, 0), "", ""}},
        ApplyCase{"Zone", {}, "4", 0, 0, "", {kNetAddrMaskRange, 0, 0, 0, "Office", ""}},
        // "Any": every address, both names emptied.
        ApplyCase{"Any", kNamedSide, "6", 0, 0, "", {kNetAddrAny, 1, 0, 0xFFFFFFFF, "", ""}},
        // A name chosen after "Any" is stored unresolved, not as every
        // address.
        ApplyCase{"NameAfterAny", {kNetAddrAny, 0, 0, 0xFFFFFFFF, "", ""}, "5", 0, 0, "new.example",
                  {kNetAddrRange, 0, kUnresolvedNameAddress, kUnresolvedNameAddress, "", "new.example"}},
        ApplyCase{"ChangedName", kNamedSide, "", 0, 0, "other.example",
                  {kNetAddrRange, 1, kUnresolvedNameAddress, kUnresolvedNameAddress, "", "other.example"}},
        // The same name keeps its last resolved range.
        ApplyCase{"SameName", kNamedSide, "", 0, 0, "db.example", kNamedSide}),
    [](const auto& test) { return std::string(test.param.name); });

// The page sends OK for "Name" only with a name; without zones the zone
// list stays off whatever the kind.
TEST_F(NetRulesTest, AddressBuilderWithoutZonesKeepsTheZoneListOff) {
  CDlgNwIP& ip = editor().address_builder();
  ip.address() = CNetAddrSpec();
  bool zone_enabled = true;
  OnceBound(ip, [&] {
    // The zone kind, which enables the list when there are zones.
    Page(ip, "fnSetNWIPType", {"4"});
    platform::ui::PumpPendingMessages();
    zone_enabled = ip.zone_combo()->enabled();
    Page(ip, "fnIPDlgApplyCancel");
  });
  EXPECT_EQ(ip.DoModal(&host_), platform::ui::kIdCancel);
  EXPECT_FALSE(zone_enabled);
  // Cancel drops the picked kind: the side is still the default one.
  EXPECT_EQ(ip.address(), CNetAddrSpec());
}

// The page of `dialog` loaded anew, as after its web process ended: a new
// document completes in the same view.
template <typename Dialog>
void LoadPageAnew(Dialog& dialog) {
  platform::ui::WebView* view = dialog.browser().view();
  // Counted before navigating, so that the wait below ends on the new load and not on an earlier
  // one.
  const std::size_t navigations = headless::Navigations(*view).size();
  dialog.browser().Navigate(view->url());
  platform::ui::RunLoopUntil([&] { return headless::Navigations(*view).size() == navigations + 1; });
  // Handles what the load left queued, so that callers find the new fill in LastCall.
  platform::ui::PumpPendingMessages();
}

// A page loaded anew shows what the dialog holds now, the kind the user
// chose included, not what it opened with (nor an empty page). Each
// dialog: what the user changes, then the page's fill after the reload.
TEST_F(NetRulesTest, APageLoadedAnewGetsTheDialogsCurrentValues) {
  std::vector<std::string> ip_fill, port_fill, editor_fill, editor_first_fill;
  CDlgNwIP& ip = editor().address_builder();
  ip.address() = CNetAddrSpec{kNetAddrSingle, 0, Ip(1, 2, 3, 4), 0, "", ""};
  OnceBound(ip, [&] {
    // The side itself still says Single; only the open dialog knows of the new kind. A fill made
    // from the stored side would send "1" again.
    Page(ip, "fnSetNWIPType", {"6"});  // Any
    platform::ui::PumpPendingMessages();
    LoadPageAnew(ip);
    ip_fill = LastCall(ip, "RLX_FnSetInitValues");
    Page(ip, "fnIPDlgApplyCancel");
  });
  EXPECT_EQ(ip.DoModal(&host_), platform::ui::kIdCancel);
  EXPECT_EQ(ip_fill, (std::vector<std::string>{"6", ""}));

  CDlgNWPort& port = editor().port_builder();
  port.ports().CopyFrom(CNetPortSpec());
  OnceBound(port, [&] {
    Page(port, "fnCfgSetPortType", {"2"});  // a set
    platform::ui::PumpPendingMessages();
    port.set_entry_combo()->UserSetText("443");
    // "1" adds the typed entry to the set.
    Page(port, "fnCfgSetTypePortValue", {"1"});
    platform::ui::PumpPendingMessages();
    LoadPageAnew(port);
    port_fill = LastCall(port, "RLX_FnSetInitValues");
    Page(port, "fnCfgPortCancel");
  });
  port.DoModal(&host_);
  // The page gets the set without the trailing comma that the stored text carries.
  EXPECT_EQ(port_fill, (std::vector<std::string>{"2", "443"}));

  // Counts the fills over both loads. Without it, a reload that sent nothing would pass, since
  // LastCall would find the first fill again and the two would be equal.
  std::size_t editor_fills = 0;
  OnceBound(editor(), [&] {
    editor_first_fill = LastCall(editor(), "RLX_fnSetInitialValues");
    LoadPageAnew(editor());
    editor_fill = LastCall(editor(), "RLX_fnSetInitialValues");
    for (const auto& call : headless::PageCalls(*editor().browser().view())) {
      editor_fills += call.function == "RLX_fnSetInitialValues" ? 1 : 0;
    }
    Page(editor(), "fnCfgNWRuleApplyCancel");
  });
  CNetRule rule;
  editor().Edit(rule, false, &host_);
  // LastCall answers an empty list when there was no call, and two empty lists would compare
  // equal.
  EXPECT_FALSE(editor_first_fill.empty());
  EXPECT_EQ(editor_fills, 2u);
  EXPECT_EQ(editor_fill, editor_first_fill);
}

// --- Port builder ---

class PortBuilderTest : public NetRulesTest {
 protected:
  // The editor's own builder, the same object on each call, so a test can read ports() after the
  // dialog has closed.
  CDlgNWPort& port() { return editor().port_builder(); }
  // Runs the builder on `side`: `steps` inside, then the page's OK.
  int Run(const CNetPortSpec& side, const std::function<void()>& steps) {
    // `steps` must leave the dialog open, and the closing OK must be one the builder accepts; a
    // refused OK would keep the modal loop running. The OK passes empty texts, so the stored ports
    // come from the combos and the set.
    port().ports().CopyFrom(side);
    OnceBound(port(), [&] {
      steps();
      platform::ui::PumpPendingMessages();
      Page(port(), "fnCfgUpdatethePorttoNW", {"", ""});
    });
    return port().DoModal(&host_);
  }
  // Needs the set kind chosen first. The call is handled before returning, so the next entry meets
  // the updated set; a refused entry shows up in Messages().
  void Add(const std::string& entry) {
    port().set_entry_combo()->UserSetText(entry);
    Page(port(), "fnCfgSetTypePortValue", {"1"});
    platform::ui::PumpPendingMessages();
  }
  // Texts of the message boxes so far, oldest first.
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& box : headless::MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
};

TEST_F(PortBuilderTest, SetStaysAscendingRefusesRepeatsAndASeventeenthPort) {
  std::vector<std::string> shown;
  std::string after_clear;
  ASSERT_EQ(Run(CNetPortSpec(), [&] {
              Page(port(), "fnCfgSetPortType", {"2"});
              platform::ui::PumpPendingMessages();
              EXPECT_TRUE(port().set_entry_combo()->visible());
              EXPECT_FALSE(port().first_combo()->visible());
              // Entered out of order on purpose: 80, 21, 443 must be shown as 21,80,443.
              Add("80");
              Add("21");
              Add("443");
              shown = LastCall(port(), "RLX_FnSetStringValues");
              Add("21(TCP-ftp)");  // 21 again, by its service
              Add("70000");
              // Three ports are in the set, as the two refused entries added none, so 1000 to 1012
              // bring it to sixteen and 9999 is the seventeenth. The loop watches the set's size
              // and relies on these ports being accepted.
              for (int p = 1000; port().ports().port_set.size() < 16; ++p) Add(std::to_string(p));
              Add("9999");
              // "2" empties the set. The port added afterwards shows that the limit counts what
              // the set holds now.
              Page(port(), "fnCfgSetTypePortValue", {"2"});
              platform::ui::PumpPendingMessages();
              after_clear = port().ports().set;
              Add("8080");
            }),
            platform::ui::kIdOk);
  EXPECT_EQ(shown, (std::vector<std::string>{"21,80,443"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Value already defined",
                                                  "Please enter a valid port number. The range is: 0 - 65535",
                                                  "Maximum 16 ports can be defined for this option."}));
  EXPECT_EQ(after_clear, "");
  EXPECT_EQ(port().ports().type, kNetPortSet);
  EXPECT_EQ(port().ports().set, "8080,");
}

struct PortOkCase {
  const char* name;
  friend void PrintTo(const PortOkCase& c, std::ostream* os) { *os << c.name; }
  CNetPortSpec before;
  const char* kind;  // "" keeps the kind the side opened as
  // Typed only into a combo that the kind leaves enabled.
  const char* first;
  const char* last;
  CNetPortSpec after;  // the port set is not compared
};

class PortBuilderOkTest : public PortBuilderTest, public ::testing::WithParamInterface<PortOkCase> {};

TEST_P(PortBuilderOkTest, OkStoresByKind) {
  const PortOkCase& c = GetParam();
  ASSERT_EQ(Run(c.before, [&] {
              if (*c.kind != '\0') {
                Page(port(), "fnCfgSetPortType", {c.kind});
                platform::ui::PumpPendingMessages();
              }
              if (port().first_combo()->enabled()) port().first_combo()->UserSetText(c.first);
              if (port().last_combo()->enabled()) port().last_combo()->UserSetText(c.last);
            }),
            platform::ui::kIdOk);
  CNetPortSpec got = port().ports();
  // Ports() fills in the set's text but not port_set, so the parsed ports are dropped from a copy
  // before comparing.
  got.port_set.clear();
  EXPECT_EQ(got, c.after);
}

CNetPortSpec Ports(std::int32_t type, std::int32_t start, std::int32_t end, const char* set, std::int32_t negation = 0) {
  CNetPortSpec spec;
  spec.type = type;
  spec.start = start;
  spec.end = end;
  spec.set = set;
  spec.negation = negation;
  return spec;
}

// In "SingleByService" the number is read from the front of "80(TCP-http)"; the old end 2 and set
// "0" are cleared, and negation stays 1. "Any" replaces 5 and 6 with 0 and 65535.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PortBuilderOkTest,
    ::testing::Values(PortOkCase{"SingleByService", Ports(kNetPortRange, 1, 2, "0", 1), "0", "80(TCP-http)", "",
                                 Ports(kNetPortSingle, 80, 0, "", 1)},
                      // 2000 to 1000 is kept in that order.
                      PortOkCase{"RangeBackwards", CNetPortSpec(), "1", "2000", "1000",
                                 Ports(kNetPortRange, 2000, 1000, "")},
                      PortOkCase{"EmptySet", CNetPortSpec(), "2", "", "", Ports(kNetPortSet, 0, 0, "")},
                      PortOkCase{"AnyWhateverTheCombosHeld", Ports(kNetPortRange, 5, 6, "0"), "3", "", "",
                                 Ports(kNetPortAny, 0, 65535, "")},
                      // A set side opens as the set and keeps it.
                      PortOkCase{"SetKept", Ports(kNetPortSet, 0, 0, "21,80,"), "", "", "",
                                 Ports(kNetPortSet, 0, 0, "21,80,")}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PortBuilderTest, BadFirstPortKeepsTheBuilderOpen) {
  bool open_after_bad = false;
  port().ports().CopyFrom(CNetPortSpec());
  // Not done through Run, which ends with OK: that OK is refused here, so the steps need a Cancel
  // to end the loop.
  OnceBound(port(), [&] {
    Page(port(), "fnCfgSetPortType", {"1"});
    // One above the highest port, 65535.
    port().first_combo()->UserSetText("65536");
    Page(port(), "fnCfgUpdatethePorttoNW", {"", ""});
    platform::ui::PumpPendingMessages();
    // Read after the refused OK is handled and before Cancel, the one moment that shows the
    // builder stayed open.
    open_after_bad = port().visible();
    Page(port(), "fnCfgPortCancel");
  });
  EXPECT_EQ(port().DoModal(&host_), platform::ui::kIdCancel);
  EXPECT_TRUE(open_after_bad);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Please enter a valid port number. The range is: 0 - 65535"}));
}

}  // namespace
}  // namespace rlx_test
