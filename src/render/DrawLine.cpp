// The wireframe line drawer.
//
// A slanted line steps one pixel at a time along its longer axis and blends
// its colour into the two pixels that straddle the exact position on the
// shorter axis, kept in 16.16 fixed point. Horizontal and vertical lines and
// single points go to the bitmap's pen instead, which leaves the end pixel
// out.
//
// The 16.16 position and its step are kept in 64 bits. The position stays
// between the two ends' 16.16 values, which fit 32 bits for ends within
// +-32767 pixels; the step's numerator, the shorter extent times 65536, fits
// only while that extent is below 32768. So the picture is the same as with
// 32-bit arithmetic when both ends lie within +-32767 and the shorter extent
// is below 32768. Beyond that, 32 bits would wrap (the line from (-20000,
// -17000) to (20000, 17000), with a shorter extent of 34000, is one such
// line), and here the line simply stays straight.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "render/World3D.h"

namespace Kestrino {
namespace {

// The line colour, one channel per byte of a pixel.
struct TInk {
  int32_t B, G, R;
};

// Mixes Ink into Pixel with weight Weight out of 65536, the old colour taking
// the rest. The blend reads the pixel as it is now, so drawing over a pixel
// twice moves it further towards the ink. Byte 3 is not a colour and stays.
//
// Per channel (K x Weight + O x Rest) shr 16, with Weight + Rest = 65536, is
// (K x 65536 + (O - K) x Rest) shr 16 = K + ((O - K) x Rest) shr 16: K x 65536
// is a whole multiple of 65536 and passes the shift unchanged, and the shift
// of a negative product rounds down just as the original sum's does. One
// multiplication a channel instead of two.
inline void Blend(uint32_t& Pixel, const TInk& Ink, uint32_t Weight) {
  const uint32_t Old = Pixel;
  const int32_t Rest = static_cast<int32_t>(65536 - Weight);
  const auto Channel = [Rest](int32_t K, int32_t O) {
    return static_cast<uint32_t>(K + (((O - K) * Rest) >> 16));
  };
  const uint32_t B = Channel(Ink.B, Old & 0xFF);
  const uint32_t G = Channel(Ink.G, Old >> 8 & 0xFF);
  const uint32_t R = Channel(Ink.R, Old >> 16 & 0xFF);
  Pixel = (Old & 0xFF000000u) | R << 16 | G << 8 | B;
}

// The cells of the long axis that a slanted line visits inside the target,
// and its short-axis position at the first of them.
struct TWalk {
  int64_t First = 0, Last = -1;  // both included; empty when Last < First
  int64_t Position = 0;          // 16.16, at First
  int64_t Step = 0;              // 16.16, per cell
};

// The line starts at (Start, Minor) on the (long, short) axes and ends at
// (End, MinorEnd), Start < End. DLong >= DShort > 0 are the extents; Size is
// the target's size along the long axis.
TWalk PlanWalk(int32_t Start, int32_t Minor, int32_t End, int32_t MinorEnd, int64_t DLong,
               int64_t DShort, int64_t Size) {
  TWalk Walk;
  // Computed in 64 bits, as DShort * 65536 outgrows 32 bits from 32768 on;
  // the quotient itself is at most 65536.
  Walk.Step = (DShort << 16) / DLong;
  if (MinorEnd < Minor) Walk.Step = -Walk.Step;
  // The long axis stops at the target's last cell.
  Walk.Last = std::min<int64_t>(End, Size - 1);
  // Cells before 0 draw nothing but still move the position; jumping over
  // them in one multiplication lands exactly where stepping would, and a line
  // from far outside costs no more than one that starts inside.
  Walk.First = std::max<int64_t>(Start, 0);
  Walk.Position = int64_t{Minor} * 65536 + Walk.Step * (Walk.First - Start);
  return Walk;
}

}  // namespace

void T3DWorld::DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Width,
                        int32_t Height, uint8_t R, uint8_t G, uint8_t B) {
  // In 64 bits: two ends far apart differ by more than 32 bits can hold.
  const int64_t DX = std::abs(int64_t{X2} - X1);
  const int64_t DY = std::abs(int64_t{Y2} - Y1);
  if (DX == 0 || DY == 0) {
    // The pen takes a Windows colour, red in the low byte.
    DrawTarget().PenLine(X1, Y1, X2, Y2, (uint32_t{B} << 16) + (uint32_t{G} << 8) + R);
    return;
  }

  // Never reach past the row table or the bitmap behind it, whatever size the
  // caller names; with the sizes the wireframe pass gives this changes nothing.
  const int64_t W = std::min<int64_t>(Width, DrawTarget().Width());
  const int64_t H = std::min<int64_t>(Height, static_cast<int64_t>(DrawRows.size()));
  const TInk Ink{B, G, R};

  if (DY < DX) {
    // Mainly horizontal: left to right, one column per step, a pair of rows
    // per column. A pair needs Row + 1 inside the target too.
    if (H < 2) return;
    if (X2 < X1) {
      std::swap(X1, X2);
      std::swap(Y1, Y2);
    }
    const uint64_t MaxRow = static_cast<uint64_t>(H - 2);
    const TWalk Walk = PlanWalk(X1, Y1, X2, Y2, DX, DY, W);
    int64_t F = Walk.Position;
    for (int64_t X = Walk.First; X <= Walk.Last; ++X, F += Walk.Step) {
      // Unsigned, so a position above row 0 turns into a huge row and fails
      // the same single test as one below the target.
      const uint64_t Row = static_cast<uint64_t>(F >> 16);
      if (Row > MaxRow) continue;
      // The fraction is how far the line has moved into the row below.
      const uint32_t Frac = static_cast<uint32_t>(F & 0xFFFF);
      Blend(DrawRows[Row][X], Ink, 65536 - Frac);
      Blend(DrawRows[Row + 1][X], Ink, Frac);
    }
  } else {
    // Mainly vertical, exact diagonals included: top to bottom, one row per
    // step, a pair of columns per row.
    if (W < 2) return;
    if (Y2 < Y1) {
      std::swap(X1, X2);
      std::swap(Y1, Y2);
    }
    const uint64_t MaxCol = static_cast<uint64_t>(W - 2);
    const TWalk Walk = PlanWalk(Y1, X1, Y2, X2, DY, DX, H);
    int64_t F = Walk.Position;
    for (int64_t Y = Walk.First; Y <= Walk.Last; ++Y, F += Walk.Step) {
      // Left of column 0 wraps to a huge column, as above.
      const uint64_t Col = static_cast<uint64_t>(F >> 16);
      if (Col > MaxCol) continue;
      const uint32_t Frac = static_cast<uint32_t>(F & 0xFFFF);
      uint32_t* Row = DrawRows[Y];
      Blend(Row[Col], Ink, 65536 - Frac);
      Blend(Row[Col + 1], Ink, Frac);
    }
  }
}

}  // namespace Kestrino
