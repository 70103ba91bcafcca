// The colour types every unit shares, and the conversions into them.
//
// Two 32-bit colour forms meet here:
//  - a Windows colour, 0x00BBGGRR (byte 0 red), as constants and settings
//    express colours;
//  - a pixel value, 0x00RRGGBB: in memory the bytes blue, green, red and one
//    byte without meaning, exactly one pixel of a 32-bit bitmap row.
// `SwapRedBlue` turns either form into the other.
//
// `THSL` is a face colour. Hue runs over 256 steps a full circle (red 0,
// green 85, blue 170); lightness is the mean of the largest and smallest
// channel; saturation 0 is a grey. Shading changes only the lightness.
//
// The builders make face colours with RGBToHSL(SwapRedBlue(Colour)); the
// conversion back into pixels, which the renderer runs in its inner loops, is
// in render/ColorConv.h. All of it is integer arithmetic without tables or
// state, safe to call from any thread.
#pragma once

#include <cstdint>

namespace Kestrino {

struct THSL {
  uint8_t Hue = 0;
  uint8_t Lightness = 0;
  uint8_t Saturation = 0;

  friend bool operator==(const THSL&, const THSL&) = default;
};

// Exchanges bytes 0 and 2; byte 3 of the result is 0.
uint32_t SwapRedBlue(uint32_t Colour);

uint8_t MaxOf3(uint8_t A, uint8_t B, uint8_t C);
uint8_t MinOf3(uint8_t A, uint8_t B, uint8_t C);

// Byte 3 of Pixel is ignored.
THSL RGBToHSL(uint32_t Pixel);

}  // namespace Kestrino
