/*
 * Paints a stored bitmap behind a dialog and derives the window's shape from that same painting.
 * The SetBitmap overloads end in the one taking a bitmap, and OnPaint draws nothing until one is
 * stored. Shaping runs OnPaint into an off-screen image, so it follows the current style and size.
 */
#include "console/framework/skin_dialog.h"

#include <vector>

#include "platform/ui/desktop.h"

namespace {

namespace ui = platform::ui;

// The rows of `image` as rectangles of the runs of pixels that are not
// `key`.
std::vector<ui::Rect> RegionWithout(const ui::Bitmap& image, ui::Colour key) {
  // With key pixels at x 0, 1 and 4 in a row six wide at y 3, the runs give {2,3,4,4} and
  // {5,3,6,4}; right and bottom are exclusive.
  std::vector<ui::Rect> region;
  for (int y = 0; y < image.height(); ++y) {
    int x = 0;
    while (x < image.width()) {
      while (x < image.width() && image.PixelAt(x, y) == key) ++x;
      const int start = x;
      while (x < image.width() && image.PixelAt(x, y) != key) ++x;
      // A row that ends in key pixels leaves x equal to start, and no empty rectangle is added.
      if (x > start) region.push_back(ui::Rect{start, y, x, y + 1});
    }
  }
  return region;
}

}  // namespace

CSkinDialog::CSkinDialog(ui::DialogTemplate dialog_template) : CDialog(std::move(dialog_template)) {}

BOOL CSkinDialog::SetBitmap(ui::Bitmap bitmap) {
  if (bitmap.empty()) return FALSE;
  bitmap_ = std::move(bitmap);
  Invalidate();
  return TRUE;
}

BOOL CSkinDialog::SetBitmap(int resource_id) {
  std::optional<ui::Bitmap> bitmap = ui::Bitmap::FromResource("bitmaps/" + std::to_string(resource_id) + ".png");
  return bitmap ? SetBitmap(std::move(*bitmap)) : FALSE;
}

BOOL CSkinDialog::SetBitmap(const std::string& file) {
  std::optional<ui::Bitmap> bitmap = ui::Bitmap::FromPngFile(file);
  return bitmap ? SetBitmap(std::move(*bitmap)) : FALSE;
}

void CSkinDialog::SetStyle(int style) {
  style_ = style;
  // The resize happens only during this call, so the bitmap and the window must both exist by
  // then.
  if (style_ == kResizeToBitmap && bitmap_ && exists()) {
    const ui::Rect at = rect();
    Move(ui::Rect{at.left, at.top, at.left + bitmap_->width(), at.top + bitmap_->height()});
  }
  Invalidate();
}

BOOL CSkinDialog::SetTransparency(int alpha) {
  if (!ui::SetWindowOpacity(*this, alpha)) return FALSE;
  layered_ = alpha < 255;
  Invalidate();
  return TRUE;
}

BOOL CSkinDialog::SetTransparentColor(ui::Colour colour, BOOL enable) {
  if (!exists()) return FALSE;
  if (enable == FALSE) {
    ui::SetWindowShape(*this, {});
    Invalidate();
    return TRUE;
  }
  // The background as it is painted, read back to find the key's pixels.
  ui::Bitmap image(rect().width(), rect().height());
  {
    // Filling with the key first makes pixels that OnPaint leaves untouched count as key, so they
    // are cut away. The inner scope ends the drawing before the pixels are read.
    ui::DrawingContext dc(image);
    dc.FillRect(ui::Rect{0, 0, image.width(), image.height()}, colour);
    OnPaint(dc);
  }
  ui::SetWindowShape(*this, RegionWithout(image, colour));
  return TRUE;
}

void CSkinDialog::OnPaint(ui::DrawingContext& dc) {
  if (!bitmap_) return;
  const ui::Bitmap& bitmap = *bitmap_;
  const int width = bitmap.width();
  const int height = bitmap.height();
  const ui::Rect client{0, 0, rect().width(), rect().height()};
  switch (style_) {
    case kTile:
      // The steps must be above zero, and SetBitmap turns empty bitmaps away. A client 250 wide
      // with a bitmap 100 wide draws at 0, 100 and 200, the last one running past the edge.
      for (int y = 0; y < client.height(); y += height) {
        for (int x = 0; x < client.width(); x += width) dc.BitBlt(x, y, width, height, bitmap, 0, 0);
      }
      break;
    case kCentre:
      // A bitmap larger than the client gets a negative offset: 400 in 300 starts at -50, cropping
      // both sides equally.
      dc.BitBlt((client.width() - width) / 2, (client.height() - height) / 2, width, height, bitmap, 0, 0);
      break;
    case kStretch:
      dc.StretchBlt(client, bitmap);
      break;
    default:  // kNormal, kResizeToBitmap
      dc.BitBlt(0, 0, width, height, bitmap, 0, 0);
      break;
  }
}

void CSkinDialog::OnSize(int /*width*/, int /*height*/) {
  if (bitmap_) Invalidate();
}

ui::LResult CSkinDialog::WindowProc(ui::Message& message) {
  if (message.id == ui::kWmLButtonDown && drag_) {
    // Moves as a drag of the caption would.
    const int x = static_cast<int>(message.lparam & 0xFFFF);
    // The low 16 bits hold x and the next 16 hold y, relative to the client: 0x00280064 is x 100,
    // y 40. Adding the window's corner gives the desktop point.
    const int y = static_cast<int>((message.lparam >> 16) & 0xFFFF);
    ui::BeginMoveDrag(*this, ui::Point{rect().left + x, rect().top + y});
    return 0;
  }
  return CDialog::WindowProc(message);
}
