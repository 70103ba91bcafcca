#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Support.h"
#include "base/Fault.h"
#include "geometry/ModelBuild.h"
#include "render/DepthOrder.h"
#include "render/FaceVisibility.h"
#include "render/PhongLight.h"
#include "render/World3D.h"

namespace Kestrino {
namespace {

// A small world laid out like the saver's: camera 1100 in front of the
// origin, light above, left and in front.
void PrepareWorld(T3DWorld& World, int32_t Width, int32_t Height, uint8_t SuperSample = 0) {
  World.SetViewport({0, 0, Width, Height});
  World.SetSuperSample(SuperSample);
  World.LightPosition = {500, -800, -1000};
  World.Diffuse = 80;
  World.Ambient = 60;
  World.Camera.Position = {0, 0, -1100};
  World.Camera.NearDistance = 100;
  World.Camera.FarDistance = 10000;
  World.Camera.Focal = 600;
  World.Camera.SetupFrustum();
  World.Models.clear();
}

// The normal points along (B - A) x (C - A): (0, 0, 0), (100, 0, 0), (0, 100, 0) gives +z, away
// from the camera at z -1100. Swapping two corners turns the face round.
T3DModel Triangle(const TVector& A, const TVector& B, const TVector& C, bool Smooth) {
  T3DModel M;
  for (const TVector& P : {A, B, C}) M.Vertices.emplace_back().Position = P;
  M.Faces.emplace_back().Indices = {0, 1, 2};
  M.Faces[0].Smooth = Smooth;
  M.Faces[0].Color = {0, 128, 200};
  M.FaceNormal();
  M.ComputeVertexNormals();
  M.ComputeFaceCenters();
  M.ComputeBoundingSphere();
  M.AssignEdges();
  // The edges exist only after AssignEdges. Their colour must not be 0, or a drawn edge could not
  // be told from the empty bitmap.
  for (TEdge& E : M.Edges) E.Color = 0xFF0000;
  return M;
}

// Pixel is compared with the raw row value, so a colour given to FillRect has to go through
// SwapRedBlue first.
bool Unchanged(const TBitmap& Bitmap, uint32_t Pixel) {
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      if (Bitmap.Row(Y)[X] != Pixel) return false;
    }
  }
  return true;
}

TEST(World3D, SuperSampleLevels) {
  struct TCase {
    uint8_t Level, SuperSample, Factor;
  };
  // An odd level falls back to the even one below it. Level 5 acts as 4, so a 30 by 20 viewport
  // gets 80 draw rows of 120 pixels; levels 0 and 1 draw straight into Bitmap and leave
  // SuperBitmap empty.
  for (const TCase C : {TCase{0, 0, 1}, {1, 0, 1}, {2, 2, 2}, {3, 2, 2}, {4, 4, 4}, {5, 4, 4}}) {
    T3DWorld World;
    World.SetViewport({0, 0, 30, 20});
    World.SetSuperSample(C.Level);
    EXPECT_EQ(World.SuperSample, C.SuperSample) << int(C.Level);
    EXPECT_EQ(World.SuperFactor, C.Factor) << int(C.Level);
    EXPECT_EQ(World.DrawRows.size(), 20u * C.Factor);
    EXPECT_EQ(World.SuperBitmap.Width(), C.SuperSample > 0 ? 30 * C.Factor : 0);
    if (C.SuperSample > 0) {
      EXPECT_EQ(World.DrawRows[0], World.SuperBitmap.Row(0));
      EXPECT_EQ(World.BitmapRows[19], World.Bitmap.Row(19));
    } else {
      EXPECT_EQ(World.DrawRows[0], World.Bitmap.Row(0));
    }
  }
}

