// The "Error Description" dialog of report mode under GTK, run modally as
// report mode runs it, with its Help topic opened from the Help button in
// the real help window; shots of both (error_report.png,
// error_report_help.png) go to the test's temporary folder, or to
// RLX_SHOTS_DIR when set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/app/crash_report.h"
#include "console/dialogs/dlg_error_report.h"
#include "console/main/help_window.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/ui_display.h"

namespace {

constexpr int kMaxTurns = 20000;
// The colour of the band across the top of a help topic.
constexpr std::uint32_t kTopicBand = 0x1f4f8f;

// A report as a crashed console writes it.
std::string SampleReport() {
  platform::CrashInfo info;
  info.exception_code = platform::kExceptionAccessViolation;
  info.fault_address = 0x55d0c0ffee12;
  const std::uintptr_t stack[] = {0x55d0c0ffee12, 0x55d0c0ff1a40, 0x55d0c0fe9b07, 0x7f3a21c2d24a,
                                  0x7f3a21c2d305};
  std::memcpy(info.stack, stack, sizeof stack);
  info.registers.rip = 0x55d0c0ffee12;
  info.registers.rsp = 0x7ffd4a1c9e30;
  info.registers.rbp = 0x7ffd4a1c9e70;
  info.registers.cs = 0x33;
  info.registers.ss = 0x2b;
  info.registers.flags = 0x10246;
  CrashVersions versions;
  versions.app = "1.1.002";
  versions.driver = "3.0.7";
  versions.service = "1.0.1";
  char out[8192];
  return std::string(out, FormatCrashReport(info, versions, out, sizeof out));
}

TEST(ErrorReportUiTest, HelpOpensTheTopicBesideTheModalReportAndTakesInput) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    rlx_test::ScopedTempPrefix prefix;  // the help page writes the browser options
    platform::res::InstallResources(ConsoleResourceBundle());
    CScopedHelpWindow help;
    CDlgErrorReport dialog;
    dialog.m_report = SampleReport();
    // Any other window of the program waits while the report runs modally.
    platform::ui::DialogTemplate other_template;
    other_template.title = "Other";
    other_template.cx = 40;
    other_template.cy = 20;
    platform::ui::Dialog other(other_template);
    ASSERT_TRUE(other.Create());
    bool other_blocked = false;
    bool loaded = false;
    bool help_blocked = true;
    platform::ui::gtk::Snapshot report_shot;
    platform::ui::gtk::Snapshot help_shot;
    // The steps run inside the dialog's modal loop, as a person's clicks would.
    platform::ui::PostTask(other.hwnd(), [&] {
      report_shot = platform::ui::gtk::SnapshotForTest(dialog, rlx_test::ShotPath("error_report.png"));
      other.Show(true);
      other_blocked = platform::ui::gtk::InputBlockedForTest(other);
      other.Show(false);
      platform::ui::SendMessage(dialog.hwnd(), platform::ui::kWmCommand,
                                platform::ui::MakeWParam(CDlgErrorReport::kIdHelp, platform::ui::kBnClicked));
      loaded = platform::ui::RunLoopForTest(
          [&] {
            platform::ui::WebView* view = help.window().browser().view();
            return view != nullptr && view->document_ready();
          },
          kMaxTurns);
      help_blocked = platform::ui::gtk::InputBlockedForTest(help.window());
      // The page is drawn once the topic's band shows in the product's blue.
      platform::ui::RunLoopForTest(
          [&] {
            const auto shot = platform::ui::gtk::SnapshotForTest(help.window());
            return shot.width > 0 && shot.At(shot.width / 2, 20) == kTopicBand;
          },
          kMaxTurns);
      help_shot =
          platform::ui::gtk::SnapshotForTest(help.window(), rlx_test::ShotPath("error_report_help.png"));
      dialog.EndDialog(platform::ui::kIdOk);
    });
    EXPECT_EQ(platform::ui::kIdOk, dialog.DoModal());
    EXPECT_TRUE(other_blocked);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(std::string("help/") + kErrorReportHelpTopic, help.window().page());
    EXPECT_TRUE(help.window().visible());
    // The help can be scrolled, followed and closed while the report is open.
    EXPECT_FALSE(help_blocked);
    EXPECT_GT(report_shot.width, 0);
    ASSERT_GT(help_shot.width, 0);
    EXPECT_EQ(help_shot.At(help_shot.width / 2, 20), kTopicBand);
  }
  platform::ui::ShutdownUi();
}

}  // namespace
