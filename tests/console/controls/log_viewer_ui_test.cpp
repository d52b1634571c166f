// The console's own log window, drawn by GTK under Xvfb (log_viewer.png in
// the test's temporary folder, or RLX_SHOTS_DIR).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console/controls/dlg_log_viewer.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "tests/support/ui_display.h"

namespace {

// The console's own log window, shown when no text viewer can be started:
// the log's text in a read-only field.
TEST(LogViewerUiTest, ShowsTheLogsText) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    const std::filesystem::path log = std::filesystem::path(::testing::TempDir()) / "MasterAlertsLog.txt";
    {
      std::ofstream out(log, std::ios::binary);
      out << "Norvane Vudizevi Zadozazo alerts log\r\n\r\n";
      for (int i = 0; i < 40; ++i) {
        out << "12/18/2026 03:" << (10 + i) << ":07  Port scan from 10.0.0." << (20 + i)
            << " blocked (TCP ports 1-1024)\r\n";
      }
    }
    CDlgLogViewer viewer;
    ASSERT_TRUE(viewer.ShowFile(log.string(), nullptr));
    platform::ui::gtk::PaintForTest(viewer);
    const auto shot = platform::ui::gtk::SnapshotForTest(viewer, rlx_test::ShotPath("log_viewer.png"));
    EXPECT_GT(shot.width, 0);
    EXPECT_EQ(viewer.text().substr(0, 36), "Norvane Vudizevi Zadozazo alerts log");
    viewer.DestroyWindow();
  }
  platform::ui::ShutdownUi();
}

}  // namespace
