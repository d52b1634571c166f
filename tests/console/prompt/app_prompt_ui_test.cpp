// The prompt with its real page in WebKitGTK under Xvfb: it appears in the
// bottom right corner above the other windows, a click on the page's Allow
// reaches the engine, and the More Information window opens and closes
// through its page. The shots of both are written to the test's temporary
// folder (prompt.png, more_info.png), or to RLX_SHOTS_DIR when set.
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

std::string ShotPath(const std::string& name) {
  const char* dir = std::getenv("RLX_SHOTS_DIR");
  return (dir != nullptr && *dir != '\0' ? std::string(dir) + "/" : ::testing::TempDir()) + name;
}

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

    auto* view = [&] { return prompt.browser().view(); };
    ASSERT_TRUE(platform::ui::RunLoopForTest(
        [&] { return prompt.visible() && view() != nullptr && view()->document_ready(); }, kMaxTurns));
    // The page drawn: its banner at the top left.
    platform::ui::RunLoopForTest(
        [&] { return platform::ui::gtk::SnapshotForTest(prompt).At(6, 6) == kBanner + 0x0a1a20 ||
                     platform::ui::gtk::SnapshotForTest(prompt).At(30, 20) != 0xffffff; },
        kMaxTurns);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // fonts and the combo's first frame
    platform::ui::gtk::PaintForTest(prompt);
    const auto shot = platform::ui::gtk::SnapshotForTest(prompt, ShotPath("prompt.png"));
    EXPECT_EQ(shot.width, 378);
    EXPECT_EQ(shot.height, 270);
    const platform::ui::Rect work = platform::ui::WorkArea();
    EXPECT_EQ(prompt.rect().right, work.right);
    EXPECT_EQ(prompt.rect().bottom, work.bottom);
    EXPECT_TRUE(prompt.topmost());

    // More Information, opened by the page, closed by its page's OK.
    bool info_shown = false;
    platform::ui::PostTask(prompt.hwnd(), [&] {
      CDlgAppInfo& info = prompt.more_info();
      auto* info_view = [&] { return info.browser().view(); };
      info_shown = platform::ui::RunLoopForTest(
          [&] { return info.visible() && info_view() != nullptr && info_view()->document_ready(); }, kMaxTurns);
      if (info_shown) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        platform::ui::gtk::PaintForTest(info);
        const auto info_shot = platform::ui::gtk::SnapshotForTest(info, ShotPath("more_info.png"));
        EXPECT_EQ(info_shot.width, 451);
        platform::ui::gtk::RunPageScriptForTest(*info_view(), "document.getElementById('AppInfoOK').click()");
      }
      // Bounded: a page that never calls back fails instead of hanging.
      if (!platform::ui::RunLoopForTest([&] { return !info.exists(); }, kMaxTurns)) prompt.CloseMoreInfo();
    });
    platform::ui::gtk::RunPageScriptForTest(*view(), "document.getElementById('btnMore').click()");
    ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return prompt.more_info().exists(); }, kMaxTurns));
    platform::ui::RunLoopForTest([&] { return !prompt.more_info().exists(); }, kMaxTurns);
    EXPECT_TRUE(info_shown);
    EXPECT_FALSE(prompt.more_info().exists());

    // Allow with the page's own button.
    platform::ui::gtk::RunPageScriptForTest(*view(), "document.getElementById('btnAllow').click()");
    std::string verdicts;
    for (int i = 0; i < 5000 && verdicts.empty(); ++i) {
      platform::ui::PumpPendingMessages();
      verdicts = VerdictLines(stand_in.engines());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(verdicts.starts_with("verdict tag1=11 tag2=11 code=1 ")) << verdicts;

    ShutdownEngineLink();
    prompt.DestroyWindow();
    main_dialog.DestroyWindow();
  }
  platform::ui::ShutdownUi();
}

}  // namespace
