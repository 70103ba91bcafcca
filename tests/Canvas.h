// A drawing target for renderer tests: a world whose drawing target is a
// view into a larger buffer, so that a guard band of known pixels surrounds
// it on every side and any write outside the target shows.
#pragma once

#include <cstdint>
#include <vector>

#include "render/World3D.h"

namespace Kestrino {

class TGuardedCanvas {
 public:
  static constexpr uint32_t Guard = 0xA5C3E1F0u;
  static constexpr int32_t Band = 64;

  TGuardedCanvas(int32_t AWidth, int32_t AHeight, uint32_t Fill = 0)
      : Width(AWidth),
        Height(AHeight),
        Stride(Width + 2 * Band),
        Memory(static_cast<size_t>(Stride) * (Height + 2 * Band), Guard) {
    World.SetViewport({0, 0, Width, Height});
    World.Bitmap.Attach(&Memory[static_cast<size_t>(Band) * Stride + Band], Width, Height, Stride);
    World.DrawRows = World.Bitmap.Scanlines();
    World.Bitmap.FillRect({0, 0, Width, Height}, Fill);
  }

  // Whether every pixel outside the target still holds the guard value.
  bool GuardIntact() const {
    for (int32_t Y = 0; Y < Height + 2 * Band; ++Y) {
      for (int32_t X = 0; X < Stride; ++X) {
        const bool Inside = Y >= Band && Y < Band + Height && X >= Band && X < Band + Width;
        if (!Inside && Memory[static_cast<size_t>(Y) * Stride + X] != Guard) return false;
      }
    }
    return true;
  }

  uint32_t Pixel(int32_t X, int32_t Y) const { return World.Bitmap.Row(Y)[X]; }

  const int32_t Width, Height, Stride;
  std::vector<uint32_t> Memory;
  T3DWorld World;
};

}  // namespace Kestrino
