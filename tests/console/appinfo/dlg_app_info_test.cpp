// The More Information dialog: what its page is given (again for a page
// loaded anew), its closing through the main dialog's fnMoreinfoOK when the
// prompt opened it, and by Esc whoever opened it.
#include "console/appinfo/dlg_app_info.h"

#include "tests/console/prompt/prompt_fixture.h"

namespace rlx_test {
namespace {

std::vector<headless::PageCall> InfoCalls(CDlgAppInfo& dialog) {
  std::vector<headless::PageCall> calls;
  for (const auto& call : headless::PageCalls(*dialog.browser().view())) {
    if (call.function == "RLX_fnSetApplicationInfoCnts_window") calls.push_back(call);
  }
  return calls;
}

TEST_F(AppPromptTest, MoreInformationShowsTheRequestsProgramAndClosesThroughTheMainDialog) {
  Connect();
  AddProgram(501, "browser.exe");
  Request(501, 443, kAddrA, 1);
  ASSERT_TRUE(WaitShown("1 of 1"));
  std::vector<headless::PageCall> calls;
  // The page's More Info, then (inside the dialog's modal run) the test.
  headless::PageCallsExternal(*prompt().browser().view(), "fnPromptPortIPOptionsAllowDenySelection",
                              {headless::Str("4"), headless::Str("2")});
  platform::ui::PostTask(prompt().hwnd(), [&] {
    CDlgAppInfo& info = prompt().more_info();
    platform::ui::RunLoopUntil([&] { return info.browser().view() != nullptr && !InfoCalls(info).empty(); });
    // A second DocumentComplete is the page loaded anew (its web process
    // ended): the new document is filled again, with the same texts.
    info.browser().Navigate(info.browser().view()->url());
    platform::ui::RunLoopUntil([&] { return headless::Navigations(*info.browser().view()).size() == 2; });
    platform::ui::PumpPendingMessages();
    calls = InfoCalls(info);
    headless::PageCallsExternal(*info.browser().view(), "fnMoreinfoOK", {headless::Str("1")});
  });
  platform::ui::PumpPendingMessages();  // runs the dialog until its page's OK closed it
  EXPECT_FALSE(prompt().more_info().exists());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args,
            (std::vector<std::string>{"1", std::string(kParent) + "^File description not available!"}));
  EXPECT_EQ(calls[1].args, calls[0].args);
  EXPECT_EQ(QueueSize(), 1u);  // the request still waits for its answer
  EXPECT_TRUE(prompt().visible());
}

// Esc while the page has the keyboard ends the modal run for every
// opener's call type: none (the Connections and Reports windows), the
// prompt's, the connection list's and the wizard pages'. A task queued
// after the key runs only when the dialog is still open; it then records
// that and closes the window, so a failing case ends.
TEST_F(AppPromptTest, EscClosesMoreInformationWhoeverOpenedIt) {
  Connect();  // the main window, whose turn of the loop runs the test
  for (const char* call_type : {"", "1", "2", "3", "4"}) {
    CDlgAppInfo info;
    info.SetCallType(call_type);
    bool pressed = false;
    bool stayed_open = false;
    platform::ui::PostTask(main_->hwnd(), [&] {
      platform::ui::RunLoopUntil(
          [&] { return info.browser().view() != nullptr && !InfoCalls(info).empty(); });
      pressed = headless::PressKey(info, platform::ui::kVkEscape, true);
      platform::ui::PostTask(info.hwnd(), [&] {
        stayed_open = true;
        platform::ui::PostMessage(info.hwnd(), platform::ui::kWmClose);
      });
    });
    info.DoModal(nullptr);
    EXPECT_TRUE(pressed) << "call type '" << call_type << "'";
    EXPECT_FALSE(stayed_open) << "call type '" << call_type << "'";
    EXPECT_FALSE(info.exists());
  }
}

TEST_F(AppPromptTest, MoreInformationTakesItsTextFromTheInstalledLookup) {
  CDlgAppInfo info;
  std::string asked;
  info.SetInfoLookup([&](const std::string& path) {
    asked = path;
    return "C:\\App\\a.exe|1.0|Maker|Low|A program^";
  });
  info.m_strProgramPath = "C:\\App\\a.exe";
  EXPECT_EQ(info.PageInfoText(), "^C:\\App\\a.exe|1.0|Maker|Low|A program^");
  EXPECT_EQ(asked, "C:\\App\\a.exe");
}

}  // namespace
}  // namespace rlx_test
