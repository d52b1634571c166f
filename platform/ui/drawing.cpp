/*
 * Loads, holds and saves images as cairo surfaces, and draws on them or on a backend's cairo
 * context. A bitmap owns one surface, or none when empty; PNG resources reach it through a read
 * callback that cairo drives. A drawing context keeps its own reference to a cairo context for its
 * whole life. Pen, current point, font and text colour are remembered as members and handed to
 * cairo at each drawing call, while clip and translation live in cairo and build up until
 * restored.
 */
#include "platform/ui/drawing.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/res/resource_bundle.h"

namespace platform::ui {
namespace {

// A read position over bytes owned elsewhere; `at` is the offset of the next unread byte.
struct PngReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // Cairo expects exactly `length` bytes or an error, so a short tail fails: with 10 bytes and
  // `at` 8, a request for 4 is refused. As `at` never passes the size, the unsigned subtraction
  // cannot wrap.
  if (reader->bytes.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->at, length);
  reader->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// ---- Bitmap

Bitmap::Bitmap(int width, int height) {
  if (width <= 0 || height <= 0) return;
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // Cairo reports failure through an error surface, not a null pointer; turning it into null here
  // keeps null the one sign of an empty bitmap.
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
}

Bitmap::~Bitmap() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

// The source is left empty, so its destructor does not release the surface a second time.
Bitmap::Bitmap(Bitmap&& other) noexcept : surface_(other.surface_) { other.surface_ = nullptr; }

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    surface_ = other.surface_;
    other.surface_ = nullptr;
  }
  return *this;
}

std::optional<Bitmap> Bitmap::FromResource(std::string_view name) {
  auto bytes = res::FindResource(name);
  if (!bytes) return std::nullopt;
  PngReader reader{*bytes, 0};
  // Cairo reads the whole stream before this returns, so `reader` may live on the stack.
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  Bitmap bitmap;
  // The bitmap takes over the one reference cairo returned, and its destructor releases it.
  bitmap.surface_ = surface;
  return bitmap;
}

std::optional<Bitmap> Bitmap::FromPngFile(const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  Bitmap bitmap;
  bitmap.surface_ = surface;
  return bitmap;
}

int Bitmap::width() const { return surface_ != nullptr ? cairo_image_surface_get_width(surface_) : 0; }
int Bitmap::height() const { return surface_ != nullptr ? cairo_image_surface_get_height(surface_) : 0; }

