// CSettingsSheet: the "Settings" property sheet with its four pages,
// Applications, Prompts, IP Addresses and Ports, in that order. OK applies
// every page that has been shown and is modified, in page order; Cancel
// discards the pages' working copies (what a zone dialog stored stays).
// The sheet lives for one modal run. UI thread only.
#pragma once

#include "console/pagehost/external_dispatch.h"
#include "core/config/config_notify.h"
#include "editors/settings/prop_addr.h"
#include "editors/settings/prop_apps.h"
#include "editors/settings/prop_port.h"
#include "editors/settings/prop_prompts.h"
#include "editors/settings/zone_editor.h"
#include "platform/ui/property_sheet.h"

class CSettingsSheet {
 public:
  // `notify` announces what the pages store; `zone_editor` is the zone
  // dialog (empty: the zone buttons do nothing).
  CSettingsSheet(CExternalDispatch& external, ConfigNotify notify, ZoneEditor zone_editor);

  // Runs the sheet modally over `owner`; the toolkit's IDOK or IDCANCEL.
  int DoModal(platform::ui::Window* owner);

  platform::ui::PropertySheet& sheet() { return sheet_; }
  CPropApps& apps() { return apps_; }
  CPropPrompts& prompts() { return prompts_; }
  CPropAddr& addresses() { return addr_; }
  CPropPort& ports() { return ports_; }

 private:
  ConfigNotify notify_;
  platform::ui::PropertySheet sheet_{"Settings"};
  CPropApps apps_;
  CPropPrompts prompts_;
  CPropAddr addr_;
  CPropPort ports_;
};
