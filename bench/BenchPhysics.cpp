// Physics speed: one frame's Step for the settings dialog's largest scene.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "physics/Physics3D.h"

namespace Kestrino {
namespace {

// Twenty balls in the five planes of the saver's room, already moving about:
// seeded as the scene does, then run for a few hundred frames with the frame
// loop's relaunch through the open front.
TPhysics MakeRoom() {
  TPhysics P;
  P.Gravity = 2;
  P.RestitutionFactor = 0.85;
  P.SetPlaneCount(5);
  P.Planes = {{{0, -1, 0}, {0, 400, 0}},
              {{1, 0, 0}, {-700, 0, 0}},
              {{-1, 0, 0}, {700, 0, 0}},
              {{0, 0, -1}, {0, 0, 2400}},
              {{0, 1, 0}, {0, -600, 0}}};
  P.SetBodyCount(20);
  std::mt19937 Generator(7);
  const auto Random = [&Generator](uint32_t N) { return static_cast<double>(Generator() % N); };
  for (TBody& B : P.Bodies) {
    B.Radius = 44;
    B.Velocity = {Random(100) - 20, Random(200) - 10, Random(50) + 5};
  }
  for (int Frame = 0; Frame < 500; ++Frame) {
    for (TBody& B : P.Bodies) {
      if (B.Position.z < -100) B.Velocity = {Random(100) - 50, Random(200) - 100, Random(50) + 5};
    }
    P.Step();
  }
  return P;
}

void BM_PhysicsStep20Balls(benchmark::State& State) {
  TPhysics P = MakeRoom();
  const std::vector<TBody> Start = P.Bodies;
  int Frames = 0;
  for (auto _ : State) {
    // Without the frame loop's relaunch the balls would drift out of the
    // room in a few thousand frames; going back to the start keeps them in.
    // Copying twenty bodies into the same array allocates nothing.
    if (++Frames == 1024) {
      Frames = 0;
      P.Bodies = Start;
    }
    P.Step();
    benchmark::DoNotOptimize(P.Bodies.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PhysicsStep20Balls)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace Kestrino