TEST(World3D, SortByDepth) {
  // Equal depths end in the order the quicksort leaves them: worked by hand.
  TVisibleIndexArray Equal;
  for (int32_t K = 0; K < 4; ++K) Equal.push_back({0, K, 5.0});
  SortByDepth(Equal, 0, 3);
  std::vector<int32_t> Order;
  for (const TVisibleIndex& E : Equal) Order.push_back(E.FaceIndex);
  EXPECT_EQ(Order, (std::vector<int32_t>{2, 3, 0, 1}));

  std::mt19937 Random(9);
  for (int Round = 0; Round < 50; ++Round) {
    TVisibleIndexArray List;
    for (int32_t K = 0; K < 200; ++K) List.push_back({K, K, double(Random() % 40)});
    SortByDepth(List, 0, 199);
    ASSERT_TRUE(std::is_sorted(List.begin(), List.end(),
                               [](const auto& A, const auto& B) { return A.Depth < B.Depth; }));
    std::vector<int32_t> Seen;
    for (const TVisibleIndex& E : List) Seen.push_back(E.ModelIndex);
    std::sort(Seen.begin(), Seen.end());
    for (int32_t K = 0; K < 200; ++K) ASSERT_EQ(Seen[K], K);
  }
}

// The fast ordering must give exactly the quicksort's order, ties included.
TEST(World3D, SortVisibleMatchesTheQuicksort) {
  std::mt19937 Random(4);
  for (size_t N : {0, 1, 2, 63, 64, 65, 500, 5000}) {
    for (int Ties : {0, 1, 2}) {
      TVisibleIndexArray List;
      for (size_t K = 0; K < N; ++K) {
        // No ties; a few exact ties (and -0 against +0); mostly ties.
        double Depth = std::ldexp(double(Random() | 1), -int(Random() % 40)) * 1e3;
        if (Ties == 1 && K % 50 == 7) Depth = K % 100 == 7 ? 0.0 : -0.0;
        if (Ties == 2) Depth = double(Random() % 8);
        List.push_back({int32_t(K), int32_t(K), Depth});
      }
      TVisibleIndexArray Expected = List;
      if (N > 0) SortByDepth(Expected, 0, static_cast<int32_t>(N) - 1);
      SortVisible(List);
      ASSERT_EQ(List.size(), N);
      for (size_t K = 0; K < N; ++K) {
        ASSERT_EQ(List[K].FaceIndex, Expected[K].FaceIndex) << N << " ties " << Ties << " at " << K;
      }
    }
  }
}

TEST(World3D, NothingVisibleLeavesTheBitmap) {
  for (uint8_t SuperSample : {0, 2}) {
    T3DWorld World;
    PrepareWorld(World, 80, 60, SuperSample);
    World.Bitmap.FillRect({0, 0, 80, 60}, 0x123456);
    // One ball behind the camera, one whose faces all turn away (a lone
    // triangle facing +z, seen from -z).
    BuildGeoSphere(World.Models.emplace_back(), 1, 2, 100, 0xAAAAE8, true, true);
    World.Models[0].Translate({0, 0, -3000});
    World.Models.push_back(Triangle({0, 0, 0}, {100, 0, 0}, {0, 100, 0}, true));
    ASSERT_GT(World.Models[1].Faces[0].Normal.z, 0);
    World.Render();
    EXPECT_TRUE(Unchanged(World.Bitmap, SwapRedBlue(0x123456)));
  }
}

TEST(World3D, ProjectsOnlyTheVerticesOfVisibleFaces) {
  T3DWorld World;
  PrepareWorld(World, 160, 120);
  BuildGeoSphere(World.Models.emplace_back(), 1, 3, 100, 0xAAAAE8, true, true);
  World.Render();
  const T3DModel& Ball = World.Models[0];
  std::vector<bool> Used(Ball.Vertices.size(), false);
  for (const TFace& F : Ball.Faces) {
    const TVector D = UnitVector(SubVector(F.Center, World.Camera.Position));
    // Works out visibility separately from the renderer. A product of exactly 0 counts as visible,
    // as EdgeOnFacesAreKept also requires.
    if (DotProduct(F.Normal, D) > 0) continue;
    for (int32_t I : F.Indices) Used[I] = true;
  }
  size_t Projected = 0;
  for (size_t K = 0; K < Ball.Vertices.size(); ++K) {
    EXPECT_EQ(Ball.Vertices[K].Projected, Used[K]) << "vertex " << K;
    Projected += Ball.Vertices[K].Projected;
  }
  // These two bounds keep the loop above from passing emptily, with no vertex projected or with
  // all of them.
  EXPECT_GT(Projected, 100u);
  EXPECT_LT(Projected, Ball.Vertices.size());
  // The ball covers the middle of the picture, not its corner.
  EXPECT_NE(World.Bitmap.Row(60)[80], 0u);
  EXPECT_EQ(World.Bitmap.Row(0)[0], 0u);
}

