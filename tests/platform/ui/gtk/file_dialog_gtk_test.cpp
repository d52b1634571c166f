// The open-file dialog on GTK under Xvfb, where no session bus is set up:
// it is shown and cancelled without a complaint from the toolkit (its own
// settings have nowhere to go but memory), and it opens inside the prefix
// rather than on the toolkit's recent files.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/ui_display.h"

namespace platform::ui {
namespace {

TEST(FileDialogGtkTest, ShownAndCancelledQuietly) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  rlx_test::ScopedTempPrefix prefix;
  gtk::ToolkitLogWatchForTest log;
  DialogTemplate t;
  t.title = "owner";
  t.cx = 100;
  t.cy = 60;
  Dialog owner(t);
  ASSERT_TRUE(owner.Create());
  owner.Show(true);
  // Cancels the dialog once it shows a folder (inside its own loop), or
  // when the bound runs out.
  int turns_left = 100000;
  bool cancelled = false;
  std::string shown_folder;
  std::function<void()> cancel = [&] {
    // The chooser takes up its folder once it has looked the folder up.
    shown_folder = gtk::FileDialogFolderForTest();
    if (shown_folder.empty() && --turns_left > 0) {
      PostTask(owner.hwnd(), cancel);
      return;
    }
    cancelled = gtk::CancelFileDialogForTest();
    if (!cancelled && --turns_left > 0) PostTask(owner.hwnd(), cancel);
  };
  PostTask(owner.hwnd(), cancel);
  FileDialogOptions options;
  options.filter = "Program Files (*.exe)|*.exe|All Files (*.*)|*.*||";
  EXPECT_EQ(GetOpenFileName(owner.hwnd(), options), std::nullopt);
  EXPECT_TRUE(cancelled);
  // No program chosen before and the program folder not installed: the
  // folder above it, on drive C: of the prefix.
  EXPECT_EQ(shown_folder, (prefix.drive_c() / "Program Files").string());
  EXPECT_EQ(log.messages(), std::vector<std::string>());
  owner.DestroyWindow();
  ShutdownUi();
}

}  // namespace
}  // namespace platform::ui
