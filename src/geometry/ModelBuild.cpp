// The surface and platonic-solid builders.
#include "geometry/ModelBuild.h"

#include <cmath>
#include <initializer_list>

#include "base/Fault.h"

namespace Kestrino {
namespace {

THSL FaceColor(uint32_t AColor) { return RGBToHSL(SwapRedBlue(AColor)); }

// A solid before scaling by ASize. The numbers in Faces are positions in Vertices, so the order in
// which SolidLayout appends vertices must agree with its face lists.
struct TSolidLayout {
  std::vector<TVector> Vertices;
  std::vector<std::vector<int32_t>> Faces;
};

// The icosahedron's and dodecahedron's groups of three: for each of the four
// sign pairs (a outer, b inner) the cyclic shifts of C = (0, ±U, ±W).
void AppendCyclicGroups(std::vector<TVector>& Out, double U, double W) {
  for (int A = 0; A < 2; ++A) {
    for (int B = 0; B < 2; ++B) {
      const double C[3] = {0, (2 * A - 1) * U, (2 * B - 1) * W};
      // With A = 0 and B = 1, C is (0, -U, W) and the shifts give (0, -U, W), (-U, W, 0), (W, 0,
      // -U). They become points 3 to 5 of the twelve appended, at 3 * (2A + B) + S.
      for (int S = 0; S < 3; ++S) Out.push_back({C[S], C[(S + 1) % 3], C[(S + 2) % 3]});
    }
  }
}

// The corners of a cube: vertex 4a + 2b + c at (ax, bx, cx) picked from Lo/Hi.
void AppendCubeCorners(std::vector<TVector>& Out, double Lo, double Hi) {
  // K = 5 has bits 4 and 1 set, which gives (Hi, Lo, Hi).
  for (int K = 0; K < 8; ++K) Out.push_back({K & 4 ? Hi : Lo, K & 2 ? Hi : Lo, K & 1 ? Hi : Lo});
}

TSolidLayout SolidLayout(uint8_t ASolid) {
  // The golden ratio taken as 1.61803, and a fixed q; the pictures depend on
  // these exact Doubles.
  const double P = 0.5 / 1.61803;
  const double Q = 0.190985;
  TSolidLayout L;
  switch (ASolid) {
    case 0:
      L.Vertices = {{0.5, 0.5, 0.5}, {-0.5, 0.5, -0.5}, {-0.5, -0.5, 0.5}, {0.5, -0.5, -0.5}};
      L.Faces = {{3, 1, 0}, {3, 2, 1}, {2, 3, 0}, {1, 2, 0}};
      break;
    case 1: {
      // sqrt(2) / 4 is the Double 0.3535533905932738; 1 / (2 sqrt(2)) is one
      // ulp lower.
      const double A = std::sqrt(2.0) * 0.25;
      // The four corners in the plane y = 0 lie at sqrt(A² + A²) = 0.5 from the origin, as far as
      // the two poles.
      L.Vertices = {{-A, 0, A}, {-A, 0, -A}, {A, 0, -A}, {A, 0, A}, {0, 0.5, 0}, {0, -0.5, 0}};
      L.Faces = {{4, 1, 0}, {4, 2, 1}, {4, 3, 2}, {4, 0, 3},
                 {5, 1, 2}, {5, 0, 1}, {5, 2, 3}, {5, 3, 0}};
      break;
    }
    case 2:
      AppendCubeCorners(L.Vertices, -0.5, 0.5);
      // The winding decides which way FaceNormal points. Corners 0, 4, 5 give (1, 0, 0) x (1, 0,
      // 1) = (0, -1, 0), outward for the side at y = -0.5; a reversed list would flip it.
      L.Faces = {{0, 4, 5, 1}, {0, 1, 3, 2}, {1, 5, 7, 3},
                 {2, 3, 7, 6}, {4, 6, 7, 5}, {0, 2, 6, 4}};
      break;
    case 3:
      AppendCyclicGroups(L.Vertices, P, 0.5);
      L.Faces = {{4, 10, 6}, {10, 4, 9}, {8, 3, 9}, {3, 11, 9},  {5, 0, 6},  {0, 2, 6}, {1, 7, 3},
                 {7, 1, 0},  {2, 8, 4},  {8, 2, 1}, {11, 5, 10}, {5, 11, 7}, {4, 8, 9}, {11, 10, 9},
                 {2, 4, 6},  {10, 5, 6}, {1, 2, 0}, {5, 7, 0},   {8, 1, 3},  {7, 11, 3}};
      break;
    default:
      // The cube corners must come first: they take indices 0 to 7 and the cyclic groups 8 to 19.
      // Index 17 is thus group point 9, (0, 0.5, Q).
      AppendCubeCorners(L.Vertices, -P, P);
      AppendCyclicGroups(L.Vertices, 0.5, Q);
      L.Faces = {{7, 17, 3, 16, 19}, {1, 11, 5, 19, 16}, {4, 8, 0, 10, 13}, {2, 14, 6, 13, 10},
                 {14, 17, 7, 18, 6}, {17, 14, 2, 12, 3}, {8, 11, 1, 9, 0},  {11, 8, 4, 15, 5},
                 {7, 19, 5, 15, 18}, {4, 13, 6, 18, 15}, {2, 10, 0, 9, 12}, {1, 16, 3, 12, 9}};
      break;
  }
  return L;
}

}  // namespace

void BuildSurface(T3DModel& AModel, const T2DFloatArray& AHeights, uint32_t AColor,
                  double ASpacingX, double ASpacingY, double AHeightScale) {
  Trap("Exception in BuildSurface Method", [&] {
    const THSL Color = FaceColor(AColor);
    // This test must precede the reads of row 0 below.
    if (AHeights.empty()) RaiseFault();
    const int32_t R = static_cast<int32_t>(AHeights.size());
    const int32_t C = static_cast<int32_t>(AHeights[0].size());
    // Longer rows pass and their extra values are ignored, since the column count comes from row
    // 0.
    for (const TFloatArray& Row : AHeights) {
      if (Row.size() < AHeights[0].size()) RaiseFault();
    }

    AModel.Vertices.resize(static_cast<size_t>(R) * C);
    // AddEdge writes by position without growing the array, so this count must equal the edges
    // added below. For R = 3 and C = 4 there are 6 faces giving 12 edges, plus 2 in the last
    // column and 3 in the last row: 17 = 2 * 4 + 3 * 3.
    AModel.Edges.resize(static_cast<size_t>((R - 1) * C + (C - 1) * R));
    AModel.Faces.resize(static_cast<size_t>((R - 1) * (C - 1)));

    size_t FaceNo = 0, EdgeNo = 0;
    const auto AddEdge = [&](int32_t A, int32_t B) { AModel.Edges[EdgeNo++] = {A, B, 0}; };
    // Columns outside, rows inside: vertex m = i * R + j.
    for (int32_t I = 0, M = 0; I < C; ++I) {
      for (int32_t J = 0; J < R; ++J, ++M) {
        AModel.Vertices[M].Position = {J * ASpacingX, I * ASpacingY, AHeights[J][I] * AHeightScale};
        if (I < C - 1 && J < R - 1) {
          TFace& F = AModel.Faces[FaceNo++];
          // The corners go one step along x, then one along y, and back. With R = 3, M = 1 gives
          // {1, 2, 5, 4}.
          F.Indices = {M, M + 1, M + R + 1, M + R};
          F.Smooth = true;
          F.Color = Color;
          AddEdge(M, M + 1);
          AddEdge(M, M + R);
        }
      }
    }
    // The main loop adds edges only where a face starts, so the far borders are still open. For R
    // = 3 and C = 4 this adds 9-10 and 10-11, and the next loop adds 2-5, 5-8 and 8-11.
    for (int32_t K = 0; K <= R - 2; ++K) {
      const int32_t M = (C - 1) * R + K;  // the last column
      AddEdge(M, M + 1);
    }
    for (int32_t K = 0; K <= C - 2; ++K) {
      const int32_t M = K * R + R - 1;  // the last row
      AddEdge(M, M + R);
    }

    // The derivations wait until the grid is full, because a face refers to vertices in the next
    // column, whose positions are set later in the loop.
    AModel.FaceNormal();
    AModel.ComputeVertexNormals();
    AModel.ComputeFaceCenters();
    AModel.ComputeBoundingSphere();
  });
}

void BuildPlatonicSolid(T3DModel& AModel, uint8_t ASolid, uint32_t AColor, double ASize,
                        bool AMakeEdges) {
  Trap("Exception in BuildPlatonicSolid Method", [&] {
    const TSolidLayout L = SolidLayout(ASolid);
    AModel.Vertices.resize(L.Vertices.size());
    AModel.Faces.resize(L.Faces.size());
    for (size_t K = 0; K < L.Vertices.size(); ++K) {
      // ASize should be positive: a negative one mirrors the solid through the origin while the
      // cross products stay the same, so the normals would point inward.
      AModel.Vertices[K].Position = ScaleVector(L.Vertices[K], ASize);
    }
    const THSL Color = FaceColor(AColor);
    for (size_t K = 0; K < L.Faces.size(); ++K) {
      TFace& F = AModel.Faces[K];
      F.Indices = L.Faces[K];
      F.Smooth = false;
      F.Color = Color;
    }
    AModel.FaceNormal();
    // When no edges are asked for, AModel.Edges is left untouched, which is why the model should
    // come in empty.
    if (AMakeEdges) AModel.AssignEdges();
    AModel.BoundingSphere.Center = ZeroVector;
    // The corners of a regular solid are equally far from its centre, up to rounding, so the first
    // one gives the radius. A cube with ASize 2 has corner (-1, -1, -1) and a radius of about
    // 1.732.
    AModel.BoundingSphere.Radius = VectorLength(AModel.Vertices[0].Position);
    AModel.ComputeFaceCenters();
  });
}

}  // namespace Kestrino
