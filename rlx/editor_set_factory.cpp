#include "rlx/editor_set_factory.h"

#include "console/pagehost/external_dispatch.h"
#include "editors/netrules/dlg_nw_rule.h"
#include "editors/rules/dlg_app_rule.h"
#include "editors/rules/dlg_app_settings.h"

CEditorSet MakeEditorSet() {
  CEditorSet set;
  set.net_rule = [](CNetRule& rule, bool adding, platform::ui::Window* owner) {
    CDlgNwRule editor;
    return editor.Edit(rule, adding, owner);
  };
  set.app_rule = [](CAppRule& rule, bool adding) {
    CExternalDispatch* external = TheExternalDispatch();
    if (external == nullptr) return false;
    CDlgAppRule editor(*external);
    return editor.Edit(rule, adding);
  };
  set.app_settings = [](CAppRule& record) {
    CDlgAppSettings dialog;
    return dialog.Edit(record);
  };
  return set;
}
