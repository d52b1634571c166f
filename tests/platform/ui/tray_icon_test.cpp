/*
 * Exercises a notification area icon together with the window that owns it: adding, changing and
 * removing it, and how mouse actions reach the owner. The User calls stand in for the mouse and
 * queue a callback message, which Owner records, along with the pointer position it sees, once the
 * queue is pumped. The icon needs a notification area to be added at all, and it reports to the
 * owner by window handle.
 */
#include "platform/ui/tray_icon.h"

#include <utility>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "tests/support/ui_fixture.h"

namespace platform::ui {
namespace {

constexpr MessageId kTrayNotify = kWmUser + 5;
constexpr int kIconId = 100;

// The owner: records the callbacks it receives.
class Owner : public Dialog {
 public:
  Owner() : Dialog(DialogTemplate{}) {}
  std::vector<std::pair<WParam, LParam>> callbacks;
  std::vector<Point> pointer;  // GetCursorPos while handling each callback
  bool destroy_on_callback = false;
  LResult WindowProc(Message& message) override {
    if (message.id == kTrayNotify) {
      callbacks.emplace_back(message.wparam, message.lparam);
      // Read here, inside the handler, because a position reported with the click holds only while
      // the callback is being handled.
      pointer.push_back(GetCursorPos());
      if (destroy_on_callback) {
        // Cleared first so that this happens once and a recreated owner survives. The early return
        // keeps the message from the base procedure, whose window is gone.
        destroy_on_callback = false;
        DestroyWindow();
        return 0;
      }
    }
    return Dialog::WindowProc(message);
  }
};

class TrayIconTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    ASSERT_TRUE(owner_.Create());
  }
  // The icon goes before the owner whose handle it reports to. Remove on an icon that is not shown
  // just returns false, so this also suits tests that removed it themselves.
  void TearDown() override {
    icon_.Remove();
    owner_.DestroyWindow();
    rlx_test::UiTest::TearDown();
  }
  Owner owner_;
  TrayIcon icon_;
};

TEST_F(TrayIconTest, AddingFailsWithoutANotificationAreaAndSucceedsOnceThereIsOne) {
  headless::SetNotificationArea(false);
  EXPECT_FALSE(icon_.Add(owner_.hwnd(), kIconId, kTrayNotify, "shield", "running..."));
  EXPECT_FALSE(icon_.shown());
  // The failed Add left nothing behind, so there is no icon to change or remove.
  EXPECT_FALSE(icon_.Modify("shield", "tip"));
  EXPECT_FALSE(icon_.Remove());

  headless::SetNotificationArea(true);  // the panel has started
  ASSERT_TRUE(icon_.Add(owner_.hwnd(), kIconId, kTrayNotify, "shield", "running..."));
  EXPECT_FALSE(icon_.Add(owner_.hwnd(), kIconId, kTrayNotify, "shield", "again"));  // shown already
  EXPECT_TRUE(icon_.Modify("shield-alert", "blocked"));
  EXPECT_EQ(icon_.icon(), "shield-alert");
  EXPECT_EQ(icon_.tip(), "blocked");
  EXPECT_TRUE(icon_.Remove());
  EXPECT_FALSE(icon_.shown());
}

TEST_F(TrayIconTest, DoubleClickAndRightButtonReachTheOwnerAsItsCallback) {
  ASSERT_TRUE(icon_.Add(owner_.hwnd(), kIconId, kTrayNotify, "shield", "tip"));
  icon_.UserDoubleClick();
  icon_.UserRightButtonUp();
  PumpPendingMessages();
  // The first value is the icon's id and the second the mouse message, which is how an owner tells
  // its icons and the actions apart.
  const std::vector<std::pair<WParam, LParam>> expected = {{kIconId, kWmLButtonDblClk}, {kIconId, kWmRButtonUp}};
  EXPECT_EQ(owner_.callbacks, expected);
  // A position reported with the request is the pointer's while the owner
  // handles it, and only then.
  headless::SetCursorPos(Point{5, 6});
  icon_.UserRightButtonUp(Point{640, 1010});
  icon_.UserRightButtonUp();
  PumpPendingMessages();
  // The first two entries come from the clicks before SetCursorPos. The third is the reported
  // position, and the fourth is the real pointer again, because that request carried no position.
  EXPECT_EQ(owner_.pointer, (std::vector<Point>{{0, 0}, {0, 0}, {640, 1010}, {5, 6}}));
  EXPECT_EQ(GetCursorPos(), (Point{5, 6}));
  // Nor does it outlast an owner that goes while handling it.
  owner_.destroy_on_callback = true;
  icon_.UserRightButtonUp(Point{640, 1010});
  PumpPendingMessages();
  EXPECT_FALSE(owner_.exists());
  EXPECT_EQ(GetCursorPos(), (Point{5, 6}));
  ASSERT_TRUE(owner_.Create());
  // Five callbacks have arrived by now. Cutting the list to two gives the last check a fixed count
  // that any callback from the removed icon would change.
  owner_.callbacks.resize(2);
  // A removed icon reports nothing.
  icon_.Remove();
  icon_.UserDoubleClick();
  PumpPendingMessages();
  EXPECT_EQ(owner_.callbacks.size(), 2u);
}

}  // namespace
}  // namespace platform::ui
