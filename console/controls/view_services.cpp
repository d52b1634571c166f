#include "console/controls/view_services.h"

#include "console/app/firewall_app.h"
#include "core/engine/engine_link.h"

ConsoleViewServices AppViewServices(CFirewallApp& app) {
  ConsoleViewServices services;
  services.connections = &app.ConnectionTable;
  services.application_info = [&app](std::string* status, std::string* info, const std::string& path) {
    app.GetApplicationInfo(status, info, path);
  };
  services.icon_index = [&app](const std::string& path, IconCacheEntry* entry, int* index,
                               std::vector<IconCacheEntry>* cache) {
    return app.GetAppIconIndex(path, entry, index, cache) != FALSE;
  };
  services.forget_connection = [](std::uint32_t id) { QueueForgetConnection(id); };
  services.more_info_lookup = [&app](const std::string& path) {
    std::string status;
    std::string info;
    app.GetApplicationInfo(&status, &info, path);
    return info;
  };
  return services;
}
