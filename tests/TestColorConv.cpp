#include <gtest/gtest.h>

#include <cstdint>

#include "render/ColorConv.h"

namespace Kestrino {
namespace {

uint32_t Pixel(uint32_t R, uint32_t G, uint32_t B) { return R << 16 | G << 8 | B; }

struct TWorkedValue {
  uint32_t In;
  THSL Hsl;
  uint32_t Back;
};

TEST(ColorConv, WorkedValues) {
  const TWorkedValue Cases[] = {
      {Pixel(255, 0, 0), {0, 127, 255}, Pixel(253, 1, 1)},
      {Pixel(0, 255, 0), {85, 127, 255}, Pixel(1, 253, 1)},
      {Pixel(0, 0, 255), {170, 127, 255}, Pixel(1, 1, 253)},
      {Pixel(255, 255, 0), {42, 127, 255}, Pixel(253, 249, 1)},
      {Pixel(255, 128, 128), {0, 191, 252}, Pixel(255, 127, 127)},
      {Pixel(255, 0, 255), {214, 127, 255}, Pixel(253, 1, 243)},
      {Pixel(128, 128, 128), {0, 128, 0}, Pixel(128, 128, 128)},
      {Pixel(255, 255, 255), {0, 255, 0}, Pixel(255, 255, 255)},
  };
  for (const TWorkedValue& C : Cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << C.In);
    const THSL Hsl = RGBToHSL(C.In);
    EXPECT_EQ(Hsl.Hue, C.Hsl.Hue);
    EXPECT_EQ(Hsl.Lightness, C.Hsl.Lightness);
    EXPECT_EQ(Hsl.Saturation, C.Hsl.Saturation);
    EXPECT_EQ(HSLToRGB(Hsl), C.Back);
  }
}

TEST(ColorConv, HueOfRedDominatedColours) {
  // Red is tested first when it shares the maximum; a blue maximum wins otherwise.
  EXPECT_EQ(RGBToHSL(Pixel(255, 0, 255)).Hue, 214);
  EXPECT_EQ(RGBToHSL(Pixel(254, 0, 255)).Hue, 213);
  // A hair more blue than green: the quotient -1 div 6 truncates to 0.
  EXPECT_EQ(RGBToHSL(Pixel(255, 0, 1)).Hue, 0);
  EXPECT_EQ(RGBToHSL(Pixel(255, 0, 40)).Hue, 250);  // -40 div 6 = -6
}

TEST(ColorConv, SaturationAndChannelClamps) {
  // A pure primary at lightness 127 works out to saturation 256, stored as 255.
  EXPECT_EQ(RGBToHSL(Pixel(0, 0, 255)).Saturation, 255);
  // Lightness and saturation 255 give M2 = 256; the channel at M2 is clamped.
  EXPECT_EQ(HSLToRGB({0, 255, 255}), Pixel(255, 254, 254));
}

TEST(ColorConv, SwapRedBlueExchangesBytesAndDropsByte3) {
  EXPECT_EQ(SwapRedBlue(0x00112233u), 0x00332211u);
  EXPECT_EQ(SwapRedBlue(0xFF112233u), 0x00332211u);
  EXPECT_EQ(SwapRedBlue(SwapRedBlue(0x00A58F67u)), 0x00A58F67u);
}

TEST(ColorConv, MaxAndMinOfThree) {
  EXPECT_EQ(MaxOf3(3, 200, 7), 200);
  EXPECT_EQ(MaxOf3(255, 0, 255), 255);
  EXPECT_EQ(MinOf3(3, 200, 7), 3);
  EXPECT_EQ(MinOf3(9, 9, 0), 0);
}

// Every 24-bit pixel: byte 3 has no influence, every value made has byte 3
// equal to 0, and greys survive the round trip.
TEST(ColorConv, AllPixels) {
  for (uint32_t P = 0; P < (1u << 24); ++P) {
    const THSL Hsl = RGBToHSL(P);
    const THSL WithByte3 = RGBToHSL(P | 0xA5000000u);
    ASSERT_EQ(Hsl, WithByte3) << std::hex << P;
    const uint32_t Back = HSLToRGB(Hsl);
    ASSERT_EQ(Back >> 24, 0u) << std::hex << P;
    const uint32_t R = P >> 16, G = P >> 8 & 255, B = P & 255;
    if (R == G && G == B) {
      ASSERT_EQ(Hsl.Saturation, 0) << std::hex << P;
      ASSERT_EQ(Hsl.Hue, 0) << std::hex << P;
      ASSERT_EQ(Back, P) << std::hex << P;
    }
  }
}

// Every triple: the preset-hue conversion equals the plain one for the same
// hue, and saturation 0 is the grey of the lightness whatever the hue.
TEST(ColorConv, PresetHueMatchesPlainConversionForAllTriples) {
  TPresetHue Preset;
  for (uint32_t H = 0; H < 256; ++H) {
    Preset.SetHSLHue(static_cast<uint8_t>(H));
    for (uint32_t L = 0; L < 256; ++L) {
      for (uint32_t S = 0; S < 256; ++S) {
        const THSL C{static_cast<uint8_t>(H), static_cast<uint8_t>(L), static_cast<uint8_t>(S)};
        const uint32_t Plain = HSLToRGB(C);
        // The preset conversion ignores the hue it is given.
        const THSL OtherHue{static_cast<uint8_t>(H + 77), C.Lightness, C.Saturation};
        ASSERT_EQ(Preset.HSLToRGBPresetHue(OtherHue), Plain) << H << ' ' << L << ' ' << S;
        ASSERT_EQ(Plain >> 24, 0u);
        if (S == 0) {
          ASSERT_EQ(Plain, Pixel(L, L, L));
        }
      }
    }
  }
}

}  // namespace
}  // namespace Kestrino
