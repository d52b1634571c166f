// The Application Settings dialog drawn by GTK under Xvfb: a new entry's
// count field and its up-down. The shot of the opened dialog goes to the
// test's temporary folder (app_settings.png), or to RLX_SHOTS_DIR when set.
#include <gtest/gtest.h>

#include "editors/rules/dlg_app_settings.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "tests/support/ui_display.h"

namespace {

namespace ui = platform::ui;

// A new entry's count shows the record's 0 until "Number Times" is chosen;
// the first click on the up arrow then gives 1, the lowest count the
// dialog takes, and OK is enabled.
TEST(AppSettingsUiTest, NewEntrysCountStepsUpFromZeroToOne) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  ui::DialogTemplate owner_template;
  owner_template.title = "owner";
  owner_template.cx = owner_template.cy = 10;
  ui::Dialog owner(owner_template);
  ASSERT_TRUE(owner.Create(nullptr));
  CDlgAppSettings dialog;
  dialog.m_rule.filename = "/usr/bin/tool";
  ui::PostTask(owner.hwnd(), [&] {
    ASSERT_TRUE(ui::RunLoopForTest([&] { return dialog.exists(); }, 2000));
    auto* count = dialog.Item<ui::Edit>(CDlgAppSettings::IDC_COUNT);
    auto* spin = dialog.Item<ui::Spin>(CDlgAppSettings::IDC_COUNT_SPIN);
    auto* ok = dialog.Item<ui::Button>(ui::kIdOk);
    if (count == nullptr || spin == nullptr || ok == nullptr) {
      ADD_FAILURE() << "a control is missing";
      dialog.EndDialog(ui::kIdCancel);
      return;
    }
    EXPECT_EQ(ui::gtk::ShownTextForTest(*count), "0");
    EXPECT_FALSE(count->enabled());
    ui::gtk::PaintForTest(dialog);
    ui::gtk::SnapshotForTest(dialog, rlx_test::ShotPath("app_settings.png"));
    dialog.Item<ui::Button>(CDlgAppSettings::IDC_TIMES_RADIO)->UserClick();
    EXPECT_FALSE(ok->enabled());
    ui::gtk::ClickSpinArrowForTest(*spin, true);
    EXPECT_EQ(count->text(), "1");
    EXPECT_EQ(ui::gtk::ShownTextForTest(*count), "1");
    // A disabled OK ends nothing: then the dialog is cancelled.
    if (ok->enabled()) {
      ok->UserClick();
    } else {
      dialog.EndDialog(ui::kIdCancel);
    }
  });
  EXPECT_EQ(dialog.DoModal(&owner), ui::kIdOk);
  EXPECT_EQ(dialog.m_rule.type, kRuleTimes);
  EXPECT_EQ(dialog.m_rule.num_times, 1);
  owner.DestroyWindow();
  ui::ShutdownUi();
}

}  // namespace
