// Colour conversion from face colours back into pixels.
//
// The colour forms, `THSL` and the conversions into it (`SwapRedBlue`,
// `RGBToHSL`) are in base/ColorTypes.h, included here. `HSLToRGB` and the
// preset-hue pair turn a face colour into a pixel value; every pixel value
// made here has byte 3 equal to 0.
//
// Everything is integer arithmetic without tables: the conversions sit in the
// renderer's inner loops. Nothing here keeps state shared between callers:
// a `TPresetHue` belongs to the one caller that made it, so the conversions
// are safe to run on several threads at once.
#pragma once

#include <cstdint>

#include "base/ColorTypes.h"

namespace Kestrino {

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
