/*
 * Checks how a 3D model copies, moves and turns itself, and how it works out face and vertex
 * normals, edges, face centres and its bounding sphere. The models are either a few hand-placed
 * points from MakeModel, whose results can be worked out on paper, or solids and spheres from the
 * builders. A test usually puts a model in a known state, calls one method and reads the fields
 * back, often against a snapshot taken with Assign. Where a method is meant to fail, a
 * TFaultRecorder has to be alive before the call, since the reported texts are read from it
 * afterwards. Comparisons are exact unless trigonometry or a division may round.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "Support.h"
#include "base/Fault.h"
#include "geometry/Model3D.h"
#include "geometry/ModelBuild.h"

namespace Kestrino {
namespace {

// A model of the given points and faces, with nothing derived yet.
T3DModel MakeModel(std::initializer_list<TVector> Points,
                   std::initializer_list<std::vector<int32_t>> Faces) {
  T3DModel M;
  // Faces refer to points by their place in this list, counted from 0, and nothing here checks
  // that an index is in range.
  for (const TVector& P : Points) M.Vertices.emplace_back().Position = P;
  for (const auto& Indices : Faces) M.Faces.emplace_back().Indices = Indices;
  return M;
}

TEST(Model3D, CreateDefaults) {
  const T3DModel M;
  EXPECT_TRUE(M.Vertices.empty() && M.Edges.empty() && M.Faces.empty());
  EXPECT_EQ(M.Position, ZeroVector);
  EXPECT_EQ(M.SpecularIntensity, 50);
  EXPECT_EQ(M.SpecularExponent, 30);
  EXPECT_EQ(M.BoundingSphere.Radius, 0.0);
}

// The source gets values unlike the defaults (intensity 60 instead of 50, exponent 40 instead of
// 30), so a field that Assign left out would show up as a mismatch.
TEST(Model3D, AssignIsADeepCopy) {
  T3DModel Source;
  BuildGeoSphere(Source, 1, 1, 10, 0xAAAAE8, true, true);
  Source.Position = {1, 2, 3};
  Source.Color = 0x123456;
  Source.SpecularIntensity = 60;
  Source.SpecularExponent = 40;
  Source.Vertices[4].Projected = true;
  Source.Vertices[4].ScreenX = 12.5f;

  T3DModel Copy;
  Copy.Assign(Source);
  EXPECT_EQ(Copy.Vertices.size(), Source.Vertices.size());
  EXPECT_EQ(Copy.Edges.size(), Source.Edges.size());
  EXPECT_EQ(Copy.Faces.size(), Source.Faces.size());
  EXPECT_EQ(Copy.Position, Source.Position);
  EXPECT_EQ(Copy.Color, 0x123456u);
  EXPECT_EQ(Copy.SpecularIntensity, 60);
  EXPECT_EQ(Copy.SpecularExponent, 40);
  EXPECT_EQ(Copy.BoundingSphere.Radius, 10.0);
  EXPECT_TRUE(Copy.Vertices[4].Projected);
  EXPECT_EQ(Copy.Vertices[4].ScreenX, 12.5f);
  for (size_t F = 0; F < Copy.Faces.size(); ++F) {
    EXPECT_EQ(Copy.Faces[F].Indices, Source.Faces[F].Indices);
    EXPECT_EQ(Copy.Faces[F].Normal, Source.Faces[F].Normal);
  }

  // Written only after the comparisons above: if the two models shared storage, these changes
  // would appear in the source as well.
  Copy.Faces[0].Indices[0] = 17;
  Copy.Vertices[0].Position.x = 1e6;
  EXPECT_NE(Source.Faces[0].Indices[0], 17);
  EXPECT_NE(Source.Vertices[0].Position.x, 1e6);
}

TEST(Model3D, TranslateMovesPositionsNotNormals) {
  T3DModel M;
  BuildPlatonicSolid(M, 2, 0xFFFFFF, 1, false);
  M.ComputeBoundingSphere();
  // The snapshot must come after the sphere is computed and before the move. The lambda lets it be
  // const although Assign has to fill it in.
  const T3DModel Before = [&] {
    T3DModel C;
    C.Assign(M);
    return C;
  }();
  M.Translate({1, 2, 3});
  for (size_t K = 0; K < M.Vertices.size(); ++K) {
    EXPECT_EQ(M.Vertices[K].Position, AddVector(Before.Vertices[K].Position, {1, 2, 3}));
    EXPECT_EQ(M.Vertices[K].Normal, Before.Vertices[K].Normal);
  }
  for (size_t K = 0; K < M.Faces.size(); ++K) {
    EXPECT_EQ(M.Faces[K].Center, AddVector(Before.Faces[K].Center, {1, 2, 3}));
    EXPECT_EQ(M.Faces[K].Normal, Before.Faces[K].Normal);
  }
  EXPECT_EQ(M.Position, (TVector{1, 2, 3}));
  EXPECT_EQ(M.BoundingSphere.Center, AddVector(Before.BoundingSphere.Center, {1, 2, 3}));
}

// The vertex lies (1, 0, 0) from the pivot at (10, 0, 0). A quarter turn about z makes that offset
// (0, 1, 0), so the vertex ends at (10, 1, 0); a turn about the origin would have put it at (0,
// 11, 0). The normal is a direction and turns without the pivot.
TEST(Model3D, RotateTurnsAboutPositionAndKeepsTheSphere) {
  T3DModel M = MakeModel({{11, 0, 0}}, {});
  M.Vertices[0].Normal = {1, 0, 0};
  M.Position = {10, 0, 0};
  M.BoundingSphere = {{10, 0, 0}, 1};
  M.Rotate(2, std::numbers::pi / 2);
  EXPECT_TRUE(VectorNear(M.Vertices[0].Position, {10, 1, 0}, 1e-15));
  EXPECT_TRUE(VectorNear(M.Vertices[0].Normal, {0, 1, 0}, 1e-15));
  EXPECT_EQ(M.BoundingSphere.Center, (TVector{10, 0, 0}));
  EXPECT_EQ(M.Position, (TVector{10, 0, 0}));
}

TEST(Model3D, RotateByIdentityChangesNothing) {
  T3DModel M;
  BuildGeoSphere(M, 1, 2, 50, 0xAAAAE8, true, false);
  // Moves the pivot off the origin, so the turn has to cope with a Position other than zero and
  // still return the same values without any tolerance.
  M.Translate({5, -7, 9});
  T3DModel Before;
  Before.Assign(M);
  M.RotateByMatrix(RotationMatrix({0, 1, 0}, 0));
  for (size_t K = 0; K < M.Vertices.size(); ++K) {
    EXPECT_EQ(M.Vertices[K].Position, Before.Vertices[K].Position);
    EXPECT_EQ(M.Vertices[K].Normal, Before.Vertices[K].Normal);
  }
  for (size_t K = 0; K < M.Faces.size(); ++K) {
    EXPECT_EQ(M.Faces[K].Center, Before.Faces[K].Center);
    EXPECT_EQ(M.Faces[K].Normal, Before.Faces[K].Normal);
  }
}

// Every position and normal of two models, bit for bit.
::testing::AssertionResult SamePoints(const T3DModel& A, const T3DModel& B) {
  const auto Same = [](const TVector& U, const TVector& V) {
    // Comparing bytes tells 0.0 from -0.0, which == would treat as equal.
    return std::memcmp(&U, &V, sizeof U) == 0;
  };
  if (!Same(A.Position, B.Position) || !Same(A.BoundingSphere.Center, B.BoundingSphere.Center)) {
    return ::testing::AssertionFailure() << "position or sphere";
  }
  // The loops run over A's counts and index B with them, so B needs at least as many vertices and
  // faces; the callers copy both models from one start.
  for (size_t K = 0; K < A.Vertices.size(); ++K) {
    if (!Same(A.Vertices[K].Position, B.Vertices[K].Position) ||
        !Same(A.Vertices[K].Normal, B.Vertices[K].Normal)) {
      return ::testing::AssertionFailure() << "vertex " << K;
    }
  }
  for (size_t K = 0; K < A.Faces.size(); ++K) {
    if (!Same(A.Faces[K].Center, B.Faces[K].Center) ||
        !Same(A.Faces[K].Normal, B.Faces[K].Normal)) {
      return ::testing::AssertionFailure() << "face " << K;
    }
  }
  return ::testing::AssertionSuccess();
}

// The frame loop's move of a ball, frame after frame: RotateByMatrix turns
// every point as the vector routines do one at a time, and MoveAndTurn gives
// the bits of Translate followed by RotateByMatrix. An odd number of
// vertices and faces leaves a last point out of any pairing.
TEST(Model3D, MoveAndTurnIsTranslateThenRotateByMatrix) {
  T3DModel Start;
  BuildGeoSphere(Start, 1, 2, 100, 0xAAAAE8, true, false);
  // Copies of existing elements make both counts odd while keeping ordinary positions and normals.
  // The assertions below stop the test if the sphere's own counts ever change parity.
  Start.Vertices.push_back(Start.Vertices[3]);
  Start.Faces.push_back(Start.Faces[5]);
  ASSERT_EQ(Start.Vertices.size() % 2, 1u);
  ASSERT_EQ(Start.Faces.size() % 2, 1u);
  struct TCase {
    TVector Delta;
    TVector Axis;
    double Angle;
  };
  // The first case neither moves nor turns. The last moves y by 1e9 a frame, 2e10 after twenty
  // frames, where neighbouring doubles are about 4e-6 apart, so sums done in another order can
  // easily differ in their last bits.
  const TCase Cases[] = {{{0, 0, 0}, {0, 1, 0}, 0},
                         {{3.25, -7.5, 1e-3}, {0, 0, 1}, 0.1},
                         {{-640.3, 480.7, 1e5}, UnitVector({1, 2, 3}), -2.5},
                         {{1e-9, 1e9, -0.3}, UnitVector({-0.3, 0.01, 5}), 3.1}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Delta << " " << C.Angle);
    const TMatrix M = RotationMatrix(C.Axis, C.Angle);
    T3DModel Steps, Two, One;
    Steps.Assign(Start);
    Two.Assign(Start);
    One.Assign(Start);
    for (int Frame = 0; Frame < 20; ++Frame) {
      // The move comes first because Position is the pivot: the points then turn about the place
      // the model has already reached.
      Steps.Translate(C.Delta);
      for (TVertex& V : Steps.Vertices) {
        RotatePointByMatrix(V.Position, Steps.Position, M);
        RotateVectorByMatrix(V.Normal, M);
      }
      for (TFace& F : Steps.Faces) {
        RotateVectorByMatrix(F.Normal, M);
        RotatePointByMatrix(F.Center, Steps.Position, M);
      }
      Two.Translate(C.Delta);
      Two.RotateByMatrix(M);
      One.MoveAndTurn(C.Delta, M);
    }
    EXPECT_TRUE(SamePoints(Two, Steps));
    // Together with the line above this also ties MoveAndTurn to the one-at-a-time routines.
    EXPECT_TRUE(SamePoints(One, Two));
  }
}

// Both faces use the same three corners. The order 0, 1, 2 runs counter-clockwise seen from +z and
// gives a normal towards +z; swapping two corners flips it.
TEST(Model3D, FaceNormalFollowsTheWinding) {
  T3DModel M = MakeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
  M.FaceNormal();
  EXPECT_EQ(M.Faces[0].Normal, (TVector{0, 0, 1}));
  EXPECT_EQ(M.Faces[1].Normal, (TVector{0, 0, -1}));
}

TEST(Model3D, FaceNormalOfBadFaces) {
  // Collinear corners: UnitVector reports, the face gets (0, 0, 0) and the
  // next face is still done.
  {
    // The sides from corner 0 are (1, 0, 0) and (2, 0, 0); their cross product is zero and has no
    // direction to normalise.
    T3DModel M = MakeModel({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 3}});
    TFaultRecorder Faults;
    M.FaceNormal();
    EXPECT_EQ(Faults.Texts, std::vector<std::string>{"Exception in UnitVector Method"});
    EXPECT_EQ(M.Faces[0].Normal, ZeroVector);
    EXPECT_EQ(M.Faces[1].Normal, (TVector{0, 0, 1}));
  }
  // A face with fewer than three corners stops the method there.
  {
    T3DModel M = MakeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {}, {0, 2, 1}});
    TFaultRecorder Faults;
    M.FaceNormal();
    EXPECT_EQ(Faults.Texts, std::vector<std::string>{"Exception in Model FaceNormal Method"});
    EXPECT_EQ(M.Faces[0].Normal, (TVector{0, 0, 1}));
    // The third face is sound but never reached, so it still has the zero normal it was created
    // with.
    EXPECT_EQ(M.Faces[2].Normal, ZeroVector);
  }
}

TEST(Model3D, VertexNormalsOfACube) {
  T3DModel M;
  BuildPlatonicSolid(M, 2, 0xFFFFFF, 1, false);
  M.ComputeVertexNormals();
  // No face is smooth yet, and flat faces add nothing to their corners' normals.
  for (const TVertex& V : M.Vertices) EXPECT_EQ(V.Normal, ZeroVector);

  for (TFace& F : M.Faces) F.Smooth = true;
  M.ComputeVertexNormals();
  for (const TVertex& V : M.Vertices) {
    // Outward along the corner's own diagonal: (±1, ±1, ±1) / sqrt(3).
    EXPECT_TRUE(VectorNear(V.Normal, ScaleVector(V.Position, 2 / std::sqrt(3.0)), 1e-15));
  }
}

// A side shared by two faces must give one edge: the cube's 6 faces have 4 sides each, 24 in all,
// which makes 12 edges.
TEST(Model3D, AssignEdgesCountsEachSideOnce) {
  struct TCase {
    uint8_t Solid;
    size_t Edges;
  };
  for (const TCase C : {TCase{0, 6}, {1, 12}, {2, 12}, {3, 30}, {4, 30}}) {
    T3DModel M;
    BuildPlatonicSolid(M, C.Solid, 0xFFFFFF, 1, true);
    EXPECT_EQ(M.Edges.size(), C.Edges) << "solid " << int(C.Solid);
  }

  T3DModel Triangle = MakeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  Triangle.AssignEdges();
  ASSERT_EQ(Triangle.Edges.size(), 3u);
  // Edges follow the face's corners in order, and the last one closes the loop from corner 2 back
  // to 0, not from 0 to 2.
  const int32_t Expected[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (int K = 0; K < 3; ++K) {
    EXPECT_EQ(Triangle.Edges[K].V1, Expected[K][0]);
    EXPECT_EQ(Triangle.Edges[K].V2, Expected[K][1]);
  }
}

TEST(Model3D, FaceCentres) {
  T3DModel M = MakeModel({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2, 3}});
  M.ComputeFaceCenters();
  // The centre is the mean of the corners: x and y are each (0 + 2 + 2 + 0) / 4 = 1 in some order.
  EXPECT_EQ(M.Faces[0].Center, (TVector{1, 1, 0}));

  // A face with no indices faults: the faces before it have new centres,
  // the faces from it on keep their old ones.
  T3DModel Bad = MakeModel({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, {{0, 1, 2}, {}, {0, 1}});
  // A marker no computation would give: had the loop gone on, this face's centre would be (1, 0,
  // 0), halfway between its two corners.
  Bad.Faces[2].Center = {7, 7, 7};
  TFaultRecorder Faults;
  Bad.ComputeFaceCenters();
  EXPECT_EQ(Faults.Texts, std::vector<std::string>{"Exception in Model ComputeFaceCenters Method"});
  EXPECT_TRUE(VectorNear(Bad.Faces[0].Center, {4.0 / 3, 2.0 / 3, 0}));
  EXPECT_EQ(Bad.Faces[2].Center, (TVector{7, 7, 7}));
}

TEST(Model3D, BoundingSphere) {
  T3DModel M = MakeModel({{0, 0, 0}, {4, 0, 0}}, {});
  M.ComputeBoundingSphere();
  EXPECT_EQ(M.BoundingSphere.Center, (TVector{2, 0, 0}));
  EXPECT_EQ(M.BoundingSphere.Radius, 2.0);

  T3DModel Empty;
  // Values other than the defaults show that a model without vertices keeps its old sphere rather
  // than having it reset.
  Empty.BoundingSphere = {{1, 2, 3}, 4};
  TFaultRecorder Faults;
  Empty.ComputeBoundingSphere();
  EXPECT_EQ(Faults.Texts,
            std::vector<std::string>{"Exception in Model ComputeBoundingSphere Method"});
  EXPECT_EQ(Empty.BoundingSphere.Center, (TVector{1, 2, 3}));
  EXPECT_EQ(Empty.BoundingSphere.Radius, 4.0);
}

}  // namespace
}  // namespace Kestrino
