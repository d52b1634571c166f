// The crash report's text, the out-of-memory handler, and the "Error
// Description" dialog of report mode (headless).
#include "console/app/crash_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <new>

#include "console/app/crash_handler.h"
#include "console/dialogs/dlg_error_report.h"
#include "console/main/help_window.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/message_box.h"
#include "resources/console_resources.h"
#include "resources/console_string_ids.h"
#include "tests/support/ui_fixture.h"

namespace {

// Counts the lines that begin with start. The match includes the line break before it, so the
// first line of the text is not counted.
int CountLines(const std::string& text, const std::string& start) {
  int count = 0;
  // Steps over the matched line break only, so the break that begins the next line can still be
  // found.
  for (std::size_t at = 0; (at = text.find("\r\n" + start, at)) != std::string::npos; at += 2) ++count;
  return count;
}

// Formats with fixed versions, which the layout test expects word for word. The string is built
// from the returned length, so a wrong length shows up in the comparisons.
std::string Report(const platform::CrashInfo& info) {
  char out[8192];
  CrashVersions versions;
  versions.app = "1.1.002";
  versions.driver = "3.0.7";
  versions.service = "1.0.1";
  const std::size_t length = FormatCrashReport(info, versions, out, sizeof out);
  return std::string(out, length);
}

TEST(CrashReportTest, TypeByExceptionCode) {
  struct Case {
    std::uint32_t code;
    const char* type;
  };
  // The last two codes have no name in the report and appear as eight lower-case hex digits.
  for (const Case& c : {Case{platform::kExceptionAccessViolation, "Access Violation"},
                        Case{platform::kExceptionInPageError, "Page Error"},
                        Case{platform::kExceptionFltInvalidOperation, "FPU Invalid Op"},
                        Case{platform::kExceptionStackOverflow, "Stack Overflow"},
                        Case{platform::kExceptionIntDivideByZero, "c0000094"},
                        Case{platform::kExceptionFatalAppExit, "40000015"}}) {
    platform::CrashInfo info;
    info.exception_code = c.code;
    EXPECT_NE(std::string::npos, Report(info).find(std::string("Type: ") + c.type + ", Address: 0x")) << c.type;
  }
}

TEST(CrashReportTest, LayoutOfTheWholeReport) {
  platform::CrashInfo info;
  info.exception_code = platform::kExceptionAccessViolation;
  info.fault_address = 0;
  // Only two stack entries are set; the others stay zero and must still be printed.
  info.stack[0] = 0x55d0c0ffee12;
  info.stack[1] = 0x7f00aa;
  info.registers.rax = 0x1234;
  info.registers.rip = 0x55d0c0ffee00;
  info.registers.cs = 0x33;
  info.registers.flags = 0x10246;
  const std::string text = Report(info);
  EXPECT_EQ(0u, text.find("Sorry, an unknown error occured.\r\nType: Access Violation, Address: 0x0\r\nStack:\r\n"
                          "     0x55d0c0ffee12\r\n     0x7f00aa\r\n     0x0\r\n"));
  // Ten stack lines in all, zero entries included. Register lines do not match, because a name
  // follows their indent instead of 0x.
  EXPECT_EQ(10, CountLines(text, "     0x"));
  EXPECT_NE(std::string::npos, text.find("Registers:\r\n     RAX=0x0000000000001234 RBX=0x0000000000000000"));
  EXPECT_NE(std::string::npos,
            text.find("      CS=0x00000033 RIP=0x000055D0C0FFEE00  SS=0x00000000 RSP=0x0000000000000000 "
                      "Flags=0x00010246\r\n"));
  EXPECT_NE(std::string::npos,
            text.find("App Version: 1.1.002\r\nDriver Version: 3.0.7\r\nService Version: 1.0.1\r\n"));
  // The service version line is 24 characters long (17 for the label, 5 for the version, 2 for the
  // line break), so this proves that nothing follows it.
  EXPECT_EQ(text.size(), text.find("Service Version: 1.0.1\r\n") + 24);

  // The same crash with low memory puts one more line in front of the usual first line.
  info.low_memory = true;
  EXPECT_EQ(0u, Report(info).find("You are out of memory - please increase the size of your virtual memory\r\n"
                                  "Sorry, an unknown error occured."));
}

TEST(CrashReportTest, ASmallBufferIsFilledAndEnded) {
  platform::CrashInfo info;
  char out[40];
  // Filled with x so that the zero at the end can only come from the formatter.
  std::memset(out, 'x', sizeof out);
  const std::size_t length = FormatCrashReport(info, CrashVersions{}, out, sizeof out);
  // 39 characters and the terminator fill the 40 bytes; the returned length leaves the terminator
  // out.
  EXPECT_EQ(39u, length);
  EXPECT_EQ('\0', out[39]);
}

// Installs the console's resources around each test, since the tests look up strings and help
// pages in them.
class ConsoleDialogsTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::res::InstallResources(ConsoleResourceBundle());
  }
  void TearDown() override {
    // The bundle is process-wide state, so an empty one replaces it before the base fixture is
    // torn down.
    platform::res::InstallResources({});
    UiTest::TearDown();
  }
};

