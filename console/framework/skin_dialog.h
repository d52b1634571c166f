// CSkinDialog: a dialog base that paints a bitmap as its background, can be
// dragged by its client area and can be made translucent or shaped to its
// picture. No window of the console uses it yet; the busy indicator's demo
// (rlx_skin_demo) shows it.
//
// Translucency needs a compositing screen: without one SetTransparency
// answers FALSE and changes nothing. SetTransparentColor cuts the window
// to the pixels of its background that are not of the key colour, which
// works on any screen. UI thread only.
#pragma once

#include <optional>
#include <string>

#include "console/framework/bool.h"
#include "console/framework/dialog.h"
#include "platform/ui/colour.h"
#include "platform/ui/drawing.h"

class CSkinDialog : public CDialog {
 public:
  // How the bitmap covers the client area.
  enum Style { kNormal = 0, kTile = 1, kCentre = 2, kStretch = 3, kResizeToBitmap = 4 };

  explicit CSkinDialog(platform::ui::DialogTemplate dialog_template);

  // Replace the background (the old one goes), keep its size and repaint.
  // FALSE, nothing changed, for an empty bitmap, a missing resource or a
  // file that is no PNG.
  BOOL SetBitmap(platform::ui::Bitmap bitmap);
  // Bitmap resource `id`: "bitmaps/<id>.png".
  BOOL SetBitmap(int resource_id);
  // A PNG file (host path).
  BOOL SetBitmap(const std::string& file);
  // kResizeToBitmap resizes the window to the bitmap, without moving it.
  void SetStyle(int style);
  // Whether a press of the left button in the client area moves the window.
  void SetDrag(BOOL drag) { drag_ = drag != FALSE; }
  // 255 opaque again; any other alpha (0..254) translucent. FALSE without
  // a compositing screen.
  BOOL SetTransparency(int alpha);
  // TRUE: the window keeps only the background's pixels that are not
  // `colour`; FALSE: the whole window again.
  BOOL SetTransparentColor(platform::ui::Colour colour, BOOL enable);

  int style() const { return style_; }
  bool layered() const { return layered_; }
  int bitmap_width() const { return bitmap_ ? bitmap_->width() : 0; }
  int bitmap_height() const { return bitmap_ ? bitmap_->height() : 0; }

  platform::ui::LResult WindowProc(platform::ui::Message& message) override;

 protected:
  void OnPaint(platform::ui::DrawingContext& dc) override;
  void OnSize(int width, int height) override;

 private:
  bool drag_ = true;
  std::optional<platform::ui::Bitmap> bitmap_;
  int style_ = kNormal;
  bool layered_ = false;
};
