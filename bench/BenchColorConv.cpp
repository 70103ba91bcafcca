/*
 * Times three colour conversions, one value per iteration: HSL to RGB, the same with the hue set
 * beforehand, and RGB to HSL. Both HSL runs walk the same sample table, built before timing
 * starts, so their rates can be compared.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/ColorConv.h"

namespace Kestrino {
namespace {

// A fixed spread of triples, so that every branch of the channel ramp runs.
std::vector<THSL> SampleColours() {
  std::vector<THSL> Colours;
  uint32_t Seed = 12345;
  for (int K = 0; K < 4096; ++K) {
    Seed = Seed * 134775813u + 1;
    // The low bit set here keeps the third byte odd, so it is never zero.
    Colours.push_back({static_cast<uint8_t>(Seed >> 24), static_cast<uint8_t>(Seed >> 16),
                       static_cast<uint8_t>(Seed >> 8 | 1)});
  }
  return Colours;
}

void BM_HSLToRGB(benchmark::State& State) {
  const std::vector<THSL> Colours = SampleColours();
  size_t K = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(HSLToRGB(Colours[K]));
    // The mask wraps the index only because the table's 4096 entries are a power of two.
    K = (K + 1) & 4095;
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_HSLToRGB);

void BM_HSLToRGBPresetHue(benchmark::State& State) {
  const std::vector<THSL> Colours = SampleColours();
  TPresetHue Preset;
  Preset.SetHSLHue(17);
  size_t K = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(Preset.HSLToRGBPresetHue(Colours[K]));
    K = (K + 1) & 4095;
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_HSLToRGBPresetHue);

void BM_RGBToHSL(benchmark::State& State) {
  uint32_t P = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(RGBToHSL(P));
    // An odd step modulo 2^24 visits every 24-bit value before repeating.
    P = (P + 0x010307) & 0xFFFFFF;
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_RGBToHSL);

}  // namespace
}  // namespace Kestrino
