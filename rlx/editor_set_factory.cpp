/*
 * Supplies the callbacks through which the main window opens the editors; main hands the set to
 * CDlgMain. The rule, application settings and settings sheet callbacks build a fresh dialog for
 * each call. Those for adding programs, adding zones and learning capture shared pointers, so
 * their objects live as long as the callbacks and carry state from one call to the next.
 */
#include "rlx/editor_set_factory.h"

#include <memory>

#include "console/app/firewall_app.h"
#include "console/main/dlg_main.h"
#include "console/pagehost/external_dispatch.h"
#include "core/engine/engine_link.h"
#include "core/monitor/host_name_refresh.h"
#include "editors/additions/dlg_app_name.h"
#include "editors/additions/dlg_zone.h"
#include "editors/netrules/dlg_nw_rule.h"
#include "editors/rules/dlg_app_rule.h"
#include "editors/rules/dlg_app_settings.h"
#include "editors/settings/settings_sheet.h"
#include "editors/wizard/learn_flows.h"
#include "platform/system/power.h"

CEditorSet MakeEditorSet() {
  CEditorSet set;
  set.net_rule = [](CNetRule& rule, bool adding, platform::ui::Window* owner) {
    CDlgNwRule editor;
    return editor.Edit(rule, adding, owner);
  };
  set.app_rule = [](CAppRule& rule, bool adding) {
    CExternalDispatch* external = TheExternalDispatch();
    // Looked up at each call, since it may not exist yet when the set is made. Without it no
    // editor opens, and the caller gets the same false as a plain refusal.
    if (external == nullptr) return false;
    CDlgAppRule editor(*external);
    return editor.Edit(rule, adding);
  };
  set.app_settings = [](CAppRule& record) {
    CDlgAppSettings dialog;
    return dialog.Edit(record);
  };
  // The main window keeps one of each for its whole life.
  auto app_name = std::make_shared<CDlgAppName>();
  set.add_program = [app_name](bool allowed, platform::ui::Window* owner) {
    // The dialog is reused, so the mode left by the previous call has to be replaced before it is
    // shown.
    app_name->mode = allowed ? CDlgAppName::kAllowed : CDlgAppName::kBanned;
    app_name->DoModal(owner);
  };
  auto zone = std::make_shared<CDlgZone>();
  set.add_zone = [zone](platform::ui::Window* owner) { zone->DoModal(owner); };
  set.settings = [](platform::ui::Window* owner, CExternalDispatch& external) {
    ConfigNotify notify;
    notify.settings_changed = [](std::int32_t kind) { NotifySettingsChanged(kind); };
    notify.net_config_changed = NotifyNetConfigChanged;
    notify.app_rules_changed = WakeAppAddressRefresh;
    CSettingsSheet sheet(external, std::move(notify), EditZone);
    sheet.DoModal(owner);
  };
  // One wizard host for the program's life, made at the first run.
  auto flows = std::make_shared<std::unique_ptr<CLearnFlows>>();
  // The outer pointer is one slot shared by all copies of this callback; the inner one stays empty
  // until the first run.
  set.learn = [flows](CLearnHost& host, LearnFlow flow, const std::string& category) {
    if (!*flows) {
      // Taken from the first host and kept by the flows, so this application object must outlive
      // them, even if later runs pass another host.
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
