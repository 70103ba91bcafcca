#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Support.h"
#include "render/Camera.h"
#include "render/World3D.h"

namespace Kestrino {
namespace {

TVertex At(const TVector& P) {
  TVertex V;
  V.Position = P;
  return V;
}

// An 800 x 600 screen with focal 750, camera at the origin.
TCamera MakeCamera() {
  TCamera C;
  C.CenterX = 400;
  C.CenterY = 300;
  C.Focal = 750;
  C.SetupFrustum();
  C.UpdateWorldPlanes();
  return C;
}

TEST(Camera, SidePlanes) {
  const TCamera C = MakeCamera();
  // (50, 0, 100) projects to X = 775, inside; (60, 0, 100) to X = 850, outside.
  EXPECT_TRUE(C.IsInsidePlane(4, At({50, 0, 100})));
  EXPECT_FALSE(C.IsInsidePlane(4, At({60, 0, 100})));
  EXPECT_TRUE(VectorNear(C.ViewPlanes[2].Normal,
                         ScaleVector({-750, 0, 400}, 1 / std::hypot(750.0, 400.0))));
  EXPECT_TRUE(
      VectorNear(C.ViewPlanes[5].Normal, ScaleVector({0, 750, 300}, 1 / std::hypot(750.0, 300.0))));
  // A point exactly on the near plane is inside it.
  EXPECT_TRUE(C.IsInsidePlane(0, At({0, 0, 10})));
  EXPECT_FALSE(C.IsInsidePlane(0, At({0, 0, 9.999})));
  EXPECT_TRUE(C.IsInsidePlane(1, At({0, 0, 10000})));
  EXPECT_FALSE(C.IsInsidePlane(1, At({0, 0, 10000.01})));
}

// A point in front of a moved camera is inside the four side planes exactly
// when its projection lands on the screen.
TEST(Camera, SidePlanesAgreeWithTheProjection) {
  T3DWorld World;
  World.SetViewport({0, 0, 640, 480});
  World.Camera.Position = {30, -20, -1100};
  World.Camera.Focal = 600;
  World.Camera.SetupFrustum();
  World.Camera.UpdateWorldPlanes();
  std::mt19937 Random(5);
  std::uniform_real_distribution<double> Coord(-2000, 2000), Depth(50, 5000);
  for (int K = 0; K < 2000; ++K) {
    const TVector P{Coord(Random), Coord(Random), Depth(Random) - 1100};
    TVector View = SubVector(P, World.Camera.Position);
    World.Camera.ToViewSpace(View);
    TScreenPoint S;
    World.PerspectiveProject(View, S);
    const bool OnScreen = S.X >= 0 && S.X <= 640 && S.Y >= 0 && S.Y <= 480;
    bool Inside = true;
    for (uint8_t Plane = 2; Plane <= 5; ++Plane)
      Inside = Inside && World.Camera.IsInsidePlane(Plane, At(P));
    // Points within a hair of an edge may fall either way by rounding.
    const bool NearEdge = std::abs(S.X) < 1e-3 || std::abs(S.X - 640) < 1e-3 ||
                          std::abs(S.Y) < 1e-3 || std::abs(S.Y - 480) < 1e-3;
    if (!NearEdge) {
      ASSERT_EQ(Inside, OnScreen) << P;
    }
  }
}

TEST(Camera, ClassifySphere) {
  const TCamera C = MakeCamera();
  struct TCase {
    const char* Name;
    TBoundingSphere Sphere;
    TSphereClass Expected;
  };
  const TCase Cases[] = {
      {"inside", {{0, 0, 500}, 50}, csInside},
      {"behind the camera", {{0, 0, -500}, 50}, csOutside},
      // Outside the near plane by exactly its radius: touching counts as crossing.
      {"touching the near plane", {{0, 0, 5}, 5}, csCrossing},
      {"just past the near plane", {{0, 0, 4.99}, 5}, csOutside},
      // The near plane says crossing, the right plane says outside: outside.
      {"crossing one, outside another", {{5000, 0, 10}, 5}, csOutside},
      {"crossing the right side", {{400, 0, 750}, 10}, csCrossing},
  };
  for (const TCase& T : Cases) EXPECT_EQ(C.ClassifySphere(T.Sphere), T.Expected) << T.Name;
}

TEST(Camera, ViewSpaceOfTheCreatedAxes) {
  TCamera C;
  TVector V{1, 2, 3};
  C.ToViewSpace(V);
  EXPECT_EQ(V, (TVector{1, 2, 3}));
  // A turned camera: right = -z, down = y, forward = x.
  C.Right = {0, 0, -1};
  C.Forward = {1, 0, 0};
  C.ToViewSpace(V);
  EXPECT_EQ(V, (TVector{-3, 2, 1}));
  EXPECT_EQ(C.ViewToWorld({1, 0, 0}), (TVector{0, 0, -1}));
  EXPECT_EQ(C.ViewToWorld({0, 0, 1}), (TVector{-1, 0, 0}));
}

}  // namespace
}  // namespace Kestrino
