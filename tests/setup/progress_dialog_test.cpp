// The progress dialog cannot be closed by the user while it works.
#include "setup/progress_dialog.h"

#include <gtest/gtest.h>

#include "platform/res/resource_bundle.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
#include "setup/install_steps.h"
#include "setup/setup_resources.h"
#include "tests/support/ui_fixture.h"

namespace {

namespace ui = platform::ui;

class ProgressDialogTest : public rlx_test::UiTest {};

TEST_F(ProgressDialogTest, TheProgressDialogIgnoresEscapeEnterAltF4AndClose) {
  CSetupProgressDlg dialog("C:\\Program Files\\Norvane\\");
  ASSERT_TRUE(dialog.Create());
  dialog.Show(true);
  constexpr int kVkF4 = 0x73;
  EXPECT_TRUE(ui::headless::PressKey(dialog, ui::kVkEscape, false));
  EXPECT_TRUE(ui::headless::PressKey(dialog, ui::kVkReturn, false));
  EXPECT_TRUE(ui::headless::PressKey(dialog, kVkF4, false, ui::kVkMenu));
  ui::SendMessage(dialog.hwnd(), ui::kWmClose);
  EXPECT_TRUE(dialog.exists());
  EXPECT_TRUE(dialog.visible());
  // Any other key reaches the dialog as usual.
  EXPECT_FALSE(ui::headless::PressKey(dialog, 'A', false));
  dialog.DestroyWindow();
}

// The install's registry steps hold the user-interface thread: the window
// is drawn before they start, not left an empty frame until they end.
TEST_F(ProgressDialogTest, TheWindowIsDrawnBeforeTheStepsHoldTheThread) {
  platform::res::InstallResources(SetupResourceBundle());
  CSetupProgressDlg dialog("C:\\Program Files\\Norvane\\");
  ASSERT_TRUE(dialog.Create());
  dialog.Show(true);
  int drawn_at_first_step = -1;
  SetInstallStepHookForTesting([&](InstallStep) {
    if (drawn_at_first_step < 0) drawn_at_first_step = ui::headless::WindowUpdates(dialog);
    return false;  // no further step, no scan
  });
  ui::PumpPendingMessages();  // the start the dialog posted itself
  SetInstallStepHookForTesting({});
  EXPECT_GE(drawn_at_first_step, 1);
  if (dialog.exists()) dialog.DestroyWindow();
}

// Icon 130 is the dialog's, and the configurator's own resources hold it
// as a PNG.
TEST_F(ProgressDialogTest, TheProgressDialogShowsIcon130) {
  platform::res::InstallResources(SetupResourceBundle());
  const auto png = platform::res::FindResource(std::string(kSetupIconResource).substr(4));
  ASSERT_TRUE(png.has_value());
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_GE(png->size(), signature.size());
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));
  CSetupProgressDlg dialog("C:\\Program Files\\Norvane\\");
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(ui::headless::WindowIcon(dialog), "res:icons/130.png");
  dialog.DestroyWindow();
}

}  // namespace
