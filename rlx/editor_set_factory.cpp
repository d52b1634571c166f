#include "rlx/editor_set_factory.h"

#include <memory>

#include "console/app/firewall_app.h"
#include "editors/netrules/dlg_nw_rule.h"
#include "editors/wizard/learn_flows.h"
#include "platform/system/power.h"

CEditorSet MakeEditorSet() {
  CEditorSet set;
  set.net_rule = [](CNetRule& rule, bool adding) {
    CDlgNwRule editor;
    return editor.Edit(rule, adding);
  };
  // One wizard host for the program's life, made at the first run.
  auto flows = std::make_shared<std::unique_ptr<CLearnFlows>>();
  set.learn = [flows](CLearnHost& host, LearnFlow flow, const std::string& category) {
    if (!*flows) {
      CFirewallApp* app = &host.LearnApp();
      *flows = std::make_unique<CLearnFlows>(
          host.LearnExternal(),
          [app](const std::string& path) {
            std::string status;
            std::string info;
            app->GetApplicationInfo(&status, &info, path);
            return info;
          },
          &platform::RequestSystemRestart);
    }
    (*flows)->Run(host, flow, category);
  };
  return set;
}
