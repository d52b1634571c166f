/*
 * Shifts the origin so that target coordinates fall inside the bitmap, and copies it back on
 * destruction unless the target is null.
 */
#include "console/controls/memory_dc.h"

CMemoryDC::CMemoryDC(platform::ui::DrawingContext* target, const platform::ui::Rect& rect)
    : OffScreen(rect), DrawingContext(bitmap), target_(target), rect_(rect) {
  // The rectangle's top-left corner is the bitmap's (0, 0).
  SetOrigin(platform::ui::Point{-rect.left, -rect.top});
}

CMemoryDC::~CMemoryDC() {
  if (target_ != nullptr) target_->BitBlt(rect_.left, rect_.top, rect_.width(), rect_.height(), bitmap, 0, 0);
}
