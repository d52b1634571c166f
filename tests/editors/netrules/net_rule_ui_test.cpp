// The network-rule editor and both builders with their real pages in
// WebKitGTK under Xvfb: a rule built with the address and the port
// builder is stored, the stand-in network engine reads it and the list
// shows it. Shots (net_rule_editor.png, net_rule_ip_builder.png,
// net_rule_port_builder.png, net_rule_list.png) go to the test's
// temporary folder, or to RLX_SHOTS_DIR when set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "console/controls/net_rule_list.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/net_rules_store.h"
#include "core/config/zones.h"
#include "core/wire/network_engine_device.h"
#include "editors/netrules/dlg_nw_rule.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/support/stand_in_engines.h"
#include "tests/support/ui_display.h"

namespace {

namespace ui = platform::ui;
namespace gtk = platform::ui::gtk;

constexpr int kMaxTurns = 2000;  // of at most 20 ms each
constexpr std::uint32_t kBanner = 0x1f4f8f;

class Host : public CDialog {
 public:
  explicit Host(std::function<void()> reload)
      : CDialog(Template()),
        list([this](CNetRule& rule, bool adding, ui::Window* owner) { return editor.Edit(rule, adding, owner); },
             std::move(reload)) {}
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.title = "Network Rules";
    t.cx = 400;
    t.cy = 120;
    t.visible = true;
    t.controls = {{ui::ControlKind::kListView, 1264, "", 0, 0, 400, 120, 0}};
    return t;
  }
  CDlgNwRule editor;
  CNetRuleList list;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    list.SubclassDlgItem(1264, this);
    return TRUE;
  }
};

// Runs the loop until `dialog` shows its bound page with the banner drawn.
template <typename Dialog>
bool Shown(Dialog& dialog) {
  return ui::RunLoopForTest(
             [&] {
               return dialog.visible() && dialog.page_bound() && dialog.browser().view() != nullptr &&
                      dialog.browser().view()->document_ready();
             },
             kMaxTurns) &&
         ui::RunLoopForTest([&] { return gtk::SnapshotForTest(dialog).At(100, 5) != 0xffffff; }, kMaxTurns);
}

void Script(CExplorer1& browser, const std::string& script) { gtk::RunPageScriptForTest(*browser.view(), script); }

// Whether the shot shows dark text (blue below half) anywhere in the box
// from (left, top) to (right, bottom), edges excluded.
bool DarkTextIn(const gtk::Snapshot& shot, int left, int top, int right, int bottom) {
  for (int y = top; y < std::min(bottom, shot.height); ++y)
    for (int x = left; x < std::min(right, shot.width); ++x)
      if ((shot.At(x, y) & 0xff) < 0x80) return true;
  return false;
}

// Whether rows top to bottom (excluded) differ between two shots of one
// window: a text box in that band shows another text.
bool BandChanged(const gtk::Snapshot& before, const gtk::Snapshot& now, int top, int bottom) {
  if (now.width != before.width || now.height < bottom || before.height < bottom) return false;
  const auto row = [](const gtk::Snapshot& shot, int y) {
    return shot.rgb.begin() + static_cast<std::ptrdiff_t>(y) * shot.width * 3;
  };
  return !std::equal(row(before, top), row(before, bottom), row(now, top));
}

