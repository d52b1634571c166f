// Drawing on cairo: bitmaps held in memory (PNG resources of the program
// or blank ones), and a drawing context with the host's device-context
// operations the system draws with: pen lines, filled and framed
// rectangles, text in a font and colour, bitmap copies and clipping. Both
// backends draw the same pixels, so drawing is tested headless. UI thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/colour.h"
#include "platform/ui/ui_types.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {

// An image of 24-bit pixels in memory.
class Bitmap {
 public:
  Bitmap() = default;
  // A blank (black) bitmap; empty for a size of 0 or less.
  Bitmap(int width, int height);
  ~Bitmap();
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // The PNG among the program's resources called `name`; nullopt when there
  // is none or it is not a PNG.
  static std::optional<Bitmap> FromResource(std::string_view name);
  // The PNG file at host path `path`; nullopt when it cannot be read or is
  // not a PNG.
  static std::optional<Bitmap> FromPngFile(const std::string& path);

  bool empty() const { return surface_ == nullptr; }
  int width() const;
  int height() const;
  // The colour at (x, y); 0 outside the bitmap.
  Colour PixelAt(int x, int y) const;
  // Writes the bitmap as a PNG file; false on failure.
  bool SavePng(const std::string& path) const;

  cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_ = nullptr;
};

struct Font {
  std::string family = "Sans";
  int height = 13;  // pixels, as the host's font height
  bool bold = false;
};

// The host's text metrics of a font (pixels).
struct TextMetrics {
  int height = 0;  // ascent + descent
  int ascent = 0;
  int average_char_width = 0;
};

// DrawText formats.
inline constexpr unsigned kDtLeft = 0x0000;
inline constexpr unsigned kDtCenter = 0x0001;
inline constexpr unsigned kDtRight = 0x0002;
inline constexpr unsigned kDtVCenter = 0x0004;
inline constexpr unsigned kDtSingleLine = 0x0020;
inline constexpr unsigned kDtEndEllipsis = 0x8000;

class DrawingContext {
 public:
  // Draws into `target`, which must outlive the context.
  explicit DrawingContext(Bitmap& target);
  // Draws on a cairo context the backend paints with (not owned).
  explicit DrawingContext(cairo_t* cr);
  virtual ~DrawingContext();
  DrawingContext(const DrawingContext&) = delete;
  DrawingContext& operator=(const DrawingContext&) = delete;

  // Logical (0, 0) lies at device point `origin` (window origin of the
  // host: SetWindowOrg(x, y) is SetOrigin({-x, -y})).
  void SetOrigin(Point origin);
  Point origin() const { return origin_; }

  // ---- lines
  void SetPen(Colour colour, int width = 1);
  void MoveTo(int x, int y);
  // A line from the current point to (x, y), which becomes current; the
  // end point itself is not drawn, as with the host's LineTo.
  void LineTo(int x, int y);

  // ---- rectangles
  void FillRect(const Rect& rect, Colour colour);
  // A one-pixel frame just inside `rect`.
  void FrameRect(const Rect& rect, Colour colour);

  // ---- text
  void SetFont(const Font& font);
  void SetTextColour(Colour colour);
  // Text with its top-left corner at (x, y).
  void TextOut(int x, int y, const std::string& text);
  // Text laid out in `rect` by kDt* `format` (clipped to `rect`).
  void DrawText(const std::string& text, const Rect& rect, unsigned format);
  Size TextExtent(const std::string& text);
  // The current font's metrics.
  TextMetrics GetTextMetrics();

  // ---- bitmaps
  // Copies `width` x `height` pixels of `source` from (sx, sy) to (x, y).
  void BitBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy);
  // Copies the whole of `source` scaled to fill `dest`.
  void StretchBlt(const Rect& dest, const Bitmap& source);

  // ---- clipping (logical coordinates)
  void IntersectClip(const Rect& rect);
  void ExcludeClip(const Rect& rect);
  // The clip's bounding box (logical coordinates).
  Rect ClipBox() const;
  void SaveState();
  void RestoreState();

  cairo_t* cairo() const { return cr_; }

 private:
  void ApplyColour(Colour colour);

  cairo_t* cr_ = nullptr;
  Point origin_;
  Colour pen_ = 0;
  int pen_width_ = 1;
  Point current_;
  Colour text_ = 0;
  Font font_;
};

}  // namespace platform::ui
