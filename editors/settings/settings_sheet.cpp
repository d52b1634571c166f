/*
 * Builds the pages and adds them to the sheet in tab order.
 */
#include "editors/settings/settings_sheet.h"

#include <utility>

// CSettingsPage keeps a reference to its notify, so pages get the member, not the moved-from
// argument.
CSettingsSheet::CSettingsSheet(CExternalDispatch& external, ConfigNotify notify, ZoneEditor zone_editor)
    : notify_(std::move(notify)),
      apps_(external, notify_),
      prompts_(notify_),
      addr_(&apps_, external, notify_, std::move(zone_editor)),
      ports_(notify_) {
  sheet_.AddPage(&apps_);
  sheet_.AddPage(&prompts_);
  sheet_.AddPage(&addr_);
  sheet_.AddPage(&ports_);
}

int CSettingsSheet::DoModal(platform::ui::Window* owner) { return sheet_.DoModal(owner); }
