// The open-file dialog on GTK under Xvfb, where no session bus is set up:
// it is shown and cancelled without a complaint from the toolkit (its own
// settings have nowhere to go but memory).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "tests/support/ui_display.h"

namespace platform::ui {
namespace {

TEST(FileDialogGtkTest, ShownAndCancelledQuietly) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  gtk::ToolkitLogWatchForTest log;
  DialogTemplate t;
  t.title = "owner";
  t.cx = 100;
  t.cy = 60;
  Dialog owner(t);
  ASSERT_TRUE(owner.Create());
  owner.Show(true);
  // Cancels the dialog once it is shown (inside its own loop).
  int turns_left = 100000;
  bool cancelled = false;
  std::function<void()> cancel = [&] {
    cancelled = gtk::CancelFileDialogForTest();
    if (!cancelled && --turns_left > 0) PostTask(owner.hwnd(), cancel);
  };
  PostTask(owner.hwnd(), cancel);
  FileDialogOptions options;
  options.filter = "Program Files (*.exe)|*.exe|All Files (*.*)|*.*||";
  EXPECT_EQ(GetOpenFileName(owner.hwnd(), options), std::nullopt);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(log.messages(), std::vector<std::string>());
  owner.DestroyWindow();
  ShutdownUi();
}

}  // namespace
}  // namespace platform::ui
