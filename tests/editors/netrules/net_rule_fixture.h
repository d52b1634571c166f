// The network-rule editor and list in a small host dialog on the headless
// toolkit, with the stand-in engines in a temporary prefix: the editor's
// and the builders' pages are fake pages that record the page calls, and a
// test drives a modal dialog by queueing what the user does before the
// dialog runs (OnceBound).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/controls/net_rule_list.h"
#include "console/framework/dialog.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/net_rules_store.h"
#include "core/wire/network_engine_device.h"
#include "editors/netrules/dlg_nw_rule.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/core/ip_test_util.h"
#include "tests/support/stand_in_engines.h"

namespace rlx_test {

namespace headless = platform::ui::headless;

inline constexpr int kNetRuleListId = 1264;

using rlx_test::Ip;

// The main dialog's part: list 1264 and the editor the list runs.
class NetRulesHost : public CDialog {
 public:
  NetRulesHost(std::function<void()> reload_engine, NetRuleRefreshSignals signals)
      : CDialog(Template()),
        list(
            [this](CNetRule& rule, bool adding, platform::ui::Window* owner) {
              EXPECT_EQ(owner, this);
              return editor.Edit(rule, adding, owner);
            },
            std::move(reload_engine), std::move(signals)) {}

  static platform::ui::DialogTemplate Template() {
    platform::ui::DialogTemplate t;
    t.cx = 400;
    t.cy = 200;
    t.controls = {{platform::ui::ControlKind::kListView, kNetRuleListId, "", 0, 0, 400, 200, 0}};
    return t;
  }

  CDlgNwRule editor;
  CNetRuleList list;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    list.SubclassDlgItem(kNetRuleListId, this);
    return TRUE;
  }
};

class NetRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::InitUi());
    headless::Reset();
    platform::res::InstallResources(ConsoleResourceBundle());
    headless::SetFakePage("NwRule.html", {{"RLX_fnSetIPPortValues", "RLX_fnSetInitialValues"}, {}});
    headless::SetFakePage("NwRuleIPBuilder.html", {{"RLX_FnSetInitValues"}, {}});
    headless::SetFakePage("NwRulePortBuilder.html", {{"RLX_FnSetInitValues", "RLX_FnSetStringValues"}, {}});
    external_.Install();
    LastAddedNetRule.Reset();
    ASSERT_TRUE(device_.IsOpen());
    ASSERT_TRUE(host_.Create(nullptr));
    external_.SetMainDialog(&host_);  // the page calls go nowhere without it
  }
  void TearDown() override {
    host_.DestroyWindow();
    platform::ui::ShutdownUi();
    headless::Reset();
    platform::res::InstallResources({});
  }

  // Runs `action` inside the next modal loop, once `dialog` has shown its
  // page and given it its first values.
  template <typename Dialog>
  void OnceBound(Dialog& dialog, std::function<void()> action) {
    platform::ui::PostTask(host_.hwnd(), [&dialog, action] {
      const bool bound = platform::ui::RunLoopForTest(
          [&] {
            auto* view = dialog.browser().view();
            return dialog.exists() && view != nullptr && !headless::PageCalls(*view).empty();
          },
          200000);
      ASSERT_TRUE(bound);
      action();
    });
  }

  // The page of `dialog` calls window.external.`method`.
  template <typename Dialog>
  static void Page(Dialog& dialog, const std::string& method, std::vector<std::string> args = {}) {
    std::vector<platform::ui::PageArg> page_args;
    for (const std::string& arg : args) page_args.push_back(headless::Str(arg));
    headless::PageCallsExternal(*dialog.browser().view(), method, std::move(page_args));
  }

  // The arguments of the last call of page function `function` in `dialog`.
  template <typename Dialog>
  static std::vector<std::string> LastCall(Dialog& dialog, const std::string& function) {
    auto* view = dialog.browser().view();
    if (view == nullptr) return {};
    const auto& calls = headless::PageCalls(*view);
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->function == function) return it->args;
    }
    return {};
  }

  static std::vector<CNetRule> Stored() {
    std::vector<CNetRule> rules;
    EXPECT_TRUE(ReadNetRules(&rules));
    return rules;
  }
  static void Store(std::vector<CNetRule> rules) {
    const auto old = Stored();
    ASSERT_TRUE(RewriteNetRules(rules, static_cast<int>(old.size())));
  }
  static std::uint64_t Commits() {
    std::uint64_t count = 0;
    EXPECT_EQ(platform::kSuccess, platform::RegistryChangeCount(platform::RegRoot::kLocalMachine, &count));
    return count;
  }

  CDlgNwRule& editor() { return host_.editor; }
  CNetRuleList& list() { return host_.list; }
  platform::ui::ListView& view() { return *host_.list.list(); }

  ScopedStandInEngines stand_in_;
  CExternalDispatch external_;
  CInspectDevice device_{kInspectDeviceName};
  int engine_reloads_ = 0;
  // The refresh's signals in order, each with the commits made before it.
  std::vector<std::pair<std::string, std::uint64_t>> signals_;
  NetRulesHost host_{[this] {
                       ++engine_reloads_;
                       device_.ReloadConfig();
                     },
                     {[this] { signals_.emplace_back("cancel", Commits()); },
                      [this] { signals_.emplace_back("wake", Commits()); }}};
};

}  // namespace rlx_test
