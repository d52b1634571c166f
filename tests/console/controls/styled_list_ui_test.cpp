// A styled list as people see it, read back as pixels under Xvfb: the
// gradient header framed in blue, and selected rows black on light blue
// instead of the theme's highlight. With RLX_SCREENSHOT_DIR set the picture
// is also saved there (docs/styled_list.png is made this way).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/controls/styled_list_ctrl.h"
#include "console/framework/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "tests/support/ui_display.h"

namespace {

using platform::ui::ColumnAlign;
using platform::ui::ControlKind;

constexpr int kList = 1001;

platform::ui::DialogTemplate ListTemplate() {
  platform::ui::DialogTemplate t;
  t.title = "Connections";
  t.cx = 330;
  t.cy = 140;
  t.controls = {{ControlKind::kListView, kList, "", 0, 0, 330, 140, 0}};
  return t;
}

struct Connection {
  const char* icon;
  const char* program;
  const char* protocol;
  const char* local;
  const char* remote;
  const char* state;
  const char* pid;
};
constexpr Connection kConnections[] = {
    {"web-browser", "browser.exe", "TCP", "10.0.0.12:51034", "93.184.216.34:443", "Established", "2210"},
    {"mail-send-receive", "mailer.exe", "TCP", "10.0.0.12:51040", "10.0.0.2:993", "Established", "1874"},
    {"application-x-executable", "svchost.exe", "UDP", "0.0.0.0:123", "*:*", "Listening", "880"},
    {"utilities-terminal", "shell.exe", "TCP", "10.0.0.12:51102", "10.0.0.8:22", "Established", "3302"},
    {"network-server", "httpd.exe", "TCP", "0.0.0.0:8080", "*:*", "Listening", "1190"},
    {"application-x-executable", "updater.exe", "TCP", "10.0.0.12:51210", "151.101.1.69:443", "Closing", "4120"},
    {"folder-remote", "sync.exe", "TCP", "10.0.0.12:51213", "10.0.0.3:445", "Established", "2716"},
    {"application-x-executable", "svchost.exe", "UDP", "0.0.0.0:5353", "*:*", "Listening", "412"},
};

class ListDialog : public CDialog {
 public:
  ListDialog() : CDialog(ListTemplate()) {}
  CStyledListCtrl list;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    list.SubclassDlgItem(kList, this);
    return TRUE;
  }
};

class StyledListUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(dialog_.Create());
    platform::ui::ListView* list = dialog_.list.list();
    ASSERT_NE(list, nullptr);
    for (const char* icon : {"web-browser", "mail-send-receive", "application-x-executable", "utilities-terminal",
                             "network-server", "folder-remote"}) {
      images_.Add(icon);
    }
    list->SetImageList(&images_);
    list->InsertColumn(0, "Application", 120);
    list->InsertColumn(1, "Protocol", 60);
    list->InsertColumn(2, "Local Address", 110);
    // Too narrow for its title: the title ends in an ellipsis.
    list->InsertColumn(3, "Remote Address", 60);
    list->InsertColumn(4, "State", 80);
    list->InsertColumn(5, "PID", 45, ColumnAlign::kRight);
    list->SetRedraw(false);
    int row = 0;
    for (const Connection& c : kConnections) {
      int image = 0;
      while (image < images_.count() && images_.source(image) != c.icon) ++image;
      list->InsertItem(row, c.program, image);
      const char* texts[] = {c.protocol, c.local, c.remote, c.state, c.pid};
      for (int column = 1; column <= 5; ++column) list->SetItemText(row, column, texts[column - 1]);
      ++row;
    }
    list->SetRedraw(true);
    dialog_.list.SelectItem(1, TRUE);
    dialog_.list.SelectItem(3, TRUE);
    dialog_.Show(true);
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    platform::ui::ShutdownUi();
  }

  platform::ui::ImageList images_;
  ListDialog dialog_;
};

int CountColour(const platform::ui::gtk::Snapshot& shot, int y0, int y1, std::uint32_t colour) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < shot.width; ++x) count += shot.At(x, y) == colour ? 1 : 0;
  }
  return count;
}

TEST_F(StyledListUiTest, HeaderGradientAndSelectedRowsInTheProgramsColours) {
  const char* dir = std::getenv("RLX_SCREENSHOT_DIR");
  const std::string png = std::string(dir != nullptr ? dir : ::testing::TempDir().c_str()) + "/styled_list.png";
  platform::ui::gtk::Snapshot shot;
  ASSERT_TRUE(platform::ui::RunLoopForTest(
      [&] {
        shot = platform::ui::gtk::SnapshotForTest(dialog_, png);
        return shot.width > 0 && CountColour(shot, 0, shot.height, 0xE1EEF7) > 0;
      },
      3000));
  // The header: framed in #4E9AC4, a gradient from white towards #E4F0F6.
  EXPECT_GT(CountColour(shot, 0, 30, 0x4E9AC4), shot.width / 2);
  EXPECT_GT(CountColour(shot, 0, 30, 0xFFFFFF) + CountColour(shot, 0, 30, 0xE4F0F6), 0);
  // Two selected rows on #E1EEF7, each the list's full width or close to it.
  EXPECT_GT(CountColour(shot, 0, shot.height, 0xE1EEF7), shot.width);
  // Black text lies on the selected rows: some row of #E1EEF7 also holds
  // dark pixels.
  bool dark_on_blue = false;
  for (int y = 0; y < shot.height && !dark_on_blue; ++y) {
    int blue = 0;
    int dark = 0;
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t c = shot.At(x, y);
      blue += c == 0xE1EEF7 ? 1 : 0;
      dark += ((c >> 16) & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40 ? 1 : 0;
    }
    dark_on_blue = blue > shot.width / 3 && dark > 0;
  }
  EXPECT_TRUE(dark_on_blue);
}

}  // namespace
