// Sums of the statistics that stop at the type's limits instead of
// overflowing: a damaged file or a wild engine count must not make the
// arithmetic undefined.
#pragma once

#include <limits>

template <typename T>
T SaturatingAdd(T a, T b) {
  T result;
  if (!__builtin_add_overflow(a, b, &result)) return result;
  return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}
