// Worlds rendering on several threads at once: each must give exactly the
// pixels it gives alone, and the faults of every thread must reach the one
// reporter. Run under ThreadSanitizer, these also show any state that the
// renderer shares between worlds.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/Fault.h"
#include "geometry/Global.h"
#include "geometry/ModelBuild.h"
#include "render/World3D.h"

namespace Kestrino {
namespace {

struct TLook {
  const char* Name;
  bool Smooth, Phong, Wireframe;
  uint8_t SuperSample;
  uint32_t Color;  // Windows colour of the first ball; the second is its complement
};

const TLook Looks[] = {
    {"flat", false, false, false, 0, 0x2080E0},
    {"Gouraud", true, false, false, 2, 0x30C040},
    {"Phong", true, true, false, 0, 0xE04020},
    {"wireframe", true, false, true, 4, 0xC0C0C0},
};

using TFrames = std::vector<std::vector<uint32_t>>;

// A world of two balls, one partly off the screen, rendered Frames times
// over a cleared bitmap with the balls turning between frames.
TFrames RenderFrames(const TLook& Look, int Frames) {
  T3DWorld World;
  World.SetViewport({0, 0, 160, 120});
  World.SetSuperSample(Look.SuperSample);
  World.Wireframe = Look.Wireframe;
  World.PhongShading = Look.Phong;
  World.LightPosition = {300, -500, -800};
  World.Diffuse = 90;
  World.Ambient = 50;
  World.BackgroundColor = 0x102030;
  World.Camera.Position = {0, 0, -600};
  World.Camera.NearDistance = 50;
  World.Camera.FarDistance = 5000;
  World.Camera.Focal = 300;
  World.Camera.SetupFrustum();
  World.Models.resize(2);
  BuildGeoSphere(World.Models[0], 3, 2, 90, Look.Color, Look.Smooth, Look.Wireframe);
  BuildGeoSphere(World.Models[1], 1, 2, 60, 0xFFFFFF - Look.Color, Look.Smooth, Look.Wireframe);
  World.Models[0].Translate({-40, 10, 0});
  World.Models[1].Translate({170, -60, 80});

  TFrames Result;
  for (int Frame = 0; Frame < Frames; ++Frame) {
    World.ClearBitmap();
    World.Render();
    std::vector<uint32_t>& Pixels = Result.emplace_back();
    for (int32_t Y = 0; Y < World.Bitmap.Height(); ++Y) {
      const uint32_t* Row = World.Bitmap.Row(Y);
      Pixels.insert(Pixels.end(), Row, Row + World.Bitmap.Width());
    }
    World.Models[0].Rotate(1, 0.11);
    World.Models[1].Rotate(0, -0.07);
  }
  return Result;
}

TEST(Threads, WorldsRenderTogetherAsAlone) {
  constexpr int Frames = 12;
  constexpr size_t Count = std::size(Looks);
  std::vector<TFrames> Alone;
  for (const TLook& Look : Looks) Alone.push_back(RenderFrames(Look, Frames));
  // Each look beside every look, itself included.
  for (size_t I = 0; I < Count; ++I) {
    for (size_t J = I; J < Count; ++J) {
      TFrames First, Second;
      std::thread Other([&] { Second = RenderFrames(Looks[J], Frames); });
      First = RenderFrames(Looks[I], Frames);
      Other.join();
      const std::string Pair = std::string(Looks[I].Name) + " beside " + Looks[J].Name;
      EXPECT_TRUE(First == Alone[I]) << Pair;
      EXPECT_TRUE(Second == Alone[J]) << Pair;
    }
  }
}

TEST(Threads, FaultsOfEveryThreadAreRecorded) {
  constexpr int PerThread = 300;
  TFaultRecorder Recorder;
  const auto Fault = [] {
    for (int I = 0; I < PerThread; ++I) UnitVector(TVector{});
  };
  std::thread Other(Fault);
  Fault();
  Other.join();
  ASSERT_EQ(Recorder.Texts.size(), 2u * PerThread);
  for (const std::string& Text : Recorder.Texts) EXPECT_EQ(Text, "Exception in UnitVector Method");
}

}  // namespace
}  // namespace Kestrino
