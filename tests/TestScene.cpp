#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "Golden.h"
#include "Pictures.h"
#include "Support.h"
#include "base/Fault.h"
#include "shell/SaverGlobals.h"
#include "shell/Scene.h"

namespace Kestrino {
namespace {

// A saver for a display of Width x Height with the given settings and a
// fixed seed.
struct TSaver {
  TSaverGlobals G;

  TSaver(int32_t Width, int32_t Height, uint8_t Mode = 1, int32_t Balls = 3, int32_t Radius = 40,
         uint32_t Seed = 1234) {
    G.DisplayBitmap.SetSize(Width, Height);
    G.RenderMode = Mode;
    G.NumBalls = Balls;
    G.Radius = Radius;
    G.Restitution = 85;
    G.SeedSource = [Seed] { return Seed; };
  }
};

TEST(Scene, ScalesAndFocal) {
  struct TCase {
    int32_t Width, Height;
    double ScaleX, ScaleY;
    int32_t Focal;
  };
  const TCase Cases[] = {{640, 480, 1, 1, 600},
                         {1024, 768, 1.6, 1.6, 960},
                         {1280, 1024, 2, 1024 / 480.0, 1280},
                         // 600 x 1.5 = 900 exactly; 600 x 1.0125 = 607.5 rounds to even.
                         {960, 720, 1.5, 1.5, 900},
                         {648, 486, 648 / 640.0, 486 / 480.0, 608}};
  for (const TCase& C : Cases) {
    TSaver S(C.Width, C.Height, 1, 1, 10);
    Initialize(S.G);
    EXPECT_EQ(S.G.ScaleX, C.ScaleX) << C.Width;
    EXPECT_EQ(S.G.ScaleY, C.ScaleY) << C.Width;
    EXPECT_EQ(S.G.World->Camera.Focal, C.Focal) << C.Width;
    EXPECT_EQ(S.G.World->SuperSample, 0);
  }
}

TEST(Scene, RoomPlanesAndChequer) {
  std::vector<T3DModel> Room;
  BuildRoomModels(Room, mdGouraud);
  ASSERT_EQ(Room.size(), 5u);
  struct TPlaneFact {
    TVector Normal;
    int Axis;  // the coordinate every vertex shares
    double Value;
  };
  const TPlaneFact Facts[] = {{{0, -1, 0}, 1, 400},
                              {{1, 0, 0}, 0, -700},
                              {{-1, 0, 0}, 0, 700},
                              {{0, 0, -1}, 2, 2400},
                              {{0, 1, 0}, 1, -600}};
  for (int K = 0; K < 5; ++K) {
    EXPECT_TRUE(VectorNear(Room[K].Faces[0].Normal, Facts[K].Normal, 1e-12)) << "model " << K;
    for (const TVertex& V : Room[K].Vertices) {
      const double C[3] = {V.Position.x, V.Position.y, V.Position.z};
      ASSERT_NEAR(C[Facts[K].Axis], Facts[K].Value, 1e-9) << "model " << K;
    }
  }
  const THSL Chequer = RGBToHSL(SwapRedBlue(0xD08F67));
  const auto Chequered = [&](const T3DModel& M) {
    return std::count_if(M.Faces.begin(), M.Faces.end(),
                         [&](const TFace& F) { return F.Color == Chequer; });
  };
  EXPECT_EQ(Room[0].Faces.size(), 63u);
  EXPECT_EQ(Chequered(Room[0]), 32);
  EXPECT_EQ(Chequered(Room[4]), 0);  // the ceiling was copied before the chequer
  for (const T3DModel& M : Room) {
    for (const TEdge& E : M.Edges) ASSERT_EQ(E.Color, SwapRedBlue(0xD08F67));
  }

  // The physics planes are the room's, in the design's units.
  TSaver S(320, 240);
  Initialize(S.G);
  ASSERT_EQ(S.G.Physics->PlaneCount, 5);
  for (int K = 0; K < 5; ++K) {
    EXPECT_EQ(S.G.Physics->Planes[K].Normal, Room[K].Faces[0].Normal);
    EXPECT_EQ(S.G.Physics->Planes[K].Point, Room[K].Vertices[0].Position);
  }
}

// From 2880 rows on, the camera stands level with the ceiling's height in the
// design's units; the room's facing test once dropped the whole ceiling there
// and left the top of the picture black. The width does not matter.
TEST(Scene, CeilingOnTallDisplays) {
  for (const int32_t Height : {2880, 3840, 4320}) {
    for (const uint8_t Mode : {0, 1, 2}) {
      TSaver S(24, Height, Mode, 1, 10);
      Initialize(S.G);
      // The centre column from just below the top to the back wall's upper
      // edge (near 0.295 of the height) shows the ceiling.
      const TBitmap& Room = S.G.RenderBackground;
      for (int32_t Y = Height / 50; Y < Height / 4; ++Y) {
        ASSERT_NE(Room.Row(Y)[12], 0u) << Height << " rows, mode " << int(Mode) << ", row " << Y;
      }
    }
  }
}

// The scene renders its room band by band; rendered again whole, with the
// scene's own camera and light, the room must be the same picture byte for
// byte. Sizes whose heights leave a short last band, an odd width and a
// picture lower than one band; every shaded mode.
TEST(Scene, TheRoomInBandsIsTheWholeRoom) {
  struct TSize {
    int32_t Width, Height;
  };
  for (const TSize Size : {TSize{17, 9}, {300, 1000}, {1023, 767}, {640, 480}}) {
    for (const TRenderMode Mode : {mdFlat, mdGouraud, mdPhong}) {
      SCOPED_TRACE(::testing::Message()
                   << Size.Width << 'x' << Size.Height << ", mode " << int(Mode));
      TSaver S(Size.Width, Size.Height, Mode, 1, 10);
      Initialize(S.G);
      T3DWorld& World = *S.G.World;
      // The room as BuildRoom makes it, into a fresh bitmap, all at once.
      BuildRoomModels(World.Models, Mode);
      for (T3DModel& Model : World.Models) ScaleToDisplay(Model, S.G.ScaleX, S.G.ScaleY);
      World.CullBackFaces = false;
      World.PhongShading = false;
      World.SetViewport({0, 0, Size.Width, Size.Height});
      World.BandRows = 0;
      World.SetSuperSample(2);
      World.Render();
      const TBitmap& Room = S.G.RenderBackground;
      for (int32_t Y = 0; Y < Size.Height; ++Y) {
        for (int32_t X = 0; X < Size.Width; ++X) {
          ASSERT_EQ(Room.Row(Y)[X], World.Bitmap.Row(Y)[X]) << X << ',' << Y;
        }
      }
    }
  }
}

TEST(Scene, BallsByRadius) {
  struct TCase {
    int32_t Radius;
    size_t Vertices;  // an octahedron split 1, 2 or 3 times
  };
  for (const TCase C : {TCase{15, 18}, {16, 66}, {50, 66}, {51, 258}, {5, 18}, {500, 258}}) {
    TSaver S(160, 120, 1, 2, C.Radius);
    Initialize(S.G);
    ASSERT_EQ(S.G.World->Models.size(), 2u);
    EXPECT_EQ(S.G.World->Models[1].Vertices.size(), C.Vertices) << C.Radius;
    // Radii outside 10..200 are pulled in.
    EXPECT_EQ(S.G.Radius, std::clamp(C.Radius, 10, 200));
    EXPECT_EQ(S.G.World->Models[0].BoundingSphere.Radius, S.G.Radius);
    EXPECT_EQ(S.G.Physics->Bodies[1].Radius, S.G.Radius / S.G.ScaleY);
  }
}

// Below 480 rows the radius shrinks with the height, rounded to nearest
// with halves up, never below 10; from 480 rows on it is the one asked for.
TEST(Scene, RadiusForHeightShrinksOnlyBelow480Rows) {
  struct TCase {
    int32_t Radius, Height, Got;
  };
  const TCase Cases[] = {
      {100, 300, 63},    // 62.5: the half rounded up
      {100, 240, 50},    // half the height, half the radius
      {200, 479, 200},   // 199.58...
      {150, 479, 150},   // 149.69...
      {37, 312, 24},     // 24.05
      {30, 200, 13},     // 12.5
      {100, 12, 10},     // 2.5: the smallest radius
      {10, 300, 10},     // 6.25: the smallest radius
      {100, 480, 100},   // the design's height
      {100, 1080, 100},  // a full screen
      {200, 2160, 200},  // a large one
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(RadiusForHeight(C.Radius, C.Height), C.Got) << C.Radius << " at " << C.Height;
  }
}

TEST(Scene, BallCountsArePulledIntoRange) {
  for (const auto& [Asked, Got] : {std::pair{0, 1}, {-5, 1}, {7, 7}, {21, 20}, {1000, 20}}) {
    TSaver S(160, 120, 1, Asked);
    Initialize(S.G);
    EXPECT_EQ(S.G.NumBalls, Got);
    EXPECT_EQ(S.G.World->Models.size(), size_t(Got));
    EXPECT_EQ(S.G.Physics->BodyCount, Got);
  }
}

TEST(Scene, TwoColouredHalvesFaceTheCamera) {
  TSaver S(160, 120, 1, 1, 100);
  Initialize(S.G);
  const T3DModel& Ball = S.G.World->Models[0];
  const THSL Lower = RGBToHSL(SwapRedBlue(0xFCDDDD));
  size_t LowerFaces = 0;
  for (const TFace& F : Ball.Faces) {
    // Turned by -pi/2 about x: the half that was below now faces -z.
    if (F.Color == Lower) {
      ++LowerFaces;
      EXPECT_LT(F.Center.z, 0);
    } else {
      EXPECT_GT(F.Center.z, -1e-9);
    }
  }
  EXPECT_EQ(LowerFaces, Ball.Faces.size() / 2);
  for (const TEdge& E : Ball.Edges) {
    const double Z = MidPoint(Ball.Vertices[E.V1].Position, Ball.Vertices[E.V2].Position).z;
    if (std::abs(Z) < 1e-9) continue;
    EXPECT_EQ(E.Color, SwapRedBlue(Z < 0 ? 0xDD2222 : 0x2222DD));
  }
}

// After every frame the render bitmap and the display picture agree, and
// every pixel outside the balls' rectangles is the room: no trails.
TEST(FrameLoop, DirtyRectanglesLeaveNoTrails) {
  for (uint8_t Mode = 0; Mode < 4; ++Mode) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(Mode));
    TSaver S(200, 150, Mode, 6, 30, 77 + Mode);
    TFaultRecorder Faults;
    Initialize(S.G);
    std::vector<uint8_t> Covered(200 * 150);
    for (int Frame = 0; Frame < 300; ++Frame) {
      ProcessNextFrame(S.G);
      ASSERT_TRUE(SamePixels(S.G.World->Bitmap, S.G.DisplayBitmap)) << "frame " << Frame;
      std::fill(Covered.begin(), Covered.end(), 0);
      for (int32_t I = 0; I < S.G.NumBalls; ++I) {
        TRect R;
        if (!BoundingRect(S.G, I, R)) continue;
        for (int32_t Y = R.Top; Y < R.Bottom; ++Y) {
          for (int32_t X = R.Left; X < R.Right; ++X) Covered[Y * 200 + X] = 1;
        }
      }
      for (int32_t Y = 0; Y < 150; ++Y) {
        for (int32_t X = 0; X < 200; ++X) {
          if (Covered[Y * 200 + X]) continue;
          ASSERT_EQ(S.G.DisplayBitmap.Row(Y)[X], S.G.RenderBackground.Row(Y)[X])
              << "trail at " << X << "," << Y << " in frame " << Frame;
        }
      }
    }
    EXPECT_TRUE(Faults.Texts.empty());
  }
}

// A ball's rectangle is the one a vertex by vertex widening gives, for any
// set of projected vertices: fractions either side of a whole pixel,
// negative ones (truncated towards zero), whole values, values beyond the
// bounds' hold, and vertices that are not projected, whose positions count
// for nothing.
TEST(FrameLoop, BoundingRectIsTheVertexByVertexRectangle) {
  TSaver S(200, 150, 1, 1, 30);
  Initialize(S.G);
  std::vector<TVertex>& Vertices = S.G.World->Models[0].Vertices;
  const float Values[] = {-1e12f, -2e9f,  -150.5f, -3.7f, -0.6f,  -0.0f, 0,
                          0.4f,   0.5f,   1,       7.25f, 99.5f,  100,   149.9f,
                          150,    150.2f, 199.99f, 200,   201.5f, 3e9f};
  std::mt19937 Random(26);
  std::uniform_int_distribution<size_t> Pick(0, std::size(Values) - 1);
  std::uniform_int_distribution<int> Coin(0, 3);
  for (int Trial = 0; Trial < 2000; ++Trial) {
    TRect Expected = {100000, 100000, -100000, -100000};
    bool Found = false;
    for (TVertex& V : Vertices) {
      V.Projected = Coin(Random) != 0 && (Trial % 50 != 0);
      V.ScreenX = Values[Pick(Random)];
      V.ScreenY = Values[Pick(Random)];
      if (!V.Projected) continue;
      const auto Trunc = [](float F) { return int32_t(std::clamp(F, -1e9f, 1e9f)); };
      const auto Ceil = [](float F) { return int32_t(std::ceil(std::clamp(F, -1e9f, 1e9f))); };
      if (double(Expected.Left) > V.ScreenX) Expected.Left = Trunc(V.ScreenX);
      if (double(Expected.Right) < V.ScreenX) Expected.Right = Ceil(V.ScreenX);
      if (double(Expected.Top) > V.ScreenY) Expected.Top = Trunc(V.ScreenY);
      if (double(Expected.Bottom) < V.ScreenY) Expected.Bottom = Ceil(V.ScreenY);
      Found = true;
    }
    Expected = {std::max(Expected.Left, 0), std::max(Expected.Top, 0),
                std::min(Expected.Right, 200), std::min(Expected.Bottom, 150)};
    TRect R;
    ASSERT_EQ(BoundingRect(S.G, 0, R), Found) << "trial " << Trial;
    ASSERT_EQ(R.Left, Expected.Left) << "trial " << Trial;
    ASSERT_EQ(R.Top, Expected.Top) << "trial " << Trial;
    ASSERT_EQ(R.Right, Expected.Right) << "trial " << Trial;
    ASSERT_EQ(R.Bottom, Expected.Bottom) << "trial " << Trial;
  }
}

