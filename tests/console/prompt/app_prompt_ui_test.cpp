// The prompt with its real page in WebKitGTK under Xvfb: it appears in the
// bottom right corner above the other windows, a click on the page's Allow
// reaches the engine, and the More Information window opens and closes
// through its page. The shots of both are written to the test's temporary
// folder (app_prompt.png, more_info.png), or to RLX_SHOTS_DIR when set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "console/dialogs/main_stand_in.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/zones.h"
#include "core/engine/engine_link.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/desktop.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/support/stand_in_engines.h"
#include "tests/support/ui_display.h"

namespace {

constexpr int kMaxTurns = 20000;
constexpr std::uint32_t kBanner = 0x1f4f8f;
constexpr std::uint32_t kAccent = 0x4e9ac4;

std::string VerdictLines(sim::Engines& engines) {
  std::istringstream answer(engines.Execute("verdicts"));
  std::string line, verdicts;
  while (std::getline(answer, line)) {
    if (line.starts_with("verdict ")) verdicts += line + "\n";
  }
  return verdicts;
}

TEST(AppPromptUiTest, PromptShowsBottomRightAndItsAllowReachesTheEngine) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    rlx_test::ScopedStandInEngines stand_in;
    platform::res::InstallResources(ConsoleResourceBundle());
    std::vector<CZone> zones = {{"Home network", 0xC0A80000, 0xC0A8FFFF}, {"Office", 0x0A000000, 0x0AFFFFFF}};
    ASSERT_TRUE(WriteZones(zones, 0));
    std::filesystem::create_directories(stand_in.prefix().drive_c() / "Program Files" / "Web Browser");
    std::ofstream(stand_in.prefix().drive_c() / "Program Files" / "Web Browser" / "browser.exe") << "browser";
    stand_in.engines().agent().AddProcess(501, "C:\\Program Files\\Web Browser\\browser.exe",
                                          "C:\\Windows\\explorer.exe", 1);
    stand_in.engines().agent().AddProcess(502, "C:\\Program Files\\Web Browser\\browser.exe",
                                          "C:\\Windows\\explorer.exe", 1);

    CExternalDispatch external;
    external.Install();
    CMainDialogStandIn main_dialog(external);
    ASSERT_TRUE(main_dialog.Create());
    CDlgAppPrompt& prompt = main_dialog.prompt();
    prompt.more_info().SetInfoLookup([](const std::string& path) {
      return path + "|118.0.2|Web Browser Project|Low|A web browser for the world wide web^";
    });
    CConnectionTable connections;
    EngineLinkSetup setup;
    setup.main_window = main_dialog.hwnd();
    setup.connections = &connections;
    ASSERT_EQ(kEngineConnected, ConnectEngine(setup));
    stand_in.engines().app().Inject({EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 443,
                                                          501, 1, 0x5DB8D822, 11, 11, 0x0001),
                                     EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 80,
                                                          502, 1, 0x5DB8D822, 12, 12, 0x0001)});

    auto view = [&] { return prompt.browser().view(); };
    ASSERT_TRUE(platform::ui::RunLoopForTest(
        [&] { return prompt.visible() && view() != nullptr && view()->document_ready(); }, kMaxTurns));
    // The page drawn: the line under its banner.
    platform::ui::RunLoopForTest([&] { return platform::ui::gtk::SnapshotForTest(prompt).At(200, 39) == kBanner; },
                                 kMaxTurns);
    platform::ui::gtk::PaintForTest(prompt);
    const auto shot = platform::ui::gtk::SnapshotForTest(prompt, rlx_test::ShotPath("app_prompt.png"));
    EXPECT_EQ(shot.width, 378);
    EXPECT_EQ(shot.height, 270);
    EXPECT_EQ(shot.At(200, 39), kBanner);
    const platform::ui::Rect work = platform::ui::WorkArea();
    EXPECT_EQ(prompt.rect().right, work.right);
    EXPECT_EQ(prompt.rect().bottom, work.bottom);
    EXPECT_TRUE(prompt.topmost());

    // More Information, closed by its own page's OK; the check runs inside
    // the dialog's modal run.
    bool info_shown = false;
    std::vector<std::string> ok_codes;  // the page's calls on their way to the main dialog
    external.Register(&main_dialog, 74, [&](const ExternalArgs& args) {
      ok_codes.push_back(args.strings.at(0));
      main_dialog.fnMoreinfoOK(args.strings.at(0));
    });
    platform::ui::PostTask(prompt.hwnd(), [&] {
      CDlgAppInfo& info = prompt.more_info();
      auto info_view = [&] { return info.browser().view(); };
      info_shown = platform::ui::RunLoopForTest(
          [&] { return info.visible() && info_view() != nullptr && info_view()->document_ready(); }, kMaxTurns);
      if (info_shown) {
        // The page filled: the accent bar on the left of its box.
        platform::ui::RunLoopForTest(
            [&] { return platform::ui::gtk::SnapshotForTest(info).At(13, 90) == kAccent; }, kMaxTurns);
        platform::ui::gtk::PaintForTest(info);
        const auto info_shot = platform::ui::gtk::SnapshotForTest(info, rlx_test::ShotPath("more_info.png"));
        EXPECT_EQ(info_shot.width, 452);
        EXPECT_EQ(info_shot.At(13, 90), kAccent);
        platform::ui::gtk::RunPageScriptForTest(*info_view(), "document.getElementById('AppInfoOK').click()");
      }
      // Bounded: a page that never calls back fails instead of hanging.
      if (!platform::ui::RunLoopForTest([&] { return !ok_codes.empty(); }, kMaxTurns)) prompt.CloseMoreInfo();
    });
    prompt.OnMoreInfo();  // returns when the dialog has closed
    EXPECT_EQ(ok_codes, (std::vector<std::string>{"1"}));
    EXPECT_TRUE(info_shown);
    EXPECT_FALSE(prompt.more_info().exists());

    // Allow with the page's own button.
    platform::ui::gtk::RunPageScriptForTest(*view(), "document.getElementById('btnAllow').click()");
    std::string verdicts;
    for (int i = 0; i < 5000 && verdicts.find("tag1=11 ") == std::string::npos; ++i) {
      platform::ui::PumpPendingMessages();
      verdicts = VerdictLines(stand_in.engines());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Remembered for any port and address, the rule answers the program's
    // other request too, then the one shown.
    EXPECT_NE(verdicts.find("verdict tag1=11 tag2=11 code=1 proto=2 ports=0-65535 addrs=0.0.0.0-255.255.255.255"),
              std::string::npos)
        << verdicts;

    ShutdownEngineLink();
    prompt.DestroyWindow();
    main_dialog.DestroyWindow();
  }
  platform::ui::ShutdownUi();
}

}  // namespace
