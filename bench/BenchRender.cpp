// Renderer speed: fill rates of the three fillers, frames of 20 large balls,
// and the one-time supersampled render of the room.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "geometry/ModelBuild.h"
#include "render/World3D.h"
#include "shell/Scene.h"

namespace Kestrino {
namespace {

// This machine shares its cores: besides the median, report the fastest
// repetition, the run least disturbed by neighbours.
double Fastest(const std::vector<double>& Times) {
  return *std::min_element(Times.begin(), Times.end());
}

// The scene's camera and light for a display of Width x Height, in display
// units (the room is designed at 640 x 480 and stretched).
void SetUpSceneWorld(T3DWorld& World, int32_t Width, int32_t Height) {
  const double ScaleX = Width / 640.0, ScaleY = Height / 480.0;
  World.SetViewport({0, 0, Width, Height});
  World.LightPosition = {300 * ScaleX, -300 * ScaleX, 0};
  World.Diffuse = 80;
  World.Ambient = 60;
  World.Camera.Position = {0, -100 * ScaleY, -645 * ScaleY};
  World.Camera.NearDistance = 100 * ScaleY;
  World.Camera.FarDistance = 10000 * ScaleY;
  World.Camera.Focal = static_cast<int32_t>(std::nearbyint(600 * ScaleY));
  World.Camera.SetupFrustum();
}

// ---- Fill rate on large triangles -----------------------------------------

struct TFillTarget {
  T3DWorld World;
  TFillTarget() { World.SetViewport({0, 0, 1920, 1080}); }
  // Pixels the benchmark triangle covers.
  int64_t Covered() const {
    int64_t N = 0;
    for (int32_t Y = 0; Y < 1080; ++Y) {
      for (int32_t X = 0; X < 1920; ++X) N += World.Bitmap.Row(Y)[X] != 0;
    }
    return N;
  }
};

// Times Draw, a fill of the target, and reports the pixels it covers a second.
template <class TDraw>
void RunFill(benchmark::State& State, TFillTarget& T, TDraw&& Draw) {
  Draw();
  const int64_t Pixels = T.Covered();
  for (auto _ : State) {
    Draw();
    benchmark::ClobberMemory();
  }
  State.counters["Mpixel/s"] =
      benchmark::Counter(double(Pixels) * State.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Two triangles that together cover a wide quadrilateral of ~1.1 Mpixel.
const float Corners[2][3][2] = {{{60, 40}, {1860, 140}, {300, 1040}},
                                {{1860, 140}, {1700, 1000}, {300, 1040}}};

void BM_FlatPoly(benchmark::State& State) {
  TFillTarget T;
  const auto Draw = [&] {
    for (const auto& C : Corners) {
      const TScreenPoint Tri[3] = {{C[0][0], C[0][1]}, {C[1][0], C[1][1]}, {C[2][0], C[2][1]}};
      T.World.FlatPoly(1919, 1079, Tri, 0x00336699);
    }
  };
  RunFill(State, T, Draw);
}
BENCHMARK(BM_FlatPoly)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

void BM_GouraudPoly(benchmark::State& State) {
  TFillTarget T;
  const uint32_t Colors[3] = {0x00204080, 0x00C0E0FF, 0x00806040};
  const auto Draw = [&] {
    for (const auto& C : Corners) {
      const TGouraudPoint Tri[3] = {{C[0][0], C[0][1], Colors[0]},
                                    {C[1][0], C[1][1], Colors[1]},
                                    {C[2][0], C[2][1], Colors[2]}};
      T.World.GouraudPoly(1919, 1079, Tri);
    }
  };
  RunFill(State, T, Draw);
}
BENCHMARK(BM_GouraudPoly)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

void BM_PhongPoly(benchmark::State& State) {
  TFillTarget T;
  const TVectorS Normals[3] = {UnitVectorS({-0.3f, -0.4f, -1}), UnitVectorS({0.5f, -0.2f, -1}),
                               UnitVectorS({0.1f, 0.6f, -1})};
  const auto Draw = [&] {
    for (const auto& C : Corners) {
      TPhongPoint Tri[3];
      for (int K = 0; K < 3; ++K) {
        Tri[K].X = C[K][0];
        Tri[K].Y = C[K][1];
        Tri[K].Normal = Normals[K];
      }
      Tri[0].LightVector = {300, -300, -1000};
      Tri[0].ViewVector = {0, 0, 1000};
      T.World.PhongPoly(1919, 1079, Tri, 170, 200, 80, 60, 60, 40);
    }
  };
  RunFill(State, T, Draw);
}
BENCHMARK(BM_PhongPoly)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

// ---- 20 balls of radius 200 over a 1920 x 1080 frame -----------------------

// Mode: 0 flat, 1 Gouraud, 2 Phong, 3 wireframe.
void BM_Render20Balls(benchmark::State& State) {
  const int Mode = static_cast<int>(State.range(0));
  T3DWorld World;
  SetUpSceneWorld(World, 1920, 1080);
  World.Wireframe = Mode == 3;
  World.PhongShading = Mode == 2;
  World.Models.assign(20, T3DModel());
  BuildGeoSphere(World.Models[0], 1, 3, 200, 0xAAAAE8, true, true);
  World.Models[0].SpecularIntensity = 60;
  World.Models[0].SpecularExponent = 40;
  for (TFace& F : World.Models[0].Faces) {
    F.Smooth = Mode != 0;
    if (F.Center.y > 0) F.Color = RGBToHSL(SwapRedBlue(0xFCDDDD));
  }
  for (int K = 1; K < 20; ++K) World.Models[K].Assign(World.Models[0]);
  // Five columns by four rows across the room, at varied depths and turns.
  for (int K = 0; K < 20; ++K) {
    T3DModel& Ball = World.Models[K];
    Ball.Rotate(0, -std::numbers::pi / 2 + 0.3 * K);
    Ball.Rotate(1, 0.7 * K);
    Ball.Translate({(K % 5 - 2) * 700.0, (K / 5 - 1.5) * 500.0, 1500.0 + 400 * (K % 3)});
  }
  for (auto _ : State) {
    World.Render();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Render20Balls)
    ->ComputeStatistics("min", Fastest)
    ->ArgName("mode")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

// ---- The room, once, at 3840 x 2160 with supersampling 2 --------------------

void BM_RoomRender4K(benchmark::State& State) {
  const int32_t Width = 3840, Height = 2160;
  const double ScaleX = Width / 640.0, ScaleY = Height / 480.0;
  T3DWorld World;
  SetUpSceneWorld(World, Width, Height);
  World.SetSuperSample(2);
  BuildRoomModels(World.Models, mdGouraud);
  for (T3DModel& M : World.Models) ScaleToDisplay(M, ScaleX, ScaleY);
  for (auto _ : State) {
    World.Render();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RoomRender4K)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrino
