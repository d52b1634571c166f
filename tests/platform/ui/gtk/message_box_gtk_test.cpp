// The GTK message box under Xvfb: a quit request closes it unanswered, as
// it ends every other nested loop, so a program asked to end (a stop
// signal) is not held by a question nobody will answer.
#include <glib.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform::ui
