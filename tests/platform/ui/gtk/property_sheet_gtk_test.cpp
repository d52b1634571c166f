// A property sheet on GTK under Xvfb: pages laid inside the sheet, only
// the active one shown, OK applying the modified page.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/classic_controls.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/property_sheet.h"
#include "tests/support/ui_display.h"

namespace platform::ui {
namespace {

constexpr int kLabel = 1200;

class ColourPage : public PropertyPage {
 public:
  explicit ColourPage(const std::string& title) : PropertyPage(MakeTemplate(title)) {}
  static DialogTemplate MakeTemplate(const std::string& title) {
    DialogTemplate t;
    t.title = title;
    t.cx = 160;
    t.cy = 80;
    t.controls = {{ControlKind::kStatic, kLabel, title + " page", 8, 8, 100, 10, 0}};
    return t;
  }
  int applied = 0;
  bool OnApply() override {
    ++applied;
    return true;
  }
};

class Sheet : public PropertySheet {
 public:
  Sheet() : PropertySheet("Settings") {}
  std::function<void()> script;

 protected:
  bool OnInitDialog() override {
    PropertySheet::OnInitDialog();
    PostTask(hwnd(), script);
    return true;
  }
};

TEST(PropertySheetGtkTest, PagesLieInsideTheSheetAndOkAppliesTheModifiedOne) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  ColourPage general("General");
  ColourPage network("Network");
  Sheet sheet;
  sheet.AddPage(&general);
  sheet.AddPage(&network);
  bool ran = false;
  sheet.script = [&] {
    ran = true;
    ASSERT_TRUE(sheet.SetActivePage(1));
    network.SetModified();
    EXPECT_TRUE(sheet.GetDlgItem(kIdApplyNow)->enabled());
    EXPECT_FALSE(general.visible());
    // The page's control lies inside the sheet, below the tabs.
    const Rect page = network.rect();
    EXPECT_GT(page.top, 0);
    EXPECT_LE(page.right, sheet.rect().width());
    gtk::SnapshotForTest(sheet, ::testing::TempDir() + "property_sheet.png");
    sheet.Item<Button>(kIdOk)->UserClick();
  };
  EXPECT_EQ(sheet.DoModal(), kIdOk);
  EXPECT_TRUE(ran);
  EXPECT_EQ(network.applied, 1);
  EXPECT_EQ(general.applied, 0);
  ShutdownUi();
}

}  // namespace
}  // namespace platform::ui
