// A dialog standing in for the main dialog around the connection list
// (1241) and the statistics list (1243): it is the window the core posts
// to and hands WM_CONNECTION_EVENT to the connection list, as the main
// dialog does. The services record what the lists ask of the console.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/controls/connection_list.h"
#include "console/controls/stats_list.h"
#include "console/framework/dialog.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"

namespace rlx_test {

// Builds a dialog of two list views from an in-memory template and attaches one list object to
// each when the dialog is initialised. That same step registers the dialog's window as the main
// dialog, so a connection event arrives in WindowProc and goes on to the connection list. What the
// lists ask for ends up in a RecordedServices owned by the test; they reach it through captured
// pointers and references, so it must outlive the dialog and stay at one address.
inline constexpr int kConnectionListId = 1241;
inline constexpr int kStatsListId = 1243;

struct RecordedServices {
  CConnectionTable table;
  std::vector<std::uint32_t> forgotten;
  std::vector<std::int32_t> monitoring;

  ConsoleViewServices Services() {
    ConsoleViewServices services;
    services.connections = &table;
    services.application_info = [](std::string* status, std::string* info, const std::string& path) {
      *status = "2";
      *info = path + "|1.0|Maker|Unknown|Described^";
    };
    services.icon_index = [](const std::string& path, IconCacheEntry* entry, int* index,
                             std::vector<IconCacheEntry>* cache) {
      // A path already cached gives its position and true. A new one is appended and gives false,
      // so two different paths get 0 and 1, and the first asked again gets 0.
      for (std::size_t i = 0; i < cache->size(); ++i) {
        if ((*cache)[i].path == path) {
          *entry = (*cache)[i];
          *index = static_cast<int>(i);
          return true;
        }
      }
      *entry = {"application-x-executable", path};
      cache->push_back(*entry);
      *index = static_cast<int>(cache->size()) - 1;
      return false;
    };
    services.forget_connection = [this](std::uint32_t id) { forgotten.push_back(id); };
    return services;
  }
};

class ViewsDialog : public CDialog {
 public:
  explicit ViewsDialog(RecordedServices& recorded)
      : CDialog(Template()),
        monitoring([&recorded](std::int32_t on) { recorded.monitoring.push_back(on); }),
        connections(recorded.Services(), &monitoring),
        stats(recorded.Services()) {}
  // Withdraws the registration made in OnInitDialog, so that later posts do not go to a window
  // that is gone.
  ~ViewsDialog() override { SetMainDialogWindow(platform::ui::kNoWindow); }

  static platform::ui::DialogTemplate Template() {
    platform::ui::DialogTemplate t;
    t.cx = 600;
    t.cy = 400;
    t.controls = {{platform::ui::ControlKind::kListView, kConnectionListId, "", 0, 0, 600, 190, 0},
                  {platform::ui::ControlKind::kListView, kStatsListId, "", 0, 200, 600, 190,
                   platform::ui::kStyleSingleSel}};
    return t;
  }

  // Must stay declared before connections, whose constructor receives its address.
  CConnectionMonitoring monitoring;
  CConnectionList connections;
  CStatsList stats;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    connections.SubclassDlgItem(kConnectionListId, this);
    stats.SubclassDlgItem(kStatsListId, this);
    // Comes after both attachments, so a forwarded event finds the connection list already bound
    // to its control.
    SetMainDialogWindow(hwnd());
    return TRUE;
  }
  platform::ui::LResult WindowProc(platform::ui::Message& message) override {
    if (message.id == WM_CONNECTION_EVENT)
      return connections.OnConnectionEvent(message.wparam, static_cast<std::uint32_t>(message.lparam));
    return CDialog::WindowProc(message);
  }
};

}  // namespace rlx_test
