// The application-rule editor and its builders with their real pages in
// WebKitGTK under Xvfb: the page binds and fills, a click on "Build
// Port..." opens the port builder with its combo boxes over its page, the
// address builder shows its native fields over its page, and the page's Ok
// closes the editor with the fields. Shots of the three dialogs go to the
// test's temporary folder (app_rule_editor.png, app_rule_port_builder.png,
// app_rule_ip_builder.png), or to RLX_SHOTS_DIR when set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "console/pagehost/external_dispatch.h"
#include "editors/rules/dlg_app_rule.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/editors/editor_ui_util.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/ui_display.h"
#include "tests/support/web_processes.h"

namespace {

namespace ui = platform::ui;

using rlx_test::kMaxTurns;
constexpr std::uint32_t kBanner = 0x1f4f8f;
// The window.external identifier of the editor page's OK (fnAROK).
constexpr int kPageOk = 31;

using rlx_test::NoDigests;

// Dark pixels (text) in the band of rows y0..y1 between x0 and x1.
bool HasText(const ui::gtk::Snapshot& shot, int x0, int x1, int y0, int y1) {
  for (int y = y0; y <= y1 && y < shot.height; ++y) {
    for (int x = x0; x <= x1 && x < shot.width; ++x) {
      if ((shot.At(x, y) & 0x808080) == 0) return true;
    }
  }
  return false;
}

// Makes the page's call `id` of `editor` first queue `inside`, which then
// runs in the loop of the modal dialog that the call opens.
void OnPageCall(CExternalDispatch& external, CDlgAppRule& editor, int id, void (CDlgAppRule::*call)(),
                std::function<void()> inside) {
  external.Register(&editor, id, [&editor, call, inside](const ExternalArgs&) {
    ui::PostTask(editor.hwnd(), inside);
    (editor.*call)();
  });
}

// The dialog's page drawn (the line under its banner), then a shot of it.
ui::gtk::Snapshot Shot(ui::Dialog& dialog, ui::WebView* view, int banner_y, const std::string& name) {
  ui::RunLoopForTest([&] { return view != nullptr && view->document_ready(); }, kMaxTurns);
  ui::RunLoopForTest([&] { return ui::gtk::SnapshotForTest(dialog).At(100, banner_y) == kBanner; }, 500);
  ui::gtk::PaintForTest(dialog);
  return ui::gtk::SnapshotForTest(dialog, rlx_test::ShotPath(name));
}

TEST(AppRuleEditorUiTest, PageFillsBuildersOpenOverTheirPagesAndOkTakesTheFields) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    rlx_test::ScopedTempPrefix prefix;
    platform::res::InstallResources(ConsoleResourceBundle());
    SetFileDigestProvider(&NoDigests);
    CExternalDispatch external;
    external.Install();
    CDlgAppRule editor(external);
    editor.new_rule = 1;
    editor.m_rule.filename = "C:\\Program Files\\Mail Client\\Bin\\mailclient.exe";
    editor.m_rule.address.SetRange(0x0A000001, 0x0A0000FE);
    editor.m_rule.ports = {25, 25};
    editor.m_rule.protocol.mask = kTcpOutgoing;

