// A window painting its own client area, on the headless backend: a paint
// waits from Invalidate until it is run, and draws into an image of the
// client area in client coordinates.
#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/drawing.h"
#include "tests/support/ui_fixture.h"

namespace platform::ui {
namespace {

constexpr Colour kWhite = Rgb(255, 255, 255);
constexpr Colour kBlue = Rgb(0, 0, 255);
constexpr Colour kGreen = Rgb(0, 204, 0);

DialogTemplate GraphTemplate() {
  DialogTemplate t;
  t.cx = 100;  // 150 x 130 pixels
  t.cy = 100;
  return t;
}

// A bar graph in the frame (10, 10)-(110, 60): bars as tall as `level`,
// and a blue line through the frame that the frame's clip cuts off.
class GraphDialog : public Dialog {
 public:
  GraphDialog() : Dialog(GraphTemplate()) {}
  int level = 20;
  Rect clip_seen;

 protected:
  void OnPaint(DrawingContext& dc) override {
    clip_seen = dc.ClipBox();
    const Rect frame{10, 10, 110, 60};
    dc.SaveState();
    dc.IntersectClip(frame);
    dc.SetPen(kBlue);
    dc.MoveTo(0, 30);
    dc.LineTo(150, 30);
    dc.FillRect(Rect{20, frame.bottom - level, 40, frame.bottom}, kGreen);
    dc.RestoreState();
    dc.FrameRect(frame, Rgb(0, 0, 0));
  }
};

class WindowPaintTest : public rlx_test::UiTest {};

TEST_F(WindowPaintTest, InvalidatedWindowPaintsItsClientArea) {
  GraphDialog dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_FALSE(headless::PaintPending(dialog));
  dialog.Invalidate();
  EXPECT_TRUE(headless::PaintPending(dialog));
  Bitmap image = headless::Paint(dialog);
  EXPECT_FALSE(headless::PaintPending(dialog));
  ASSERT_EQ(image.width(), dialog.rect().width());
  ASSERT_EQ(image.height(), dialog.rect().height());
  EXPECT_EQ(dialog.clip_seen, (Rect{0, 0, image.width(), image.height()}));

  EXPECT_EQ(image.PixelAt(50, 30), kBlue);
  EXPECT_EQ(image.PixelAt(130, 30), kWhite) << "the line is clipped to the frame";
  EXPECT_EQ(image.PixelAt(10, 10), Rgb(0, 0, 0));
  EXPECT_EQ(image.PixelAt(30, 45), kGreen);
  EXPECT_EQ(image.PixelAt(30, 35), kWhite);

  dialog.level = 30;
  dialog.Invalidate();
  image = headless::Paint(dialog);
  EXPECT_EQ(image.PixelAt(30, 35), kGreen);
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace platform::ui