// The scene promises the renderer that byte 3 of its pictures is 0 and
// stays 0 (T3DWorld::Byte3Clear), so that the Gouraud filler writes pixels
// without reading them. The promise holds in every mode, and the frames are
// those of a world that reads and keeps byte 3.
TEST(FrameLoop, Byte3StaysClear) {
  const auto Clear = [](const TBitmap& B) {
    for (int32_t Y = 0; Y < B.Height(); ++Y) {
      for (int32_t X = 0; X < B.Width(); ++X) {
        if (B.Row(Y)[X] >> 24 != 0) return false;
      }
    }
    return true;
  };
  for (uint8_t Mode = 0; Mode < 4; ++Mode) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(Mode));
    TSaver Promised(200, 150, Mode, 6, 30, 91 + Mode), Kept(200, 150, Mode, 6, 30, 91 + Mode);
    Initialize(Promised.G);
    Initialize(Kept.G);
    ASSERT_TRUE(Promised.G.World->Byte3Clear);
    Kept.G.World->Byte3Clear = false;
    ASSERT_TRUE(Clear(Promised.G.RenderBackground));
    for (int Frame = 0; Frame < 100; ++Frame) {
      ProcessNextFrame(Promised.G);
      ProcessNextFrame(Kept.G);
      ASSERT_TRUE(Clear(Promised.G.World->Bitmap)) << "frame " << Frame;
      const TBitmap &A = Promised.G.DisplayBitmap, &B = Kept.G.DisplayBitmap;
      for (int32_t Y = 0; Y < A.Height(); ++Y) {
        ASSERT_TRUE(std::equal(A.Row(Y), A.Row(Y) + A.Width(), B.Row(Y)))
            << "frame " << Frame << ", row " << Y;
      }
    }
  }
}