TEST_F(ConsoleDialogsTest, OutOfMemoryShowsTheConsolesOwnText) {
  ShowOutOfMemory();
  const auto& boxes = platform::ui::headless::MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(platform::res::LoadString(kIdsConsoleOutOfMemory), boxes[0].text);
  EXPECT_EQ(std::string::npos, boxes[0].text.find("driver"));
  EXPECT_EQ(0u, boxes[0].text.find("Norvane Vudizevi Zadozazo has run out of memory"));
  EXPECT_EQ(platform::ui::kMbIconError | platform::ui::kMbSystemModal, boxes[0].type);
  // The handler also asks the program to quit, not just to show the message.
  EXPECT_TRUE(platform::ui::QuitRequested());
}

TEST_F(ConsoleDialogsTest, InstallingTheHandlersSetsTheNewHandler) {
  // Cleared first, so that a handler found afterwards must have been set by InstallCrashHandlers.
  std::set_new_handler(nullptr);
  ASSERT_TRUE(InstallCrashHandlers("/bin/true"));
  EXPECT_NE(nullptr, std::get_new_handler());
  EXPECT_NE(std::string::npos, CrashReportPath().find("/Logs/exception.log"));
  RestoreSeTranslator();
  // The new handler belongs to the whole process; clearing it keeps later tests from running with
  // this one.
  std::set_new_handler(nullptr);
}

TEST_F(ConsoleDialogsTest, ErrorReportShowsTheReportAndCopiesItAsPlainText) {
  CDlgErrorReport dialog;
  // Set before Create, because the edit field is expected to hold the report as soon as the dialog
  // exists.
  dialog.m_report = "Sorry, an unknown error occured.\r\nType: Access Violation, Address: 0x0\r\n";
  ASSERT_TRUE(dialog.Create());
  auto* field = dialog.Item<platform::ui::Edit>(CDlgErrorReport::kIdReport);
  ASSERT_NE(nullptr, field);
  EXPECT_EQ(dialog.m_report, field->text());
  EXPECT_TRUE(field->multi_line());
  // Sends the command message that a click on Copy would send. The clipboard must then equal the
  // report exactly, line breaks included.
  platform::ui::SendMessage(dialog.hwnd(), platform::ui::kWmCommand,
                            platform::ui::MakeWParam(CDlgErrorReport::kIdCopy, platform::ui::kBnClicked));
  EXPECT_EQ(dialog.m_report, platform::ui::headless::ClipboardText());
  dialog.DestroyWindow();
}

// Report mode installs a help window of its own (there is no main dialog);
// the report's Help button shows the dialog's topic in it.
TEST_F(ConsoleDialogsTest, ErrorReportHelpOpensItsTopicInTheHelpWindow) {
  // Checked on its own first, so a topic missing from the resources is told apart from a button
  // that does not work.
  const std::string page = std::string("help/") + kErrorReportHelpTopic;
  EXPECT_TRUE(platform::res::FindResource(page).has_value()) << page;
  CScopedHelpWindow help;
  CDlgErrorReport dialog;
  ASSERT_TRUE(dialog.Create());
  // Neither the scoped object nor the dialog creates the window; it has to appear through the
  // click.
  EXPECT_FALSE(help.window().exists());
  platform::ui::SendMessage(dialog.hwnd(), platform::ui::kWmCommand,
                            platform::ui::MakeWParam(CDlgErrorReport::kIdHelp, platform::ui::kBnClicked));
  ASSERT_TRUE(help.window().exists());
  EXPECT_TRUE(help.window().visible());
  EXPECT_EQ(page, help.window().page());
  // A message box here would mean that the click led to a message besides the help page.
  EXPECT_TRUE(platform::ui::headless::MessageBoxes().empty());
  dialog.DestroyWindow();
}

TEST_F(ConsoleDialogsTest, ReportModeShowsTheFileInTheErrorDescriptionDialog) {
  const std::filesystem::path file = prefix_.root() / "exception.log";
  std::ofstream(file) << "Sorry, an unknown error occured.\r\n";
  // A window to run a step inside the modal loop: the dialog is shown by
  // then; a quit request ends the modal run.
  platform::ui::Dialog helper(platform::ui::DialogTemplate{});
  // PostTask needs an existing window to post to, and the report dialog does not exist until
  // RunErrorReport creates it.
  ASSERT_TRUE(helper.Create());
  std::vector<std::string> shown;
  // Posted before the call because RunErrorReport blocks in its modal loop, which then runs this
  // task. Without the quit request the test would hang there.
  platform::ui::PostTask(helper.hwnd(), [&] {
    shown = platform::ui::headless::ShownWindows();
    platform::ui::PostQuitMessage(0);
  });
  EXPECT_EQ(platform::ui::kIdCancel, RunErrorReport(file.string()));
  EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), "Error Description"));
  // A file that cannot be read gives -1 without a modal run; no task is posted this time that
  // could end one.
  EXPECT_EQ(-1, RunErrorReport((prefix_.root() / "missing.log").string()));
}

}  // namespace
