#include "console/controls/view_services.h"

#include "console/app/firewall_app.h"
#include "core/engine/engine_link.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"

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
  services.forget_connection = [](std::uint32_t id) {
    QueueForgetConnection(id);
    // The connection has left the table: the other views (the main page's
    // list, the Connections window) drop it as they drop a closed one.
    PostToMainDialog(WM_CONNECTION_EVENT, kConnectionClosed, static_cast<platform::ui::LParam>(id));
  };
  services.more_info_lookup = [&app](const std::string& path) {
    std::string status;
    std::string info;
    app.GetApplicationInfo(&status, &info, path);
    return info;
  };
  return services;
}
