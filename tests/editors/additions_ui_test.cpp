// The allowed or banned program dialog and the zone dialog with their real
// pages in WebKitGTK under Xvfb: each page binds and shows in the dialog's
// size, the zone dialog's address fields lie over its page, and the zone
// page's Ok stores the zone. Shots go to the test's temporary folder
// (add_program.png, zone.png), or to RLX_SHOTS_DIR when set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/pagehost/external_dispatch.h"
#include "core/config/zones.h"
#include "editors/additions/dlg_app_name.h"
#include "editors/additions/dlg_zone.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/ui_display.h"

namespace {

namespace ui = platform::ui;

constexpr int kMaxTurns = 20000;
constexpr std::uint32_t kBanner = 0x1f4f8f;

// Dark pixels (text) in the band of rows y0..y1 between x0 and x1.
bool HasText(const ui::gtk::Snapshot& shot, int x0, int x1, int y0, int y1) {
  for (int y = y0; y <= y1 && y < shot.height; ++y) {
    for (int x = x0; x <= x1 && x < shot.width; ++x) {
      if ((shot.At(x, y) & 0x808080) == 0) return true;
    }
  }
  return false;
}

ui::gtk::Snapshot Shot(ui::Dialog& dialog, int banner_y, const std::string& name) {
  ui::RunLoopForTest([&] { return ui::gtk::SnapshotForTest(dialog).At(100, banner_y) == kBanner; }, 500);
  ui::gtk::PaintForTest(dialog);
  return ui::gtk::SnapshotForTest(dialog, rlx_test::ShotPath(name));
}

TEST(AdditionsUiTest, PagesShowInTheirDialogsAndTheZonesOkStores) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    rlx_test::ScopedTempPrefix prefix;
    platform::res::InstallResources(ConsoleResourceBundle());
    CExternalDispatch external;
    external.Install();
    ui::DialogTemplate owner_template;
    owner_template.title = "owner";
    owner_template.cx = owner_template.cy = 10;
    ui::Dialog owner(owner_template);
    ASSERT_TRUE(owner.Create(nullptr));
    external.SetMainDialog(&owner);

    CDlgAppName app_name;
    app_name.mode = CDlgAppName::kBanned;
    int program_width = 0, program_height = 0;
    ui::PostTask(owner.hwnd(), [&] {
      ASSERT_TRUE(ui::RunLoopForTest([&] { return app_name.page_bound(); }, kMaxTurns));
      ui::WebView* view = app_name.browser().view();
      ui::gtk::RunPageScriptForTest(*view,
                                    "RLX_fnTBSetFilePath('C:\\\\Program Files\\\\Games\\\\Arcade\\\\arcade.exe');"
                                    "document.getElementById('parentBox').click();"
                                    "RLX_fnTBSetParFilePath('C:\\\\Windows\\\\explorer.exe');");
      // The page's calls run after the page's own script: the parent's path
      // shows in its box.
      EXPECT_TRUE(ui::RunLoopForTest(
          [&] { return HasText(ui::gtk::SnapshotForTest(app_name), 20, 250, 126, 140); }, kMaxTurns));
      const auto shot = Shot(app_name, 47, "add_program.png");
      program_width = shot.width;
      program_height = shot.height;
      ui::gtk::RunPageScriptForTest(*view, "window.external.fnTBApplyCancel()");
    });
    EXPECT_EQ(app_name.DoModal(&owner), ui::kIdCancel);
    EXPECT_EQ(program_width, 368);
    EXPECT_EQ(program_height, 219);

    CDlgZone zone;
    zone.zone().start = 0xC0A80A01;  // as the last stored zone left them
    zone.zone().end = 0xC0A80AFE;
    int zone_width = 0;
    ui::PostTask(owner.hwnd(), [&] {
      ASSERT_TRUE(ui::RunLoopForTest([&] { return zone.page_bound(); }, kMaxTurns));
      EXPECT_TRUE(zone.start_control()->visible());
      ui::WebView* view = zone.browser().view();
      ui::gtk::RunPageScriptForTest(*view, "document.getElementById('zoneName').value = 'Home office';");
      zone_width = Shot(zone, 47, "zone.png").width;
      ui::gtk::RunPageScriptForTest(*view, "onOk()");
    });
    EXPECT_EQ(zone.DoModal(&owner), ui::kIdOk);
    EXPECT_EQ(zone_width, 299);
    std::vector<CZone> zones;
    ASSERT_TRUE(ReadZones(&zones));
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].name, "Home office");
    EXPECT_EQ(zones[0].start, 0xC0A80A01u);
    EXPECT_EQ(zones[0].end, 0xC0A80AFEu);
    owner.DestroyWindow();
  }
  ui::ShutdownUi();
}

}  // namespace
