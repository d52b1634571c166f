// The rule editors on the headless toolkit: fake pages that declare the
// real pages' functions, an owner window to post work to while a dialog
// runs modally, and digests from a fake provider instead of the agent.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/pagehost/external_dispatch.h"
#include "core/config/app_rule.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/support/ui_fixture.h"

namespace rlx_test {

namespace headless = platform::ui::headless;
namespace ui = platform::ui;

// The digest of a path: its length in the first byte, so tests can tell
// that digests were asked for.
inline void FakeDigests(const std::string& program, const std::string& parent, Sha1Digest* program_digest,
                        Sha1Digest* parent_digest) {
  *program_digest = {};
  *parent_digest = {};
  (*program_digest)[0] = static_cast<std::uint8_t>(program.size());
  if (parent != "-") (*parent_digest)[0] = static_cast<std::uint8_t>(parent.size());
}

class EditorTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::res::InstallResources(ConsoleResourceBundle());
    headless::SetFakePage("AppRule.html", {{"RLX_fnARSetFilePath", "RLX_fnARSetParFilePath", "RLX_fnARSetIPField",
                                            "RLX_fnARSetPortsField", "RLX_SetInitialValues"},
                                           {}});
    headless::SetFakePage("AppRulePortBuilder.html", {{"RLX_fnSetInitialValues"}, {}});
    headless::SetFakePage("AppRuleIPBuilder.html", {{}, {}});
    SetFileDigestProvider(&FakeDigests);
    external_.Install();
    ASSERT_TRUE(owner_.Create(nullptr));
    external_.SetMainDialog(&owner_);  // the page calls need a main dialog
  }
  void TearDown() override {
    owner_.DestroyWindow();
    SetFileDigestProvider(nullptr);
    platform::res::InstallResources({});
    UiTest::TearDown();
  }

  // Runs `inside` in the dialog's modal loop once `ready` answers true, then
  // returns what DoModal returned. `inside` must end the dialog.
  template <typename Dlg>
  int RunModal(Dlg& dialog, const std::function<bool()>& ready, const std::function<void()>& inside) {
    ui::PostTask(owner_.hwnd(), [&] {
      ui::RunLoopUntil(ready);
      inside();
    });
    return dialog.DoModal(&owner_);
  }

  // A page's call of window.external.`method`, handled at once.
  static void Call(ui::WebView* view, const std::string& method, std::vector<ui::PageArg> args = {}) {
    ASSERT_NE(view, nullptr);
    headless::PageCallsExternal(*view, method, std::move(args));
    ui::PumpPendingMessages();
  }

  // A page's call that opens a modal dialog: `then` runs inside that
  // dialog's loop (queued behind the call) and must end it.
  static void CallThen(ui::WebView* view, const std::string& method, const std::function<void()>& then) {
    ASSERT_NE(view, nullptr);
    headless::PageCallsExternal(*view, method, {});
    ui::PostTask(view->parent()->hwnd(), then);
    ui::PumpPendingMessages();
  }

  // The arguments of the view's last call of `function`, or none.
  static std::vector<std::string> LastCall(ui::WebView* view, const std::string& function) {
    if (view == nullptr) return {};
    const auto& calls = headless::PageCalls(*view);
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->function == function) return it->args;
    }
    return {};
  }

  CExternalDispatch external_;
  static ui::DialogTemplate OwnerTemplate() {
    ui::DialogTemplate t;
    t.title = "owner";
    t.cx = 10;
    t.cy = 10;
    return t;
  }
  ui::Dialog owner_{OwnerTemplate()};
};

}  // namespace rlx_test