TEST(World3D, EdgeOnFacesAreKept) {
  T3DWorld World;
  PrepareWorld(World, 160, 120);
  // The face's plane holds the line of sight to its centre.
  World.Models.push_back(Triangle({0, -50, 0}, {0, 50, 0}, {0, 0, 300}, false));
  // The triangle lies in the plane x = 0, so its normal is along x, while the sight line from the
  // camera to its centre is (0, 0, 1200). The product must be exactly 0, since any rounding error
  // would move the face off the boundary being tested.
  ASSERT_EQ(DotProduct(World.Models[0].Faces[0].Normal,
                       SubVector(World.Models[0].Faces[0].Center, World.Camera.Position)),
            0.0);
  World.Render();
  for (const TVertex& V : World.Models[0].Vertices) EXPECT_TRUE(V.Projected);
}

// The two face tests against their rounded definitions, on vectors built to
// lie at and around the decision, at many scales, and on vectors that make
// normalising fault: the answers and the reported texts must be the same.
TEST(FaceVisibility, DecidesAsTheRoundedTests) {
  std::mt19937_64 Random(31);
  std::uniform_real_distribution<double> Unit(-1, 1);
  const auto RandomVector = [&] { return TVector{Unit(Random), Unit(Random), Unit(Random)}; };
  const auto Perpendicular = [](const TVector& V, const TVector& N) {
    return UnitVector(SubVector(V, ScaleVector(N, DotProduct(N, V))));
  };
  const double Scales[] = {1e-110, 1e-9, 1e-3, 1, 700, 1e7, 1e29, 1e101};
  const double Offsets[] = {0,     1e-17, -1e-17, 1e-13, -1e-13, 1e-9, -1e-9, 1e-6, -1e-6, 1e-5,
                            -1e-5, 1e-4,  -1e-4,  2e-4,  -2e-4,  1e-3, -1e-3, 0.1,  -0.1};
  const auto Same = [](auto Fast, auto Rounded) {
    std::vector<std::string> FastTexts, RoundedTexts;
    bool A, B;
    {
      TFaultRecorder Faults;
      A = Fast();
      FastTexts = Faults.Texts;
    }
    {
      TFaultRecorder Faults;
      B = Rounded();
      RoundedTexts = Faults.Texts;
    }
    return A == B && FastTexts == RoundedTexts;
  };
  int Cases = 0, Mismatches = 0;
  for (int Trial = 0; Trial < 300; ++Trial) {
    const TVector N = UnitVector(RandomVector());
    const TVector P = Perpendicular(RandomVector(), N);
    for (double Scale : Scales) {
      for (double Offset : Offsets) {
        // A view direction at the given cosine Offset from the face's plane.
        const TVector D = ScaleVector(AddVector(P, ScaleVector(N, Offset)), Scale);
        ++Cases;
        Mismatches += !Same([&] { return FacesAway(N, D); },
                            [&] { return DotProduct(N, UnitVector(D)) > 0; });
        // A view direction at cosine 0.85 + Offset from the mirrored light.
        const TVector L = ScaleVector(UnitVector(RandomVector()), Scale);
        const TVector R = UnitVector(SubVector(L, ScaleVector(N, 2 * DotProduct(N, L))));
        const TVector Q = Perpendicular(RandomVector(), R);
        const double C = std::clamp(0.85 + Offset, -1.0, 1.0);
        const TVector V = ScaleVector(
            AddVector(ScaleVector(R, C), ScaleVector(Q, std::sqrt(1 - C * C))), Scale * 3);
        Mismatches += !Same([&] { return HighlightInView(N, L, V); },
                            [&] {
                              const TVectorS LS = UnitVectorS(VectorToSingle(L));
                              const TVectorS VS = UnitVectorS(VectorToSingle(V));
                              return DotProductS(ReflectS(VectorToSingle(N), LS), VS) > 0.85;
                            });
      }
    }
  }
  // Vectors the rounded tests cannot normalise: they fault, and still decide.
  const double Huge = 1e200, Nan = std::nan("");
  const TVector Odd[] = {{0, 0, 0}, {Huge, Huge, 0}, {1e-170, 0, 0}, {Nan, 1, 1}, {1, 0, 0}};
  for (const TVector& A : Odd) {
    for (const TVector& B : Odd) {
      ++Cases;
      Mismatches +=
          !Same([&] { return FacesAway(A, B); }, [&] { return DotProduct(A, UnitVector(B)) > 0; });
      Mismatches += !Same(
          [&] {
            return HighlightInView({0, 0, -1}, A, B);
          },
          [&] {
            const TVectorS LS = UnitVectorS(VectorToSingle(A));
            const TVectorS VS = UnitVectorS(VectorToSingle(B));
            return DotProductS(ReflectS({0, 0, -1}, LS), VS) > 0.85;
          });
    }
  }
  EXPECT_EQ(Mismatches, 0) << "of " << 2 * Cases << " cases";
}

