/*
 * Checks the drawing context by painting into a small in-memory bitmap and reading the pixels
 * back. Each fixture test starts from a white 40 x 30 bitmap, draws through dc_, and counts pixels
 * of a colour both where they belong and over a wider area, so that stray drawing shows up as well
 * as missing drawing. The resource test also sends a bitmap through a PNG file and an installed
 * resource bundle before copying it.
 */
#include "platform/ui/drawing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/res/resource_bundle.h"

namespace platform::ui {
namespace {

constexpr Colour kWhite = Rgb(255, 255, 255);
constexpr Colour kRed = Rgb(255, 0, 0);
// The three channels differ, so a mix-up of their order would make the counts fail.
constexpr Colour kBlue = Rgb(0x4E, 0x9A, 0xC4);

// Pixels of `colour` inside `rect` of `bitmap`.
int Count(const Bitmap& bitmap, const Rect& rect, Colour colour) {
  int count = 0;
  // The right and bottom edges are left out, as in the drawing calls: Rect{2, 5, 10, 6} covers 8 x
  // 1 pixels.
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) count += bitmap.PixelAt(x, y) == colour ? 1 : 0;
  }
  return count;
}

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override { dc_.FillRect(Rect{0, 0, 40, 30}, kWhite); }
  // Must stay declared before dc_, which is constructed from it; members are initialised in order
  // of declaration.
  Bitmap bitmap_{40, 30};
  DrawingContext dc_{bitmap_};
};

TEST_F(DrawingTest, LinesCoverWholePixelsAndLeaveOutTheEndPoint) {
  dc_.SetPen(kRed);
  dc_.MoveTo(2, 5);
  dc_.LineTo(10, 5);  // to the right
  dc_.LineTo(10, 1);  // upwards
  EXPECT_EQ(Count(bitmap_, Rect{2, 5, 10, 6}, kRed), 8);
  EXPECT_EQ(bitmap_.PixelAt(1, 5), kWhite);
  EXPECT_EQ(bitmap_.PixelAt(10, 5), kRed);  // drawn by the upward line
  // The upward line starts at y = 5 and stops short of y = 1, so it covers rows 5, 4, 3 and 2.
  EXPECT_EQ(Count(bitmap_, Rect{10, 2, 11, 6}, kRed), 4);
  EXPECT_EQ(bitmap_.PixelAt(10, 1), kWhite);
  // 8 pixels across and 4 up, with the corner counted once.
  EXPECT_EQ(Count(bitmap_, Rect{0, 0, 40, 30}, kRed), 12);
}

TEST_F(DrawingTest, FramesAndFillsKeepToTheirRectangles) {
  dc_.FrameRect(Rect{5, 5, 15, 12}, kBlue);
  // The frame is one pixel thick and lies inside its 10 x 7 rectangle: two rows of 10, and two
  // sides of 5 between them, make 30.
  EXPECT_EQ(Count(bitmap_, Rect{0, 0, 40, 30}, kBlue), 2 * 10 + 2 * 5);
  EXPECT_EQ(bitmap_.PixelAt(5, 5), kBlue);
  EXPECT_EQ(bitmap_.PixelAt(14, 11), kBlue);
  EXPECT_EQ(bitmap_.PixelAt(6, 6), kWhite);
  dc_.FillRect(Rect{20, 20, 20, 25}, kRed);  // empty: nothing
  EXPECT_EQ(Count(bitmap_, Rect{0, 0, 40, 30}, kRed), 0);
}

TEST_F(DrawingTest, ClippingAndOriginMoveWhatIsDrawn) {
  dc_.SaveState();
  dc_.IntersectClip(Rect{0, 0, 20, 30});
  dc_.ExcludeClip(Rect{5, 5, 10, 10});
  // The clip box is the bounding box of the region, so the hole cut by ExcludeClip does not change
  // it.
  EXPECT_EQ(dc_.ClipBox(), (Rect{0, 0, 20, 30}));
  dc_.FillRect(Rect{0, 0, 40, 30}, kRed);
  // Without this the blue fill below would be lost, as x = 30 lies outside the clip's 20 columns.
  dc_.RestoreState();
  EXPECT_EQ(Count(bitmap_, Rect{0, 0, 40, 30}, kRed), 20 * 30 - 25);
  EXPECT_EQ(bitmap_.PixelAt(7, 7), kWhite);
  EXPECT_EQ(bitmap_.PixelAt(25, 7), kWhite);

  // Logical (100, 100) at the bitmap's (30, 20).
  dc_.SetOrigin(Point{-70, -80});
  dc_.FillRect(Rect{100, 100, 102, 102}, kBlue);
  EXPECT_EQ(Count(bitmap_, Rect{30, 20, 32, 22}, kBlue), 4);
  EXPECT_EQ(Count(bitmap_, Rect{0, 0, 40, 30}, kBlue), 4);
}

