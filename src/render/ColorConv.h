// Colour conversion between pixels and hue/lightness/saturation triples.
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
// Everything is integer arithmetic without tables: the conversions sit in the
// renderer's inner loops. Every pixel value made here has byte 3 equal to 0.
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

uint32_t HSLToRGB(THSL Colour);

// The channel hues of one hue, worked out once so that many pixels of the
// same hue convert without that work (the Phong filler converts every pixel
// of a face with the face's hue). Each filler call keeps its own, so one
// face's hue can never leak into another's pixels.
struct TPresetHue {
  int32_t RedHue = 0;
  int32_t GreenHue = 0;
  int32_t BlueHue = 0;

  void SetHSLHue(uint8_t Hue);

  // `HSLToRGB` with the hue last given to `SetHSLHue`; Colour.Hue is ignored.
  uint32_t HSLToRGBPresetHue(THSL Colour) const;
};

}  // namespace Kestrino