TEST(FrameLoop, SameSeedSameFrames) {
  const auto Run = [](uint32_t Seed) {
    TSaver S(160, 120, 2, 4, 25, Seed);
    Initialize(S.G);
    for (int Frame = 0; Frame < 60; ++Frame) ProcessNextFrame(S.G);
    return S.G.DisplayBitmap;
  };
  const TBitmap A = Run(42), B = Run(42), C = Run(43);
  EXPECT_TRUE(SamePixels(A, B));
  EXPECT_FALSE(SamePixels(A, C));
}

// The whole scene pinned down: the room, the balls' seeding (the order of the
// random draws), the physics and the frame loop, after 30 frames.
TEST(FrameLoop, MatchesTheCommittedPictures) {
#if defined(KESTRINO_NO_GOLDENS)
  GTEST_SKIP() << "this build cannot read the golden images";
#else
  for (const auto& [Mode, Name] :
       {std::pair{uint8_t{2}, "scene-phong-30"}, {uint8_t{3}, "scene-wireframe-30"}}) {
    TSaver S(240, 180, Mode, 5, 30, 20261215);
    Initialize(S.G);
    for (int Frame = 0; Frame < 30; ++Frame) ProcessNextFrame(S.G);
    EXPECT_TRUE(MatchesGolden(S.G.DisplayBitmap, Name));
  }
#endif
}

