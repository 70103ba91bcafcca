#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "base/Trig.h"

namespace Kestrino {
namespace {

// Units in the last place between A and the library's B.
double Ulps(double A, double B) {
  if (A == B) return 0;
  return std::abs(A - B) / (std::nextafter(std::abs(B), INFINITY) - std::abs(B));
}

TEST(Trig, WithinAnUlpOrTwoOfTheLibrary) {
  std::mt19937_64 Random(3);
  std::uniform_real_distribution<double> Angle(-100, 100);
  double Worst = 0;
  for (int K = 0; K < 200000; ++K) {
    // Wide angles, and small ones down to 1e-18.
    const double X = K % 2 ? Angle(Random) : std::ldexp(Angle(Random), -int(Random() % 60));
    // Near a zero of the function the absolute error is what matters.
    if (std::abs(std::sin(X)) > 1e-3) Worst = std::max(Worst, Ulps(Sine(X), std::sin(X)));
    if (std::abs(std::cos(X)) > 1e-3) Worst = std::max(Worst, Ulps(Cosine(X), std::cos(X)));
    ASSERT_NEAR(Sine(X), std::sin(X), 4e-16) << X;
    ASSERT_NEAR(Cosine(X), std::cos(X), 4e-16) << X;
  }
  EXPECT_LE(Worst, 2.0);
}

TEST(Trig, TheSceneAngles) {
  // The quarter and half turns of the room keep the correctly rounded values
  // (glibc's): the physics planes come from them. They are written out
  // because not every library has them; mingw-w64's cos(pi / 2) is wrong
  // from the fifth digit on.
  const double Pi = std::numbers::pi;
  const struct {
    double X, Sin, Cos;
  } Angles[] = {
      {0.0, 0.0, 1.0},
      {Pi / 2, 1.0, 0x1.1a62633145c07p-54},
      {Pi, 0x1.1a62633145c07p-53, -1.0},
      {-Pi / 2, -1.0, 0x1.1a62633145c07p-54},
      {Pi / 15, 0x1.a9cd9ac4258f5p-3, 0x1.f4cfc327a0080p-1},
      {0.20943951023931956, 0x1.a9cd9ac4258f6p-3, 0x1.f4cfc327a0080p-1},
  };
  for (const auto& A : Angles) {
    EXPECT_EQ(Sine(A.X), A.Sin) << A.X;
    EXPECT_EQ(Cosine(A.X), A.Cos) << A.X;
  }
  EXPECT_EQ(Sine(-0.0), -0.0);
  EXPECT_TRUE(std::signbit(Sine(-0.0)));
  EXPECT_TRUE(std::isnan(Sine(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(Cosine(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace Kestrino
