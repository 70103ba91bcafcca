#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "render/World3D.h"

namespace Kestrino {
namespace {

// A world of Width x Height at the given supersampling level, both bitmaps
// full of noise in all four bytes.
void MakeWorld(T3DWorld& World, int32_t Width, int32_t Height, uint8_t Level, uint32_t Seed) {
  World.SetViewport({0, 0, Width, Height});
  World.SetSuperSample(Level);
  std::mt19937 Random(Seed);
  for (TBitmap* B : {&World.Bitmap, &World.SuperBitmap}) {
    for (int32_t Y = 0; Y < B->Height(); ++Y) {
      for (int32_t X = 0; X < B->Width(); ++X) B->Row(Y)[X] = static_cast<uint32_t>(Random());
    }
  }
}

// The average written the plain way: each colour byte summed over the block
// and shifted right by the level; byte 3 is the one Old had.
uint32_t PlainMean(const TBitmap& Source, int32_t X, int32_t Y, int32_t Factor, int32_t Level,
                   uint32_t Old) {
  uint32_t Result = Old & 0xFF000000;
  for (int32_t Byte = 0; Byte < 3; ++Byte) {
    uint32_t Sum = 0;
    for (int32_t J = 0; J < Factor; ++J) {
      for (int32_t I = 0; I < Factor; ++I) {
        Sum += Source.Row(Y * Factor + J)[X * Factor + I] >> (8 * Byte) & 0xFF;
      }
    }
    Result |= (Sum >> Level) << (8 * Byte);
  }
  return Result;
}

struct TSizeCase {
  uint8_t Level;
  int32_t Width, Height;
};

// Factor 2 (four pixels per pass and the rest one by one), factor 4 and the
// general path all give the plain average.
TEST(SuperSample, EveryPathGivesThePlainAverage) {
  const TSizeCase Cases[] = {
      {2, 13, 5}, {2, 4, 1}, {2, 1, 3},  {2, 6, 2}, {2, 3, 1},  // factor 2
      {4, 7, 3},  {4, 1, 1},                                    // factor 4
      {6, 3, 2},  {8, 2, 1}, {14, 1, 1},                        // factors 8, 16, 128
  };
  uint32_t Seed = 1;
  for (const TSizeCase& C : Cases) {
    SCOPED_TRACE(::testing::Message()
                 << "level " << int{C.Level} << ", " << C.Width << 'x' << C.Height);
    T3DWorld World;
    MakeWorld(World, C.Width, C.Height, C.Level, Seed++);
    const TBitmap Before = World.Bitmap;
    World.SuperSampleBitmap();
    for (int32_t Y = 0; Y < C.Height; ++Y) {
      for (int32_t X = 0; X < C.Width; ++X) {
        ASSERT_EQ(World.Bitmap.Row(Y)[X], PlainMean(World.SuperBitmap, X, Y, World.SuperFactor,
                                                    World.SuperSample, Before.Row(Y)[X]))
            << X << ',' << Y;
      }
    }
  }
}

struct TBlockCase {
  const char* Name;
  uint8_t Level;
  uint32_t Block[16];  // Factor x Factor pixels, row by row
  uint32_t Expected;
};

// Sums are truncated, never rounded, and a full block does not carry into
// the next channel. Each block is placed under output pixels 0 and 4 of a row,
// which factor 2 reaches in its four-pixel pass and in its tail.
TEST(SuperSample, WorkedBlocks) {
  const TBlockCase Cases[] = {
      {"blue 1019 shr 2, green 3 shr 2, red 15 shr 2",
       2,
       {0x0401FF, 0x0401FF, 0x0401FF, 0x0300FE},
       0x0300FE},
      {"factor 2, all white", 2, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, 0xFFFFFF},
      {"blue 8 shr 4 from alternating 1 and 0; green sixteen 255s",
       4,
       {0x00FF01, 0x00FF00, 0x00FF01, 0x00FF00, 0x00FF01, 0x00FF00, 0x00FF01, 0x00FF00, 0x00FF01,
        0x00FF00, 0x00FF01, 0x00FF00, 0x00FF01, 0x00FF00, 0x00FF01, 0x00FF00},
       0x00FF00},
      {"factor 4, red 255 once and 0 fifteen times",
       4,
       {0xFF0000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0x0F0000},
  };
  for (const TBlockCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    T3DWorld World;
    World.SetViewport({0, 0, 5, 2});
    World.SetSuperSample(C.Level);
    const int32_t F = World.SuperFactor;
    for (int32_t Y = 0; Y < 2; ++Y) {
      for (int32_t X = 0; X < 5; ++X) World.Bitmap.Row(Y)[X] = 0x77123456;
    }
    for (const int32_t At : {0, 4}) {
      for (int32_t J = 0; J < F; ++J) {
        for (int32_t I = 0; I < F; ++I) World.SuperBitmap.Row(J)[At * F + I] = C.Block[J * F + I];
      }
    }
    World.SuperSampleBitmap();
    EXPECT_EQ(World.Bitmap.Row(0)[0], 0x77000000 | C.Expected);
    EXPECT_EQ(World.Bitmap.Row(0)[4], 0x77000000 | C.Expected);
    EXPECT_EQ(World.Bitmap.Row(0)[2], 0x77000000u);  // an all-zero block
  }
}

TEST(SuperSample, ClearBitmapFillsTheViewportWithTheBackground) {
  const struct {
    uint32_t WindowsColor, Pixel;
  } Cases[] = {{0x0000FF, 0xFF0000}, {0x332211, 0x112233}};
  for (const auto& C : Cases) {
    T3DWorld World;
    MakeWorld(World, 7, 5, 4, 3);
    const TBitmap SuperBefore = World.SuperBitmap;
    World.BackgroundColor = C.WindowsColor;
    World.ClearBitmap();
    for (int32_t Y = 0; Y < 5; ++Y) {
      for (int32_t X = 0; X < 7; ++X) {
        ASSERT_EQ(World.Bitmap.Row(Y)[X] & 0xFFFFFF, C.Pixel) << X << ',' << Y;
      }
    }
    // The drawing target is not the render bitmap while supersampling.
    for (int32_t Y = 0; Y < 20; ++Y) {
      for (int32_t X = 0; X < 28; ++X) {
        ASSERT_EQ(World.SuperBitmap.Row(Y)[X], SuperBefore.Row(Y)[X]) << X << ',' << Y;
      }
    }
  }
}

}  // namespace
}  // namespace Kestrino
