// A popup menu on GTK under Xvfb: shown in its nested loop, an item chosen
// as a click would choose it, the command reaching the owner; a quick click
// on a menu bar item opens its sub-menu; GTK has nothing to complain of.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_queue.h"
#include "tests/support/ui_display.h"

namespace platform::ui {
namespace {

class Owner : public Dialog {
 public:
  explicit Owner(DialogTemplate t = MakeTemplate()) : Dialog(std::move(t)) {}
  static DialogTemplate MakeTemplate() {
    DialogTemplate t;
    t.title = "owner";
    t.cx = 100;
    t.cy = 60;
    return t;
  }
  std::vector<int> commands;

 protected:
  bool OnCommand(int id, int, Hwnd) override {
    commands.push_back(id);
    return true;
  }
};

TEST(MenuGtkTest, ChosenItemReachesTheOwner) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  // Shown from the program's own call, with no event being handled.
  gtk::ToolkitLogWatchForTest log;
  Owner owner;
  ASSERT_TRUE(owner.Create());
  owner.Show(true);
  Menu menu(std::vector<MenuItemTemplate>{{0, "Level", {{1, "High", {}}, {2, "Low", {}}}}, {}, {3, "&Open...", {}}});
  menu.SetDefaultItem(3);
  menu.CheckMenuItem(1, true);
  menu.EnableMenuItem(2, false);
  bool seen_menu = false;
  // The task runs inside the menu's loop: a disabled item cannot be chosen,
  // an enabled one in a sub-menu can.
  PostTask(owner.hwnd(), [&] {
    seen_menu = gtk::MenuShownForTest();
    EXPECT_FALSE(gtk::ChooseShownMenuItemForTest(2));
    EXPECT_TRUE(gtk::ChooseShownMenuItemForTest(1));
  });
  EXPECT_EQ(menu.TrackPopupMenu(owner.hwnd(), Point{20, 20}), 1);
  EXPECT_TRUE(seen_menu);
  EXPECT_EQ(owner.commands, std::vector<int>{1});
  EXPECT_FALSE(gtk::MenuShownForTest());

  PostTask(owner.hwnd(), [&] { gtk::ChooseShownMenuItemForTest(0); });
  EXPECT_EQ(menu.TrackPopupMenu(owner.hwnd()), 0);
  EXPECT_EQ(owner.commands.size(), 1u);
  EXPECT_EQ(log.messages(), std::vector<std::string>());
  owner.DestroyWindow();
  ShutdownUi();
}

TEST(MenuGtkTest, AQuickClickOnAMenuBarItemOpensItsMenu) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  DialogTemplate t = Owner::MakeTemplate();
  t.menu_bar = {{0, "&File", {{7, "E&xit", {}}}}, {0, "&View", {{8, "&Connections...", {}}, {9, "&Bandwidth...", {}}}}};
  gtk::ToolkitLogWatchForTest log;
  Owner owner(t);
  ASSERT_TRUE(owner.Create());
  owner.Show(true);
  gtk::PaintForTest(owner);
  // Chooses from the menu once it is shown (inside the menu's own loop).
  int turns_left = 200000;
  std::function<void()> choose = [&] {
    if (gtk::ChooseShownMenuItemForTest(8)) return;
    if (--turns_left > 0) PostTask(owner.hwnd(), choose);
  };
  PostTask(owner.hwnd(), choose);
  ASSERT_TRUE(gtk::ClickMenuBarItemForTest(owner, 1));
  EXPECT_TRUE(RunLoopForTest([&] { return !owner.commands.empty() || turns_left == 0; }, 1000000));
  EXPECT_EQ(owner.commands, std::vector<int>{8});
  EXPECT_EQ(log.messages(), std::vector<std::string>());
  owner.DestroyWindow();
  ShutdownUi();
}

}  // namespace
}  // namespace platform::ui
