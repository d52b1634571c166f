// The GTK message box under Xvfb: a quit request closes it unanswered, as
// it ends every other nested loop, so a program asked to end (a stop
// signal) is not held by a question nobody will answer. Each kind of box
// shows its icon and lays its buttons out in the desktop's order, with
// neither a minimise nor a maximise box.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "tests/support/ui_display.h"

namespace platform::ui {
namespace {

TEST(MessageBoxGtkTest, AQuitRequestClosesTheBoxUnanswered) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  // Inside the box's loop: the quit request once the box is up.
  g_idle_add(
      [](gpointer) -> gboolean {
        if (!gtk::MessageBoxShownForTest()) return G_SOURCE_CONTINUE;
        PostQuitMessage(0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  // A box that ignored the request would wait for ever: after a generous
  // bound it is answered Yes, which fails the test instead of hanging it.
  const guint bound = g_timeout_add_seconds(
      20,
      [](gpointer) -> gboolean {
        return gtk::AnswerMessageBoxForTest(kIdYes) ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      nullptr);
  EXPECT_EQ(kIdNo, MessageBox(kNoWindow, "Go on?", "Question", kMbYesNo | kMbIconQuestion));
  EXPECT_FALSE(gtk::MessageBoxShownForTest());
  EXPECT_TRUE(QuitRequested());
  g_source_remove(bound);
  RunMessageLoop();  // takes the quit request back
}

TEST(MessageBoxGtkTest, ShowsTheIconOfItsKindAndTheDesktopButtonOrder) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  struct Case {
    unsigned type;
    std::string icon;
    std::vector<std::string> buttons;  // left to right
  };
  const Case cases[] = {
      {kMbOk | kMbIconInformation, "dialog-information", {"_OK"}},
      {kMbOk | kMbIconWarning, "dialog-warning", {"_OK"}},
      {kMbOk | kMbIconError, "dialog-error", {"_OK"}},
      {kMbYesNo | kMbIconQuestion, "dialog-question", {"_No", "_Yes"}},
      {kMbOkCancel | kMbIconQuestion, "dialog-question", {"_Cancel", "_OK"}},
      {kMbOk, "", {"_OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    struct Seen {
      bool dialog = false;
      std::string icon;
      std::vector<std::string> buttons;
    } seen;
    // Once the box is laid out: what it shows, then the answer.
    g_idle_add(
        [](gpointer data) -> gboolean {
          if (!gtk::MessageBoxShownForTest()) return G_SOURCE_CONTINUE;
          auto* shown = static_cast<Seen*>(data);
          shown->buttons = gtk::MessageBoxButtonsForTest();
          if (shown->buttons.empty()) return G_SOURCE_CONTINUE;
          shown->icon = gtk::MessageBoxIconForTest();
          shown->dialog = gtk::MessageBoxIsDialogForTest();
          gtk::AnswerMessageBoxForTest(kIdCancel);
          return G_SOURCE_REMOVE;
        },
        &seen);
    MessageBox(kNoWindow, "The text of the box.", "RLX", c.type);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_TRUE(seen.dialog) << "a box offers no minimise or maximise box";
  }
}

}  // namespace
}  // namespace platform::ui
