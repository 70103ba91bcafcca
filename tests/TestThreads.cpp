// Worlds rendering on several threads at once: each must give exactly the
// pixels it gives alone, and the faults of every thread must reach the one
// reporter. Run under ThreadSanitizer, these also show any state that the
// renderer shares between worlds. The scene sets' threads: as many as the
// processors the process may use, and their faults told on the caller's
// thread.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/Fault.h"
#include "geometry/Global.h"
#include "geometry/ModelBuild.h"
#include "platform/cpus/UsableCpus.h"
#include "render/World3D.h"
#include "shell/SceneSet.h"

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

// Every report, with the thread that made it, while it lives.
struct TReportLog {
  std::vector<std::string> Texts;
  std::vector<std::thread::id> Threads;
  TFaultReporter Previous = SetFaultReporter([this](const char* Text) {
    Texts.emplace_back(Text);
    Threads.push_back(std::this_thread::get_id());
  });
  ~TReportLog() { SetFaultReporter(std::move(Previous)); }
};

// Pixel memory that reports every block it hands out, by size, on the
// thread that asks for it: a scene's own report, made inside its work, and
// different for scenes of different sizes.
struct TReportingPixels {
  TPixelMemory Previous = SetPixelMemory({Allocate, Release});
  ~TReportingPixels() { SetPixelMemory(Previous); }

  static void* Allocate(size_t Bytes, bool Scratch) {
    ReportFault(((Scratch ? "scratch " : "pixels ") + std::to_string(Bytes)).c_str());
    return std::calloc(Bytes, 1);
  }
  static void Release(void* Block, size_t, bool) { std::free(Block); }
};

TEST(Threads, SceneFaultsAreToldOnTheCallersThreadInSceneOrder) {
  const std::vector<TRect> Rects{
      {0, 0, 48, 36}, {48, 0, 80, 24}, {80, 0, 100, 16}, {0, 36, 64, 84}};
  constexpr uint32_t RunSeed = 9;
  TSettings Settings;
  Settings.NumBalls = 2;
  Settings.Radius = 10;
  Settings.RenderMode = 1;  // Gouraud: the room is supersampled, in scratch memory
  TBitmap Picture(100, 84);
  const TReportingPixels Pixels;

  // What each scene reports when built alone on this thread, scene by scene.
  std::vector<std::string> Expected;
  {
    const TReportLog Log;
    for (size_t K = 0; K < Rects.size(); ++K) {
      const TRect& R = Rects[K];
      TBitmap View;
      View.Attach(Picture.Row(R.Top) + R.Left, R.Right - R.Left, R.Bottom - R.Top,
                  Picture.Stride());
      const TScene Alone(View, Settings, SceneSeed(RunSeed, static_cast<int32_t>(K)));
    }
    Expected = Log.Texts;
  }
  ASSERT_GE(Expected.size(), Rects.size());

  // The scenes' threads race each other; the reports come in one order.
  for (int Run = 0; Run < 8; ++Run) {
    const TReportLog Log;
    TSceneSet Set(Picture, Rects, Settings, RunSeed, 4);
    ASSERT_EQ(Set.ThreadCount(), 4);
    EXPECT_EQ(Log.Texts, Expected) << "run " << Run;
    for (const std::thread::id& Thread : Log.Threads) {
      EXPECT_EQ(Thread, std::this_thread::get_id()) << "run " << Run;
    }
  }
}

// The processors this process may use, set and put back as taskset sets
// them: on Linux the affinity of the calling thread (which the threads it
// starts inherit), on Windows that of the process.
class TAffinity {
 public:
  TAffinity() {
#ifdef _WIN32
    DWORD_PTR System = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &Saved, &System);
    for (int I = 0; I < int(sizeof Saved * 8); ++I) {
      if (Saved >> I & 1) Allowed.push_back(I);
    }
#else
    CPU_ZERO(&Saved);
    sched_getaffinity(0, sizeof Saved, &Saved);
    for (int I = 0; I < CPU_SETSIZE; ++I) {
      if (CPU_ISSET(I, &Saved)) Allowed.push_back(I);
    }
#endif
  }
  ~TAffinity() {
#ifdef _WIN32
    SetProcessAffinityMask(GetCurrentProcess(), Saved);
#else
    sched_setaffinity(0, sizeof Saved, &Saved);
#endif
  }
  TAffinity(const TAffinity&) = delete;
  TAffinity& operator=(const TAffinity&) = delete;

  // Limits the process to the first Count of the processors it had.
  bool UseFirst(size_t Count) {
#ifdef _WIN32
    DWORD_PTR Mask = 0;
    for (size_t I = 0; I < Count; ++I) Mask |= DWORD_PTR{1} << Allowed[I];
    return SetProcessAffinityMask(GetCurrentProcess(), Mask) != 0;
#else
    cpu_set_t Set;
    CPU_ZERO(&Set);
    for (size_t I = 0; I < Count; ++I) CPU_SET(Allowed[I], &Set);
    return sched_setaffinity(0, sizeof Set, &Set) == 0;
#endif
  }

  std::vector<int> Allowed;

 private:
#ifdef _WIN32
  DWORD_PTR Saved = 0;
#else
  cpu_set_t Saved;
#endif
};

TEST(Threads, SceneThreadsFollowTheUsableCpus) {
  TAffinity Affinity;
  ASSERT_FALSE(Affinity.Allowed.empty());
  const std::vector<TRect> Rects{{0, 0, 32, 24}, {32, 0, 64, 24}, {64, 0, 96, 24}};
  TSettings Settings;
  Settings.NumBalls = 1;
  Settings.RenderMode = 3;
  TBitmap Picture(96, 24);
  for (const size_t Count : {size_t{1}, size_t{2}, Affinity.Allowed.size()}) {
    if (Count > Affinity.Allowed.size()) continue;
    ASSERT_TRUE(Affinity.UseFirst(Count)) << Count;
    EXPECT_EQ(UsableCpuCount(), static_cast<int32_t>(Count));
    const TSceneSet Set(Picture, Rects, Settings, 1, UsableCpuCount());
    EXPECT_EQ(Set.ThreadCount(), static_cast<int32_t>(std::min<size_t>(Count, Rects.size())))
        << Count << " processors";
  }
}

}  // namespace
}  // namespace Kestrino
