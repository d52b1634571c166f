// The Settings sheet under Xvfb with the GTK toolkit: each of the four
// pages shown over a filled store, its lists drawn with rows whose cells
// fit their columns. Shots
// (settings_applications.png, settings_prompts.png, settings_addresses.png,
// settings_ports.png) go to the test's temporary folder, or to
// RLX_SHOTS_DIR when set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/port_list.h"
#include "core/config/zones.h"
#include "editors/settings/settings_sheet.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/ui_display.h"

namespace {

namespace ui = platform::ui;
namespace gtk = platform::ui::gtk;

void FillStores() {
  std::vector<CZone> zones = {{"Home network", 0xC0A80100, 0xC0A801FF}, {"Office", 0x0A000000, 0x0A0000FF}};
  ASSERT_TRUE(WriteZones(zones, 0));
  std::vector<CAddrSpec> addresses(3);
  addresses[0].SetSingle(0x0A000001);
  addresses[1].SetRange(0xC0A80110, 0xC0A8011F);
  addresses[2].SetZone("Office");
  ASSERT_TRUE(SaveAddrList(addresses, 0));
  std::vector<CAppRule> rules(4);
  rules[0].filename = "C:\\Program Files\\Browser\\browser.exe";
  rules[0].ports = {80, 80};
  rules[0].protocol.mask = kTcpOutgoing;
  rules[1].filename = "C:\\Program Files\\Mail\\mail.exe";
  rules[1].address.SetZone("Office");
  rules[1].response = kResponsePrompt;
  rules[1].limited = 1;
  rules[1].num_conn = 30;
  rules[2].type = kRuleTrusted;
  rules[2].filename = "C:\\Windows\\System32\\svchost.exe";
  rules[3].type = kRuleTimes;
  rules[3].filename = "C:\\Tools\\updater.exe";
  rules[3].num_times = 5;
  ASSERT_TRUE(WriteAppRules(rules, 0));
  const std::vector<CPortPair> ports = {{80, 80}, {443, 443}, {8000, 8080}};
  ASSERT_TRUE(WritePortList(1, ports, 0));
}

// Every column of `list` ends inside the list and every cell fits its
// column as GTK measures the text: nothing is cut short or out of view,
// but for the columns of full paths, which give way first and keep at
// least a few characters.
void ExpectCellsFit(ui::ListView& list, const char* file) {
  constexpr int kFewCharacters = 40;
  int right = 0;
  for (int column = 0; column < list.column_count(); ++column) right += list.GetColumnWidth(column);
  EXPECT_LE(right, list.rect().width()) << file;
  for (int column = 0; column < list.column_count(); ++column) {
    for (int row = 0; row < list.item_count(); ++row) {
      const int cell = list.CellWidth(row, column);
      EXPECT_GE(list.GetColumnWidth(column), list.column(column).gives_way ? std::min(cell, kFewCharacters) : cell)
          << file << " row " << row << ": " << list.GetItemText(row, column);
    }
  }
}

ui::DialogTemplate OwnerTemplate() {
  ui::DialogTemplate t;
  t.title = "owner";
  t.cx = 10;
  t.cy = 10;
  return t;
}

TEST(SettingsUiTest, EachPageIsDrawnWithItsRows) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  rlx_test::ScopedTempPrefix prefix;
  platform::res::InstallResources(ConsoleResourceBundle());
  FillStores();
  CExternalDispatch external;
  external.Install();
  ui::Dialog owner(OwnerTemplate());
  ASSERT_TRUE(owner.Create(nullptr));
  {
    CSettingsSheet sheet(external, {}, {});
    struct Shot {
      int page;
      const char* file;
      int list;  // a list that must show rows, or 0
      int rows;
      int other_list;  // a second list of the page, or 0
    };
    const Shot shots[] = {{0, "settings_applications.png", CPropApps::IDC_LIST, 4, 0},
                          {1, "settings_prompts.png", 0, 0, 0},
                          {2, "settings_addresses.png", CPropAddr::IDC_ADDR_LIST, 3, CPropAddr::IDC_ZONE_LIST},
                          {3, "settings_ports.png", CPropPort::IDC_LIST, 3, 0}};
    ui::PostTask(owner.hwnd(), [&] {
      ASSERT_TRUE(ui::RunLoopForTest([&] { return sheet.sheet().visible(); }, 2000));
      for (const Shot& shot : shots) {
        ASSERT_TRUE(sheet.sheet().SetActivePage(shot.page)) << shot.file;
        ui::PropertyPage* page = sheet.sheet().page(shot.page);
        if (shot.list != 0) {
          EXPECT_EQ(page->Item<ui::ListView>(shot.list)->item_count(), shot.rows) << shot.file;
        }
        for (int id : {shot.list, shot.other_list}) {
          if (id == 0) continue;
          ExpectCellsFit(*page->Item<ui::ListView>(id), shot.file);
        }
        ui::RunLoopForTest([] { return false; }, 40);  // the page's first changes drawn to the end
        const gtk::Snapshot pixels = gtk::SnapshotForTest(sheet.sheet(), rlx_test::ShotPath(shot.file));
        ASSERT_GT(pixels.width, 0) << shot.file;
        // The sheet's window is larger than the widest page.
        EXPECT_GT(pixels.width, 480) << shot.file;
      }
      sheet.sheet().EndDialog(ui::kIdCancel);
    });
    EXPECT_EQ(sheet.DoModal(&owner), ui::kIdCancel);
  }
  owner.DestroyWindow();
  platform::res::InstallResources({});
}

}  // namespace
