/*
 * Paints through a CMemoryDC onto a small bitmap and reads pixels back. The target must stay white
 * while the memory context lives, and must receive the given rectangle, at the same coordinates,
 * once the inner scope destroys it.
 */
#include "console/controls/memory_dc.h"

#include <gtest/gtest.h>

namespace {

using platform::ui::Bitmap;
using platform::ui::DrawingContext;
using platform::ui::Rect;
using platform::ui::Rgb;

TEST(MemoryDcTest, PaintsOffScreenThenCopiesItsRectangleInPlace) {
  constexpr auto kWhite = Rgb(255, 255, 255);
  constexpr auto kFill = Rgb(0x4C, 0x55, 0x76);
  Bitmap screen(60, 40);
  DrawingContext target(screen);
  target.FillRect(Rect{0, 0, 60, 40}, kWhite);
  {
    CMemoryDC memory(&target, Rect{10, 5, 30, 25});
    // Drawn in the target's coordinates, and larger than the rectangle.
    memory.FillRect(Rect{0, 0, 60, 40}, kFill);
    memory.FillRect(Rect{10, 5, 11, 6}, Rgb(255, 0, 0));
    EXPECT_EQ(screen.PixelAt(15, 15), kWhite) << "nothing reaches the target before the copy";
  }
  EXPECT_EQ(screen.PixelAt(10, 5), Rgb(255, 0, 0));
  EXPECT_EQ(screen.PixelAt(29, 24), kFill);
  // Four probes lie one pixel outside each edge: right 30 and bottom 25 are exclusive, so column
  // 30 and row 25 stay white.
  for (auto [x, y] : {std::pair{9, 5}, {30, 5}, {10, 4}, {10, 25}, {0, 0}}) {
    EXPECT_EQ(screen.PixelAt(x, y), kWhite) << x << "," << y;
  }
}

}  // namespace
