/*
 * Checks the model builders: height-grid surfaces, Platonic solids and spheres made by splitting a
 * solid's triangles. Counts, coordinates and index order are pinned down, because edges and faces
 * refer to vertices by position in the list. The helpers compare edge lists and test that faces
 * point outwards; bad arguments must report a fault and leave the model empty.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Support.h"
#include "base/Fault.h"
#include "geometry/ModelBuild.h"

namespace Kestrino {
namespace {

// The order of edges and the direction of each one count. The size is asserted first so that the
// loop cannot index past M.Edges, but a failed ASSERT leaves only this helper and the calling test
// goes on.
void ExpectEdges(const T3DModel& M, std::initializer_list<std::pair<int32_t, int32_t>> Expected) {
  ASSERT_EQ(M.Edges.size(), Expected.size());
  size_t K = 0;
  for (const auto& [A, B] : Expected) {
    EXPECT_EQ(M.Edges[K].V1, A) << "edge " << K;
    EXPECT_EQ(M.Edges[K].V2, B) << "edge " << K;
    ++K;
  }
}

// Every face normal points away from the origin of a solid centred there.
void ExpectOutwardNormals(const T3DModel& M) {
  for (size_t F = 0; F < M.Faces.size(); ++F) {
    // For a convex solid around the origin the face centre itself points outwards, so a positive
    // dot product means the winding is right. Both Normal and Center must have been computed by
    // the builder.
    EXPECT_GT(DotProduct(M.Faces[F].Normal, M.Faces[F].Center), 0) << "face " << F;
    EXPECT_NEAR(VectorLength(M.Faces[F].Normal), 1, 1e-15) << "face " << F;
  }
}

// The first index of the grid runs along x and the second along y, so Rows counts the points in
// the x direction.
T2DFloatArray Zeros(size_t Rows, size_t Columns) {
  return T2DFloatArray(Rows, TFloatArray(Columns, 0.0));
}

TEST(BuildSurface, TwoByTwo) {
  T3DModel M;
  BuildSurface(M, Zeros(2, 2), 0xA58F67, 200, 200, 0);
  ASSERT_EQ(M.Vertices.size(), 4u);
  EXPECT_EQ(M.Vertices[0].Position, (TVector{0, 0, 0}));
  EXPECT_EQ(M.Vertices[1].Position, (TVector{200, 0, 0}));
  EXPECT_EQ(M.Vertices[2].Position, (TVector{0, 200, 0}));
  EXPECT_EQ(M.Vertices[3].Position, (TVector{200, 200, 0}));
  ASSERT_EQ(M.Faces.size(), 1u);
  // Counter-clockwise seen from +z: (0, 0), (200, 0), (200, 200), (0, 200). Listing the vertices
  // as 0, 1, 2, 3 would cross the quad over itself.
  EXPECT_EQ(M.Faces[0].Indices, (std::vector<int32_t>{0, 1, 3, 2}));
  EXPECT_EQ(M.Faces[0].Normal, (TVector{0, 0, 1}));
  EXPECT_EQ(M.Faces[0].Center, (TVector{100, 100, 0}));
  EXPECT_TRUE(M.Faces[0].Smooth);
  // The colour argument has red and blue the other way round from what RGBToHSL takes: 0xA58F67
  // passed in becomes 0x678FA5.
  EXPECT_EQ(M.Faces[0].Color, RGBToHSL(0x678FA5));
  ExpectEdges(M, {{0, 1}, {0, 2}, {2, 3}, {1, 3}});
  for (const TVertex& V : M.Vertices) EXPECT_EQ(V.Normal, (TVector{0, 0, 1}));
  EXPECT_EQ(M.BoundingSphere.Center, (TVector{100, 100, 0}));
  EXPECT_DOUBLE_EQ(M.BoundingSphere.Radius, 100 * std::sqrt(2.0));
}

TEST(BuildSurface, Sizes) {
  struct TCase {
    size_t Rows, Columns, Vertices, Faces, Edges;
  };
  // A grid of R by C points has (R - 1)(C - 1) faces and (R - 1)C + R(C - 1) edges. For 8 by 10
  // that is 7 x 9 = 63 faces and 70 + 72 = 142 edges.
  const TCase Cases[] = {{8, 10, 80, 63, 142}, {10, 6, 60, 45, 104}, {8, 6, 48, 35, 82}};
  for (const TCase& C : Cases) {
    T3DModel M;
    BuildSurface(M, Zeros(C.Rows, C.Columns), 0xA58F67, 200, 200, 0);
    EXPECT_EQ(M.Vertices.size(), C.Vertices);
    EXPECT_EQ(M.Faces.size(), C.Faces);
    EXPECT_EQ(M.Edges.size(), C.Edges);
    for (const TFace& F : M.Faces) EXPECT_EQ(F.Normal, (TVector{0, 0, 1}));
  }
}

TEST(BuildSurface, OneRowIsALineAlongY) {
  T3DModel M;
  BuildSurface(M, Zeros(1, 5), 0xA58F67, 200, 100, 0);
  ASSERT_EQ(M.Vertices.size(), 5u);
  // A single row leaves no cell to make a face from, so only the 5 points, spaced by the y step of
  // 100, and the edges between neighbours remain.
  for (int K = 0; K < 5; ++K) EXPECT_EQ(M.Vertices[K].Position, (TVector{0, 100.0 * K, 0}));
  EXPECT_TRUE(M.Faces.empty());
  ExpectEdges(M, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
}

TEST(BuildSurface, HeightsAreScaled) {
  T3DModel M;
  // x varies fastest in the vertex list. Vertex 1 is grid[1][0] = 3, giving height 3 x 0.5 = 1.5
  // at x = 10; vertex 2 is grid[0][1] = 2, giving 1 at y = 20.
  BuildSurface(M, {{1, 2}, {3, 4}}, 0, 10, 20, 0.5);
  EXPECT_EQ(M.Vertices[1].Position, (TVector{10, 0, 1.5}));
  EXPECT_EQ(M.Vertices[2].Position, (TVector{0, 20, 1}));
}

TEST(BuildSurface, BadGridsFault) {
  // One grid has no rows at all, the other has rows of unequal length.
  for (const T2DFloatArray& Grid : {T2DFloatArray{}, T2DFloatArray{{0, 0, 0}, {0, 0}}}) {
    T3DModel M;
    TFaultRecorder Faults;
    BuildSurface(M, Grid, 0xA58F67, 200, 200, 0);
    EXPECT_EQ(Faults.Texts, std::vector<std::string>{"Exception in BuildSurface Method"});
    EXPECT_TRUE(M.Vertices.empty());
  }
}

TEST(BuildPlatonicSolid, Solids) {
  struct TCase {
    uint8_t Solid;
    size_t Vertices, Faces, Corners;
    double Distance;
  };
  // Distance is from the origin to a corner for size 1; the cube's corners at ±0.5 give sqrt(3) /
  // 2. Solid 7 is expected to match solid 4 in every column.
  const TCase Cases[] = {
      {0, 4, 4, 3, std::sqrt(3.0) / 2}, {1, 6, 8, 3, 0.5},         {2, 8, 6, 4, std::sqrt(3.0) / 2},
      {3, 12, 20, 3, 0.5877852},        {4, 20, 12, 5, 0.5352331}, {7, 20, 12, 5, 0.5352331},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "solid " << int(C.Solid));
    T3DModel M;
    TFaultRecorder Faults;
    BuildPlatonicSolid(M, C.Solid, 0x00FF00, 1, false);
    EXPECT_TRUE(Faults.Texts.empty());
    ASSERT_EQ(M.Vertices.size(), C.Vertices);
    ASSERT_EQ(M.Faces.size(), C.Faces);
    EXPECT_TRUE(M.Edges.empty());
    for (const TVertex& V : M.Vertices) {
      // The fixed q of the dodecahedron puts its corners 1.4e-6 apart.
      EXPECT_NEAR(VectorLength(V.Position), C.Distance, 2e-6);
      EXPECT_EQ(V.Normal, ZeroVector);
    }
    for (const TFace& F : M.Faces) {
      EXPECT_EQ(F.Indices.size(), C.Corners);
      EXPECT_FALSE(F.Smooth);
      EXPECT_EQ(F.Color, RGBToHSL(0x00FF00));
    }
    EXPECT_EQ(M.BoundingSphere.Center, ZeroVector);
    // The radius equals the length of the first vertex exactly, so it need not be the largest
    // where corner distances differ slightly.
    EXPECT_EQ(M.BoundingSphere.Radius, VectorLength(M.Vertices[0].Position));
    ExpectOutwardNormals(M);
  }
}

TEST(BuildPlatonicSolid, ExactCoordinates) {
  T3DModel Octahedron;
  BuildPlatonicSolid(Octahedron, 1, 0, 1, false);
  EXPECT_EQ(Octahedron.Vertices[0].Position, (TVector{-0.3535533905932738, 0, 0.3535533905932738}));

  T3DModel Icosahedron;
  BuildPlatonicSolid(Icosahedron, 3, 0, 1, true);
  EXPECT_EQ(Icosahedron.Vertices[0].Position, (TVector{0, -0.30901775616026894, -0.5}));
  EXPECT_EQ(Icosahedron.Vertices[11].Position, (TVector{0.5, 0, 0.30901775616026894}));
  EXPECT_EQ(Icosahedron.Edges.size(), 30u);
  EXPECT_NEAR(Icosahedron.BoundingSphere.Radius, 0.5878, 1e-4);

  T3DModel Dodecahedron;
  BuildPlatonicSolid(Dodecahedron, 4, 0, 1, false);
  EXPECT_EQ(Dodecahedron.Vertices[7].Position,
            (TVector{0.30901775616026894, 0.30901775616026894, 0.30901775616026894}));
  EXPECT_EQ(Dodecahedron.Vertices[10].Position, (TVector{-0.190985, 0, -0.5}));

  T3DModel Cube;
  BuildPlatonicSolid(Cube, 2, 0, 2, false);
  // Size 2 doubles the ±0.5 corners to ±1. The order matters to the face indices: vertex 1 flips z
  // and vertex 2 flips y.
  EXPECT_EQ(Cube.Vertices[0].Position, (TVector{-1, -1, -1}));
  EXPECT_EQ(Cube.Vertices[1].Position, (TVector{-1, -1, 1}));
  EXPECT_EQ(Cube.Vertices[2].Position, (TVector{-1, 1, -1}));
  EXPECT_EQ(Cube.Vertices[7].Position, (TVector{1, 1, 1}));
  EXPECT_EQ(Cube.BoundingSphere.Radius, std::sqrt(3.0));
  EXPECT_TRUE(Cube.Edges.empty());
}

TEST(BuildGeoSphere, Sizes) {
  struct TCase {
    uint8_t Start, Levels;
    size_t Vertices, Edges, Faces;
  };
  // Each level adds one vertex per edge, turns E edges into 2E + 3F and F faces into 4F. From the
  // octahedron's 6, 12, 8 come 6 + 12 = 18, 24 + 24 = 48 and 32. Making a shared middle twice
  // would raise the vertex count.
  const TCase Cases[] = {
      {0, 0, 4, 6, 4},    {0, 1, 10, 24, 16},  {0, 2, 34, 96, 64},    {0, 3, 130, 384, 256},
      {1, 0, 6, 12, 8},   {1, 1, 18, 48, 32},  {1, 2, 66, 192, 128},  {1, 3, 258, 768, 512},
      {3, 0, 12, 30, 20}, {3, 1, 42, 120, 80}, {3, 2, 162, 480, 320}, {3, 3, 642, 1920, 1280},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message()
                 << "start " << int(C.Start) << ", " << int(C.Levels) << " levels");
    T3DModel M;
    TFaultRecorder Faults;
    BuildGeoSphere(M, C.Start, C.Levels, 10, 0xAAAAE8, true, true);
    EXPECT_TRUE(Faults.Texts.empty());
    EXPECT_EQ(M.Vertices.size(), C.Vertices);
    EXPECT_EQ(M.Edges.size(), C.Edges);
    EXPECT_EQ(M.Faces.size(), C.Faces);
    for (const TVertex& V : M.Vertices) EXPECT_NEAR(VectorLength(V.Position), 10, 1e-12);
    ExpectOutwardNormals(M);
    EXPECT_EQ(M.BoundingSphere.Center, ZeroVector);
    EXPECT_EQ(M.BoundingSphere.Radius, 10.0);
  }
}

TEST(BuildGeoSphere, NormalsColoursAndEdges) {
  T3DModel Smooth;
  BuildGeoSphere(Smooth, 1, 2, 100, 0xAAAAE8, true, false);
  EXPECT_TRUE(Smooth.Edges.empty());
  for (const TVertex& V : Smooth.Vertices) {
    // The exact normal of a sphere of radius 100 is the position times 0.01. Normals derived from
    // the flat faces around a vertex only come near it, hence the wide 0.05, while their length
    // must still be 1.
    EXPECT_TRUE(VectorNear(V.Normal, ScaleVector(V.Position, 0.01), 0.05));
    EXPECT_NEAR(VectorLength(V.Normal), 1, 1e-15);
  }
  for (const TFace& F : Smooth.Faces) {
    EXPECT_TRUE(F.Smooth);
    EXPECT_EQ(F.Color, RGBToHSL(SwapRedBlue(0xAAAAE8)));
  }

  T3DModel Flat;
  // Without smoothing, the vertex normals are left at zero.
  BuildGeoSphere(Flat, 3, 1, 100, 0xAAAAE8, false, false);
  for (const TVertex& V : Flat.Vertices) EXPECT_EQ(V.Normal, ZeroVector);
  for (const TFace& F : Flat.Faces) EXPECT_FALSE(F.Smooth);
}

// Level 1 of the octahedron: the first new vertex is the middle of the first
// side of the first face (4 to 1), and the first face becomes (i0, m0, m2).
TEST(BuildGeoSphere, SplitOrder) {
  T3DModel Start;
  BuildPlatonicSolid(Start, 1, 0xFFFFFF, 1, false);
  // Start corners are brought to length 1 before splitting, so the expected middle has to be
  // formed from unit vectors too.
  const TVector P4 = UnitVector(Start.Vertices[4].Position);
  const TVector P1 = UnitVector(Start.Vertices[1].Position);

  T3DModel M;
  BuildGeoSphere(M, 1, 1, 7, 0xAAAAE8, true, true);
  // Vertices 0 to 5 are the octahedron's own, so 6 is the first new one. The middle is pushed out
  // to length 1 and scaled by the radius last; the exact comparison depends on that order.
  EXPECT_EQ(M.Vertices[6].Position, ScaleVector(UnitVector(MidPoint(P4, P1)), 7));
  // Face 0 was (4, 1, 0): m0 = 6 (4-1), m1 = 7 (1-0), m2 = 8 (0-4).
  EXPECT_EQ(M.Faces[0].Indices, (std::vector<int32_t>{4, 6, 8}));
  // The first quarter replaces the old face in place, and the other three are appended after the 8
  // originals: (m0, i1, m1), (m2, m1, i2) and the inner (m0, m1, m2). All keep the winding of the
  // old face.
  EXPECT_EQ(M.Faces[8].Indices, (std::vector<int32_t>{6, 1, 7}));
  EXPECT_EQ(M.Faces[9].Indices, (std::vector<int32_t>{8, 7, 0}));
  EXPECT_EQ(M.Faces[10].Indices, (std::vector<int32_t>{6, 7, 8}));
  // Face 1 was (4, 2, 1): its side 1-4 finds the middle made by face 0.
  EXPECT_EQ(M.Faces[1].Indices, (std::vector<int32_t>{4, 9, 6}));
}

TEST(BuildGeoSphere, NonTriangularStartSolids) {
  for (uint8_t Start : {2, 4, 9}) {
    T3DModel M;
    TFaultRecorder Faults;
    BuildGeoSphere(M, Start, 2, 10, 0xAAAAE8, true, true);
    // Exactly one report is expected, with its own text in place of the usual "Exception in" form.
    EXPECT_EQ(Faults.Texts, std::vector<std::string>{"AStartPlatonic must have triangular faces"});
    EXPECT_TRUE(M.Vertices.empty() && M.Faces.empty() && M.Edges.empty());
  }
}

}  // namespace
}  // namespace Kestrino
