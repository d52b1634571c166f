// The progress dialog cannot be closed by the user while it works.
#include "setup/progress_dialog.h"

#include <gtest/gtest.h>

#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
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

}  // namespace
