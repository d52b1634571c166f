/*
 * Scales dialog-unit rectangles to pixels, edge by edge with rounding, and takes the base units
 * from the current backend.
 */
#include "platform/ui/dialog_template.h"

#include "platform/ui/backend.h"

namespace platform::ui {
namespace {

int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  // Halves round away from zero: 5 units at base width 6 give 30 / 4, so 8; -5 gives -8.
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

Rect DialogUnitsToPixels(const Rect& units, Size base_units) {
  return Rect{MulDiv(units.left, base_units.width, 4), MulDiv(units.top, base_units.height, 8),
              MulDiv(units.right, base_units.width, 4), MulDiv(units.bottom, base_units.height, 8)};
}

Size DialogBaseUnits() { return CurrentBackend().DialogBaseUnits(); }

}  // namespace platform::ui