Colour Bitmap::PixelAt(int x, int y) const {
  if (surface_ == nullptr || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  // Cairo may still hold drawing back; the flush brings the memory up to date before it is read
  // directly.
  cairo_surface_flush(surface_);
  const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  std::uint32_t pixel = 0;
  // The top byte is ignored: 0x00FF8000 gives red 255, green 128, blue 0.
  std::memcpy(&pixel, row + x * 4, 4);  // 0xAARRGGBB in native order
  return Rgb(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
             static_cast<int>(pixel & 0xFF));
}

bool Bitmap::SavePng(const std::string& path) const {
  return surface_ != nullptr && cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ---- DrawingContext

DrawingContext::DrawingContext(Bitmap& target) {
  if (target.empty()) {
    // Draws nowhere, harmlessly.
    cairo_surface_t* nothing = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cr_ = cairo_create(nothing);
    // The context holds its own reference to the surface, so this one can go at once. `cr_` is
    // thus set for an empty target too, and the drawing methods need no check.
    cairo_surface_destroy(nothing);
  } else {
    cr_ = cairo_create(target.surface());
  }
  // The host draws without smoothing: lines and rectangles cover whole
  // pixels.
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

// The added reference balances the cairo_destroy in the destructor, so the backend's own reference
// survives.
DrawingContext::DrawingContext(cairo_t* cr) : cr_(cairo_reference(cr)) {
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

DrawingContext::~DrawingContext() { cairo_destroy(cr_); }

void DrawingContext::SetOrigin(Point origin) {
  // Translations add up in cairo, so only the difference is applied: going from origin (10, 0) to
  // (15, 5) moves by (5, 5).
  cairo_translate(cr_, origin.x - origin_.x, origin.y - origin_.y);
  origin_ = origin;
}

void DrawingContext::ApplyColour(Colour colour) {
  cairo_set_source_rgb(cr_, RedOf(colour) / 255.0, GreenOf(colour) / 255.0, BlueOf(colour) / 255.0);
}

void DrawingContext::SetPen(Colour colour, int width) {
  pen_ = colour;
  pen_width_ = std::max(width, 1);
}

void DrawingContext::MoveTo(int x, int y) { current_ = Point{x, y}; }

void DrawingContext::LineTo(int x, int y) {
  const Point from = current_;
  current_ = Point{x, y};
  ApplyColour(pen_);
  if (from.y == y || from.x == x) {
    // Straight lines as exact pixel runs, the end point left out.
    const int half = pen_width_ / 2;
    if (from.y == y) {
      // The start is included and the end left out in both directions. From x 2 to 6 the run
      // starts at 2 and covers 2 to 5; from 6 to 2 it starts at 3 and covers 3 to 6. A line of no
      // length draws nothing.
      cairo_rectangle(cr_, std::min(from.x, x + (x < from.x ? 1 : 0)), y - half, std::abs(x - from.x),
                      pen_width_);
    } else {
      cairo_rectangle(cr_, x - half, std::min(from.y, y + (y < from.y ? 1 : 0)), pen_width_,
                      std::abs(y - from.y));
    }
    cairo_fill(cr_);
    return;
  }
  cairo_set_line_width(cr_, pen_width_);
  // The half-pixel shift runs the line through pixel centres, as whole coordinates in cairo lie on
  // the borders between pixels.
  cairo_move_to(cr_, from.x + 0.5, from.y + 0.5);
  cairo_line_to(cr_, x + 0.5, y + 0.5);
  cairo_stroke(cr_);
}

void DrawingContext::FillRect(const Rect& rect, Colour colour) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  ApplyColour(colour);
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cr_);
}

void DrawingContext::FrameRect(const Rect& rect, Colour colour) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  ApplyColour(colour);
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  // Under the even-odd rule the area inside both rectangles stays unpainted: a 5 x 4 frame has a 3
  // x 2 hole and paints 14 pixels. At a width or height of 2 or less the hole vanishes and the
  // whole rectangle is filled.
  cairo_rectangle(cr_, rect.left + 1, rect.top + 1, std::max(rect.width() - 2, 0), std::max(rect.height() - 2, 0));
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr_);
  // The fill rule is lasting context state, so cairo's default is put back for later fills.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void DrawingContext::SetFont(const Font& font) { font_ = font; }

void DrawingContext::SetTextColour(Colour colour) { text_ = colour; }

namespace {

// A layout of `text` in `font`. The host's font height is the character
// cell; the em of the font is four fifths of it.
PangoLayout* MakeLayout(cairo_t* cr, const Font& font, const std::string& text) {
  // The caller owns the returned layout and must unref it.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, font.family.c_str());
  // An absolute size is not scaled by the screen's dots per inch. Multiplying before dividing
  // keeps the fraction: height 13 gives 10649 Pango units, about 10.4 pixels.
  pango_font_description_set_absolute_size(description, font.height * PANGO_SCALE * 4 / 5);
  pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  pango_layout_set_text(layout, text.c_str(), -1);
  return layout;
}

}  // namespace

void DrawingContext::TextOut(int x, int y, const std::string& text) {
  PangoLayout* layout = MakeLayout(cr_, font_, text);
  ApplyColour(text_);
  // Pango places the layout's top-left corner here, not its baseline; the pen's `current_` is not
  // touched.
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout);
  g_object_unref(layout);
}

void DrawingContext::DrawText(const std::string& text, const Rect& rect, unsigned format) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  PangoLayout* layout = MakeLayout(cr_, font_, text);
  // The width is where lines wrap and also the span that right and centre alignment work in.
  pango_layout_set_width(layout, rect.width() * PANGO_SCALE);
  if ((format & kDtSingleLine) != 0) pango_layout_set_height(layout, 0);  // one line
  if ((format & kDtEndEllipsis) != 0) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  // Right wins when both right and centre are set; left is 0 and so is what remains when neither
  // is.
  pango_layout_set_alignment(layout, (format & kDtRight) != 0    ? PANGO_ALIGN_RIGHT
                                     : (format & kDtCenter) != 0 ? PANGO_ALIGN_CENTER
                                                                 : PANGO_ALIGN_LEFT);
  int height = 0;
  pango_layout_get_pixel_size(layout, nullptr, &height);
  // Text 13 high in a rectangle 20 high starts 3 below the top. Taller text gets a negative
  // offset, so it starts above the rectangle and is cut at both ends.
  const int y = (format & kDtVCenter) != 0 ? rect.top + (rect.height() - height) / 2 : rect.top;
  // A clip can only be narrowed, so the saved state is what frees later drawing from this
  // rectangle.
  cairo_save(cr_);
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cr_);
  ApplyColour(text_);
  cairo_move_to(cr_, rect.left, y);
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
  g_object_unref(layout);
}

