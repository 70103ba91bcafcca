#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Support.h"
#include "render/ColorConv.h"
#include "render/World3D.h"

namespace Kestrino {
namespace {

TEST(FaceLight, RoundingAndCaps) {
  struct TCase {
    uint8_t Diffuse, Ambient;
    double Cosine;  // of the light on the normal
    uint8_t Vertex, Flat;
  };
  const TCase Cases[] = {
      {83, 60, 0.5, 60 + 42, 60 + 41},  // 41.5: vertex light rounds to even, flat truncates
      {81, 60, 0.5, 60 + 40, 60 + 40},  // 40.5 rounds down to even
      {80, 60, 0.0, 60, 60},            // edge-on
      {80, 60, -0.5, 60, 60},           // turned away
      {255, 255, 1.0, 255, 255},        // capped, never wrapped
      {255, 255, 0.0, 255, 255},       {80, 60, 1.0, 140, 140},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << int(C.Diffuse) << " x " << C.Cosine);
    T3DWorld World;
    World.Diffuse = C.Diffuse;
    World.Ambient = C.Ambient;
    // The light straight down -z from the point; the normal's length sets the
    // cosine exactly.
    World.LightPosition = {0, 0, -100};
    TVertex V;
    V.Normal = {0, 0, -C.Cosine};
    TFace F;
    F.Normal = V.Normal;
    EXPECT_EQ(World.VertexLight(V), C.Vertex);
    EXPECT_EQ(World.FlatLight(F), C.Flat);
  }
}

// A world whose one model has the given projected corners and one face over
// all of them, drawn without supersampling or with it.
struct TFaceWorld {
  T3DWorld World;

  TFaceWorld(const std::vector<TScreenPoint>& Corners, uint8_t SuperSample) {
    World.SetViewport({0, 0, 64, 48});
    World.SetSuperSample(SuperSample);
    World.Diffuse = 80;
    World.Ambient = 60;
    World.LightPosition = {0, 0, -1000};
    T3DModel& M = World.Models[0];
    TFace Face;
    for (const TScreenPoint& P : Corners) {
      TVertex V;
      V.ScreenX = P.X;
      V.ScreenY = P.Y;
      V.Normal = {0, 0, -1};
      V.Intensity = 100;
      Face.Indices.push_back(static_cast<int32_t>(M.Vertices.size()));
      M.Vertices.push_back(V);
    }
    Face.Normal = {0, 0, -1};
    Face.Color = {20, 0, 200};
    M.Faces.push_back(Face);
  }

  const TBitmap& Target() { return World.SuperSample > 0 ? World.SuperBitmap : World.Bitmap; }
};

TEST(FaceShaders, FanOfTriangles) {
  const std::vector<TScreenPoint> Pentagon = {
      {31.5f, 2.25f}, {60.25f, 20.5f}, {48.75f, 44.5f}, {10.5f, 46.25f}, {3.75f, 18.5f}};
  for (uint8_t SuperSample : {0, 4}) {
    SCOPED_TRACE(::testing::Message() << "supersample " << int(SuperSample));
    // The shader draws (I0, I1, I2), (I0, I3, I2), (I0, I3, I4), with every
    // corner scaled by the supersampling factor (quarters land on whole
    // pixels at 4).
    TFaceWorld Shaded(Pentagon, SuperSample);
    Shaded.World.FlatFace(0, 0);
    TFaceWorld Expected(Pentagon, SuperSample);
    const float F = Expected.World.SuperFactor;
    const auto Corner = [&](int K) { return TScreenPoint{F * Pentagon[K].X, F * Pentagon[K].Y}; };
    const uint32_t Color = HSLToRGB({20, Shaded.World.Models[0].Faces[0].Color.Lightness, 200});
    const int32_t MaxX = (64 << Expected.World.SuperShift) - 1;
    const int32_t MaxY = (48 << Expected.World.SuperShift) - 1;
    for (const auto& T : {std::array{0, 1, 2}, std::array{0, 3, 2}, std::array{0, 3, 4}}) {
      const TScreenPoint Tri[3] = {Corner(T[0]), Corner(T[1]), Corner(T[2])};
      Expected.World.FlatPoly(MaxX, MaxY, Tri, Color);
    }
    for (int32_t Y = 0; Y < Shaded.Target().Height(); ++Y) {
      for (int32_t X = 0; X < Shaded.Target().Width(); ++X) {
        ASSERT_EQ(Shaded.Target().Row(Y)[X], Expected.Target().Row(Y)[X]) << X << "," << Y;
      }
    }
    // The flat light went into the face's lightness: 60 + 80 x 1.
    EXPECT_EQ(Shaded.World.Models[0].Faces[0].Color.Lightness, 140);
  }
}

TEST(FaceShaders, FacesOfFewerThanThreeCornersDrawNothing) {
  for (size_t N : {0, 1, 2}) {
    std::vector<TScreenPoint> Corners = {{1, 1}, {40, 5}};
    Corners.resize(N);
    TFaceWorld W(Corners, 0);
    W.World.FlatFace(0, 0);
    W.World.GouraudFace(0, 0);
    W.World.PhongFace(0, 0);
    for (int32_t Y = 0; Y < 48; ++Y) {
      for (int32_t X = 0; X < 64; ++X) ASSERT_EQ(W.World.Bitmap.Row(Y)[X], 0u);
    }
  }
}

TEST(FaceShaders, GouraudCornersTakeTheVertexLight) {
  TFaceWorld W({{0, 0}, {64, 0}, {0, 48}}, 0);
  W.World.GouraudFace(0, 0);
  // Every corner has intensity 100, so the whole triangle is that colour.
  EXPECT_EQ(W.World.Bitmap.Row(5)[5], HSLToRGB({20, 100, 200}));
  EXPECT_EQ(W.World.Models[0].Faces[0].Color.Lightness, 100);
}

}  // namespace
}  // namespace Kestrino
