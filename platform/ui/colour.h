// Colours as the host stores them: 0x00BBGGRR.
#pragma once

#include <cstdint>

namespace platform::ui {

using Colour = std::uint32_t;
constexpr Colour Rgb(int red, int green, int blue) {
  return static_cast<Colour>(red & 0xFF) | static_cast<Colour>(green & 0xFF) << 8 |
         static_cast<Colour>(blue & 0xFF) << 16;
}
constexpr int RedOf(Colour c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(Colour c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(Colour c) { return static_cast<int>((c >> 16) & 0xFF); }
// "Whatever the control would use": no colour of the caller's.
inline constexpr Colour kColourDefault = 0xFF000000;

}  // namespace platform::ui
