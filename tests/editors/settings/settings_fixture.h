// The Settings sheet on the headless toolkit in a fresh prefix: the sheet
// run modally over an owner window, its pages and the dialogs they open
// driven from inside the modal loops, and the announcements recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editors/settings/dlg_port_range.h"
#include "editors/settings/settings_sheet.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/list_view.h"
#include "tests/editors/editor_fixture.h"

namespace rlx_test {

class SettingsTest : public EditorTest {
 protected:
  // What the pages announced, in order: "settings 0", "settings 1", "net",
  // "wake".
  std::vector<std::string> announced_;

  ConfigNotify RecordingNotify() {
    ConfigNotify notify;
    notify.settings_changed = [this](std::int32_t kind) { announced_.push_back("settings " + std::to_string(kind)); };
    notify.net_config_changed = [this] { announced_.push_back("net"); };
    notify.app_rules_changed = [this] { announced_.push_back("wake"); };
    return notify;
  }

  // Runs the sheet with page `page` shown; `inside` runs in its modal loop
  // and must end it (Ok, Cancel). What DoModal returned.
  int RunSheet(CSettingsSheet& sheet, int page, const std::function<void()>& inside) {
    ui::PostTask(owner_.hwnd(), [&] {
      ui::RunLoopUntil([&] { return sheet.sheet().exists(); });
      sheet.sheet().SetActivePage(page);
      inside();
      // A failed assertion returns early: end the sheet, not the test run.
      if (HasFatalFailure()) sheet.sheet().EndDialog(ui::kIdCancel);
    });
    return sheet.DoModal(&owner_);
  }

  static void Click(ui::Dialog& dialog, int id) {
    auto* button = dialog.Item<ui::Button>(id);
    ASSERT_NE(button, nullptr) << id;
    button->UserClick();
  }
  static void Type(ui::Dialog& dialog, int id, const std::string& text) {
    ASSERT_NE(dialog.GetDlgItem(id), nullptr) << id;
    dialog.Item<ui::Edit>(id)->UserSetText(text);
  }
  static bool Enabled(ui::Dialog& dialog, int id) { return dialog.GetDlgItem(id)->enabled(); }

  // Clicking `id` of `dialog` opens a modal dialog of type T; `inside` runs
  // in that dialog's loop and must end it.
  template <typename T>
  void ClickThen(ui::Dialog& dialog, int id, const std::function<void(T&)>& inside) {
    const ui::Hwnd from = owner_.hwnd();
    ui::PostTask(owner_.hwnd(), [from, inside] {
      T* found = nullptr;
      ui::RunLoopUntil([&] { return (found = Newest<T>(from)) != nullptr; });
      inside(*found);
      if (HasFatalFailure()) found->EndDialog(ui::kIdCancel);
    });
    Click(dialog, id);
  }

  // Selects exactly `rows` of list `id` as the user would (a click, then
  // ctrl-clicks).
  static void SelectRows(ui::Dialog& dialog, int id, const std::vector<int>& rows) {
    auto* list = dialog.Item<ui::ListView>(id);
    ASSERT_NE(list, nullptr);
    for (std::size_t i = 0; i < rows.size(); ++i) list->UserClick(rows[i], 0, {1, 1}, ui::ListView::Click::kLeft, i > 0);
  }
  static std::string Cell(ui::Dialog& dialog, int id, int row, int column) {
    return dialog.Item<ui::ListView>(id)->GetItemText(row, column);
  }
  static int Rows(ui::Dialog& dialog, int id) { return dialog.Item<ui::ListView>(id)->item_count(); }

 private:
  // The most recently made existing window of type T made after `from`.
  template <typename T>
  static T* Newest(ui::Hwnd from) {
    T* newest = nullptr;
    int misses = 0;
    for (ui::Hwnd h = from; misses < 4000; h += 4) {
      ui::Window* window = ui::FromHandle(h);
      if (window == nullptr) {
        ++misses;
        continue;
      }
      misses = 0;
      if (auto* match = dynamic_cast<T*>(window); match != nullptr && match->exists()) newest = match;
    }
    return newest;
  }
};

}  // namespace rlx_test
