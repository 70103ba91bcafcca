#include "base/Trig.h"

#include <cmath>
#include <cstdint>

#include "base/Numeric.h"

namespace Kestrino {
namespace {

// pi / 2 in three parts, the first two with their low bits clear, so that
// k x Part1 and k x Part2 are exact for the k of moderate arguments
// (Cody and Waite's reduction).
constexpr double PiOver2Part1 = 0x1.921FB544p+0;
constexpr double PiOver2Part2 = 0x1.0B4611A6p-34;
constexpr double PiOver2Part3 = 0x1.3198A2E037073p-69;
constexpr double TwoOverPi = 0x1.45F306DC9C883p-1;

// Taylor series on [-pi/4, pi/4]; the first term left out is below 1e-19 of
// the result there, far under the last place of a double.
double SineKernel(double R) {
  const double R2 = R * R;
  double P = 1.0 / 355687428096000.0;  // 1 / 17!
  P = P * R2 - 1.0 / 1307674368000.0;  // 15!
  P = P * R2 + 1.0 / 6227020800.0;     // 13!
  P = P * R2 - 1.0 / 39916800.0;       // 11!
  P = P * R2 + 1.0 / 362880.0;         // 9!
  P = P * R2 - 1.0 / 5040.0;           // 7!
  P = P * R2 + 1.0 / 120.0;            // 5!
  P = P * R2 - 1.0 / 6.0;              // 3!
  return R + R * R2 * P;
}

double CosineKernel(double R) {
  const double R2 = R * R;
  double P = -1.0 / 6402373705728000.0;  // 1 / 18!
  P = P * R2 + 1.0 / 20922789888000.0;   // 16!
  P = P * R2 - 1.0 / 87178291200.0;      // 14!
  P = P * R2 + 1.0 / 479001600.0;        // 12!
  P = P * R2 - 1.0 / 3628800.0;          // 10!
  P = P * R2 + 1.0 / 40320.0;            // 8!
  P = P * R2 - 1.0 / 720.0;              // 6!
  P = P * R2 + 1.0 / 24.0;               // 4!
  // 1 - R^2 / 2 + R^4 P. 1 - R^2 / 2 is rounded once; (1 - W) - Half is
  // exactly what that rounding lost, and goes back in with the small terms.
  const double Half = 0.5 * R2;
  const double W = 1.0 - Half;
  return W + (((1.0 - W) - Half) + R2 * R2 * P);
}

// sin(X + Quadrant x pi / 2).
double SineOfQuadrant(double X, int64_t Quadrant) {
  if (!std::isfinite(X)) return X - X;  // NaN, as the library gives
  if (X == 0 && Quadrant == 0) return X;  // sin(-0) keeps its sign
  const double K = static_cast<double>(NearestWide(X * TwoOverPi));
  const double R = ((X - K * PiOver2Part1) - K * PiOver2Part2) - K * PiOver2Part3;
  const int64_t Q = (static_cast<int64_t>(K) + Quadrant) & 3;
  switch (Q) {
    case 0:
      return SineKernel(R);
    case 1:
      return CosineKernel(R);
    case 2:
      return -SineKernel(R);
    default:
      return -CosineKernel(R);
  }
}

}  // namespace

double Sine(double X) { return SineOfQuadrant(X, 0); }

double Cosine(double X) { return SineOfQuadrant(X, 1); }

}  // namespace Kestrino
