#include "render/ColorConv.h"

namespace Kestrino {
namespace {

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

}  // namespace

uint32_t SwapRedBlue(uint32_t Colour) {
  return (Colour & 0xFF) << 16 | (Colour & 0xFF00) | (Colour >> 16 & 0xFF);
}

uint8_t MaxOf3(uint8_t A, uint8_t B, uint8_t C) {
  const uint8_t M = A > B ? A : B;
  return M > C ? M : C;
}

uint8_t MinOf3(uint8_t A, uint8_t B, uint8_t C) {
  const uint8_t M = A < B ? A : B;
  return M < C ? M : C;
}

THSL RGBToHSL(uint32_t Pixel) {
  const int32_t R = Pixel >> 16 & 0xFF;
  const int32_t G = Pixel >> 8 & 0xFF;
  const int32_t B = Pixel & 0xFF;
  const int32_t Max = MaxOf3(R, G, B);
  const int32_t Min = MinOf3(R, G, B);
  const int32_t Delta = Max - Min;
  const int32_t Sum = Max + Min;

  THSL Result;
  Result.Lightness = static_cast<uint8_t>(Sum >> 1);
  if (Max == Min) return Result;

  // A pure primary at lightness 127 works out to 256.
  int32_t S = Result.Lightness < 128 ? (Delta * 256) / Sum : (Delta * 256) / (512 - Sum);
  Result.Saturation = static_cast<uint8_t>(S > 255 ? 255 : S);

  // The first component equal to the maximum wins, red before green.
  int32_t H;
  if (Max == R) {
    H = ((G - B) * 256) / Delta;
  } else if (Max == G) {
    H = ((B - R) * 256) / Delta + 512;
  } else {
    H = ((R - G) * 256) / Delta + 1024;
  }
  // H div 6 lies in -42..213 and truncates towards zero; taking its low byte
  // turns a negative quotient -k into 256 - k.
  Result.Hue = static_cast<uint8_t>(H / 6);
  return Result;
}

uint32_t HSLToRGB(THSL Colour) {
  if (Colour.Saturation == 0) return Grey(Colour.Lightness);
  return Chromatic(Colour.Lightness, Colour.Saturation, RedHueOf(Colour.Hue), Colour.Hue,
                   BlueHueOf(Colour.Hue));
}

void TPresetHue::SetHSLHue(uint8_t Hue) {
  RedHue = RedHueOf(Hue);
  GreenHue = Hue;
  BlueHue = BlueHueOf(Hue);
}

uint32_t TPresetHue::HSLToRGBPresetHue(THSL Colour) const {
  if (Colour.Saturation == 0) return Grey(Colour.Lightness);
  return Chromatic(Colour.Lightness, Colour.Saturation, RedHue, GreenHue, BlueHue);
}

}  // namespace Kestrino
