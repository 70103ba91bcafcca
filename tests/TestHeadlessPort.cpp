// The saver's loop over the headless port, as kestrino-render runs it: the
// pictures it hands out are the scenes' own frames, one a frame, in order,
// on the virtual clock, and the run ends when it must.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "Pictures.h"
#include "platform/headless/HeadlessPort.h"
#include "shell/Monitors.h"
#include "shell/RunContext.h"
#include "shell/SaverLoop.h"
#include "shell/Scene.h"

namespace Kestrino {
namespace {

constexpr uint32_t RunSeed = 4242;

// A picture the port handed out, kept, and when on the port's clock.
struct TShot {
  int32_t Frame = 0;
  TBitmap Picture;
  TRect Screen;
  std::chrono::milliseconds At{};
};

struct TRun {
  std::vector<TShot> Shots;
  int32_t LoopFrames = 0;
  bool Failed = false;
  std::string Unshowable;
};

// Frames frames of the saver in rmHack on Monitors; the sink refuses the
// picture RefusedFrame when there is one.
TRun RunHeadless(const TMonitorList& Monitors, const TSettings& Settings, int32_t Frames,
                 std::optional<int32_t> RefusedFrame = std::nullopt) {
  TRun Result;
  TFakeSettingsFile File;
  THeadlessServices Os(File, 2);
  THeadlessPort* Seen = nullptr;
  THeadlessPort Port(Monitors, Frames, [&](TBitmapView Picture, const TRect& Screen, int32_t K) {
    TBitmap View;
    View.Attach(Picture);
    const auto At =
        std::chrono::duration_cast<std::chrono::milliseconds>(Seen->Now().time_since_epoch());
    Result.Shots.push_back({K, Cut(View, {0, 0, View.Width(), View.Height()}), Screen, At});
    return K != RefusedFrame;
  });
  Seen = &Port;
  const TRunContext Context{
      .Mode = rmHack, .Settings = Settings, .SeedSource = [] { return RunSeed; }};
  TSaverLoop Loop(Context, Os, Port);
  Loop.Run();
  Result.LoopFrames = Loop.Frames();
  Result.Failed = Port.Failed();
  Result.Unshowable = Port.Unshowable();
  return Result;
}

TEST(HeadlessPort, PicturesAreTheScenesFramesOneAFrameOnTheFrameClock) {
  struct TCase {
    const char* Name;
    TMonitorList Monitors;  // the first the primary
    uint8_t MonitorsSetting;
    uint8_t Mode;
    int32_t Frames;
    // Where a scene is, in virtual-screen coordinates, in the order of the
    // scenes' seeds; the rest of the picture stays black.
    std::vector<TRect> Scenes;
  };
  const TRect Primary{0, 0, 160, 120}, Second{-96, 30, 0, 110};
  const TCase Cases[] = {
      {"one monitor", {{Primary, true}}, mmEach, mdFlat, 6, {Primary}},
      {"one monitor, no frames", {{Primary, true}}, mmEach, mdPhong, 0, {Primary}},
      {"a scene on each",
       {{Primary, true}, {Second, false}},
       mmEach,
       mdGouraud,
       5,
       {Primary, Second}},
      {"the primary only",
       {{Primary, true}, {Second, false}},
       mmPrimary,
       mdWireframe,
       4,
       {Primary}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSettings Settings;
    Settings.NumBalls = 4;
    Settings.Radius = 30;
    Settings.RenderMode = C.Mode;
    Settings.Monitors = C.MonitorsSetting;
    const TRun Run = RunHeadless(C.Monitors, Settings, C.Frames);
    EXPECT_FALSE(Run.Failed);
    EXPECT_EQ(Run.LoopFrames, C.Frames);
    ASSERT_EQ(Run.Shots.size(), static_cast<size_t>(C.Frames) + 1);

    const TRect Screen = MonitorBounds(C.Monitors);
    std::vector<TScene> Scenes;
    for (size_t K = 0; K < C.Scenes.size(); ++K) {
      const TRect& R = C.Scenes[K];
      Scenes.emplace_back(R.Right - R.Left, R.Bottom - R.Top, Settings,
                          SceneSeed(RunSeed, static_cast<int32_t>(K)));
    }
    // White where a scene draws.
    TBitmap Mask(Screen.Right - Screen.Left, Screen.Bottom - Screen.Top);
    for (const TRect& R : C.Scenes) Mask.FillRect(RelativeTo(R, Screen), 0xFFFFFF);
    for (int32_t Frame = 0; Frame <= C.Frames; ++Frame) {
      const TShot& Shot = Run.Shots[static_cast<size_t>(Frame)];
      SCOPED_TRACE("picture " + std::to_string(Frame));
      // The background first, then each frame once, FrameInterval apart.
      EXPECT_EQ(Shot.Frame, Frame);
      EXPECT_EQ(Shot.At, Frame * FrameInterval);
      EXPECT_EQ(Shot.Screen, Screen);
      if (Frame > 0) {
        for (TScene& S : Scenes) S.ProcessNextFrame();
      }
      for (size_t K = 0; K < Scenes.size(); ++K) {
        EXPECT_TRUE(
            SamePixels(Cut(Shot.Picture, RelativeTo(C.Scenes[K], Screen)), Scenes[K].Picture()))
            << "scene " << K;
      }
      // Where no scene draws, the picture is black.
      for (int32_t Y = 0; Y < Mask.Height(); ++Y) {
        for (int32_t X = 0; X < Mask.Width(); ++X) {
          if (Mask.Row(Y)[X] == 0) {
            ASSERT_EQ(Shot.Picture.Row(Y)[X], 0u) << X << ", " << Y;
          }
        }
      }
    }
  }
}

TEST(HeadlessPort, ARefusedPictureEndsTheRunThere) {
  struct TCase {
    int32_t Refused;
    int32_t LoopFrames;  // drawn before the run ended
  };
  // The background refused: no frame is drawn. A frame refused: none after it.
  for (const TCase C : {TCase{0, 0}, TCase{1, 1}, TCase{3, 3}}) {
    SCOPED_TRACE(C.Refused);
    const TRun Run = RunHeadless({{{0, 0, 64, 48}, true}}, TSettings{}, 8, C.Refused);
    EXPECT_TRUE(Run.Failed);
    EXPECT_EQ(Run.Unshowable, "");
    EXPECT_EQ(Run.LoopFrames, C.LoopFrames);
    ASSERT_EQ(Run.Shots.size(), static_cast<size_t>(C.Refused) + 1);
    EXPECT_EQ(Run.Shots.back().Frame, C.Refused);
  }
}

TEST(HeadlessPort, MonitorsTooLargeEndTheRunWithTheReason) {
  const TRun Run = RunHeadless(
      {{{0, 0, MaxDisplaySide, 40}, true}, {{MaxDisplaySide, 0, MaxDisplaySide + 8, 40}}},
      TSettings{}, 5);
  EXPECT_TRUE(Run.Failed);
  EXPECT_TRUE(Run.Shots.empty());
  EXPECT_EQ(Run.LoopFrames, 0);
  EXPECT_NE(Run.Unshowable.find("spanning 16392x40"), std::string::npos) << Run.Unshowable;
}

}  // namespace
}  // namespace Kestrino
