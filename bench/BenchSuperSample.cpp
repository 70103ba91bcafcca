#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "render/World3D.h"

namespace Kestrino {
namespace {

// A supersampling world of Width x Height whose enlarged target holds a
// fixed pattern, so that every run reduces the same pixels.
void MakeWorld(T3DWorld& World, int32_t Width, int32_t Height, uint8_t Level) {
  World.SetViewport({0, 0, Width, Height});
  World.SetSuperSample(Level);
  uint32_t Seed = 12345;
  for (int32_t Y = 0; Y < World.SuperBitmap.Height(); ++Y) {
    uint32_t* Row = World.SuperBitmap.Row(Y);
    for (int32_t X = 0; X < World.SuperBitmap.Width(); ++X) {
      Seed = Seed * 134775813u + 1;
      Row[X] = Seed >> 8;
    }
  }
}

void ReduceBenchmark(benchmark::State& State, int32_t Width, int32_t Height, uint8_t Level) {
  T3DWorld World;
  MakeWorld(World, Width, Height, Level);
  for (auto _ : State) {
    World.SuperSampleBitmap();
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Width * Height);
  State.SetBytesProcessed(State.iterations() * int64_t{World.SuperBitmap.Width()} *
                          World.SuperBitmap.Height() * 4);
}

// The room of the saver on a 4K display.
void BM_SuperSample2_3840x2160(benchmark::State& State) { ReduceBenchmark(State, 3840, 2160, 2); }
BENCHMARK(BM_SuperSample2_3840x2160)->Unit(benchmark::kMillisecond);

// The ball of the settings preview.
void BM_SuperSample4_113x113(benchmark::State& State) { ReduceBenchmark(State, 113, 113, 4); }
BENCHMARK(BM_SuperSample4_113x113)->Unit(benchmark::kMicrosecond);

// A wireframe frame's worth of edges: slanted lines about 50 pixels long in
// every direction, scattered over a full-HD target.
void BM_DrawLine_1920x1080(benchmark::State& State) {
  constexpr int32_t Width = 1920, Height = 1080, Lines = 400;
  T3DWorld World;
  World.SetViewport({0, 0, Width, Height});
  struct TLine {
    int32_t X1, Y1, X2, Y2;
  };
  std::vector<TLine> Edges;
  uint32_t Seed = 98765;
  auto Next = [&Seed](uint32_t Range) {
    Seed = Seed * 134775813u + 1;
    return static_cast<int32_t>((Seed >> 8) % Range);
  };
  while (static_cast<int32_t>(Edges.size()) < Lines) {
    const double Angle = Next(3600) * std::numbers::pi / 1800;
    const int32_t X1 = 60 + Next(Width - 120), Y1 = 60 + Next(Height - 120);
    const int32_t X2 = X1 + static_cast<int32_t>(std::lround(50 * std::cos(Angle)));
    const int32_t Y2 = Y1 + static_cast<int32_t>(std::lround(50 * std::sin(Angle)));
    // Slanted only: horizontal and vertical lines go to the pen.
    if (X1 != X2 && Y1 != Y2) Edges.push_back({X1, Y1, X2, Y2});
  }
  for (auto _ : State) {
    for (const TLine& L : Edges)
      World.DrawLine(L.X1, L.Y1, L.X2, L.Y2, Width, Height, 200, 180, 40);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Lines);
}
BENCHMARK(BM_DrawLine_1920x1080)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrino
