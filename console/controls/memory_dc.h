// CMemoryDC: double-buffered painting. It is a drawing context over an
// off-screen bitmap the size of a rectangle of the target, with the same
// coordinates as the target; when it goes, it copies that rectangle onto
// the target at the same place, so the target never shows a half-painted
// state.
#pragma once

#include "platform/ui/drawing.h"

namespace memory_dc_detail {
// Holds the off-screen bitmap, so it exists before the drawing context
// that draws into it.
struct OffScreen {
  explicit OffScreen(const platform::ui::Rect& rect) : bitmap(rect.width(), rect.height()) {}
  platform::ui::Bitmap bitmap;
};
}  // namespace memory_dc_detail

class CMemoryDC : private memory_dc_detail::OffScreen, public platform::ui::DrawingContext {
 public:
  CMemoryDC(platform::ui::DrawingContext* target, const platform::ui::Rect& rect);
  ~CMemoryDC() override;
  CMemoryDC(const CMemoryDC&) = delete;
  CMemoryDC& operator=(const CMemoryDC&) = delete;

 private:
  platform::ui::DrawingContext* target_;
  platform::ui::Rect rect_;
};
