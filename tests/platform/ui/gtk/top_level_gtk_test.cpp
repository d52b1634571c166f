// Top-level windows as GTK places them under Xvfb: a window that was hidden
// and shown again comes back where it was, not where GTK would place a new
// window. A modal dialog is a dialog to the window manager (no minimise or
// maximise box); the main window and other modeless windows are not.
#include <gtest/gtest.h>

#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "tests/support/ui_display.h"

namespace platform::ui {
namespace {

DialogTemplate PixelTemplate(const char* title, int cx, int cy) {
  DialogTemplate t;
  t.title = title;
  t.pixel_units = true;
  t.cx = cx;
  t.cy = cy;
  return t;
}

// An owned window is centred on its owner when first shown; one moved to a
// corner of the screen and then hidden and shown again (a prompt window
// between two questions) stays in that corner.
TEST(TopLevelGtkTest, AWindowShownAgainKeepsItsPlace) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  Dialog owner(PixelTemplate("owner", 400, 300));
  ASSERT_TRUE(owner.Create());
  owner.Show(true);
  gtk::PaintForTest(owner);

  Dialog prompt(PixelTemplate("prompt", 160, 90));
  ASSERT_TRUE(prompt.Create(&owner));
  prompt.Show(false);
  const Rect corner{20, 30, 180, 120};
  prompt.Move(corner);
  for (int round = 0; round < 2; ++round) {
    prompt.Show(true);
    gtk::PaintForTest(prompt);
    EXPECT_EQ(prompt.rect(), corner) << "showing " << round + 1;
    prompt.Show(false);
    gtk::PaintForTest(owner);
  }
}

// A window hidden again before it ever reached the screen (the main window
// during the start) is still placed by GTK when it is shown, not at the
// model's first rectangle in the screen's corner.
TEST(TopLevelGtkTest, AWindowHiddenBeforeItWasPlacedIsCentredWhenShown) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  Dialog window(PixelTemplate("main", 300, 200));
  ASSERT_TRUE(window.Create());
  for (int round = 0; round < 2; ++round) {
    window.Show(false);
    window.Show(true);
  }
  gtk::PaintForTest(window);
  const Rect screen = ScreenRect();
  EXPECT_NEAR(window.rect().left, (screen.width() - 300) / 2, 2);
  EXPECT_NEAR(window.rect().top, (screen.height() - 200) / 2, 2);
}

// What a window draws reaches the screen: read back from the root window
// at its place, a window shown after another one has been (a dialog opened
// from the main window) shows the pixels it holds, not a black rectangle.
TEST(TopLevelGtkTest, AWindowShownAfterAnotherReachesTheScreen) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  Dialog main(PixelTemplate("main", 400, 300));
  ASSERT_TRUE(main.Create());
  main.Move(Rect{40, 40, 440, 340});
  main.Show(true);
  gtk::PaintForTest(main);

  Dialog later(PixelTemplate("later", 200, 120));
  ASSERT_TRUE(later.Create(&main));
  later.Move(Rect{500, 100, 700, 220});
  later.Show(true);
  gtk::PaintForTest(later);
  for (Dialog* window : {&main, &later}) {
    const gtk::Snapshot held = gtk::SnapshotForTest(*window);
    const gtk::Snapshot shown = gtk::ScreenSnapshotForTest(*window);
    ASSERT_GT(held.width, 0);
    EXPECT_EQ(shown.width, held.width);
    EXPECT_EQ(shown.height, held.height);
    EXPECT_TRUE(shown.rgb == held.rgb) << window->text() << ": the screen does not show what the window drew";
  }
  later.DestroyWindow();
  main.DestroyWindow();
}

// A window kept above the others (the prompt) stays above a window shown
// and brought forward after it, also on a display without a window
// manager, where the toolkit's hint alone does nothing.
TEST(TopLevelGtkTest, AWindowKeptAboveStaysAboveAWindowShownAfterIt) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  DialogTemplate above_template = PixelTemplate("prompt", 200, 120);
  above_template.topmost = true;
  above_template.controls = {{ControlKind::kStatic, 1, "Allow this program?", 10, 10, 180, 40, 0}};
  Dialog above(above_template);
  ASSERT_TRUE(above.Create());
  above.Move(Rect{500, 100, 700, 220});
  above.Show(true);
  gtk::PaintForTest(above);

  Dialog main(PixelTemplate("main", 500, 400));
  ASSERT_TRUE(main.Create());
  main.Move(Rect{300, 50, 800, 450});
  main.Show(true);
  main.Activate();
  gtk::PaintForTest(main);
  gtk::PaintForTest(above);
  const gtk::Snapshot held = gtk::SnapshotForTest(above);
  const gtk::Snapshot shown = gtk::ScreenSnapshotForTest(above);
  ASSERT_GT(held.width, 0);
  EXPECT_TRUE(shown.rgb == held.rgb) << "the window shown later covers the one kept above";
  main.DestroyWindow();
  above.DestroyWindow();
}

// The program draws nothing with OpenGL (its pages are drawn by the CPU),
// and the toolkit is kept from it: a GL context that WebKit made on the
// display left every window shown after it black on X servers without a
// GPU, though each window held its drawing.
TEST(TopLevelGtkTest, TheToolkitMakesNoGlContext) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  EXPECT_FALSE(gtk::GlContextAvailableForTest());
}

TEST(TopLevelGtkTest, AModalDialogIsADialogToTheWindowManager) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  Dialog main(PixelTemplate("main", 400, 300));
  ASSERT_TRUE(main.Create());
  main.Show(true);
  EXPECT_FALSE(gtk::IsDialogWindowForTest(main));

  Dialog builder(PixelTemplate("builder", 160, 90));
  bool was_dialog = false;
  PostTask(main.hwnd(), [&] {
    was_dialog = gtk::IsDialogWindowForTest(builder);
    builder.EndDialog(kIdCancel);
  });
  EXPECT_EQ(builder.DoModal(&main), kIdCancel);
  EXPECT_TRUE(was_dialog);
  main.DestroyWindow();
}

}  // namespace
}  // namespace platform::ui
