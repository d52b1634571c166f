// More Information from the Connections and Reports windows, drawn by GTK
// under Xvfb and closed as the user closes it: the page's OK button, or Esc
// while the page has the keyboard. Both openers run the dialog modally and
// set no call type. A long description wraps inside the box instead of
// being cut (more_info_long.png in the test's temporary folder, or
// RLX_SHOTS_DIR).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/appinfo/dlg_app_info.h"
#include "console/dialogs/dlg_connections.h"
#include "console/dialogs/dlg_reports.h"
#include "console/pagehost/external_dispatch.h"
#include "core/monitor/connection_table.h"
#include "core/wire/app_engine_records.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/timers.h"
#include "platform/ui/window_registry.h"
#include "resources/console_resources.h"
#include "tests/support/ui_display.h"

namespace {

namespace ui = platform::ui;

constexpr int kMaxTurns = 20000;
constexpr char kProgram[] = "C:\\Program Files\\Updater\\updater.exe";
constexpr char kLongDescription[] =
    "Runs in the background, checks for updates of the installed programs once a day and downloads them "
    "while the computer is idle, then asks before it installs anything";

std::string Info(const std::string& path) {
  return path + "|4.2.1|Updater Makers|Low|" + kLongDescription + "^";
}

// The More Information window on the screen, or null.
CDlgAppInfo* ShownMoreInformation() {
  for (ui::Hwnd handle : ui::internal::TopLevelWindows()) {
    auto* info = dynamic_cast<CDlgAppInfo*>(ui::internal::LookupWindow(handle));
    if (info != nullptr && info->visible()) return info;
  }
  return nullptr;
}

// Stands for the main dialog (the page calls go nowhere without one) and
// ends a More Information window that the user's action left open, so a
// failing case ends instead of hanging in the modal run.
class MainWindow : public ui::Window {
 public:
  MainWindow() { Attach(nullptr, nullptr); }
  ~MainWindow() override { DestroyWindow(); }
  void ArmRescue() {
    rescued_ = false;
    ui::SetTimer(hwnd(), 1, 10000);
  }
  bool rescued() const { return rescued_; }
  ui::LResult WindowProc(ui::Message& message) override {
    if (message.id == ui::kWmTimer) {
      ui::KillTimer(hwnd(), 1);
      if (CDlgAppInfo* info = ShownMoreInformation()) {
        rescued_ = true;
        ui::PostMessage(info->hwnd(), ui::kWmClose);
      }
      return 0;
    }
    return Window::WindowProc(message);
  }

 private:
  bool rescued_ = false;
};

enum class CloseBy { kOkButton, kEscape };

struct Seen {
  bool shown = false;
  bool closed = false;
  int text_below_description = 0;  // dark pixels where the description's second line goes
};

// Queued before the opener's More Info: runs inside the dialog's modal run,
// waits for the filled page, then closes it the user's way.
void CloseWhenShown(MainWindow& main_window, ui::Window& opener, CloseBy how, Seen* seen,
                    const std::string& shot = "") {
  main_window.ArmRescue();
  ui::PostTask(opener.hwnd(), [how, seen, shot] {
    CDlgAppInfo* info = nullptr;
    seen->shown = ui::RunLoopForTest(
        [&] {
          info = ShownMoreInformation();
          return info != nullptr && info->browser().view() != nullptr &&
                 info->browser().view()->document_ready();
        },
        kMaxTurns);
    if (!seen->shown) return;
    // The page filled: the accent bar on the left of its box.
    ui::RunLoopForTest([&] { return ui::gtk::SnapshotForTest(*info).At(13, 90) == 0x4e9ac4; }, kMaxTurns);
    ui::gtk::PaintForTest(*info);
    const auto picture = ui::gtk::SnapshotForTest(*info, shot.empty() ? "" : rlx_test::ShotPath(shot));
    // The rows are about 15 pixels high from the box's top: the fifth,
    // the description, has its first line at 103-115; a wrapped text goes
    // on in the band below it, which a cut one leaves empty.
    for (int y = 118; y < 130; ++y) {
      for (int x = 140; x < 420; ++x) {
        const std::uint32_t pixel = picture.At(x, y);
        if (((pixel >> 16) & 0xff) < 0x80 && ((pixel >> 8) & 0xff) < 0x80) ++seen->text_below_description;
      }
    }
    ui::WebView& view = *info->browser().view();
    if (how == CloseBy::kOkButton) {
      ui::gtk::RunPageScriptForTest(view, "document.getElementById('AppInfoOK').click()");
    } else {
      ui::gtk::FocusForTest(view);
      ui::gtk::SendKeyForTest(*info, ui::kVkEscape, false);
    }
  });
}

class MoreInfoUiTest : public ::testing::TestWithParam<CloseBy> {};

TEST_P(MoreInfoUiTest, TheConnectionsWindowsMoreInformationCloses) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    platform::res::InstallResources(ConsoleResourceBundle());
    CExternalDispatch external;
    external.Install();
    MainWindow main_window;
    external.SetMainDialog(&main_window);

