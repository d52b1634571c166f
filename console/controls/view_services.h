// What the connection and statistics views need from the rest of the
// console: the live connection table, what is known about a program, the
// programs' small icons and the engine link's forget command. The main
// dialog passes AppViewServices(the application object); tests fill the
// members with their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/app/app_info.h"
#include "console/appinfo/app_info_lookup.h"
#include "core/monitor/connection_table.h"

class CFirewallApp;

// A text for the page's information box beside a view, and the status
// ("0", "1", "2") when the text describes a program.
struct PageInfoText {
  std::string text;
  std::string status;
  bool has_status = false;
};

struct ConsoleViewServices {
  // Not owned; outlives the views.
  CConnectionTable* connections = nullptr;
  // GetApplicationInfo: the status ("0", "1", "2") and the text of `path`.
  std::function<void(std::string* status, std::string* info, const std::string& path)> application_info;
  // GetAppIconIndex with a view's own cache (app_info.h); empty: no icons.
  std::function<bool(const std::string& path, IconCacheEntry* entry, int* index, std::vector<IconCacheEntry>* cache)>
      icon_index;
  // QueueForgetConnection: the engine may drop connection `id`; the
  // running console also tells every view that it has closed.
  std::function<void(std::uint32_t id)> forget_connection;
  // What the More Information dialog says of a program.
  ApplicationInfoLookup more_info_lookup;
};

// The services of the running console: `app`'s connection table and
// program information, the engine link's forget command.
ConsoleViewServices AppViewServices(CFirewallApp& app);
