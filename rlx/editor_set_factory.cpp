#include "rlx/editor_set_factory.h"

#include <memory>

#include "editors/additions/dlg_app_name.h"
#include "editors/additions/dlg_zone.h"
#include "editors/netrules/dlg_nw_rule.h"

CEditorSet MakeEditorSet() {
  CEditorSet set;
  set.net_rule = [](CNetRule& rule, bool adding) {
    CDlgNwRule editor;
    return editor.Edit(rule, adding);
  };
  // The main window keeps one of each for its whole life.
  auto app_name = std::make_shared<CDlgAppName>();
  set.add_program = [app_name](bool allowed, platform::ui::Window* owner) {
    app_name->mode = allowed ? CDlgAppName::kAllowed : CDlgAppName::kBanned;
    app_name->DoModal(owner);
  };
  auto zone = std::make_shared<CDlgZone>();
  set.add_zone = [zone](platform::ui::Window* owner) { zone->DoModal(owner); };
  return set;
}