TEST(FrameLoop, BallsThatLeaveThroughTheFrontComeBack) {
  TSaver S(160, 120, 1, 1, 20);
  Initialize(S.G);
  TBody& B = S.G.Physics->Bodies[0];
  // At exactly -100 the velocity stays; beyond it a new one points inwards.
  B.Position = {0, 0, -100};
  B.Velocity = {0, 0, -1};
  ProcessNextFrame(S.G);
  EXPECT_EQ(B.Velocity.z, -1);
  B.Position = {0, 0, -100.5};
  B.Velocity = {0, 0, -1};
  ProcessNextFrame(S.G);
  EXPECT_GE(B.Velocity.z, 5 - 1e-9);  // Random(50) + 5, after this frame's step
  EXPECT_EQ(B.Position.z, -100.5 + B.Velocity.z);
}

TEST(FrameLoop, NothingBeforeTheScene) {
  TSaverGlobals G;
  G.DisplayBitmap.SetSize(10, 10);
  ProcessNextFrame(G);  // ticks before activation are ignored
  EXPECT_FALSE(G.World);
}

// The pictures of Frames frames of Scene, one after each frame.
std::vector<TBitmap> StepScene(TScene& Scene, int Frames) {
  std::vector<TBitmap> Pictures;
  for (int Frame = 0; Frame < Frames; ++Frame) {
    Scene.ProcessNextFrame();
    Pictures.push_back(Scene.Picture());
  }
  return Pictures;
}

TSettings SceneSettings(uint8_t Mode, int32_t Balls) {
  TSettings Settings;
  Settings.RenderMode = Mode;
  Settings.NumBalls = Balls;
  Settings.Radius = 30;
  Settings.Restitution = 90;
  return Settings;
}

// Scenes share nothing: two stepping at once on two threads give the frames
// each gives alone. (Under ThreadSanitizer this also shows shared state.)
TEST(SceneObject, TwoScenesOnTwoThreadsGiveTheFramesOfEachAlone) {
  const auto Alone = [](uint8_t Mode, uint32_t Seed) {
    TScene Scene(200, 150, SceneSettings(Mode, 4), Seed);
    return StepScene(Scene, 20);
  };
  const std::vector<TBitmap> PhongAlone = Alone(2, 7), WireAlone = Alone(3, 8);

  std::vector<TBitmap> Phong, Wire;
  std::thread First([&] { Phong = Alone(2, 7); });
  std::thread Second([&] { Wire = Alone(3, 8); });
  First.join();
  Second.join();
  ASSERT_EQ(Phong.size(), PhongAlone.size());
  ASSERT_EQ(Wire.size(), WireAlone.size());
  for (size_t F = 0; F < Phong.size(); ++F) {
    EXPECT_TRUE(SamePixels(Phong[F], PhongAlone[F])) << "Phong frame " << F;
    EXPECT_TRUE(SamePixels(Wire[F], WireAlone[F])) << "wireframe frame " << F;
  }
}

