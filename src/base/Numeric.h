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

inline int32_t Nearest(double V) { return static_cast<int32_t>(std::nearbyint(V)); }

inline int32_t Trunc(double V) { return static_cast<int32_t>(V); }

}  // namespace Kestrino
