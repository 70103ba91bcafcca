#include <benchmark/benchmark.h>

#include "geometry/ModelBuild.h"

namespace Kestrino {
namespace {

// The scene's first ball: an octahedron split three times, with edges.
void BM_BuildGeoSphereLevel3(benchmark::State& State) {
  for (auto _ : State) {
    T3DModel M;
    BuildGeoSphere(M, 1, 3, 100, 0xAAAAE8, true, true);
    benchmark::DoNotOptimize(M.Edges.data());
  }
}
BENCHMARK(BM_BuildGeoSphereLevel3)->Unit(benchmark::kMicrosecond);

// What every ball costs per frame besides drawing: move and turn its model.
void BM_MoveBallModel(benchmark::State& State) {
  T3DModel M;
  BuildGeoSphere(M, 1, 3, 100, 0xAAAAE8, true, true);
  const TMatrix R = RotationMatrix(UnitVector({1, 2, 3}), 0.05);
  for (auto _ : State) {
    M.Translate({0.5, -0.25, 0.125});
    M.RotateByMatrix(R);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MoveBallModel)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrino
