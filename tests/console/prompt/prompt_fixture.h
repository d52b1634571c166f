// The application prompt end to end, on the console's main window against
// the stand-in engines: the main window's start brings up the engine link,
// whose read thread queues the requests and posts WM_ENGINE_REQUEST to the
// main window, which makes the prompt at the first request and hands them
// to it; the prompt shows them on a fake page (headless toolkit) and its
// answers reach the stand-in through the write thread. The fake clock lets
// a test move the queue's time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/engine_queues.h"
#include "platform/fs/prefix.h"
#include "tests/console/main/main_test_fixture.h"
#include "tests/support/stand_in_engines.h"

namespace rlx_test {

namespace headless = platform::ui::headless;

inline constexpr std::uint32_t kAddrA = 0x5DB8D822;  // 93.184.216.34
inline constexpr std::uint32_t kAddrB = 0x0A000005;  // 10.0.0.5
inline constexpr char kParent[] = "C:\\Windows\\explorer.exe";

class AppPromptTest : public MainDialogFixture {
 protected:
  AppPromptTest() : MainDialogFixture(5'000'000'000) {}

  void SetUp() override {
    MainDialogFixture::SetUp();
    if (HasFatalFailure()) return;
    headless::SetFakePage("AppPrompt.html", {{"RLX_fnSetInitialValues", "RLX_fnSetRequestDetails"}, {}});
    headless::SetFakePage("AppInfo.html",
                          {{"RLX_fnSetApplicationInfoCnts_window", "RLX_fnSetProgramIcon"}, {}});
    // A panel on the left and one at the bottom.
    headless::SetDesktop({0, 0, 1280, 1024}, {48, 0, 1280, 980});
    // The tests make the clock jump over MaxWait and MaxAppWait while the
    // engine link may be waiting for the device to take a call; the
    // device's time-out runs on that clock, so one far beyond any jump
    // keeps the link from failing on a time-out the jump made.
    std::ofstream(platform::PrefixRoot() / "settings", std::ios::app) << "io_timeout_ms=600000\n";
    platform::ReloadPrefixSettings();
  }
  void TearDown() override {
    MainDialogFixture::TearDown();
    platform::res::InstallResources({});
  }

  // Starts the main window, whose start connects the engine link. The
  // prompt's queue settings are the stored ones (AppCtrl MaxNum, MaxWait,
  // MaxAppWait), which the main window reads as it fills its page: a test
  // stores them before.
  void Connect() {
    ASSERT_TRUE(StartUntilBound());
    ASSERT_EQ(main_->connect_result(), kEngineConnected);
  }

  sim::Engines& engines() { return stand_in_.engines(); }
  // The prompt, which the main window makes at the first request: asked for
  // once a request has reached it.
  CDlgAppPrompt& prompt() {
    CDlgAppPrompt* made = main_->prompt();
    if (made == nullptr) {
      ADD_FAILURE() << "no request has reached the prompt yet";
      std::abort();
    }
    return *made;
  }
  bool PromptVisible() { return main_->prompt() != nullptr && main_->prompt()->visible(); }
  platform::ui::WebView* PromptView() {
    return main_->prompt() == nullptr ? nullptr : prompt().browser().view();
  }

  // A program file in the prefix, run by scripted process `pid`.
  std::string AddProgram(std::uint32_t pid, const std::string& name, const std::string& parent = kParent) {
    std::filesystem::create_directories(stand_in_.prefix().drive_c() / "App");
    std::ofstream(stand_in_.prefix().drive_c() / "App" / name) << name;
    const std::string path = "C:\\App\\" + name;
    engines().agent().AddProcess(pid, path, parent, 1);
    return path;
  }

  void Request(std::uint32_t pid, std::uint16_t port, std::uint32_t address, std::uint32_t tag,
               std::uint16_t flags = 0x0001, EngineEventType type = EngineEventType::AppConnectRequest) {
    engines().app().Inject(
        {EngineEvent::Request(type, kProtoTcpOut, port, pid, 1, address, tag, tag + 1000, flags)});
  }

  // The page's values of its last RLX_fnSetInitialValues, or none.
  std::vector<std::string> Shown() {
    auto* view = PromptView();
    if (view == nullptr) return {};
    const auto& calls = headless::PageCalls(*view);
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->function == "RLX_fnSetInitialValues") return it->args;
    }
    return {};
  }
  std::vector<std::string> ShownDetails() {
    auto* view = PromptView();
    if (view == nullptr) return {};
    const auto& calls = headless::PageCalls(*view);
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->function == "RLX_fnSetRequestDetails") return it->args;
    }
    return {};
  }
  std::string ShownPosition() {
    const auto values = Shown();
    return values.size() == 14 ? values[12] : "";
  }

  // Runs the UI loop until the prompt shows `position` ("1 of 3"), then
  // handles what is queued already (the request's own WM_ENGINE_REQUEST may
  // still wait behind the page's binding, which showed it first).
  bool WaitShown(const std::string& position) {
    const bool shown =
        platform::ui::RunLoopForTest([&] { return PromptVisible() && ShownPosition() == position; }, 200000);
    platform::ui::PumpPendingMessages();
    return shown;
  }

  std::size_t QueueSize() { return PendingRequests.Size(); }

  // The page's callback, handled in the view's turn of the queue.
  void Page(const std::string& type, const std::string& sub_type) {
    headless::PageCallsExternal(*prompt().browser().view(), "fnPromptPortIPOptionsAllowDenySelection",
                                {headless::Str(type), headless::Str(sub_type)});
    platform::ui::PumpPendingMessages();
  }

  // The stand-in's "verdicts" lines once `count` have arrived (a bound only
  // keeps a broken link from hanging the suite).
  std::vector<std::string> Verdicts(std::size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) {
      lines.clear();
      std::istringstream answer(engines().Execute("verdicts"));
      std::string line;
      while (std::getline(answer, line)) {
        if (line.starts_with("verdict ")) lines.push_back(line);
      }
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return lines;
  }

  // Allows a request of another program once and waits for its verdict:
  // whatever was answered before it has reached the engine by then. Gives
  // the verdicts before the marker's.
  std::vector<std::string> VerdictsAfterMarker(std::size_t before) {
    const std::size_t queued = QueueSize() + 1;
    AddProgram(999, "marker.exe");
    Request(999, 1, kAddrB, 999);
    const std::string position = " of " + std::to_string(queued);
    EXPECT_TRUE(platform::ui::RunLoopForTest(
        [&] { return PromptVisible() && QueueSize() == queued && ShownPosition().ends_with(position); },
        200000));
    for (std::size_t i = 1; i < queued; ++i) Page("5", "0");  // the newest is last
    EXPECT_EQ(Shown().at(3), "marker.exe");
    Page("3", "2");
    Page("4", "0");
    auto lines = Verdicts(before + 1);
    EXPECT_TRUE(!lines.empty() && lines.back().starts_with("verdict tag1=999 "));
    if (!lines.empty()) lines.pop_back();
    return lines;
  }

  ScopedStandInEngines stand_in_;
};

}  // namespace rlx_test
