#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Support.h"
#include "base/Fault.h"
#include "geometry/Global.h"
#include "physics/Physics3D.h"

namespace Kestrino {
namespace {

// The sides of the saver's room in reference units, normals into the room.
const TPlane Floor{{0, -1, 0}, {0, 400, 0}};
const TPlane LeftWall{{1, 0, 0}, {-700, 0, 0}};
const TPlane RightWall{{-1, 0, 0}, {700, 0, 0}};
const TPlane BackWall{{0, 0, -1}, {0, 0, 2400}};
const TPlane Ceiling{{0, 1, 0}, {0, -600, 0}};

constexpr double BallRadius = 44;

// A spin that no bounce produces, to see whether a step replaced it.
const TMatrix Spin = RotationMatrix({0, 0, 1}, 0.3);

const TMatrix Identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

::testing::AssertionResult MatrixNear(const TMatrix& Actual, const TMatrix& Expected,
                                      double Tolerance) {
  for (int Row = 0; Row < 3; ++Row) {
    for (int Col = 0; Col < 3; ++Col) {
      if (!(std::abs(Actual.m[Row][Col] - Expected.m[Row][Col]) <= Tolerance)) {
        return ::testing::AssertionFailure()
               << "element (" << Row << ", " << Col << ") is " << Actual.m[Row][Col]
               << ", expected " << Expected.m[Row][Col];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// One body of the given radius among Planes.
TPhysics OneBody(const std::vector<TPlane>& Planes, const TVector& Position,
                 const TVector& Velocity, double Gravity, double Restitution,
                 double Radius = BallRadius) {
  TPhysics P;
  P.Gravity = Gravity;
  P.RestitutionFactor = Restitution;
  P.SetPlaneCount(static_cast<int32_t>(Planes.size()));
  std::copy(Planes.begin(), Planes.end(), P.Planes.begin());
  P.SetBodyCount(1);
  P.Bodies[0].Position = Position;
  P.Bodies[0].Velocity = Velocity;
  P.Bodies[0].Radius = Radius;
  P.Bodies[0].Rotation = Spin;
  return P;
}

// Rolling without slipping: the point that touched the plane has turned back
// against the tangential motion Vt by |Vt| / Radius radians, and the axis lies
// in the plane, across the motion.
::testing::AssertionResult Rolls(const TMatrix& M, const TVector& Out, const TVector& Vt,
                                 double Radius) {
  const double W = VectorLength(Vt) / Radius;
  TVector Contact = ScaleVector(Out, Radius);
  RotateVectorByMatrix(Contact, M);
  const TVector Turned = AddVector(ScaleVector(Out, Radius * std::cos(W)),
                                   ScaleVector(UnitVector(Vt), -Radius * std::sin(W)));
  if (auto R = VectorNear(Contact, Turned, 1e-12); !R) return R << " (contact point)";
  const TVector Axis = UnitVector(CrossProduct(Vt, Out));
  TVector Kept = Axis;
  RotateVectorByMatrix(Kept, M);
  if (auto R = VectorNear(Kept, Axis, 1e-15); !R) return R << " (axis)";
  return ::testing::AssertionSuccess();
}

TEST(Physics3D, IntersectSegmentPlane) {
  const TPlane Ground{{0, 1, 0}, {0, 0, 0}};
  const TPlane Slanted{{0.6, 0.8, 0}, {3, 4, 0}};
  const TVector Untouched{123, 456, 789};
  struct TCase {
    const char* Name;
    TPlane Plane;
    TVector A, B;
    bool Hit;
    TVector C;
  };
  const TCase Cases[] = {
      {"through the middle", Ground, {1, -2, 3}, {5, 2, 3}, true, {3, 0, 3}},
      {"the other way", Ground, {0, 3, 0}, {0, -1, 0}, true, {0, 0, 0}},
      {"starts on the plane (T = 0)", Ground, {1, 0, 7}, {1, 4, 7}, true, {1, 0, 7}},
      {"ends on the plane (T = 1)", Ground, {2, -4, 1}, {3, 0, 1}, true, {3, 0, 1}},
      {"slanted plane off the origin", Slanted, {0, 0, 0}, {6, 8, 0}, true, {3, 4, 0}},
      // 0.00005 doubled is the double 0.0001 exactly: the limit itself is not parallel.
      {"normal motion of exactly 0.0001", Ground, {0, -0.00005, 0}, {0, 0.00005, 0}, true, {}},
      {"stops short (T > 1)", Ground, {0, -4, 0}, {0, -1, 0}, false, Untouched},
      {"lies beyond the start (T < 0)", Ground, {0, 1, 0}, {0, 3, 0}, false, Untouched},
      {"parallel", Ground, {0, -1, 0}, {5, -1, 0}, false, Untouched},
      {"crosses, but nearly parallel",
       Ground,
       {0, -0.00004, 0},
       {10, 0.00005, 0},
       false,
       Untouched},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TVector C = Untouched;
    EXPECT_EQ(IntersectSegmentPlane(T.Plane, T.A, T.B, C), T.Hit);
    EXPECT_TRUE(VectorNear(C, T.C, 1e-15));
  }
}

TEST(Physics3D, CountsFollowTheArrays) {
  TPhysics P;
  EXPECT_EQ(P.PlaneCount, 0);
  EXPECT_EQ(P.BodyCount, 0);
  EXPECT_TRUE(P.Planes.empty() && P.Bodies.empty());
  EXPECT_EQ(P.Gravity, 10.0);
  EXPECT_EQ(P.RestitutionFactor, 0.7);

  P.SetPlaneCount(2);
  P.Planes[0] = Floor;
  P.SetPlaneCount(5);
  EXPECT_EQ(P.PlaneCount, 5);
  ASSERT_EQ(P.Planes.size(), 5u);
  EXPECT_EQ(P.Planes[0].Point, Floor.Point);  // kept
  EXPECT_EQ(P.Planes[4].Normal, ZeroVector);  // new ones are zero
  P.SetPlaneCount(1);
  EXPECT_EQ(P.PlaneCount, 1);
  EXPECT_EQ(P.Planes.size(), 1u);

  P.SetBodyCount(3);
  P.Bodies[1].Radius = 20;
  P.SetBodyCount(4);
  EXPECT_EQ(P.BodyCount, 4);
  ASSERT_EQ(P.Bodies.size(), 4u);
  EXPECT_EQ(P.Bodies[1].Radius, 20);
  EXPECT_EQ(P.Bodies[3].Radius, 0);
  EXPECT_TRUE(MatrixNear(P.Bodies[3].Rotation, TMatrix{}, 0));

  // A negative count is the caller's fault and changes nothing.
  EXPECT_THROW(P.SetBodyCount(-1), EFault);
  EXPECT_THROW(P.SetPlaneCount(-5), EFault);
  EXPECT_EQ(P.BodyCount, 4);
  EXPECT_EQ(P.Bodies.size(), 4u);
  EXPECT_EQ(P.PlaneCount, 1);
  EXPECT_EQ(P.Planes.size(), 1u);
}

TEST(Physics3D, WithoutPlanesBodiesFallAndPassThroughEachOther) {
  TPhysics Empty;
  Empty.SetPlaneCount(1);
  Empty.Planes[0] = Floor;
  Empty.Step();
  EXPECT_EQ(Empty.Planes[0].Point, Floor.Point);

  TPhysics P;  // gravity 10
  P.SetBodyCount(2);
  for (TBody& B : P.Bodies) {
    B.Position = {1, 2, 3};
    B.Radius = BallRadius;
    B.Rotation = Spin;
  }
  P.Bodies[0].Velocity = {4, 0, -1};
  P.Bodies[1].Velocity = {-4, -30, 0};
  P.Step();
  // Gravity comes first, so even the first step moves by it.
  EXPECT_EQ(P.Bodies[0].Velocity, (TVector{4, 10, -1}));
  EXPECT_EQ(P.Bodies[0].Position, (TVector{5, 12, 2}));
  EXPECT_EQ(P.Bodies[1].Position, (TVector{-3, -18, 3}));
  P.Step();
  EXPECT_EQ(P.Bodies[0].Position, (TVector{9, 32, 1}));
  EXPECT_EQ(P.Bodies[1].Position, (TVector{-7, -28, 3}));
  EXPECT_TRUE(MatrixNear(P.Bodies[0].Rotation, Spin, 0));
}

TEST(Physics3D, TinyVelocityKeepsThePosition) {
  struct TCase {
    const char* Name;
    double Gravity;
    TVector Velocity;
    bool Moves;
  };
  const TCase Cases[] = {
      {"at rest without gravity", 0, {0, 0, 0}, false},
      {"squared speed 9e-8", 0, {0.0003, 0, 0}, false},
      {"gravity cancels a rise", 2, {0, -2.0002, 0}, false},
      {"squared speed just over 1e-7", 0, {0.000317, 0, 0}, true},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    const TVector Start{0, 200, 1000};
    TPhysics P = OneBody({Floor}, Start, T.Velocity, T.Gravity, 0.85);
    P.Step();
    const TBody& B = P.Bodies[0];
    const TVector Velocity{T.Velocity.x, T.Velocity.y + T.Gravity, T.Velocity.z};
    EXPECT_EQ(B.Velocity, Velocity);
    EXPECT_EQ(B.Position, T.Moves ? AddVector(Start, Velocity) : Start);
    EXPECT_TRUE(MatrixNear(B.Rotation, Spin, 0));
  }
}

// Straight down onto the floor: every bounce reverses the speed and keeps
// 0.85 of it, the ball stays on its vertical line, and without tangential
// motion the spin becomes no turn at all. The hops never die out.
TEST(Physics3D, BallDroppedOnTheFloor) {
  constexpr double Restitution = 0.85;
  TPhysics P = OneBody({Floor}, {0, 0, 1000}, {0, 0, 0}, 2, Restitution);
  const TBody& B = P.Bodies[0];
  int Bounces = 0, LastBounce = 0, Period = 0;
  double LastIncoming = 0;
  for (int Step = 1; Step <= 3000; ++Step) {
    const double Incoming = B.Velocity.y + 2;
    P.Step();
    if (B.Velocity.y != Incoming) {
      ++Bounces;
      EXPECT_GT(Incoming, 0);
      ASSERT_EQ(B.Velocity.y, -Restitution * Incoming) << "step " << Step;
      ASSERT_TRUE(MatrixNear(B.Rotation, Identity, 0)) << "step " << Step;
      Period = Step - LastBounce;
      LastBounce = Step;
      LastIncoming = Incoming;
    }
    if (Step == 19) {
      // From y = 342 at speed 38 the near point would end 24 past the floor.
      ASSERT_EQ(Bounces, 1);
      EXPECT_NEAR(B.Position.y, 400 - Restitution * 24 - BallRadius, 1e-12);
    }
    ASSERT_EQ(B.Velocity.x, 0);
    ASSERT_EQ(B.Velocity.z, 0);
    ASSERT_EQ(B.Position.x, 0);
    ASSERT_EQ(B.Position.z, 1000);
    ASSERT_LE(B.Position.y, 400 - BallRadius) << "step " << Step;
  }
  // The hops settle into a cycle of N steps: a rebound of -r v returns as
  // -r v + 2 N = v, so v = 2 N / (1 + r).
  EXPECT_GT(Bounces, 300);
  EXPECT_GT(LastBounce, 3000 - Period);
  EXPECT_NEAR(LastIncoming, 2 * Period / (1 + Restitution), 1e-9);
}

// With restitution 1 the normal velocity is mirrored exactly and the ball
// ends as far inside as it would have gone past the plane.
TEST(Physics3D, RestitutionOneMirrors) {
  struct TCase {
    const char* Name;
    TPlane Plane;
    TVector Start, Velocity, Position, Bounced;
  };
  const TCase Cases[] = {
      {"floor", Floor, {10, 350, 1000}, {3, 12, -5}, {13, 350, 995}, {3, -12, -5}},
      {"ceiling", Ceiling, {0, -550, 1000}, {1, -10, 1}, {1, -552, 1001}, {1, 10, 1}},
      {"right wall", RightWall, {650, 0, 1000}, {10, 4, 6}, {652, 4, 1006}, {-10, 4, 6}},
      {"left wall", LeftWall, {-650, 0, 1000}, {-9, -4, 6}, {-653, -4, 1006}, {9, -4, 6}},
      {"back wall", BackWall, {0, 0, 2350}, {1, 2, 20}, {1, 2, 2342}, {1, 2, -20}},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TPhysics P = OneBody({T.Plane}, T.Start, T.Velocity, 0, 1.0);
    P.Step();
    EXPECT_EQ(P.Bodies[0].Velocity, T.Bounced);
    EXPECT_TRUE(VectorNear(P.Bodies[0].Position, T.Position, 1e-12));
  }
}

// A crossing exactly at either end of the swept segment is a bounce.
TEST(Physics3D, TouchingAtEitherEndBounces) {
  struct TCase {
    const char* Name;
    TVector Start, Position;
  };
  const TCase Cases[] = {
      {"lands exactly on the floor", {0, 354, 1000}, {0, 356, 1000}},
      {"starts exactly on the floor", {0, 356, 1000}, {0, 356 - 0.85 * 2, 1000}},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TPhysics P = OneBody({Floor}, T.Start, {0, 2, 0}, 0, 0.85);
    P.Step();
    EXPECT_EQ(P.Bodies[0].Velocity, (TVector{0, -0.85 * 2, 0}));
    EXPECT_TRUE(VectorNear(P.Bodies[0].Position, T.Position, 1e-12));
    EXPECT_TRUE(MatrixNear(P.Bodies[0].Rotation, Identity, 0));
  }
}

// None of these bounce: the body moves on by its velocity and keeps its spin.
TEST(Physics3D, PassesTheWall) {
  struct TCase {
    const char* Name;
    TVector Start, Velocity;
  };
  const TCase Cases[] = {
      // The swept segment crosses the wall, but on the way back in.
      {"outside, coming back in", {700, 0, 1000}, {-100, 5, 0}},
      {"already past the wall, moving further out", {670, 0, 1000}, {5, 0, 0}},
      {"grazing at under 0.0001 a step", {656 - 0.00002, 0, 1000}, {0.00009, 3, 4}},
      {"touching, moving along the wall", {656, 0, 1000}, {0, 7, 7}},
      {"stopping short", {600, 0, 1000}, {10, 0, 0}},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TPhysics P = OneBody({RightWall}, T.Start, T.Velocity, 0, 0.85);
    P.Step();
    EXPECT_EQ(P.Bodies[0].Velocity, T.Velocity);
    EXPECT_EQ(P.Bodies[0].Position, AddVector(T.Start, T.Velocity));
    EXPECT_TRUE(MatrixNear(P.Bodies[0].Rotation, Spin, 0));
  }
}

TEST(Physics3D, RollingSpin) {
  struct TCase {
    const char* Name;
    TPlane Plane;
    TVector Start, Velocity, Tangential;
    double Radius;
  };
  const TCase Cases[] = {
      {"floor, along x", Floor, {0, 350, 1000}, {5, 12, 0}, {5, 0, 0}, 44},
      {"floor, slanting", Floor, {0, 350, 1000}, {3, 12, -4}, {3, 0, -4}, 44},
      {"ceiling", Ceiling, {0, -550, 1000}, {-7, -10, 0}, {-7, 0, 0}, 44},
      {"right wall", RightWall, {650, 0, 1000}, {10, -6, 8}, {0, -6, 8}, 44},
      {"back wall, small ball", BackWall, {0, 0, 2370}, {2, 3, 20}, {2, 3, 0}, 20},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TPhysics P = OneBody({T.Plane}, T.Start, T.Velocity, 0, 0.85, T.Radius);
    P.Step();
    EXPECT_TRUE(Rolls(P.Bodies[0].Rotation, NegVector(T.Plane.Normal), T.Tangential, T.Radius));
  }
}

// Below 1e-7 radians a step the axis is always x, whatever the motion; just
// above, it lies across the motion (here z, for rolling along x).
TEST(Physics3D, SlowRollTurnsAboutX) {
  struct TCase {
    const char* Name;
    double Tangential;
    TVector Axis;
  };
  const TCase Cases[] = {
      {"W = 0.9e-7", 0.9e-7 * BallRadius, {1, 0, 0}},
      {"W = 1.1e-7", 1.1e-7 * BallRadius, {0, 0, 1}},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TPhysics P = OneBody({Floor}, {0, 350, 1000}, {T.Tangential, 12, 0}, 0, 0.85);
    P.Step();
    TVector Kept = T.Axis;
    RotateVectorByMatrix(Kept, P.Bodies[0].Rotation);
    EXPECT_TRUE(VectorNear(Kept, T.Axis, 1e-18));
    EXPECT_FALSE(MatrixNear(P.Bodies[0].Rotation, Identity, 1e-8));
  }
}

// Floor and right wall both in reach in one step. Each plane sweeps from
// where the body began the step and bounces what the plane before it left;
// whichever plane comes later sets the spin.
TEST(Physics3D, CornerBounce) {
  struct TCase {
    const char* Name;
    std::vector<TPlane> Planes;
    TVector Out, Tangential;
  };
  const TCase Cases[] = {
      {"floor first", {Floor, RightWall}, {1, 0, 0}, {0, -6, 0}},
      {"wall first", {RightWall, Floor}, {0, 1, 0}, {-5, 0, 0}},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TPhysics P = OneBody(T.Planes, {650, 350, 1000}, {10, 12, 0}, 0, 0.5);
    P.Step();
    const TBody& B = P.Bodies[0];
    EXPECT_TRUE(VectorNear(B.Velocity, {-5, -6, 0}));
    EXPECT_TRUE(VectorNear(B.Position, {654, 353, 1000}));
    EXPECT_TRUE(Rolls(B.Rotation, T.Out, T.Tangential, BallRadius));
  }
}

// With no restitution, motion straight into the floor is all taken by it and
// the wall after it sees a body at rest: that must not report a fault.
TEST(Physics3D, StoppedByOnePlaneIgnoresTheNext) {
  TFaultRecorder Faults;
  TPhysics P = OneBody({Floor, RightWall}, {656, 350, 1000}, {0, 12, 0}, 0, 0);
  P.Step();
  EXPECT_EQ(P.Bodies[0].Velocity, ZeroVector);
  EXPECT_EQ(P.Bodies[0].Position, (TVector{656, 356, 1000}));
  EXPECT_TRUE(Faults.Texts.empty());
}

// A bounce so steep on a slanted plane that the tangential part, though it
// spins the ball, is lost when added to the reversed normal part: the new
// velocity is parallel to the normal and gives no axis. The spin turns about
// x then, without a fault.
TEST(Physics3D, SpinWithoutAnAxis) {
  const TVector Normal{-0.62201602027365832, 0.51429985913628118, 0.5904165693942891};
  const TVector Out = NegVector(Normal);
  TFaultRecorder Faults;
  TPhysics P = OneBody({{Normal, ScaleVector(Out, BallRadius + 1)}}, {0, 0, 0},
                       {43770486205045.727, -36190635218169.602, -41546872529960.734}, 0, 0.85);
  P.Step();
  const TBody& B = P.Bodies[0];
  ASSERT_EQ(CrossProduct(B.Velocity, Out), ZeroVector);
  TVector X{1, 0, 0};
  RotateVectorByMatrix(X, B.Rotation);
  EXPECT_TRUE(VectorNear(X, {1, 0, 0}, 1e-15));
  const double Angle = std::atan2(B.Rotation.m[2][1], B.Rotation.m[1][1]);
  EXPECT_GT(Angle, 1e-7);
  EXPECT_TRUE(Faults.Texts.empty());
}

// Twenty balls in the saver's room for 100000 frames, relaunched through the
// open front as the frame loop does. The run must touch every side and never
// leave through one. The planes here have exact axis normals; the scene's own
// are tilted by rounding, which opens a way out (see the disabled test below).
class Physics3DRoom : public ::testing::TestWithParam<double> {
 protected:
  // The frame loop's Random(N): an integer from 0 to N - 1.
  double Random(uint32_t N) { return static_cast<double>(Generator() % N); }

  std::mt19937 Generator{20240611};
};

TEST_P(Physics3DRoom, StaysInside) {
  TPhysics P;
  P.Gravity = 2;
  P.RestitutionFactor = GetParam();
  P.SetPlaneCount(5);
  P.Planes = {Floor, LeftWall, RightWall, BackWall, Ceiling};
  P.SetBodyCount(20);
  for (TBody& B : P.Bodies) {
    B.Radius = BallRadius;
    B.Velocity = {Random(100) - 20, Random(200) - 10, Random(50) + 5};
  }
  const double Low = -600 + BallRadius, High = 400 - BallRadius;
  const double Side = 700 - BallRadius, Back = 2400 - BallRadius;
  constexpr double Tolerance = 1e-9;
  TVector Min{0, 0, 0}, Max{0, 0, 0};
  int64_t Outside = 0, Relaunches = 0;
  for (int Step = 1; Step <= 100000; ++Step) {
    for (TBody& B : P.Bodies) {
      if (B.Position.z < -100) {
        B.Velocity = {Random(100) - 50, Random(200) - 100, Random(50) + 5};
        ++Relaunches;
      }
    }
    P.Step();
    for (int32_t I = 0; I < P.BodyCount; ++I) {
      const TVector& C = P.Bodies[I].Position;
      Min = {std::min(Min.x, C.x), std::min(Min.y, C.y), std::min(Min.z, C.z)};
      Max = {std::max(Max.x, C.x), std::max(Max.y, C.y), std::max(Max.z, C.z)};
      if (std::abs(C.x) > Side + Tolerance || C.y < Low - Tolerance || C.y > High + Tolerance ||
          C.z > Back + Tolerance) {
        if (Outside++ == 0)
          ADD_FAILURE() << "ball " << I << " outside at step " << Step << ": " << C;
      }
    }
  }
  EXPECT_EQ(Outside, 0);
  EXPECT_GT(Relaunches, 0);
  EXPECT_LT(Min.x, -Side + 1);
  EXPECT_GT(Max.x, Side - 1);
  EXPECT_LT(Min.y, Low + 1);
  EXPECT_GT(Max.y, High - 1);
  EXPECT_GT(Max.z, Back - 1);
}

INSTANTIATE_TEST_SUITE_P(Restitution, Physics3DRoom, ::testing::Values(0.85, 1.0));

// Regression: the scene's floor comes from a surface turned by the Double
// nearest pi / 2 (cosine 6.1e-17), so it leans by that much. A ball landing
// exactly on it was left a few 1e-14 below it by the rounded bounce; its next
// fall started beyond the plane, crossed nothing, and it dropped out for good.
TEST(Physics3D, LandingExactlyOnTheScenesFloorStaysInside) {
  const TPlane SceneFloor{{-0.0, -1, 6.123233995736766e-17}, {-700, 400, 600}};
  TPhysics P = OneBody({SceneFloor}, {0, 354, 336}, {0, 0, 0}, 2, 0.85);
  for (int Step = 0; Step < 20; ++Step) P.Step();
  EXPECT_LE(P.Bodies[0].Position.y, 400 - BallRadius + 1e-9);
}

}  // namespace
}  // namespace Kestrino
