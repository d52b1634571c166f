// The skinned dialog base on the headless toolkit: the background in its
// styles (read from the painted pixels), sizing to the bitmap,
// translucency with and without a compositing screen, the shape cut to the
// pixels that are not of the key colour, and moving by a drag.
#include "console/framework/skin_dialog.h"

#include "tests/support/ui_fixture.h"

namespace rlx_test {
namespace {

namespace ui = platform::ui;
namespace headless = platform::ui::headless;

constexpr ui::Colour kRed = ui::Rgb(255, 0, 0);
constexpr ui::Colour kBlue = ui::Rgb(0, 0, 255);

ui::DialogTemplate SkinTemplate() {
  ui::DialogTemplate t;
  t.cx = 100;
  t.cy = 60;
  // Makes 100 x 60 the size in pixels, which the probe points and the expected positions below
  // rely on.
  t.pixel_units = true;
  t.caption = false;
  return t;
}

// 20 x 10: red, with a blue left half.
ui::Bitmap Picture() {
  ui::Bitmap bitmap(20, 10);
  ui::DrawingContext dc(bitmap);
  dc.FillRect(ui::Rect{0, 0, 20, 10}, kRed);
  dc.FillRect(ui::Rect{0, 0, 10, 10}, kBlue);
  return bitmap;
}

class SkinDialogTest : public UiTest {
 protected:
  // The window must exist before it gets its bitmap. Each test then starts from a 100 x 60 dialog
  // that carries the 20 x 10 picture.
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(skin_.Create(nullptr));
    ASSERT_TRUE(skin_.SetBitmap(Picture()));
  }
  void TearDown() override {
    skin_.DestroyWindow();
    UiTest::TearDown();
  }
  CSkinDialog skin_{SkinTemplate()};
};

TEST_F(SkinDialogTest, BackgroundStyles) {
  struct Case {
    int style;
    ui::Point probe;
    ui::Colour expected;
  };
  // The probes follow from a 20 x 10 picture in a 100 x 60 window. Tiled, x 45 is 45 mod 20 = 5,
  // in the blue half, and 95 gives 15, in the red. Centred, the picture starts at (40, 25) and
  // turns red at x 50, so (5, 5) shows plain background. Stretched five times in width, the seam
  // is at x 50 too.
  const Case cases[] = {
      {CSkinDialog::kNormal, {5, 5}, kBlue},    {CSkinDialog::kNormal, {15, 5}, kRed},
      {CSkinDialog::kNormal, {25, 5}, headless::kPaintBackground},
      {CSkinDialog::kTile, {45, 35}, kBlue},    {CSkinDialog::kTile, {95, 55}, kRed},
      {CSkinDialog::kCentre, {45, 30}, kBlue},  {CSkinDialog::kCentre, {55, 30}, kRed},
      {CSkinDialog::kCentre, {5, 5}, headless::kPaintBackground},
      {CSkinDialog::kStretch, {45, 30}, kBlue}, {CSkinDialog::kStretch, {55, 30}, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " at " << c.probe.x << "," << c.probe.y);
    skin_.SetStyle(c.style);
    EXPECT_EQ(headless::Paint(skin_).PixelAt(c.probe.x, c.probe.y), c.expected);
  }
}

TEST_F(SkinDialogTest, ResizeStyleSizesTheWindowToTheBitmapWithoutMovingIt) {
  // Taken before the style changes, so the check covers both the kept top left corner and the new
  // 20 x 10 size.
  const ui::Rect before = skin_.rect();
  skin_.SetStyle(CSkinDialog::kResizeToBitmap);
  EXPECT_EQ(skin_.rect(), (ui::Rect{before.left, before.top, before.left + 20, before.top + 10}));
}

TEST_F(SkinDialogTest, TransparencyNeedsCompositingAnd255IsOpaqueAgain) {
  ASSERT_TRUE(skin_.SetTransparency(128));
  EXPECT_TRUE(skin_.layered());
  EXPECT_EQ(headless::WindowOpacity(skin_), 128);
  ASSERT_TRUE(skin_.SetTransparency(255));
  EXPECT_FALSE(skin_.layered());
  EXPECT_EQ(headless::WindowOpacity(skin_), 255);

  // With no compositing screen the call must fail and leave the window opaque, not half switched
  // to layered.
  headless::SetCompositing(false);
  EXPECT_FALSE(skin_.SetTransparency(100));
  EXPECT_FALSE(skin_.layered());
  EXPECT_EQ(headless::WindowOpacity(skin_), 255);
}

TEST_F(SkinDialogTest, TransparentColourCutsTheWindowToTheOtherPixels) {
  skin_.SetStyle(CSkinDialog::kResizeToBitmap);
  ASSERT_TRUE(skin_.SetTransparentColor(kBlue, TRUE));
  const std::vector<ui::Rect>& shape = headless::WindowShape(skin_);
  ASSERT_EQ(shape.size(), 10u);  // one run per row: the red half
  // Each run starts at x 10, where the blue half ends, and is one row high; runs of neighbouring
  // rows are not merged.
  for (int y = 0; y < 10; ++y) EXPECT_EQ(shape[y], (ui::Rect{10, y, 20, y + 1}));
  ASSERT_TRUE(skin_.SetTransparentColor(kBlue, FALSE));
  EXPECT_TRUE(headless::WindowShape(skin_).empty());
}

TEST_F(SkinDialogTest, LeftButtonDragsTheWindowUnlessDragIsOff) {
  // The message carries the point in one number, x in the low 16 bits and y in the high ones, here
  // (7, 3) in the window. The drag is expected in screen coordinates, so the window's corner is
  // added.
  ui::SendMessage(skin_.hwnd(), ui::kWmLButtonDown, 0, 7 | 3 << 16);
  ASSERT_EQ(headless::MoveDrags().size(), 1u);
  EXPECT_EQ(headless::MoveDrags()[0], (ui::Point{skin_.rect().left + 7, skin_.rect().top + 3}));
  skin_.SetDrag(FALSE);
  ui::SendMessage(skin_.hwnd(), ui::kWmLButtonDown, 0, 7 | 3 << 16);
  // The list of drags still holds the first one, so an unchanged count means that the second press
  // started none.
  EXPECT_EQ(headless::MoveDrags().size(), 1u);
}

}  // namespace
}  // namespace rlx_test
