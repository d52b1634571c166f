#include "rlx/editor_set_factory.h"

#include "editors/netrules/dlg_nw_rule.h"

CEditorSet MakeEditorSet() {
  CEditorSet set;
  set.net_rule = [](CNetRule& rule, bool adding, platform::ui::Window* owner) {
    CDlgNwRule editor;
    return editor.Edit(rule, adding, owner);
  };
  return set;
}
