// Supersampling and clearing.
//
// The factors the program uses, 2 and 4, have their own paths that sum a
// block's pixels two channels at a time: blue and red lie 16 bits apart, so
// the sum of up to 257 of their bytes fits in one 32-bit word without either
// carrying into the other, and green gets a word of its own. Shifting such a
// word and masking it gives both channels' quotients at once, the same bytes
// as summing and shifting each channel on its own.
#include <algorithm>
#include <cstddef>

#include "base/Fault.h"
#include "render/World3D.h"

namespace Kestrino {
namespace {

constexpr uint32_t RedBlue = 0x00FF00FF;
constexpr uint32_t Green = 0x0000FF00;
constexpr uint32_t Byte3 = 0xFF000000;

// One output pixel from the 2 x 2 block at Top[0..1] and Bottom[0..1]; Old is
// the pixel it replaces, whose byte 3 stays. Inlined into the loops below, so
// they make no call per pixel.
inline uint32_t Mean2(const uint32_t* Top, const uint32_t* Bottom, uint32_t Old) {
  const uint32_t RB =
      (Top[0] & RedBlue) + (Top[1] & RedBlue) + (Bottom[0] & RedBlue) + (Bottom[1] & RedBlue);
  const uint32_t G =
      (Top[0] & Green) + (Top[1] & Green) + (Bottom[0] & Green) + (Bottom[1] & Green);
  return (Old & Byte3) | (RB >> 2 & RedBlue) | (G >> 2 & Green);
}

void Reduce2(const uint32_t* const* Source, uint32_t* const* Dest, int32_t Width, int32_t Height) {
  for (int32_t Y = 0; Y < Height; ++Y) {
    // Row pointers fetched once per output row: the inner loops only index.
    const uint32_t* Top = Source[2 * static_cast<size_t>(Y)];
    const uint32_t* Bottom = Source[2 * static_cast<size_t>(Y) + 1];
    uint32_t* Out = Dest[Y];
    int32_t X = 0;
    // Four output pixels per pass from eight source pixels of each row: the
    // four blocks' sums do not depend on each other, so they can run side by
    // side in the lanes of one vector register.
    for (; X + 4 <= Width; X += 4, Top += 8, Bottom += 8) {
      Out[X] = Mean2(Top, Bottom, Out[X]);
      Out[X + 1] = Mean2(Top + 2, Bottom + 2, Out[X + 1]);
      Out[X + 2] = Mean2(Top + 4, Bottom + 4, Out[X + 2]);
      Out[X + 3] = Mean2(Top + 6, Bottom + 6, Out[X + 3]);
    }
    // The last zero to three pixels of a row whose width is not a multiple of 4.
    for (; X < Width; ++X, Top += 2, Bottom += 2) Out[X] = Mean2(Top, Bottom, Out[X]);
  }
}

void Reduce4(const uint32_t* const* Source, uint32_t* const* Dest, int32_t Width, int32_t Height) {
  for (int32_t Y = 0; Y < Height; ++Y) {
    // The four source rows of this output row, fetched once.
    const uint32_t* S0 = Source[4 * static_cast<size_t>(Y)];
    const uint32_t* S1 = Source[4 * static_cast<size_t>(Y) + 1];
    const uint32_t* S2 = Source[4 * static_cast<size_t>(Y) + 2];
    const uint32_t* S3 = Source[4 * static_cast<size_t>(Y) + 3];
    uint32_t* Out = Dest[Y];
    for (int32_t X = 0; X < Width; ++X, S0 += 4, S1 += 4, S2 += 4, S3 += 4) {
      // Sixteen pixels summed by rows first: four independent row sums, then
      // one addition across them, rather than one long dependent chain.
      const uint32_t RB0 =
          (S0[0] & RedBlue) + (S0[1] & RedBlue) + (S0[2] & RedBlue) + (S0[3] & RedBlue);
      const uint32_t RB1 =
          (S1[0] & RedBlue) + (S1[1] & RedBlue) + (S1[2] & RedBlue) + (S1[3] & RedBlue);
      const uint32_t RB2 =
          (S2[0] & RedBlue) + (S2[1] & RedBlue) + (S2[2] & RedBlue) + (S2[3] & RedBlue);
      const uint32_t RB3 =
          (S3[0] & RedBlue) + (S3[1] & RedBlue) + (S3[2] & RedBlue) + (S3[3] & RedBlue);
      const uint32_t G0 = (S0[0] & Green) + (S0[1] & Green) + (S0[2] & Green) + (S0[3] & Green);
      const uint32_t G1 = (S1[0] & Green) + (S1[1] & Green) + (S1[2] & Green) + (S1[3] & Green);
      const uint32_t G2 = (S2[0] & Green) + (S2[1] & Green) + (S2[2] & Green) + (S2[3] & Green);
      const uint32_t G3 = (S3[0] & Green) + (S3[1] & Green) + (S3[2] & Green) + (S3[3] & Green);
      // Sixteen bytes of at most 255 sum to at most 4080: each channel stays
      // inside its 16-bit half, and shr 4 divides by 16 dropping the rest.
      const uint32_t RB = (RB0 + RB1 + RB2 + RB3) >> 4 & RedBlue;
      const uint32_t G = (G0 + G1 + G2 + G3) >> 4 & Green;
      // Byte 3 of the output is not ours to change.
      Out[X] = (Out[X] & Byte3) | RB | G;
    }
  }
}

// Any other factor: the plain sum over the block, channel by channel. The sum
// of up to 128 x 128 bytes fits 32 bits.
void ReduceAny(const uint32_t* const* Source, uint32_t* const* Dest, int32_t Width, int32_t Height,
               int32_t Factor, int32_t Shift) {
  for (int32_t Y = 0; Y < Height; ++Y) {
    uint32_t* Out = Dest[Y];
    const size_t Top = static_cast<size_t>(Y) * Factor;
    for (int32_t X = 0; X < Width; ++X) {
      const size_t Left = static_cast<size_t>(X) * Factor;
      uint32_t SumB = 0, SumG = 0, SumR = 0;
      for (int32_t J = 0; J < Factor; ++J) {
        const uint32_t* Src = Source[Top + J] + Left;
        for (int32_t I = 0; I < Factor; ++I) {
          SumB += Src[I] & 0xFF;
          SumG += Src[I] >> 8 & 0xFF;
          SumR += Src[I] >> 16 & 0xFF;
        }
      }
      // Each quotient goes into its own byte, as a byte store would.
      Out[X] = (Out[X] & Byte3) | ((SumR >> Shift) & 0xFF) << 16 | ((SumG >> Shift) & 0xFF) << 8 |
               ((SumB >> Shift) & 0xFF);
    }
  }
}

}  // namespace

void T3DWorld::SuperSampleBitmap() {
  Trap("Exception in World SuperSampleBitmap method", [&] {
    // With supersampling off there is no enlarged picture to reduce.
    if (SuperSample == 0 || SuperFactor == 0) return;
    const int32_t Factor = SuperFactor;
    // Only as far as both row tables and both bitmaps reach; with the tables
    // SetSuperSample builds this is the whole viewport.
    const int32_t Width = std::min({Viewport.Right, Bitmap.Width(), DrawTarget().Width() / Factor});
    const int32_t Height =
        static_cast<int32_t>(std::min({static_cast<size_t>(std::max(Viewport.Bottom, 0)),
                                       BitmapRows.size(), DrawRows.size() / Factor}));
    if (Width <= 0 || Height <= 0) return;
    ReduceRows(DrawRows.data(), BitmapRows.data(), Width, Height);
  });
}

void T3DWorld::ReduceRows(const uint32_t* const* Source, uint32_t* const* Dest, int32_t Width,
                          int32_t Height) {
  if (SuperFactor == 2) {
    Reduce2(Source, Dest, Width, Height);
  } else if (SuperFactor == 4) {
    Reduce4(Source, Dest, Width, Height);
  } else {
    ReduceAny(Source, Dest, Width, Height, SuperFactor, SuperSample);
  }
}

void T3DWorld::ClearBitmap() {
  Trap("Exception in World ClearBitmap method",
       [&] { Bitmap.FillRect(Viewport, BackgroundColor); });
}

}  // namespace Kestrino
