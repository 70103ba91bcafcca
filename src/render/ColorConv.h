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

inline uint32_t HSLToRGB(THSL Colour);

// The channel hues of one hue, worked out once so that many pixels of the
// same hue convert without that work (the Phong filler converts every pixel
// of a face with the face's hue). Each filler call keeps its own, so one
// face's hue can never leak into another's pixels.
struct TPresetHue {
  int32_t RedHue = 0;
  int32_t GreenHue = 0;
  int32_t BlueHue = 0;

  inline void SetHSLHue(uint8_t Hue);

  // `HSLToRGB` with the hue last given to `SetHSLHue`; Colour.Hue is ignored.
  inline uint32_t HSLToRGBPresetHue(THSL Colour) const;
};

// ---- Inline definitions: the conversions run in the fillers' inner loops.

namespace ColorConvDetail {

// One channel from its channel hue H (0..255), between M1 and M2 with a
// linear ramp of slope K/256 up over 0..42 and down over 128..170. M2 reaches
// 256 when lightness and saturation are both near 255, hence the clamp; no
// value falls below M1 >= 0.
inline int32_t Channel(int32_t H, int32_t M1, int32_t M2, int32_t K) {
  int32_t V;
  if (H < 43) {
    V = M1 + ((K * H) >> 8);
  } else if (H < 128) {
    V = M2;
  } else if (H < 171) {
    V = M1 + ((K * (170 - H)) >> 8);
  } else {
    V = M1;
  }
  return V > 255 ? 255 : V;
}

// The pixel of lightness L and saturation S (S > 0) whose channel hues are
// RH, GH and BH.
inline uint32_t Chromatic(int32_t L, int32_t S, int32_t RH, int32_t GH, int32_t BH) {
  const int32_t M2 = L < 128 ? (L * (S + 256)) >> 8 : L + S - ((L * S) >> 8);
  const int32_t M1 = 2 * L - M2;
  const int32_t K = (M2 - M1) * 6;
  return static_cast<uint32_t>(Channel(RH, M1, M2, K)) << 16 |
         static_cast<uint32_t>(Channel(GH, M1, M2, K)) << 8 |
         static_cast<uint32_t>(Channel(BH, M1, M2, K));
}

inline uint32_t Grey(uint32_t L) { return L << 16 | L << 8 | L; }

inline int32_t RedHueOf(uint8_t Hue) { return (Hue + 85) & 255; }
inline int32_t BlueHueOf(uint8_t Hue) { return (Hue - 85) & 255; }

}  // namespace ColorConvDetail

inline uint32_t HSLToRGB(THSL Colour) {
  if (Colour.Saturation == 0) return ColorConvDetail::Grey(Colour.Lightness);
  return ColorConvDetail::Chromatic(Colour.Lightness, Colour.Saturation,
                                    ColorConvDetail::RedHueOf(Colour.Hue), Colour.Hue,
                                    ColorConvDetail::BlueHueOf(Colour.Hue));
}

inline void TPresetHue::SetHSLHue(uint8_t Hue) {
  RedHue = ColorConvDetail::RedHueOf(Hue);
  GreenHue = Hue;
  BlueHue = ColorConvDetail::BlueHueOf(Hue);
}

inline uint32_t TPresetHue::HSLToRGBPresetHue(THSL Colour) const {
  if (Colour.Saturation == 0) return ColorConvDetail::Grey(Colour.Lightness);
  return ColorConvDetail::Chromatic(Colour.Lightness, Colour.Saturation, RedHue, GreenHue, BlueHue);
}

}  // namespace Kestrino
