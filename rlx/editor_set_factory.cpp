#include "rlx/editor_set_factory.h"

#include "console/main/dlg_main.h"
#include "core/engine/engine_link.h"
#include "core/monitor/host_name_refresh.h"
#include "editors/netrules/dlg_nw_rule.h"
#include "editors/settings/settings_sheet.h"

CEditorSet MakeEditorSet() {
  CEditorSet set;
  set.net_rule = [](CNetRule& rule, bool adding) {
    CDlgNwRule editor;
    return editor.Edit(rule, adding);
  };
  set.settings = [](platform::ui::Window* owner, CExternalDispatch& external) {
    ConfigNotify notify;
    notify.settings_changed = [](std::int32_t kind) { NotifySettingsChanged(kind); };
    notify.net_config_changed = NotifyNetConfigChanged;
    notify.app_rules_changed = WakeAppAddressRefresh;
    // The zone dialog is connected where it is built; without it the
    // sheet's zone buttons do nothing.
    CSettingsSheet sheet(external, std::move(notify), ZoneEditor());
    sheet.DoModal(owner);
  };
  return set;
}
