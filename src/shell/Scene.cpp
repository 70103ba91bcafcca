#include "shell/Scene.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "base/Numeric.h"
#include "geometry/ModelBuild.h"
#include "render/ColorConv.h"
#include "shell/BallLook.h"
#include "shell/DialogLayout.h"

namespace Kestrino {
namespace {

constexpr uint32_t RoomColor = 0xA58F67;     // every room face
constexpr uint32_t ChequerColor = 0xD08F67;  // room edges, every second floor face

constexpr double Pi = std::numbers::pi;

// A flat-shaded model has no smooth face; the builders make them smooth.
void SetSmooth(T3DModel& M, TRenderMode Mode) {
  if (RenderSwitches(Mode).Smooth) return;
  for (TFace& F : M.Faces) F.Smooth = false;
}

// A flat surface of the room, made from a grid of zero heights, placed.
void BuildRoomSurface(T3DModel& M, int Rows, int Columns) {
  BuildSurface(M, T2DFloatArray(Rows, TFloatArray(Columns, 0.0)), RoomColor, 200, 200, 0);
  M.Position = ZeroVector;
}

// What every surface the room is built from gets once placed; the copies
// take it through Assign.
void FinishRoomSurface(T3DModel& M, TRenderMode Mode) {
  M.SpecularIntensity = 30;
  M.SpecularExponent = 30;
  SetSmooth(M, Mode);
  for (TEdge& E : M.Edges) E.Color = SwapRedBlue(ChequerColor);
}

}  // namespace

void ScaleToDisplay(T3DModel& M, double ScaleX, double ScaleY) {
  M.Position.x = M.Position.x * ScaleX;
  M.BoundingSphere.Center.x = M.BoundingSphere.Center.x * ScaleX;
  M.Position.y = M.Position.y * ScaleY;
  M.Position.z = M.Position.z * ScaleY;
  M.BoundingSphere.Center.y = M.BoundingSphere.Center.y * ScaleY;
  M.BoundingSphere.Center.z = M.BoundingSphere.Center.z * ScaleY;
  M.BoundingSphere.Radius = M.BoundingSphere.Radius * ScaleY;
  for (TVertex& V : M.Vertices) {
    V.Position.x = V.Position.x * ScaleX;
    V.Position.y = V.Position.y * ScaleY;
    V.Position.z = V.Position.z * ScaleY;
  }
}

void BuildRoomModels(std::vector<T3DModel>& M, TRenderMode Mode) {
  M.assign(5, T3DModel());
  BuildRoomSurface(M[0], 8, 10);  // floor
  M[0].Translate({-700, 400, 600});
  M[0].Rotate(0, Pi / 2);
  FinishRoomSurface(M[0], Mode);

  BuildRoomSurface(M[1], 10, 6);  // left wall
  M[1].Translate({-700, 400, 600});
  M[1].Rotate(2, Pi);
  M[1].Rotate(1, Pi / 2);
  FinishRoomSurface(M[1], Mode);

  M[2].Assign(M[1]);  // right wall
  M[2].Rotate(1, Pi);
  M[2].Translate({1400, 0, 1800});

  BuildRoomSurface(M[3], 8, 6);  // back wall
  M[3].Translate({700, -600, 2400});
  M[3].Rotate(1, Pi);
  FinishRoomSurface(M[3], Mode);

  M[4].Assign(M[0]);  // ceiling, a copy of the floor before its chequer
  M[4].Rotate(2, Pi);
  M[4].Translate({1400, -1000, 0});

  // The chequer: face 7i + j lies between columns i, i + 1 and rows j, j + 1.
  const THSL Chequer = RGBToHSL(SwapRedBlue(ChequerColor));
  for (int I = 0; I <= 8; ++I) {
    for (int J = 0; J <= 6; ++J) {
      if ((I + J) % 2 == 0) M[0].Faces[7 * I + J].Color = Chequer;
    }
  }
}

namespace {

// The room, rendered once; afterwards it lives on only as the two background
// pictures and the five physics planes.
void BuildRoom(TSaverGlobals& G, TRenderMode Mode) {
  T3DWorld& World = *G.World;
  std::vector<T3DModel>& M = World.Models;
  BuildRoomModels(M, Mode);

  // The planes, inward, in the design's units, before the models are scaled.
  G.Physics = std::make_unique<TPhysics>();
  G.Physics->SetBodyCount(G.NumBalls);
  G.Physics->Gravity = 2.0;
  G.Physics->SetPlaneCount(5);
  for (int I = 0; I < 5; ++I) {
    G.Physics->Planes[I].Normal = M[I].Faces[0].Normal;
    G.Physics->Planes[I].Point = M[I].Vertices[0].Position;
  }

  for (T3DModel& Model : M) ScaleToDisplay(Model, G.ScaleX, G.ScaleY);
  // No back-face test for the room. Its face centres stay in the design's
  // units while the camera is in the display's, and the test compares the
  // two: a ceiling centre lies at y = -600 and the camera at -100 ScaleY, so
  // from ScaleY = 6 (2880 rows) on the camera seems to be above the ceiling,
  // and the whole ceiling was dropped. Seen from in front of the open side,
  // every face of the box faces the camera, so the test has nothing to drop;
  // below 2880 rows it never did, and those pictures stay as they were.
  World.CullBackFaces = false;
  World.Render();
  World.CullBackFaces = true;

  // The render bitmap is a view of the display picture (Initialize), which
  // now shows the room; the background is a picture of its own.
  G.RenderBackground = TBitmap(World.Bitmap.Width(), World.Bitmap.Height());
  G.RenderBackground.Draw(World.Bitmap);
  // The display's format is the renderer's (32-bit 0x00RRGGBB) on every
  // front end, so this one picture restores both the render bitmap and the
  // display picture; it is only read from now on.
  M.clear();
}

// The balls: one geodesic sphere, copied, and a body for each, sent in from
// the origin with a random velocity and spin.
void BuildBalls(TSaverGlobals& G, TRenderMode Mode) {
  T3DWorld& World = *G.World;
  World.Models.assign(G.NumBalls, T3DModel());
  T3DModel& First = World.Models[0];
  const uint8_t Levels = G.Radius > 50 ? 3 : G.Radius > 15 ? 2 : 1;
  BuildBall(First, Levels, G.Radius);
  SetSmooth(First, Mode);
  for (int32_t K = 1; K < G.NumBalls; ++K) World.Models[K].Assign(First);

  G.Physics->RestitutionFactor = G.Restitution / 100.0;

  for (int32_t K = 0; K < G.NumBalls; ++K) {
    TBody& B = G.Physics->Bodies[K];
    T3DModel& M = World.Models[K];
    B.Radius = G.Radius / G.ScaleY;
    B.Position = ZeroVector;
    // The draws come in this order, so that a seed repeats a run.
    const int32_t VX = G.Random.Random(100) - 20;
    const int32_t VY = G.Random.Random(200) - 10;
    const int32_t VZ = G.Random.Random(50) + 5;
    B.Velocity = {double(VX), double(VY), double(VZ)};
    const double Angle = (G.Random.NextDouble() - 0.5) * Pi / 5;
    TVector U, W;
    U.x = G.Random.NextDouble();
    U.y = G.Random.NextDouble();
    U.z = G.Random.NextDouble();
    W.x = G.Random.NextDouble();
    W.y = G.Random.NextDouble();
    W.z = G.Random.NextDouble();
    B.Rotation = RotationMatrix(UnitVector(SubVector(W, U)), Angle);
    // The lighter lower half turned to face the camera.
    M.Rotate(0, -Pi / 2);
  }
}

// Trunc and Ceil of a projected coordinate, held far outside any viewport so
// that the conversion always fits; the viewport clamp gives the same result.
int32_t TruncBound(float V) { return static_cast<int32_t>(std::clamp(V, -1e9f, 1e9f)); }
int32_t CeilBound(float V) { return static_cast<int32_t>(std::ceil(std::clamp(V, -1e9f, 1e9f))); }

}  // namespace

int32_t RadiusForHeight(int32_t Radius, int32_t Height) {
  constexpr int32_t DesignHeight = 480, SmallestRadius = 10;
  if (Height >= DesignHeight) return Radius;
  return std::max(SmallestRadius, ScaleRounded(Radius, Height, DesignHeight));
}

void Initialize(TSaverGlobals& G) {
  G.Random.SetSeed(G.SeedSource());
  G.NumBalls = std::clamp(G.NumBalls, 1, 20);
  G.Radius = std::clamp(G.Radius, 10, 200);

  const int32_t Width = G.DisplayBitmap.Width(), Height = G.DisplayBitmap.Height();
  G.ScaleX = Width / 640.0;
  G.ScaleY = Height / 480.0;

  G.World = std::make_unique<T3DWorld>();
  G.DrawnRects.assign(G.NumBalls, TRect{});
  T3DWorld& World = *G.World;
  World.SetViewport({0, 0, Width, Height});
  // The room and then the balls are drawn straight into the display
  // picture, cleared first as a new render bitmap is: it is in the
  // renderer's format on every front end, and it holds what the render
  // bitmap would hold, so a render bitmap of its own would only be copied
  // into it. The render bitmap becomes a view of it, and the picture it was
  // goes before anything is drawn in it.
  if (!G.DisplayBitmap.Empty()) {
    G.DisplayBitmap.FillRect({0, 0, Width, Height}, 0);
    World.Bitmap.Attach(G.DisplayBitmap.Row(0), Width, Height, G.DisplayBitmap.Stride());
  }
  // Its pictures start zeroed and get only pixels the renderer makes.
  World.Byte3Clear = true;
  // The room is drawn supersampled (except in wireframe) and, in every mode,
  // without Phong highlights: those come on for the balls alone.
  const TRenderMode Mode = RenderModeOf(G.RenderMode);
  const TRenderSwitches Switches = RenderSwitches(Mode);
  World.Wireframe = Switches.Wireframe;
  // A band of the enlarged room at a time: a few megabytes in the cache
  // rather than four display-sized pictures in memory.
  World.BandRows = T3DWorld::CacheBandRows;
  World.SetSuperSample(SuperSampleLevel(Mode, 2));
  World.LightPosition = {300 * G.ScaleX, -300 * G.ScaleX, 0};
  World.Diffuse = 80;
  World.Ambient = 60;
  World.Camera.Position = {0, -100 * G.ScaleY, -645 * G.ScaleY};
  World.Camera.NearDistance = 100 * G.ScaleY;
  World.Camera.FarDistance = 10000 * G.ScaleY;
  World.Camera.Focal = Nearest(600 * G.ScaleY);
  World.Camera.SetupFrustum();

  BuildRoom(G, Mode);
  World.PhongShading = Switches.PhongShading;
  BuildBalls(G, Mode);
  World.SetSuperSample(1);
}

void ProcessNextFrame(TSaverGlobals& G) {
  if (!G.World || !G.Physics) return;
  T3DWorld& World = *G.World;
  assert(G.DrawnRects.size() == static_cast<size_t>(G.NumBalls));
  for (int32_t I = 0; I < G.NumBalls; ++I) {
    T3DModel& M = World.Models[I];
    TBody& B = G.Physics->Bodies[I];
    // The last frame's rectangle, kept from its end: nothing moves a
    // projected vertex between frames, so BoundingRect would find it again.
    // A ball without one has an empty rectangle, and the copy does nothing.
    // The render bitmap is the display picture's view: one copy erases the
    // ball in both.
    World.Bitmap.CopyRect(G.DrawnRects[I], G.RenderBackground);
    const TVector P{B.Position.x * G.ScaleX, B.Position.y * G.ScaleY, B.Position.z * G.ScaleY};
    // Translate(P - Position), then RotateByMatrix(Rotation), in one pass.
    M.MoveAndTurn(SubVector(P, M.Position), B.Rotation);
    // Out through the open front towards the viewer: sent back in from where
    // it is.
    if (B.Position.z < -100) {
      const int32_t VX = G.Random.Random(100) - 50;
      const int32_t VY = G.Random.Random(200) - 100;
      const int32_t VZ = G.Random.Random(50) + 5;
      B.Velocity = {double(VX), double(VY), double(VZ)};
    }
  }
  G.Physics->Step();
  World.Render();
  // The render bitmap is a view of DisplayBitmap (Initialize), so the balls
  // are in it already: the rectangles are only remembered, for the next
  // frame and for the window.
  for (int32_t I = 0; I < G.NumBalls; ++I) BoundingRect(G, I, G.DrawnRects[I]);
}

bool BoundingRect(const TSaverGlobals& G, int32_t Index, TRect& R) {
  const T3DWorld& World = *G.World;
  R = {100000, 100000, -100000, -100000};
  // The extremes of the projected vertices, then each bound from its extreme:
  // the bound a vertex by vertex update gives. Trunc and Ceil are monotone
  // and a vertex between an extreme and its bound has the same bound, so
  // each update after the extreme's keeps its value.
  float MinX = INFINITY, MaxX = -INFINITY, MinY = INFINITY, MaxY = -INFINITY;
  bool Found = false;
  for (const TVertex& V : World.Models[Index].Vertices) {
    if (!V.Projected) continue;
    const float X = V.ScreenX, Y = V.ScreenY;
    MinX = X < MinX ? X : MinX;
    MaxX = X > MaxX ? X : MaxX;
    MinY = Y < MinY ? Y : MinY;
    MaxY = Y > MaxY ? Y : MaxY;
    Found = true;
  }
  // Integer bound against Single, compared as numbers.
  if (double(R.Left) > MinX) R.Left = TruncBound(MinX);
  if (double(R.Right) < MaxX) R.Right = CeilBound(MaxX);
  if (double(R.Top) > MinY) R.Top = TruncBound(MinY);
  if (double(R.Bottom) < MaxY) R.Bottom = CeilBound(MaxY);
  // Lines run from rounded end points, up to half a pixel further out.
  if (World.Wireframe) R = {R.Left - 1, R.Top - 1, R.Right + 1, R.Bottom + 1};
  R.Left = std::max(R.Left, World.Viewport.Left);
  R.Right = std::min(R.Right, World.Viewport.Right);
  R.Top = std::max(R.Top, World.Viewport.Top);
  R.Bottom = std::min(R.Bottom, World.Viewport.Bottom);
  return Found;
}

}  // namespace Kestrino

namespace Kestrino {

TScene::TScene(int32_t Width, int32_t Height, const TSettings& Settings, uint32_t Seed)
    : SceneSeed(Seed) {
  static_cast<TSettings&>(G) = Settings;
  Reshape(Width, Height);
}

TScene::TScene(TBitmapView Display, const TSettings& Settings, uint32_t Seed) : SceneSeed(Seed) {
  static_cast<TSettings&>(G) = Settings;
  Reshape(Display);
}

void TScene::Reshape(int32_t Width, int32_t Height) {
  G.DisplayBitmap.SetSize(Width, Height);
  Build();
}

void TScene::Reshape(TBitmapView Display) {
  G.DisplayBitmap.Attach(Display);
  Build();
}

void TScene::AddDrawnRects(std::vector<TRect>& Rects, int32_t Left, int32_t Top) const {
  for (const TRect& R : G.DrawnRects) {
    if (R.Right <= R.Left || R.Bottom <= R.Top) continue;
    Rects.push_back({Left + R.Left, Top + R.Top, Left + R.Right, Top + R.Bottom});
  }
}

void TScene::Build() {
  G.SeedSource = [Seed = SceneSeed] { return Seed; };
  Initialize(G);
}

}  // namespace Kestrino