TEST(World3D, FaceOutsideDifferentPlanesIsDrawn) {
  T3DWorld World;
  PrepareWorld(World, 160, 120);
  // Each corner is outside some side plane, none outside all the same one.
  World.Models.push_back(Triangle({-20000, -20000, 0}, {-20000, 20000, 0}, {20000, 0, 0}, false));
  // This triangle is wound towards the camera, so back-face culling cannot be what drops it. At
  // its depth of 1100 the view reaches only about 147 to either side (80 * 1100 / 600).
  World.Models.push_back(Triangle({-9000, -10, 0}, {-9000, 10, 0}, {-8000, 0, 0}, false));
  World.Render();
  EXPECT_NE(World.Bitmap.Row(60)[80], 0u);
  EXPECT_TRUE(World.Models[0].Vertices[0].Projected);
  // Wholly left of the left plane: dropped before any vertex work.
  for (const TVertex& V : World.Models[1].Vertices) EXPECT_FALSE(V.Projected);
}

TEST(World3D, PhongOnlyWhereTheHighlightFacesTheCamera) {
  struct TCase {
    const char* Name;
    TVector Light;
    bool Phong;
  };
  const TCase Cases[] = {{"light behind the camera", {0, 0, -5000}, true},
                         {"light from the side", {5000, 0, 0}, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap Pictures[2];
    for (bool Phong : {false, true}) {
      T3DWorld World;
      PrepareWorld(World, 160, 120);
      World.LightPosition = C.Light;
      World.PhongShading = Phong;
      // A face turned straight at the camera, its corner normals spread so
      // that per-pixel light differs from interpolated light.
      World.Models.push_back(Triangle({-300, -200, 0}, {0, 300, 0}, {300, -200, 0}, true));
      // If the winding turned the face away, both pictures would stay empty and compare equal
      // whatever the shading.
      ASSERT_EQ(World.Models[0].Faces[0].Normal, (TVector{0, 0, -1}));
      World.Models[0].Vertices[0].Normal = UnitVector({-1, -1, -2});
      World.Models[0].Vertices[1].Normal = UnitVector({0, 1, -2});
      World.Models[0].Vertices[2].Normal = UnitVector({1, -1, -2});
      World.Render();
      Pictures[Phong] = World.Bitmap;
    }
    // Compares the picture as one run of 19200 pixels, which relies on the rows following Row(0)
    // in memory without gaps.
    const bool Same =
        std::equal(Pictures[0].Row(0), Pictures[0].Row(0) + 160 * 120, Pictures[1].Row(0));
    EXPECT_EQ(Same, !C.Phong);
  }
}

TEST(World3D, WireframeDrawsEveryEdgeRecord) {
  T3DWorld World;
  PrepareWorld(World, 160, 120);
  // Turned away from the camera: no shaded pixel, but its edges are drawn.
  World.Models.push_back(Triangle({-100, -100, 0}, {100, 0, 0}, {-100, 100, 0}, true));
  ASSERT_GT(World.Models[0].Faces[0].Normal.z, 0);
  // The shaded pass comes first to show that the face itself leaves no pixel, so whatever appears
  // in the second pass comes from the edges.
  World.Render();
  EXPECT_TRUE(Unchanged(World.Bitmap, 0));
  World.Wireframe = true;
  World.Render();
  EXPECT_FALSE(Unchanged(World.Bitmap, 0));
  for (const TVertex& V : World.Models[0].Vertices) EXPECT_TRUE(V.Projected);
}

TEST(World3D, NothingReachingBehindTheCameraIsDrawn) {
  for (bool Wireframe : {false, true}) {
    T3DWorld World;
    PrepareWorld(World, 160, 120);
    World.Wireframe = Wireframe;
    // With culling on, a face could be dropped for its winding and the test would pass without
    // reaching the depth check.
    World.CullBackFaces = false;
    // Each face has a corner behind the camera or exactly level with it, and
    // in wireframe each edge runs to such a corner.
    const TVector Behind{0, 50, -2000}, Level{0, 80, -1100};
    World.Models.push_back(Triangle({-50, -50, 0}, {50, -50, 0}, Behind, true));
    World.Models.push_back(Triangle({-50, 50, 0}, {50, 50, 0}, Level, false));
    if (Wireframe) {
      // The edge between corners 0 and 1 lies wholly in front of the camera and would rightly be
      // drawn, so only the edges to corner 2 are kept.
      for (T3DModel& M : World.Models) M.Edges = {{0, 2, 0xFF0000}, {2, 1, 0xFF0000}};
    }
    // Level has depth 0, where projecting would divide by zero and report a fault. An empty
    // picture alone would not show that the corner was never projected.
    TFaultRecorder Faults;
    World.Render();
    EXPECT_TRUE(Faults.Texts.empty());
    EXPECT_TRUE(Unchanged(World.Bitmap, 0)) << "wireframe " << Wireframe;
  }
}

TEST(World3D, PerspectiveProjectAtDepthZero) {
  T3DWorld World;
  PrepareWorld(World, 160, 120);
  TScreenPoint Screen{7, 9};
  TFaultRecorder Faults;
  // At depth 0 the fault is reported and Screen.X keeps its earlier value, 7.
  World.PerspectiveProject({10, 10, 0}, Screen);
  EXPECT_EQ(Faults.Texts, std::vector<std::string>{"Exception in World PerspectiveProject method"});
  EXPECT_EQ(Screen.X, 7);
  // The point is already relative to the camera: 10 * 600 / 600 + 80 = 90 and -20 * 600 / 600 + 60
  // = 40, with (80, 60) the middle of the viewport. The camera's own position plays no part.
  World.PerspectiveProject({10, -20, 600}, Screen);
  EXPECT_EQ(Screen.X, 90);
  EXPECT_EQ(Screen.Y, 40);
}

// Every step of the projection that can fault (a zero depth of either sign,
// a quotient that overflows, a coordinate beyond the double or only beyond
// the Single range, an infinity or a NaN given) is reported, with the point
// left as it was; points that do not fault get s = Focal / z, then
// Center + s x coordinate, each rounded once to Single.
TEST(World3D, PerspectiveProjectFaultsAndValues) {
  T3DWorld World;
  PrepareWorld(World, 160, 120);
  const double Inf = INFINITY, Nan = std::nan("");
  const TVector Points[] = {{10, -20, 600}, {0.1, 0.3, 7},  {1e30, -1e30, 1},   {5.6e35, 0, 1},
                            {5.7e35, 0, 1}, {0, 5.7e35, 1}, {10, 10, 0},        {10, 10, -0.0},
                            {1, 1, 1e-320}, {0, 0, 1e-320}, {1e300, 0, 1e-300}, {Inf, 0, 1},
                            {0, Nan, 1},    {1, 1, Inf},    {-4, 3, -2}};
  for (const TVector& P : Points) {
    const double S = double(World.Camera.Focal) / P.z;
    const float X = static_cast<float>(World.Camera.CenterX + S * P.x);
    const float Y = static_cast<float>(World.Camera.CenterY + S * P.y);
    const bool Faults = !std::isfinite(S) || !std::isfinite(X) || !std::isfinite(Y);
    TScreenPoint Screen{7, 9};
    TFaultRecorder Recorder;
    World.PerspectiveProject(P, Screen);
    if (Faults) {
      EXPECT_EQ(Recorder.Texts,
                std::vector<std::string>{"Exception in World PerspectiveProject method"})
          << P;
      EXPECT_EQ(Screen.X, 7) << P;
      EXPECT_EQ(Screen.Y, 9) << P;
    } else {
      EXPECT_TRUE(Recorder.Texts.empty()) << P;
      EXPECT_EQ(Screen.X, X) << P;
      EXPECT_EQ(Screen.Y, Y) << P;
    }
  }
}

// A vertex whose projection faults in the middle of the vertex pass is
// reported once, keeps its screen position from before, and the pass goes on
// with the vertices after it; each is lit and projected once.
TEST(World3D, ProjectionFaultMidPassKeepsTheOtherVertices) {
  T3DWorld World;
  PrepareWorld(World, 160, 120);
  World.Camera.Position = {0, 0, 0};
  World.Camera.NearDistance = 1e-310;
  // Vertex 3 lies a hair in front of the camera: its quotient 600 / 1e-300
  // is finite, but the coordinate it gives leaves the Single range.
  T3DModel M;
  for (const TVector& P : {TVector{-50, -50, 500}, TVector{50, -50, 500}, TVector{50, 50, 500},
                           TVector{1e-3, 0, 1e-300}, TVector{-50, 50, 500}}) {
    TVertex& V = M.Vertices.emplace_back();
    V.Position = P;
    V.ScreenX = -3;
    V.ScreenY = -4;
  }
  M.Faces.resize(2);
  M.Faces[0].Indices = {0, 3, 1};
  M.Faces[1].Indices = {0, 2, 3, 4};
  for (TFace& F : M.Faces) F.Smooth = true;
  M.FaceNormal();
  for (TFace& F : M.Faces) F.Normal = {0, 0, -1};  // both face the camera
  M.ComputeVertexNormals();
  M.ComputeFaceCenters();
  M.ComputeBoundingSphere();
  World.Models.push_back(M);
  TFaultRecorder Faults;
  World.Render();
  const std::vector<TVertex>& V = World.Models[0].Vertices;
  ASSERT_EQ(std::count(Faults.Texts.begin(), Faults.Texts.end(),
                       "Exception in World PerspectiveProject method"),
            1);
  EXPECT_TRUE(V[3].Projected);
  EXPECT_EQ(V[3].ScreenX, -3);
  EXPECT_EQ(V[3].ScreenY, -4);
  for (int I : {0, 1, 2, 4}) {
    SCOPED_TRACE(I);
    EXPECT_TRUE(V[I].Projected);
    TScreenPoint Expected;
    World.PerspectiveProject(V[I].ViewPosition, Expected);
    EXPECT_EQ(V[I].ScreenX, Expected.X);
    EXPECT_EQ(V[I].ScreenY, Expected.Y);
    EXPECT_EQ(V[I].Intensity, World.VertexLight(V[I]));
  }
}

// The picture a supersampled render gives over a background pattern (byte 3
// included) at Width x Height, band height Band: a smooth ball reaching above
// the top (Phong where its highlight faces the camera, Gouraud elsewhere), a
// flat ball reaching past the bottom, and two triangles from far above the
// target to below it. The focal length follows the height, so the scene
// fills every size alike.
TBitmap BandScene(int32_t Width, int32_t Height, uint8_t Level, int32_t Band) {
  T3DWorld World;
  World.BandRows = Band;
  PrepareWorld(World, Width, Height, Level);
  World.Camera.Focal = Height;
  World.Camera.SetupFrustum();
  World.CullBackFaces = false;
  World.PhongShading = true;
  BuildGeoSphere(World.Models.emplace_back(), 1, 3, 300, 0x4080E0, true, false);
  World.Models.back().Translate({-150, -380, 0});
  BuildGeoSphere(World.Models.emplace_back(), 1, 2, 220, 0x30C060, false, false);
  World.Models.back().Translate({260, 330, -100});
  World.Models.push_back(Triangle({-500, -2600, 300}, {430, -90, 0}, {-120, 900, 0}, true));
  World.Models.push_back(Triangle({520, -700, 200}, {-60, 40, 50}, {380, 1400, 0}, false));
  for (int32_t Y = 0; Y < Height; ++Y) {
    for (int32_t X = 0; X < Width; ++X) {
      World.Bitmap.Row(Y)[X] = uint32_t(X) * 0x9E3779B1u ^ uint32_t(Y) * 0x85EBCA77u;
    }
  }
  World.Render();
  // One band of the enlarged picture at a time, not the whole of it.
  const int32_t Rows = Band > 0 ? std::min(Band, Height) : Height;
  EXPECT_EQ(World.SuperBitmap.Height(), Rows * World.SuperFactor);
  EXPECT_EQ(World.DrawTop, 0);
  return World.Bitmap;
}

// Band by band, the render must give the whole render's picture byte for
// byte: band heights of one row, odd ones that leave a short last band, and
// more than the picture; picture sizes from one pixel to odd widths and
// heights; both supersampling factors.
TEST(World3D, BandsGiveTheWholeRender) {
  struct TSize {
    int32_t Width, Height;
  };
  for (const TSize Size : {TSize{1, 1}, {5, 3}, {17, 9}, {33, 21}, {64, 47}}) {
    for (uint8_t Level : {2, 4}) {
      const TBitmap Whole = BandScene(Size.Width, Size.Height, Level, 0);
      for (int32_t Band : {1, 3, 8, 32, 100}) {
        SCOPED_TRACE(::testing::Message() << Size.Width << 'x' << Size.Height << ", level "
                                          << int(Level) << ", band " << Band);
        const TBitmap Banded = BandScene(Size.Width, Size.Height, Level, Band);
        for (int32_t Y = 0; Y < Size.Height; ++Y) {
          for (int32_t X = 0; X < Size.Width; ++X) {
            ASSERT_EQ(Banded.Row(Y)[X], Whole.Row(Y)[X]) << X << ',' << Y;
          }
        }
      }
    }
  }
}

// Faults in bands: a flat face lit from its very centre cannot normalise its
// light (a fault in every band that draws it), and a Phong triangle whose
// corner normals differ by more than the Single range over a fraction of a
// row faults in its filler before its first row. Drawn in bands, each is
// reported once, as drawn whole, and the pixels are the same.
TEST(World3D, BandsReportFaultsAsTheWholeRender) {
  const auto Render = [](int32_t Band, std::vector<std::string>& Texts) {
    T3DWorld World;
    World.BandRows = Band;
    PrepareWorld(World, 40, 30, 2);
    World.PhongShading = true;
    World.Models.push_back(Triangle({-20, -70, -20}, {0, 110, -20}, {20, -70, -20}, false));
    World.LightPosition = World.Models[0].Faces[0].Center;
    // Behind the flat face, facing the light: its highlight is in view. Its
    // corners' normals turn from the light, so that they light to Ambient.
    T3DModel Shiny = Triangle({120, -90, 0}, {-120, -89.9, 0}, {0, 120, 0}, true);
    Shiny.Vertices[0].Normal = {3e38, 0, 1};
    Shiny.Vertices[1].Normal = {-3e38, 0, 1};
    Shiny.Vertices[2].Normal = {0, 0, 1};
    World.Models.push_back(Shiny);
    TFaultRecorder Faults;
    World.Render();
    Texts = Faults.Texts;
    return World.Bitmap;
  };
  std::vector<std::string> WholeTexts;
  const TBitmap Whole = Render(0, WholeTexts);
  ASSERT_EQ(WholeTexts, (std::vector<std::string>{"Exception in World PhongPoly Method",
                                                  "Exception in UnitVector Method"}));
  for (int32_t Band : {1, 4, 7}) {
    SCOPED_TRACE(Band);
    std::vector<std::string> Texts;
    const TBitmap Banded = Render(Band, Texts);
    EXPECT_EQ(Texts, WholeTexts);
    EXPECT_TRUE(std::equal(Whole.Row(0), Whole.Row(0) + 40 * 30, Banded.Row(0)));
  }
  EXPECT_FALSE(Unchanged(Whole, 0));
}

// Wireframe renders the whole enlarged picture even with a band height set.
TEST(World3D, WireframeRendersWholeWithBandsSet) {
  TBitmap Pictures[2];
  for (int32_t Band : {0, 4}) {
    T3DWorld World;
    World.BandRows = Band;
    PrepareWorld(World, 40, 30, 2);
    World.Wireframe = true;
    World.Models.push_back(Triangle({-30, -40, 0}, {25, 5, 0}, {-10, 35, 0}, true));
    World.Render();
    EXPECT_EQ(World.SuperBitmap.Height(), 60);
    Pictures[Band > 0] = World.Bitmap;
  }
  EXPECT_TRUE(std::equal(Pictures[0].Row(0), Pictures[0].Row(0) + 40 * 30, Pictures[1].Row(0)));
  EXPECT_FALSE(Unchanged(Pictures[0], 0));
}

}  // namespace
}  // namespace Kestrino