Size DrawingContext::TextExtent(const std::string& text) {
  PangoLayout* layout = MakeLayout(cr_, font_, text);
  Size size;
  // This is the logical size, not that of the inked pixels. No width is set, so only line breaks
  // in the text start new lines.
  pango_layout_get_pixel_size(layout, &size.width, &size.height);
  g_object_unref(layout);
  return size;
}

TextMetrics DrawingContext::GetTextMetrics() {
  PangoLayout* layout = MakeLayout(cr_, font_, "");
  PangoFontMetrics* metrics = pango_context_get_metrics(pango_layout_get_context(layout),
                                                        pango_layout_get_font_description(layout), nullptr);
  TextMetrics result;
  result.ascent = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics));
  // Adding the rounded parts keeps height equal to ascent plus descent: 9.6 and 2.6 give 10 + 3 =
  // 13, where rounding their sum would give 12.
  result.height = result.ascent + PANGO_PIXELS(pango_font_metrics_get_descent(metrics));
  result.average_char_width = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics));
  pango_font_metrics_unref(metrics);
  g_object_unref(layout);
  return result;
}

void DrawingContext::BitBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy) {
  if (source.empty() || width <= 0 || height <= 0) return;
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  // The source is shifted so that its pixel (sx, sy) lands on (x, y): with x 10 and sx 4 its left
  // edge lies at 6. The operator set above replaces pixels instead of blending them.
  cairo_set_source_surface(cr_, source.surface(), x - sx, y - sy);
  cairo_rectangle(cr_, x, y, width, height);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void DrawingContext::StretchBlt(const Rect& dest, const Bitmap& source) {
  if (source.empty() || dest.width() <= 0 || dest.height() <= 0) return;
  cairo_save(cr_);
  cairo_rectangle(cr_, dest.left, dest.top, dest.width(), dest.height());
  // The clip is set before scaling, in the caller's coordinates, because cairo_paint below would
  // otherwise cover everything.
  cairo_clip(cr_);
  cairo_translate(cr_, dest.left, dest.top);
  cairo_scale(cr_, static_cast<double>(dest.width()) / source.width(),
              static_cast<double>(dest.height()) / source.height());
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr_, source.surface(), 0, 0);
  // Repeating the edge pixels keeps smoothing from mixing in transparency at the borders. This
  // acts on the current source, so it must follow the call that sets it.
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void DrawingContext::IntersectClip(const Rect& rect) {
  // A negative size counts as 0, which leaves an empty clip: nothing is drawn until an earlier
  // state is restored.
  cairo_rectangle(cr_, rect.left, rect.top, std::max(rect.width(), 0), std::max(rect.height(), 0));
  cairo_clip(cr_);
}

void DrawingContext::ExcludeClip(const Rect& rect) {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  cairo_rectangle(cr_, x1, y1, x2 - x1, y2 - y1);
  // Even-odd drops what lies in both the clip's box and `rect`. With a clip from 0 to 10 and
  // `rect` from 8 to 12, 8 to 10 is dropped; 10 to 12 counts once but is already outside the old
  // clip.
  cairo_rectangle(cr_, rect.left, rect.top, std::max(rect.width(), 0), std::max(rect.height(), 0));
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

Rect DrawingContext::ClipBox() const {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  // An empty clip yields four zeros.
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  return Rect{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2)};
}

// Saves cairo's state, such as clip and translation; pen, font, text colour and current point are
// members and keep later changes.
void DrawingContext::SaveState() { cairo_save(cr_); }

// Each call needs an earlier SaveState; an unmatched restore puts the cairo context into an error
// state, and later drawing is ignored.
void DrawingContext::RestoreState() { cairo_restore(cr_); }

}  // namespace platform::ui
