// The pseudo-random generator of the scene: a 32-bit linear congruential
// generator, the same on every platform, so that a run can be repeated from
// its seed.
//
//   each draw:   Seed := Seed x 134775813 + 1 (mod 2^32)
//   Random(n):   (Seed x n) shr 32, a 64-bit product, after the update: 0 .. n - 1
//   NextDouble:  Seed x 2^-32, after the update: [0, 1)
#pragma once

#include <cstdint>

namespace Kestrino {

class TRandom {
 public:
  explicit TRandom(uint32_t Seed = 0) : State(Seed) {}

  void SetSeed(uint32_t Seed) { State = Seed; }
  uint32_t Seed() const { return State; }

  // An integer from 0 to N - 1, for N >= 1.
  int32_t Random(int32_t N) {
    Advance();
    return static_cast<int32_t>((uint64_t{State} * static_cast<uint32_t>(N)) >> 32);
  }

  // A uniform value in [0, 1).
  double NextDouble() {
    Advance();
    return State * (1.0 / 4294967296.0);
  }

 private:
  void Advance() { State = State * 134775813u + 1u; }

  uint32_t State;
};

}  // namespace Kestrino
