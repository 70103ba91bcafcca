#include "base/ColorTypes.h"

namespace Kestrino {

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

}  // namespace Kestrino