    CConnectionTable table;
    CConnRecord record(501, 11, 0x5DB8D822, 443, 2, 1843211, 1);
    record.application_path = kProgram;
    table.PutConnRecord(record);
    ConsoleViewServices services;
    services.connections = &table;
    services.more_info_lookup = Info;
    CConnectionMonitoring monitoring;
    CDlgConnections dialog(services, &monitoring);
    ASSERT_TRUE(dialog.Open());
    ASSERT_EQ(dialog.list_ctrl().list()->item_count(), 1);
    dialog.list_ctrl().SelectItem(0, TRUE);

    Seen seen;
    CloseWhenShown(main_window, dialog, GetParam(), &seen);
    dialog.Item<ui::Button>(CDlgConnections::IDC_MOREINFO)->UserClick();  // returns when it closed
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(main_window.rescued()) << "More Information stayed open";
    EXPECT_EQ(ShownMoreInformation(), nullptr);

    dialog.DestroyWindow();
    platform::res::InstallResources({});
  }
  ui::ShutdownUi();
}

TEST_P(MoreInfoUiTest, TheReportsMoreInformationClosesAndWrapsALongDescription) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    platform::res::InstallResources(ConsoleResourceBundle());
    CExternalDispatch external;
    external.Install();
    MainWindow main_window;
    external.SetMainDialog(&main_window);

    StatReportTables tables;
    tables.today.records = {CStatRecord(kProgram, kProtoTcpOut, 80, 0x0A000001, 900)};
    tables.today.shown = 1;
    CDlgReports dialog(kStatModeAppBytes, std::move(tables), Info);
    ASSERT_TRUE(dialog.Create());
    ui::ListView& list = *dialog.list(0).list();
    list.UserClick(0, 0, {}, ui::ListView::Click::kLeft);
    ASSERT_TRUE(dialog.GetDlgItem(CDlgReports::IDC_MOREINFO)->enabled());

    Seen seen;
    CloseWhenShown(main_window, dialog, GetParam(), &seen,
                   GetParam() == CloseBy::kOkButton ? "more_info_long.png" : "");
    dialog.Item<ui::Button>(CDlgReports::IDC_MOREINFO)->UserClick();
    EXPECT_TRUE(seen.shown);
    EXPECT_GT(seen.text_below_description, 20) << "the long description is not wrapped";
    EXPECT_FALSE(main_window.rescued()) << "More Information stayed open";
    EXPECT_EQ(ShownMoreInformation(), nullptr);

    dialog.DestroyWindow();
    platform::res::InstallResources({});
  }
  ui::ShutdownUi();
}

INSTANTIATE_TEST_SUITE_P(CloseBy, MoreInfoUiTest, ::testing::Values(CloseBy::kOkButton, CloseBy::kEscape),
                         [](const auto& param_info) {
                           return param_info.param == CloseBy::kOkButton ? "OkButton" : "Escape";
                         });

}  // namespace
