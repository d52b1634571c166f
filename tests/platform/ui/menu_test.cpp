/*
 * These tests drive a popup menu without a user: a choice is queued first, then the menu is
 * tracked for an owner window. During tracking the owner gets a message in which it sets check
 * marks and enabled states, so the items are judged as that step left them. An accepted choice
 * comes back twice, as the return value and as a command to the owner. The headless record of
 * shown menus lets the tests look at the items, the owner and the position afterwards.
 */
#include "platform/ui/menu.h"

#include <vector>

#include "platform/ui/dialog.h"
#include "tests/support/ui_fixture.h"

namespace platform::ui {
namespace {

enum : int {
  kHigh = 32822,
  kCustom = 32823,
  kLow = 32824,
  kHelp = 32819,
  kOpen = 32772,
  kExit = 57665,
};

// A notification-area menu: a sub-menu, a separator, a default item.
MenuTemplate TrayMenu() {
  // The outer level holds a single entry, "Tray", whose children form the popup, hence
  // GetSubMenu(0) in the fixture. The empty braces make the separator, which takes up a position
  // of its own.
  return MenuTemplate{100,
                      {{0,
                        "Tray",
                        {{0, "Adjust Security Level", {{kHigh, "High", {}}, {kCustom, "Custom", {}}, {kLow, "Low", {}}}},
                         {kHelp, "Help...", {}},
                         {},
                         {kOpen, "&Open...", {}},
                         {kExit, "E&xit", {}}}}}};
}

// An owner that checks the level and disables Help in the update step, and
// records the commands it receives.
class Owner : public Dialog {
 public:
  Owner() : Dialog(DialogTemplate{}) {}
  std::vector<int> commands;
  int updates = 0;
  bool help_enabled = false;

  // Runs once for the popup and once for its sub-menu, so it sets fixed states instead of toggling
  // them; a repeat changes nothing.
  LResult WindowProc(Message& message) override {
    if (message.id == kWmInitMenuPopup) {
      ++updates;
      auto* menu = reinterpret_cast<Menu*>(message.lparam);
      menu->CheckMenuItem(kHigh, true);
      menu->EnableMenuItem(kHelp, help_enabled);
      return 0;
    }
    return Dialog::WindowProc(message);
  }

 protected:
  bool OnCommand(int id, int, Hwnd) override {
    commands.push_back(id);
    return true;
  }
};

class MenuTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    ASSERT_TRUE(owner_.Create());
    popup_ = menu_.GetSubMenu(0);
    ASSERT_NE(popup_, nullptr);
  }
  void TearDown() override {
    owner_.DestroyWindow();
    rlx_test::UiTest::TearDown();
  }
  Owner owner_;
  Menu menu_{TrayMenu()};
  // Points into menu_ and is not owned here.
  Menu* popup_ = nullptr;
};

TEST_F(MenuTest, ShowsTheItemsAsTheUpdateStepLeftThemAndSendsTheChoice) {
  ASSERT_TRUE(popup_->SetDefaultItem(kOpen));
  headless::QueueMenuChoice(kOpen);
  EXPECT_EQ(popup_->TrackPopupMenu(owner_.hwnd(), Point{300, 200}), kOpen);
  EXPECT_EQ(owner_.commands, std::vector<int>{kOpen});
  EXPECT_EQ(owner_.updates, 2);  // the popup and its sub-menu

  ASSERT_EQ(headless::ShownMenus().size(), 1u);
  const headless::ShownMenu& shown = headless::ShownMenus()[0];
  EXPECT_EQ(shown.owner, owner_.hwnd());
  EXPECT_EQ(shown.at, (Point{300, 200}));
  ASSERT_EQ(shown.items.size(), 5u);
  EXPECT_EQ(shown.items[0].text, "Adjust Security Level");
  ASSERT_TRUE(shown.items[0].popup);
  EXPECT_TRUE(shown.items[0].popup->items()[0].checked);
  EXPECT_FALSE(shown.items[0].popup->items()[1].checked);
  EXPECT_FALSE(shown.items[1].enabled);
  EXPECT_TRUE(shown.items[2].separator);
  EXPECT_TRUE(shown.items[3].is_default);
  EXPECT_FALSE(shown.items[4].is_default);
}

TEST_F(MenuTest, NothingReachesTheOwnerWithoutAnEnabledChoice) {
  struct Case {
    int choice;
    bool help_enabled;
    int expected;
  };
  for (const Case& c : {Case{0, false, 0}, Case{kHelp, false, 0}, Case{kHelp, true, kHelp}, Case{kLow, false, kLow},
                        Case{4242, false, 0}}) {
    owner_.commands.clear();
    // Must be set before tracking, because the update step copies it into the Help item. With
    // false, a queued kHelp yields 0 and no command; with true, it yields kHelp and one command.
    owner_.help_enabled = c.help_enabled;
    headless::QueueMenuChoice(c.choice);
    EXPECT_EQ(popup_->TrackPopupMenu(owner_.hwnd()), c.expected) << c.choice;
    EXPECT_EQ(owner_.commands, c.expected == 0 ? std::vector<int>{} : std::vector<int>{c.expected}) << c.choice;
  }
  // At the pointer when no point is given.
  EXPECT_FALSE(headless::ShownMenus().back().at.has_value());
  // A menu for a window that is gone is not shown.
  const std::size_t shown = headless::ShownMenus().size();
  EXPECT_EQ(popup_->TrackPopupMenu(kNoWindow), 0);
  EXPECT_EQ(headless::ShownMenus().size(), shown);
}

TEST_F(MenuTest, ItemsAreFoundByIdThroughSubMenusOrByPosition) {
  // The search goes down two levels from menu_, through "Tray" and its first entry, to kLow at
  // index 2.
  EXPECT_TRUE(menu_.CheckMenuItem(kLow, true));
  EXPECT_TRUE(popup_->GetSubMenu(0)->items()[2].checked);  // the same sub-menu
  // Position 4 is kExit: sub-menu 0, Help 1, separator 2, Open 3, Exit 4.
  EXPECT_TRUE(popup_->EnableMenuItem(4, false, /*by_position=*/true));
  EXPECT_FALSE(popup_->FindItem(kExit)->enabled);
  EXPECT_FALSE(popup_->CheckMenuItem(4242, true));
  EXPECT_FALSE(popup_->SetDefaultItem(2, /*by_position=*/true));  // a separator
  EXPECT_FALSE(popup_->SetDefaultItem(kHigh));                    // not its own item
  EXPECT_TRUE(popup_->SetDefaultItem(kExit));
  // A menu has one default at a time, so choosing kOpen takes the mark from kExit.
  EXPECT_TRUE(popup_->SetDefaultItem(kOpen));
  EXPECT_FALSE(popup_->FindItem(kExit)->is_default);
  // Position 1 is Help, a plain item with no sub-menu, so the result is null.
  EXPECT_EQ(popup_->GetSubMenu(1), nullptr);
}

}  // namespace
}  // namespace platform::ui