TEST_F(DrawingTest, TextStaysInsideItsRectangleInItsColour) {
  dc_.SetFont(Font{"Sans", 14, true});
  dc_.SetTextColour(Rgb(0, 0, 0));
  const Size extent = dc_.TextExtent("WWWWWWWW");
  // The text must be wider than the 28 pixel rectangle it is drawn in, or the checks for spilling
  // would prove nothing.
  EXPECT_GT(extent.width, 40);
  EXPECT_GT(extent.height, 5);
  dc_.DrawText("WWWWWWWW", Rect{2, 2, 30, 20}, kDtSingleLine | kDtEndEllipsis);
  int dark_inside = 0;
  for (int y = 2; y < 20; ++y) {
    // A threshold is used rather than pure black, because smoothed glyph edges come out as greys.
    for (int x = 2; x < 30; ++x) dark_inside += RedOf(bitmap_.PixelAt(x, y)) < 128 ? 1 : 0;
  }
  EXPECT_GT(dark_inside, 10);
  // The strips to the right of and below the rectangle must still be wholly white.
  EXPECT_EQ(Count(bitmap_, Rect{30, 0, 40, 30}, kWhite), 10 * 30);
  EXPECT_EQ(Count(bitmap_, Rect{0, 20, 40, 30}, kWhite), 40 * 10);
}

TEST_F(DrawingTest, TextMetricsAgreeWithTheLaidOutText) {
  constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz";
  for (const Font& font : {Font{"Sans", 12, false}, Font{"Sans", 20, true}}) {
    dc_.SetFont(font);
    const TextMetrics metrics = dc_.GetTextMetrics();
    const Size extent = dc_.TextExtent(kAlphabet);
    EXPECT_GT(metrics.ascent, metrics.height / 2) << font.height;
    EXPECT_LT(metrics.ascent, metrics.height) << font.height;
    EXPECT_NEAR(metrics.height, extent.height, 3) << font.height;
    // Dividing by the 26 letters gives the mean advance; the tolerances allow for rounding and for
    // differences between font metrics and laid-out text.
    EXPECT_NEAR(metrics.average_char_width, extent.width / 26.0, 2.0) << font.height;
  }
}

TEST_F(DrawingTest, BitmapsFromResourcesCopyTheirPixels) {
  // A 2 x 4 strip: a blue top row, red below.
  Bitmap strip(2, 4);
  {
    DrawingContext draw(strip);
    draw.FillRect(Rect{0, 0, 2, 4}, kRed);
    // Painted second, so that it covers the top row of the red.
    draw.FillRect(Rect{0, 0, 2, 1}, kBlue);
  }
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "strip.png";
  ASSERT_TRUE(strip.SavePng(file.string()));
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // The second entry holds at most the first 8 bytes of the same PNG, so it is found by name but
  // cannot be decoded.
  const res::BinaryResource resources[] = {{"images/strip.png", bytes}, {"notes.txt", bytes.size() > 8 ? std::span(bytes).first(8) : std::span(bytes)}};
  res::ResourceBundle bundle;
  bundle.binaries = resources;
  res::InstallResources(bundle);

  // The name differs in case from the installed one, so the lookup has to ignore case.
  std::optional<Bitmap> loaded = Bitmap::FromResource("IMAGES/strip.png");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->width(), 2);
  EXPECT_EQ(loaded->height(), 4);
  EXPECT_FALSE(Bitmap::FromResource("notes.txt").has_value());  // not a whole PNG
  EXPECT_FALSE(Bitmap::FromResource("missing.png").has_value());

  // One pixel column at a time, as a header repeats its background.
  for (int x = 10; x < 14; ++x) dc_.BitBlt(x, 3, 1, 4, *loaded, 0, 0);
  // Four copies of source column 0 land at x = 10 to 13: row 3 is blue, and rows 4 to 6 give 4 * 3
  // = 12 red pixels.
  EXPECT_EQ(Count(bitmap_, Rect{10, 3, 14, 4}, kBlue), 4);
  EXPECT_EQ(Count(bitmap_, Rect{10, 4, 14, 7}, kRed), 12);
  EXPECT_EQ(Count(bitmap_, Rect{0, 0, 40, 30}, kRed), 12);
  // The bundle was built on this test's local arrays, so an empty one replaces it before they go
  // out of scope.
  res::InstallResources({});
}

}  // namespace
}  // namespace platform::ui
