// Rounding conventions shared by the whole core.
//
// Nearest rounds to the nearest integer with halves going to the even
// neighbour (Nearest(0.5) = 0, Nearest(1.5) = 2, Nearest(2.5) = 2); Trunc drops
// the fraction towards zero. Both assume the default rounding mode, which the
// program never changes, and a finite V whose result fits 32 bits.
//
// Values the renderer keeps in single precision ("Single") are computed in
// double, left to right as written, and rounded to float once when stored:
// write such a store as `float(expression in double)`. The build disables
// contraction into fused multiply-adds, so every product is rounded before it
// is added.
#pragma once

#include <cmath>
#include <cstdint>

namespace Kestrino {

// Adding and then subtracting 1.5 x 2^52 leaves V rounded to an integer by
// the addition itself, in the default mode: to nearest, halves to even. It is
// exact for |V| < 2^51, and a few instructions where a library call that
// saves and restores the floating-point environment would cost far more in
// the renderer's inner loops.
inline constexpr double RoundingMagic = 6755399441055744.0;

inline int32_t Nearest(double V) {
  return static_cast<int32_t>((V + RoundingMagic) - RoundingMagic);
}

// Nearest for any finite value: clamped to +-2^62 far outside every target,
// so that the result always fits.
inline int64_t NearestWide(double V) {
  constexpr double Small = 2251799813685248.0;     // 2^51
  constexpr double Limit = 4611686018427387904.0;  // 2^62
  if (V > -Small && V < Small) return static_cast<int64_t>((V + RoundingMagic) - RoundingMagic);
  if (V > Limit) return int64_t{1} << 62;
  if (V < -Limit) return -(int64_t{1} << 62);
  return static_cast<int64_t>(std::nearbyint(V));
}

inline int32_t Trunc(double V) { return static_cast<int32_t>(V); }

}  // namespace Kestrino
