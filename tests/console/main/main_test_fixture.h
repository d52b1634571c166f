// The main window on the headless toolkit and a fake clock, with the
// application object it belongs to, in a fresh prefix whose AppCtrl and
// NetCtrl hold the given modes. A fake main page declares the page
// functions; the test starts the window and pumps until the page is bound.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/app/firewall_app.h"
#include "console/main/dlg_main.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/config_keys.h"
#include "core/engine/engine_link.h"
#include "core/monitor/host_name_refresh.h"
#include "core/util/registry_values.h"
#include "platform/base/fake_clock.h"
#include "platform/registry/reg_key.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/support/deadline_clock.h"

namespace rlx_test {

// A stored DWORD of HKEY_LOCAL_MACHINE, or `missing`.
inline std::uint32_t StoredDword(const std::string& key_path, const char* name,
                                 std::uint32_t missing = 0xFFFF) {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, key_path, platform::kKeyRead, &key) !=
      platform::kSuccess)
    return missing;
  return ReadRegDword(key, name, missing);
}

inline void StoreDword(const std::string& key_path, const char* name, std::uint32_t value) {
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Create(platform::RegRoot::kLocalMachine, key_path, platform::kKeyAllAccess,
                                     nullptr, &key, nullptr),
            platform::kSuccess);
  ASSERT_EQ(WriteRegDword(key, name, value), platform::kSuccess);
}

// The base of both fixtures; the prefix (with or without the stand-in
// engines) is made by the derived fixture before SetUp.
class MainDialogFixture : public ::testing::Test {
 protected:
  MainDialogFixture() = default;
  // A fixture whose fake clock starts at `start_tick` milliseconds.
  explicit MainDialogFixture(std::uint64_t start_tick) : clock_(start_tick) {}

  void SetUp() override {
    platform::res::InstallResources(ConsoleResourceBundle());
    ASSERT_TRUE(platform::ui::InitUi());
    platform::ui::headless::Reset();
    platform::ui::headless::FakePage page;
    for (const char* name : kMainPageFunctionNames) page.functions.push_back(name);
    platform::ui::headless::SetFakePage("NorvanePersonalFirewall.html", page);
    StoreDword(kAppCtrlKey, "Operating", 0);
    StoreDword(kNetCtrlKey, "Mode", 4);
    external_.Install();
    main_ = std::make_unique<CDlgMain>(app_, external_, editors_);
    main_->SetProgramStarter([this](const std::string& path, const std::vector<std::string>& arguments) {
      started_.push_back(path);
      EXPECT_TRUE(arguments.empty());
      return news_start_result_;
    });
  }
  void TearDown() override {
    EndMainWindow();
    platform::ui::ShutdownUi();
    platform::ui::headless::Reset();
  }

  // The main window gone with the threads it started (host names, engine
  // link), so that none of them waits on the clock any more.
  void EndMainWindow() {
    main_.reset();
    StopHostNameRefresh();
    ShutdownEngineLink();
  }

  // Creates the window and pumps until the engine link's start has
  // finished and the page is bound (or `max` dispatches ran).
  bool StartUntilBound(int max = 5000) {
    if (!main_->CreateMainWindow()) return false;
    return platform::ui::RunLoopForTest([this] { return main_->page_bound(); }, max);
  }
  // The same, then until the page has been drawn: the start-up is over.
  bool Start(int max = 5000) {
    return StartUntilBound(max) && platform::ui::RunLoopForTest(
                                       [this] {
                                         platform::ui::WebView* view = main_->browser().view();
                                         return view != nullptr && view->document_painted();
                                       },
                                       max);
  }
  // Moves the fake clock on and runs what fell due.
  void Advance(std::uint64_t ms) {
    clock_.Advance(ms);
    platform::ui::PumpPendingMessages();
  }
  // The calls the main page received, by function name.
  std::vector<std::vector<std::string>> CallsOf(const std::string& function) const {
    std::vector<std::vector<std::string>> out;
    for (const auto& call : platform::ui::headless::PageCalls(*main_->browser().view())) {
      if (call.function == function) out.push_back(call.args);
    }
    return out;
  }
  int VisibleLists() const {
    int visible = 0;
    for (int code = 1; code <= 6; ++code) visible += main_->ListForView(code)->visible() ? 1 : 0;
    return visible;
  }

  DeadlineClock clock_;
  platform::ScopedClock scoped_clock_{clock_};
  CFirewallApp app_;
  CExternalDispatch external_;
  // The editors' dialogs the window is given; a derived fixture sets them
  // before SetUp.
  CEditorSet editors_;
  std::unique_ptr<CDlgMain> main_;
  std::vector<std::string> started_;
  int news_start_result_ = 0;
};

}  // namespace rlx_test
