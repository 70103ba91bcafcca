#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "Support.h"
#include "base/Fault.h"
#include "geometry/Global.h"

namespace Kestrino {
namespace {

TEST(Global, LengthsAndUnitVectors) {
  EXPECT_EQ(VectorLength({3, 0, 4}), 5.0);
  // 3 x (1 / 5) is one ulp above 0.6.
  EXPECT_TRUE(VectorNear(UnitVector({3, 0, 4}), {0.6, 0, 0.8}, 2e-16));
  TVector P{3, 0, 4};
  UnitVectorP(P);
  EXPECT_EQ(P, UnitVector({3, 0, 4}));
  EXPECT_EQ(UnitVectorS({3, 0, 4}), (TVectorS{0.6f, 0, 0.8f}));
}

// The reciprocal is formed once and the components are multiplied by it;
// dividing the component by the length would land one ulp lower here.
TEST(Global, UnitVectorMultipliesByTheReciprocal) {
  const TVector V{3, 7, 1};
  const double Length = std::sqrt(59.0);
  // Guards the choice of input: if both formulas gave the same double for this vector, the checks
  // below could not tell them apart.
  ASSERT_NE(3 / Length, 3 * (1 / Length));
  EXPECT_EQ(UnitVector(V).x, 3 * (1 / Length));
  TVector P = V;
  UnitVectorP(P);
  EXPECT_EQ(P.x, 3 * (1 / Length));
}

// Single-precision variants evaluate in double and round once.
TEST(Global, SinglePrecisionRoundsOnce) {
  const TVectorS A{16777216.0f, 1.0f, 1.0f};  // 2^24: adding 1 twice in float loses both
  const TVectorS B{1.0f, 1.0f, 1.0f};
  EXPECT_EQ(DotProductS(A, B), 16777218.0f);
  EXPECT_EQ(VectorLengthS({3, 4, 12}), 13.0f);
  // r = float(1 / 3) first, then each component times r, rounded.
  const float R = static_cast<float>(1.0 / 3.0);
  const TVectorS U = UnitVectorS({1, 2, 2});
  EXPECT_EQ(U.x, R * 1.0f);
  EXPECT_EQ(U.y, R * 2.0f);
  EXPECT_EQ(VectorToSingle({0.1, -2.5, 1e-50}), (TVectorS{0.1f, -2.5f, 0.0f}));
}

TEST(Global, UnitVectorFaults) {
  struct TCase {
    TVector V;
  };
  // No usable length in any case: the first is 0, 1e200 squared overflows to infinity, and 1e-320
  // squared underflows to 0.
  const TCase Cases[] = {{{0, 0, 0}}, {{1e200, 1e200, 0}}, {{1e-320, 0, 0}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.V);
    TFaultRecorder Faults;
    EXPECT_EQ(UnitVector(C.V), ZeroVector);
    TVector P = C.V;
    UnitVectorP(P);
    // The in-place variant leaves its argument as it was, while the two that return a value give
    // the zero vector.
    EXPECT_EQ(P, C.V);
    EXPECT_EQ(UnitVectorS(VectorToSingle(C.V)), TVectorS{});
    // One text per call, in the order of the calls above, so moving a call means moving its text.
    const std::vector<std::string> Expected = {"Exception in UnitVector Method",
                                               "Exception in UnitVectorP Method",
                                               "Exception in UnitVectorS Method"};
    EXPECT_EQ(Faults.Texts, Expected);
  }
}

// The inline unit vectors decide most lengths themselves and hand the rest
// to the trapped ones: at the edges of what can be normalised (squares that
// underflow or overflow, reciprocals of the smallest lengths, Singles whose
// length or reciprocal leaves the float range) both give the same bits and
// report the same texts.
TEST(Global, InlineUnitVectorsAgreeWithTheTrappedOnes) {
  // The result's bits and the texts reported, for one call.
  const auto Run = [](auto&& Unit) {
    TFaultRecorder Faults;
    const auto Result = Unit();
    std::string Bits(sizeof Result, '\0');
    std::memcpy(Bits.data(), &Result, sizeof Result);
    return std::make_pair(Bits, Faults.Texts);
  };
  const double Max = DBL_MAX, Inf = INFINITY, Nan = std::nan("");
  const TVector Doubles[] = {
      {3, 7, 1},      {-0.0, 0, 0},  {1e-160, 0, 0},        {1e-162, 1e-162, 0},
      {1e-200, 0, 0}, {1e154, 0, 0}, {1e154, 1e154, 1e154}, {Max, 0, 0},
      {Inf, 0, 0},    {0, Nan, 1},   {5e-324, 0, 0},        {1, -1e-300, 1e300}};
  for (const TVector& V : Doubles) {
    EXPECT_EQ(Run([&] { return UnitVector(V); }), Run([&] { return UnitVectorTrapped(V); })) << V;
  }
  const float MaxS = FLT_MAX, InfS = INFINITY, NanS = std::nanf("");
  const TVectorS Singles[] = {{3, 7, 1},           {-0.0f, 0, 0},         {1.4e-45f, 0, 0},
                              {1e-39f, 0, 0},      {2.9e-39f, 0, 0},      {3e-39f, 0, 0},
                              {1e-38f, 1e-38f, 0}, {1e38f, 1e38f, 1e38f}, {MaxS, 0, 0},
                              {3e38f, 3e38f, 0},   {InfS, 0, 0},          {0, NanS, 1}};
  for (const TVectorS& V : Singles) {
    EXPECT_EQ(Run([&] { return UnitVectorS(V); }), Run([&] { return UnitVectorSTrapped(V); }))
        << V.x << " " << V.y << " " << V.z;
  }
  // Among them, lengths each way of each edge: the set is not all one kind.
  TFaultRecorder Faults;
  UnitVectorS({2.9e-39f, 0, 0});
  UnitVectorS({3e-39f, 0, 0});
  EXPECT_EQ(Faults.Texts, std::vector<std::string>{"Exception in UnitVectorS Method"});
}

TEST(Global, ArithmeticIdentities) {
  EXPECT_EQ(CrossProduct({1, 0, 0}, {0, 1, 0}), (TVector{0, 0, 1}));
  EXPECT_EQ(MidPoint({0, 0, 0}, {2, 4, 6}), (TVector{1, 2, 3}));
  EXPECT_EQ(DotProduct({1, 2, 3}, {4, -5, 6}), 12.0);
  EXPECT_EQ(VectorLengthSqr({1, 2, 3}), 14.0);
  EXPECT_EQ(AddVector({1, 2, 3}, {1, 1, 1}), (TVector{2, 3, 4}));
  EXPECT_EQ(SubVector({1, 2, 3}, {1, 1, 1}), (TVector{0, 1, 2}));
  EXPECT_EQ(NegVector({1, -2, 3}), (TVector{-1, 2, -3}));
  EXPECT_EQ(ScaleVector({1, -2, 3}, 2), (TVector{2, -4, 6}));
}

struct TRotateCase {
  TVector V;
  uint8_t Axis;
  TVector Expected;
};

TEST(Global, RotateVectorAboutEachAxis) {
  // sine 1, cosine 0: a quarter turn, right-handed.
  const TRotateCase Cases[] = {
      {{1, 0, 0}, 2, {0, 1, 0}}, {{1, 0, 0}, 0, {1, 0, 0}}, {{1, 0, 0}, 5, {0, 1, 0}},
      {{0, 1, 0}, 0, {0, 0, 1}}, {{0, 0, 1}, 1, {1, 0, 0}}, {{1, 2, 3}, 1, {3, 2, -1}},
  };
  for (const TRotateCase& C : Cases) {
    TVector V = C.V;
    // The sine comes before the cosine. For (1, 2, 3) about axis 1, x becomes z = 3 and z becomes
    // -x = -1. Axis 5 is expected to turn like axis 2.
    RotateVector(V, C.Axis, 1, 0);
    EXPECT_EQ(V, C.Expected) << "axis " << int(C.Axis) << " of " << C.V;
  }
}

TEST(Global, RotatePointAboutPivot) {
  TVector P{2, 0, 5};
  // The offset from the pivot, (1, 0, 0), turns to (0, 1, 0); adding the pivot back gives (1, 1,
  // 5).
  RotatePoint(P, {1, 0, 5}, 2, 1, 0);
  EXPECT_EQ(P, (TVector{1, 1, 5}));
  // The component along the axis keeps P's own value, whatever the pivot's.
  TVector Q{2, 0, 7};
  RotatePoint(Q, {1, 0, 5}, 2, 1, 0);
  EXPECT_EQ(Q.z, 7.0);
}

TEST(Global, RotationMatrices) {
  const TMatrix M = RotationMatrix({0, 0, 1}, std::numbers::pi / 2);
  TVector V{1, 0, 0};
  RotateVectorByMatrix(V, M);
  TVector W{1, 0, 0};
  RotateVector(W, 2, std::sin(std::numbers::pi / 2), std::cos(std::numbers::pi / 2));
  // The cosine of the double nearest pi / 2 is about 6e-17 and not 0, so exact equality would
  // fail.
  EXPECT_TRUE(VectorNear(V, {0, 1, 0}, 1e-15));
  EXPECT_TRUE(VectorNear(V, W, 1e-15));

  const TMatrix Identity = RotationMatrix({1, 0, 0}, 0);
  for (const TVector Pivot : {TVector{0, 0, 0}, TVector{-3, 7, 1e6}}) {
    // These values lose no bits when a pivot is subtracted and added again, even 1e6, so the
    // comparison can be exact.
    TVector P{1.5, -2.25, 3};
    RotatePointByMatrix(P, Pivot, Identity);
    EXPECT_EQ(P, (TVector{1.5, -2.25, 3}));
  }
}

TEST(Global, CopyFaceOwnsItsIndices) {
  TFace Source;
  Source.Indices = {1, 2, 3};
  Source.Normal = {0, 0, 1};
  Source.Color = {10, 20, 30};
  Source.Smooth = true;
  TFace Copy = CopyFace(Source);
  Copy.Indices[0] = 99;
  EXPECT_EQ(Source.Indices[0], 1);
  EXPECT_EQ(Copy.Normal, Source.Normal);
  EXPECT_EQ(Copy.Color, Source.Color);
  EXPECT_TRUE(Copy.Smooth);
}

}  // namespace
}  // namespace Kestrino