TEST(NetRuleUiTest, RuleBuiltWithBothBuildersIsStoredAndListed) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    rlx_test::ScopedStandInEngines stand_in;
    platform::res::InstallResources(ConsoleResourceBundle());
    std::vector<CZone> zones = {{"Home network", 0xC0A80000, 0xC0A8FFFF}, {"Office", 0x0A000000, 0x0AFFFFFF}};
    ASSERT_TRUE(WriteZones(zones, 0));
    CExternalDispatch external;
    external.Install();
    CInspectDevice device(kInspectDeviceName);
    Host host([&] { device.ReloadConfig(); });
    ASSERT_TRUE(host.Create(nullptr));
    external.SetMainDialog(&host);
    ASSERT_TRUE(host.list.Init());

    bool editor_shown = false, ip_shown = false, port_shown = false;
    std::uint32_t editor_banner = 0, ip_banner = 0, port_banner = 0;
    int ip_width = 0;
    ui::PostTask(host.hwnd(), [&] {
      CDlgNwRule& editor = host.editor;
      editor_shown = Shown(editor);
      if (!editor_shown) return editor.fnCfgNWRuleApplyCancel();
      // The boxes as the page fills them at first: any address, any port.
      ui::RunLoopForTest([&] { return DarkTextIn(gtk::SnapshotForTest(editor), 150, 130, 295, 150); }, kMaxTurns);
      const gtk::Snapshot first = gtk::SnapshotForTest(editor);
      Script(editor.browser(), "var p = document.getElementById('protocol'); p.selectedIndex = 0;"
                               "p.dispatchEvent(new Event('change'));");

      // Source address: a range, typed into the IP-address controls.
      ui::PostTask(host.hwnd(), [&] {
        CDlgNwIP& ip = editor.address_builder();
        ip_shown = Shown(ip);
        if (ip_shown) {
          Script(ip.browser(), "document.querySelector('input[value=\"2\"]').click()");
          ui::RunLoopForTest([&] { return ip.page_type() == CDlgNwIP::kRange; }, kMaxTurns);
          ip.start_control()->SetAddress(0xC0A80164);  // 192.168.1.100
          ip.end_control()->SetAddress(0xC0A801C8);    // 192.168.1.200
          gtk::PaintForTest(ip);
          // The range's fields change the page's layout; under load the
          // page is drawn again some frames later.
          ui::RunLoopForTest([&] { return gtk::SnapshotForTest(ip).At(100, 43) == kBanner; }, kMaxTurns);
          const auto ip_shot = gtk::SnapshotForTest(ip, rlx_test::ShotPath("net_rule_ip_builder.png"));
          ip_banner = ip_shot.At(100, 43);
          ip_width = ip_shot.width;
        }
        // The page's Ok stores the range before the run ends.
        Script(ip.browser(), "document.getElementById('btnOk').click()");
        if (!ui::RunLoopForTest([&] { return ip.address().type == kNetAddrRange; }, kMaxTurns))
          ip.fnIPDlgApplyCancel();
      });
      editor.fnCfgNWRuleBuildSourceIP();

      // Destination ports: a set of two, entered through the set's combo.
      ui::PostTask(host.hwnd(), [&] {
        CDlgNWPort& port = editor.port_builder();
        port_shown = Shown(port);
        if (port_shown) {
          Script(port.browser(), "document.querySelector('input[value=\"2\"]').click()");
          ui::RunLoopForTest([&] { return port.ports().type == kNetPortSet; }, kMaxTurns);
          for (const char* entry : {"443", "80(TCP-http)"}) {
            const std::size_t before = port.ports().port_set.size();
            port.set_entry_combo()->SetText(entry);
            Script(port.browser(), "document.getElementById('btnAdd').click()");
            ui::RunLoopForTest([&] { return port.ports().port_set.size() > before; }, kMaxTurns);
          }
          // The page's set box shows the set (dark text at its left).
          ui::RunLoopForTest([&] { return DarkTextIn(gtk::SnapshotForTest(port), 10, 120, 60, 136); }, kMaxTurns);
          gtk::PaintForTest(port);
          ui::RunLoopForTest([&] { return gtk::SnapshotForTest(port).At(100, 29) == kBanner; }, kMaxTurns);
          port_banner = gtk::SnapshotForTest(port, rlx_test::ShotPath("net_rule_port_builder.png")).At(100, 29);
        }
        // The page's Ok builds the set text again from the ports before the
        // run ends; emptied here, it shows that the Ok arrived.
        port.ports().set.clear();
        Script(port.browser(), "document.getElementById('btnOk').click()");
        if (!ui::RunLoopForTest([&] { return !port.ports().set.empty(); }, kMaxTurns)) port.fnCfgPortCancel();
      });
      editor.fnCfgNWRuleBuildDestinationPort();

      gtk::PaintForTest(editor);
      // The page's source-address and destination-port boxes show what the
      // builders made, and the page is drawn again where the builders lay
      // over it (under load that comes some frames after they closed).
      ui::RunLoopForTest(
          [&] {
            const gtk::Snapshot now = gtk::SnapshotForTest(editor);
            return BandChanged(first, now, 130, 150) && BandChanged(first, now, 248, 268) &&
                   now.At(100, 43) == kBanner;
          },
          kMaxTurns);
      editor_banner = gtk::SnapshotForTest(editor, rlx_test::ShotPath("net_rule_editor.png")).At(100, 43);
      // The page's Ok sets the protocol chosen above (TCP) before the run ends.
      Script(editor.browser(), "document.getElementById('btnOk').click()");
      if (!ui::RunLoopForTest([&] { return editor.rule().protocol == kNetProtoTcp; }, kMaxTurns))
        editor.fnCfgNWRuleApplyCancel();
    });
    ASSERT_TRUE(host.list.AddRule());
    EXPECT_TRUE(editor_shown);
    EXPECT_TRUE(ip_shown);
    EXPECT_TRUE(port_shown);
    EXPECT_EQ(editor_banner, kBanner);
    EXPECT_EQ(ip_banner, kBanner);
    // 150 dialog units: the title "Define IP Address" fits a caption beside
    // the window's icon and three boxes (134 cut it).
    EXPECT_EQ(ip_width, 225);
    EXPECT_EQ(port_banner, kBanner);

    std::vector<CNetRule> stored;
    ASSERT_TRUE(ReadNetRules(&stored));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].protocol, kNetProtoTcp);
    EXPECT_EQ(stored[0].addresses.source.type, kNetAddrRange);
    EXPECT_EQ(stored[0].addresses.source.start, 0xC0A80164u);
    EXPECT_EQ(stored[0].addresses.source.end, 0xC0A801C8u);
    EXPECT_EQ(stored[0].ports.destination.type, kNetPortSet);
    EXPECT_EQ(stored[0].ports.destination.set, "80,443,");
    const auto config = stand_in.engines().net().LastConfig();
    ASSERT_EQ(config.rules.size(), 1u);
    EXPECT_EQ(config.rules[0].destination_ports.set, "80,443,");

    ui::ListView& view = *host.list.list();
    ASSERT_EQ(view.item_count(), 1);
    // The sides the user did not build are any address and any port.
    EXPECT_EQ(view.GetItemText(0, 4),
              "Source: 192.168.1.100 - 192.168.1.200 - Destination 0.0.0.0 - 255.255.255.255");
    EXPECT_EQ(view.GetItemText(0, 5), "Source: 0-65535 - Destination: 80,443 ");
    gtk::PaintForTest(host);
    gtk::SnapshotForTest(host, rlx_test::ShotPath("net_rule_list.png"));

    host.DestroyWindow();
  }
  ui::ShutdownUi();
}

}  // namespace