    bool editor_shot = false, port_shot = false, ip_shot = false;
    ui::DialogTemplate owner_template;
    owner_template.title = "owner";
    owner_template.cx = owner_template.cy = 10;
    ui::Dialog owner(owner_template);
    ASSERT_TRUE(owner.Create(nullptr));
    external.SetMainDialog(&owner);
    ui::PostTask(owner.hwnd(), [&] {
      ASSERT_TRUE(ui::RunLoopForTest([&] { return editor.page_bound(); }, kMaxTurns));
      ui::WebView* view = editor.browser().view();
      // The initial values shown: the program's shortened path in its box.
      ui::RunLoopForTest([&] { return HasText(ui::gtk::SnapshotForTest(editor), 20, 200, 78, 92); }, 500);
      const auto shot = Shot(editor, view, 47, "app_rule_editor.png");
      editor_shot = shot.width == 378 && shot.height == 427 && shot.At(100, 47) == kBanner;

      // "Build Port...": the builder runs modally inside the page's call.
      CDlgBuildPort& ports = editor.port_builder();
      OnPageCall(external, editor, 30, &CDlgAppRule::fnARPortAny, [&] {
        if (!ui::RunLoopForTest([&] { return ports.page_bound(); }, kMaxTurns)) return;
        EXPECT_TRUE(ports.first_combo()->visible());
        const auto port = Shot(ports, ports.browser().view(), 25, "app_rule_port_builder.png");
        port_shot = port.width == 318 && port.At(100, 25) == kBanner;
        ui::gtk::RunPageScriptForTest(*ports.browser().view(), "document.getElementById('range').click()");
        ui::RunLoopForTest([&] { return ports.mode() == CDlgBuildPort::kRange; }, kMaxTurns);
        ports.first_combo()->SetText("110(TCP-pop3)");
        ports.last_combo()->SetText("143");
        ui::gtk::RunPageScriptForTest(*ports.browser().view(), "window.external.fnPBOK()");
      });
      ui::gtk::RunPageScriptForTest(*view, "document.getElementById('buildPort').click()");
      ui::RunLoopForTest([&] { return editor.m_rule.ports.last == 143; }, kMaxTurns);

      // "Build IP...": native fields over the address page.
      CDlgAppRuleIP& address = editor.address_builder();
      OnPageCall(external, editor, 29, &CDlgAppRule::fnARBuildIP, [&] {
        if (!ui::RunLoopForTest([&] { return address.browser().view() != nullptr; }, kMaxTurns)) return;
        const auto ip = Shot(address, address.browser().view(), 25, "app_rule_ip_builder.png");
        // 150 dialog units: the title "Define IP Address" fits a caption
        // beside the window's icon and three boxes (114 cut it).
        EXPECT_EQ(ip.width, 225);
        EXPECT_EQ(ip.height, 345);
        ip_shot = ip.width > 0;
        address.EndDialog(ui::kIdCancel);
      });
      ui::gtk::RunPageScriptForTest(*view, "document.getElementById('buildIp').click()");
      ui::RunLoopForTest([&] { return ip_shot && !address.exists(); }, kMaxTurns);

      ui::gtk::RunPageScriptForTest(*view,
                                    "document.getElementById('limitBox').click();"
                                    "document.getElementById('direction').selectedIndex = 2;"
                                    "document.getElementById('ok').click()");
    });
    EXPECT_EQ(editor.DoModal(&owner), ui::kIdOk);
    EXPECT_TRUE(editor_shot);
    EXPECT_TRUE(port_shot);
    EXPECT_TRUE(ip_shot);
    EXPECT_EQ(editor.m_rule.ports, (CPortRange{110, 143}));
    EXPECT_EQ(editor.m_rule.num_conn, 10);
    EXPECT_EQ(editor.m_rule.protocol.mask, kTcpIncoming | kTcpOutgoing);
    owner.DestroyWindow();
    SetFileDigestProvider(nullptr);
  }
  ui::ShutdownUi();
}

// The web process ends (killed, as for want of memory) while the editor
// is open: its page is loaded anew and shows the rule again, so the page's
// OK gives back the rule's own action, direction, protocol and limit, not
// the empty page's defaults.
TEST(AppRuleEditorUiTest, APageLoadedAnewAfterItsWebProcessEndedShowsTheRuleAgain) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    rlx_test::ScopedTempPrefix prefix;
    platform::res::InstallResources(ConsoleResourceBundle());
    SetFileDigestProvider(&NoDigests);
    CExternalDispatch external;
    external.Install();
    CDlgAppRule editor(external);
    editor.new_rule = 0;
    editor.m_rule.filename = "C:\\Program Files\\Mail Client\\Bin\\mailclient.exe";
    editor.m_rule.parent_filename = "-";
    editor.m_rule.address.SetSingle(0x0A000005);
    editor.m_rule.ports = {25, 25};
    editor.m_rule.protocol.mask = kTcpIncoming;
    editor.m_rule.response = kResponseDeny;
    editor.m_rule.limited = 1;
    editor.m_rule.num_conn = 30;
    const CAppRule before = editor.m_rule;

    ui::DialogTemplate owner_template;
    owner_template.title = "owner";
    owner_template.cx = owner_template.cy = 10;
    ui::Dialog owner(owner_template);
    ASSERT_TRUE(owner.Create(nullptr));
    external.SetMainDialog(&owner);
    bool reloaded = false;
    ui::PostTask(owner.hwnd(), [&] {
      const auto finish = [&] {
        if (editor.exists()) editor.EndDialog(ui::kIdCancel);
      };
      ui::WebView* view = editor.browser().view();
      if (!ui::RunLoopForTest([&] { return editor.page_bound() && view->document_painted(); }, kMaxTurns)) {
        return finish();
      }
      reloaded = rlx_test::KillOwnWebProcesses() > 0 &&
                 ui::RunLoopForTest(
                     [&] { return ui::gtk::WebProcessEndsForTest(*view) > 0 && view->document_painted(); },
                     kMaxTurns);
      if (!reloaded) return finish();
      // The page's OK; an OK the editor refuses leaves it open, so the
      // editor is then closed (as cancelled) instead of waiting.
      external.Register(&editor, kPageOk, [&](const ExternalArgs& args) {
        editor.fnAROK(args.strings.at(0));
        ui::PostMessage(editor.hwnd(), ui::kWmClose);
      });
      ui::gtk::RunPageScriptForTest(*view, "document.getElementById('ok').click()");
    });
    EXPECT_EQ(editor.DoModal(&owner), ui::kIdOk);
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(editor.m_rule.response, before.response);
    EXPECT_EQ(editor.m_rule.protocol.mask, before.protocol.mask);
    EXPECT_EQ(editor.m_rule.limited, before.limited);
    EXPECT_EQ(editor.m_rule.num_conn, before.num_conn);
    EXPECT_EQ(editor.m_rule.ports, before.ports);
    owner.DestroyWindow();
    SetFileDigestProvider(nullptr);
  }
  ui::ShutdownUi();
}

}  // namespace
