// The saver's own costs: building the scene, and one frame of the animation
// (restore, move, step, render, copy) at the sizes and loads users run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "platform/posix/HugePages.h"
#include "shell/SaverGlobals.h"
#include "shell/Scene.h"
#include "shell/SceneSet.h"

namespace Kestrino {
namespace {

// Measured as the Linux front ends run: bitmaps in huge pages.
const bool HugePages = (UseHugePagesForPixels(), true);

double Fastest(const std::vector<double>& Times) {
  return *std::min_element(Times.begin(), Times.end());
}

void SetUpSaver(TSaverGlobals& G, const benchmark::State& State) {
  G.DisplayBitmap.SetSize(static_cast<int32_t>(State.range(0)),
                          static_cast<int32_t>(State.range(1)));
  G.NumBalls = static_cast<int32_t>(State.range(2));
  G.Radius = static_cast<int32_t>(State.range(3));
  G.RenderMode = static_cast<uint8_t>(State.range(4));
  G.SeedSource = [] { return 2024u; };
}

// Arguments: width, height, balls, radius, mode (0 flat, 1 Gouraud, 2 Phong,
// 3 wireframe).
void BM_ProcessNextFrame(benchmark::State& State) {
  TSaverGlobals G;
  SetUpSaver(G, State);
  Initialize(G);
  // Let the balls fly in before timing; the timed frames then average over
  // whatever the scene does next.
  for (int K = 0; K < 30; ++K) ProcessNextFrame(G);
  for (auto _ : State) ProcessNextFrame(G);
}

void FrameArgs(benchmark::internal::Benchmark* B) {
  B->ArgNames({"w", "h", "balls", "radius", "mode"});
  for (int Mode = 0; Mode < 4; ++Mode) B->Args({1920, 1080, 5, 100, Mode});
  for (int Mode = 0; Mode < 4; ++Mode) B->Args({3840, 2160, 20, 200, Mode});
}
BENCHMARK(BM_ProcessNextFrame)
    ->Apply(FrameArgs)
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMillisecond);

void BM_Initialize(benchmark::State& State) {
  for (auto _ : State) {
    TSaverGlobals G;
    SetUpSaver(G, State);
    Initialize(G);
  }
}
BENCHMARK(BM_Initialize)
    ->ArgNames({"w", "h", "balls", "radius", "mode"})
    ->Args({1920, 1080, 5, 100, 2})
    ->Args({3840, 2160, 20, 200, 2})
    ->Args({3840, 2160, 20, 200, 3})
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMillisecond);

// Two monitors side by side, 1920 x 1080 and 1280 x 1024, a scene on each,
// on one thread or on two. Arguments: threads, balls, radius, mode.
void BM_TwoMonitors(benchmark::State& State) {
  TSettings Settings;
  Settings.NumBalls = static_cast<int32_t>(State.range(1));
  Settings.Radius = static_cast<int32_t>(State.range(2));
  Settings.RenderMode = static_cast<uint8_t>(State.range(3));
  TBitmap Picture(3200, 1080);
  TSceneSet Set(Picture, {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}, Settings, 2024,
                static_cast<int32_t>(State.range(0)));
  for (int K = 0; K < 30; ++K) Set.ProcessNextFrame();
  for (auto _ : State) Set.ProcessNextFrame();
}
BENCHMARK(BM_TwoMonitors)
    ->ArgNames({"threads", "balls", "radius", "mode"})
    ->Args({1, 20, 200, 2})
    ->Args({2, 20, 200, 2})
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace Kestrino
