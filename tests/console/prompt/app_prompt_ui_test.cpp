// The prompt with its real page in WebKitGTK under Xvfb, made by the
// console's main window against the stand-in engines: it appears in the
// bottom right corner above the other windows, a click on the page's Allow
// reaches the engine, and the More Information window opens and closes
// through its page; both show each program's own icon. The shots are
// written to the test's temporary folder (app_prompt.png, more_info.png,
// app_prompt_icons_1.png, app_prompt_icons_2.png, more_info_icon.png), or
// to RLX_SHOTS_DIR when set.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/config/zones.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/desktop.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/console/main/main_window_on_display.h"
#include "tests/support/stand_in_engines.h"
#include "tests/support/ui_display.h"

namespace {

constexpr int kMaxTurns = 20000;
constexpr std::uint32_t kBanner = 0x1f4f8f;
constexpr std::uint32_t kAccent = 0x4e9ac4;
// The icons of two host programs, as their desktop entries name them.
constexpr std::uint32_t kSleepIcon = 0xd0402a;
constexpr std::uint32_t kEchoIcon = 0x2a9d4a;

// A square PNG of one colour at `path`.
void WriteIcon(const std::filesystem::path& path, std::uint32_t colour) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 48, 48);
  gdk_pixbuf_fill(pixbuf, colour << 8 | 0xff);
  gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
}

// Desktop entries for /bin/sleep and /bin/echo, with icons of their own, in
// place before anything reads the desktop's entries; the system's entries
// and icon themes stay after them.
const std::filesystem::path& DesktopDir() {
  static const std::filesystem::path dir = [] {
    char pattern[] = "/tmp/rlx-prompt-icons-XXXXXX";
    const char* made = mkdtemp(pattern);
    const std::filesystem::path root = made != nullptr ? made : "/tmp";
    std::filesystem::create_directories(root / "applications");
    WriteIcon(root / "sleep.png", kSleepIcon);
    WriteIcon(root / "echo.png", kEchoIcon);
    std::ofstream(root / "applications" / "rlx-sleep.desktop")
        << "[Desktop Entry]\nType=Application\nName=Sleep\nExec=/bin/sleep %f\nIcon="
        << (root / "sleep.png").string() << "\n";
    std::ofstream(root / "applications" / "rlx-echo.desktop")
        << "[Desktop Entry]\nType=Application\nName=Echo\nExec=/bin/echo\nIcon="
        << (root / "echo.png").string() << "\n";
    const char* before = getenv("XDG_DATA_DIRS");
    const std::string rest = before != nullptr && *before != '\0' ? before : "/usr/local/share:/usr/share";
    setenv("XDG_DATA_DIRS", (root.string() + ":" + rest).c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    return root;
  }();
  return dir;
}
const bool kDesktopDirSet = !DesktopDir().empty();

// True once the main window has made the prompt and the prompt shows its
// loaded page.
bool PromptLoaded(CDlgMain& main_dialog) {
  CDlgAppPrompt* prompt = main_dialog.prompt();
  if (prompt == nullptr || !prompt->visible()) return false;
  platform::ui::WebView* view = prompt->browser().view();
  return view != nullptr && view->document_ready();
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

    rlx_test::MainWindowOnDisplay window;
    ASSERT_TRUE(window.Start(kMaxTurns));
    ASSERT_EQ(window.main().connect_result(), kEngineConnected);
    CDlgMain& main_dialog = window.main();
    CExternalDispatch& external = window.external();
    stand_in.engines().app().Inject({EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut,
                                                          443, 501, 1, 0x5DB8D822, 11, 11, 0x0001),
                                     EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut,
                                                          80, 502, 1, 0x5DB8D822, 12, 12, 0x0001)});

    ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return PromptLoaded(main_dialog); }, kMaxTurns));
    CDlgAppPrompt& prompt = *main_dialog.prompt();
    auto view = [&] { return prompt.browser().view(); };
    // A richer description than the host's own for the shot.
    prompt.more_info().SetInfoLookup([](const std::string& path) {
      return path +
             "|118.0.2|Web Browser Project|Low|A web browser for the world wide web, with tabs, private "
             "windows and a download manager^";
    });
    // The page drawn: the line under its banner.
    platform::ui::RunLoopForTest(
        [&] { return platform::ui::gtk::SnapshotForTest(prompt).At(200, 39) == kBanner; }, kMaxTurns);
    platform::ui::gtk::PaintForTest(prompt);
    const auto shot = platform::ui::gtk::SnapshotForTest(prompt, rlx_test::ShotPath("app_prompt.png"));
    EXPECT_EQ(shot.width, 378);
    EXPECT_EQ(shot.height, 270);
    EXPECT_EQ(shot.At(200, 39), kBanner);
    const platform::ui::Rect work = platform::ui::WorkArea();
    EXPECT_EQ(prompt.rect().right, work.right - 1);
    EXPECT_EQ(prompt.rect().bottom, work.bottom - 26);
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
          [&] { return info.visible() && info_view() != nullptr && info_view()->document_ready(); },
          kMaxTurns);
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
    EXPECT_NE(
        verdicts.find("verdict tag1=11 tag2=11 code=1 proto=2 ports=0-65535 addrs=0.0.0.0-255.255.255.255"),
        std::string::npos)
        << verdicts;
  }
  platform::ui::ShutdownUi();
}

// Two host programs with icons of their own: the prompt shows each one's
// icon as the user steps through the queue, and More Information shows the
// icon of the program it describes. An id the host never issued shows the
// generic picture.
TEST(AppPromptUiTest, ThePromptAndMoreInformationShowEachProgramsOwnIcon) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    rlx_test::ScopedStandInEngines stand_in;
    platform::res::InstallResources(ConsoleResourceBundle());
    stand_in.engines().agent().AddProcess(601, "Z:\\bin\\sleep", "C:\\Windows\\explorer.exe", 1);
    stand_in.engines().agent().AddProcess(602, "Z:\\bin\\echo", "C:\\Windows\\explorer.exe", 1);

    rlx_test::MainWindowOnDisplay window;
    ASSERT_TRUE(window.Start(kMaxTurns));
    ASSERT_EQ(window.main().connect_result(), kEngineConnected);
    CDlgMain& main_dialog = window.main();
    CExternalDispatch& external = window.external();
    stand_in.engines().app().Inject({EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut,
                                                          443, 601, 1, 0x5DB8D822, 21, 21, 0x0001),
                                     EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut,
                                                          80, 602, 1, 0x5DB8D822, 22, 22, 0x0001)});
    ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return PromptLoaded(main_dialog); }, kMaxTurns));
    CDlgAppPrompt& prompt = *main_dialog.prompt();
    auto view = [&] { return prompt.browser().view(); };
    prompt.more_info().SetInfoLookup(
        [](const std::string& path) { return path + "|8.32|Host tools|Low|A tool^"; });

    // The program's picture: 40 pixels square at 14, 52.
    const auto icon_at = [&] { return platform::ui::gtk::SnapshotForTest(prompt).At(34, 72); };
    const auto shows = [&](std::uint32_t colour, const std::string& shot) {
      platform::ui::RunLoopForTest([&] { return icon_at() == colour; }, kMaxTurns);
      platform::ui::gtk::PaintForTest(prompt);
      return platform::ui::gtk::SnapshotForTest(prompt, rlx_test::ShotPath(shot)).At(34, 72);
    };
    EXPECT_EQ(shows(kSleepIcon, "app_prompt_icons_1.png"), kSleepIcon);
    platform::ui::gtk::RunPageScriptForTest(*view(), "document.getElementById('forward').click()");
    EXPECT_EQ(shows(kEchoIcon, "app_prompt_icons_2.png"), kEchoIcon);
    // An id the host never issued: the generic picture, not the last icon.
    platform::ui::gtk::RunPageScriptForTest(*view(), "RLX_fnSetRequestDetails('', '', '0', '424242')");
    platform::ui::RunLoopForTest([&] { return icon_at() != kEchoIcon; }, kMaxTurns);
    const std::uint32_t generic = icon_at();
    EXPECT_NE(generic, kEchoIcon);
    EXPECT_NE(generic, kSleepIcon);

    // More Information for the program shown (echo), its icon (32 pixels
    // square at 400, 44) at the top right of the box.
    std::uint32_t info_icon = 0;
    external.Register(&main_dialog, 74,
                      [&](const ExternalArgs& args) { main_dialog.fnMoreinfoOK(args.strings.at(0)); });
    platform::ui::PostTask(prompt.hwnd(), [&] {
      CDlgAppInfo& info = prompt.more_info();
      auto info_view = [&] { return info.browser().view(); };
      if (platform::ui::RunLoopForTest(
              [&] { return info.visible() && info_view() != nullptr && info_view()->document_ready(); },
              kMaxTurns)) {
        // The icon reaches the snapshot with a painted frame: paint on each
        // turn rather than wait for a frame the loop alone may never draw.
        platform::ui::RunLoopForTest(
            [&] {
              platform::ui::gtk::PaintForTest(info);
              return platform::ui::gtk::SnapshotForTest(info).At(416, 60) == kEchoIcon;
            },
            kMaxTurns);
        info_icon =
            platform::ui::gtk::SnapshotForTest(info, rlx_test::ShotPath("more_info_icon.png")).At(416, 60);
      }
      prompt.CloseMoreInfo();
    });
    prompt.OnMoreInfo();
    EXPECT_EQ(info_icon, kEchoIcon);
  }
  platform::ui::ShutdownUi();
}

}  // namespace