// Reshaping builds the scene afresh for the new size from the same settings
// and seed: frame for frame the scene made at that size, whatever the old
// scene had done before.
TEST(SceneObject, ReshapeIsTheSceneMadeAtTheNewSize) {
  for (const uint8_t Mode : {uint8_t{0}, uint8_t{3}}) {
    TScene Reshaped(320, 240, SceneSettings(Mode, 3), 99);
    StepScene(Reshaped, 5);
    Reshaped.Reshape(173, 97);
    TScene Made(173, 97, SceneSettings(Mode, 3), 99);
    EXPECT_TRUE(SamePixels(Reshaped.Picture(), Made.Picture())) << "the room, mode " << int{Mode};
    const std::vector<TBitmap> A = StepScene(Reshaped, 8), B = StepScene(Made, 8);
    for (size_t F = 0; F < A.size(); ++F) {
      ASSERT_TRUE(SamePixels(A[F], B[F])) << "frame " << F << ", mode " << int{Mode};
    }
  }
}

// A scene drawn into a picture its owner made (a window's memory) draws
// there, and is the scene made with a picture of its own.
TEST(SceneObject, DrawsIntoTheOwnersPicture) {
  std::vector<uint32_t> Memory(90 * 70);
  TBitmap View;
  View.Attach(Memory.data(), 90, 70, 90);
  TScene Shown(View, SceneSettings(1, 2), 5);
  TScene Own(90, 70, SceneSettings(1, 2), 5);
  StepScene(Shown, 3);
  StepScene(Own, 3);
  EXPECT_EQ(Shown.Picture().Row(0), Memory.data());
  EXPECT_TRUE(SamePixels(Shown.Picture(), Own.Picture()));
}

// A bitmap that owns its pixels, handed to a scene, is drawn into, not
// copied: on the first build and on a rebuild for another bitmap.
TEST(SceneObject, DrawsIntoAnOwningBitmapItIsHanded) {
  TBitmap First(90, 70), Second(64, 48);
  TScene Shown(First, SceneSettings(2, 3), 8);
  TScene Own(90, 70, SceneSettings(2, 3), 8);
  StepScene(Shown, 3);
  StepScene(Own, 3);
  EXPECT_EQ(Shown.Picture().Row(0), First.Row(0));
  EXPECT_TRUE(SamePixels(First, Own.Picture()));

  Shown.Reshape(Second);
  Own.Reshape(64, 48);
  StepScene(Shown, 2);
  StepScene(Own, 2);
  EXPECT_EQ(Shown.Picture().Row(0), Second.Row(0));
  EXPECT_TRUE(SamePixels(Second, Own.Picture()));
}

// A scene on a rectangle of a larger bitmap draws the picture of a scene of
// that size inside the rectangle, row by row at the bitmap's stride, and
// leaves every pixel outside it alone.
TEST(SceneObject, DrawsOnlyInsideItsRectangleOfALargerBitmap) {
  constexpr uint32_t Outside = 0x00123456;
  const TRect R{13, 7, 13 + 70, 7 + 50};
  TBitmap Display(100, 80);
  Display.FillRect({0, 0, 100, 80}, Outside);
  const TBitmap Before = Display;
  TScene Shown(TBitmapView(Display).Sub(R), SceneSettings(3, 2), 21);
  TScene Own(70, 50, SceneSettings(3, 2), 21);
  StepScene(Shown, 3);
  StepScene(Own, 3);
  EXPECT_EQ(Shown.Picture().Row(0), Display.Row(R.Top) + R.Left);
  for (int32_t Y = 0; Y < Display.Height(); ++Y) {
    for (int32_t X = 0; X < Display.Width(); ++X) {
      const bool In = X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
      const uint32_t Expected = In ? Own.Picture().Row(Y - R.Top)[X - R.Left] : Before.Row(Y)[X];
      ASSERT_EQ(Display.Row(Y)[X], Expected) << "(" << X << ", " << Y << ")";
    }
  }
}

}  // namespace
}  // namespace Kestrino
