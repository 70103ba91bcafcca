// The triangle scan conversion shared by the flat, Gouraud and Phong fillers.
//
// Coverage. The corners are ordered top (V0) to bottom (V2). The triangle
// covers rows Nearest(Y0) up to, but not including, Nearest(Y2), split at
// Nearest(Y1) into an upper and a lower half; in each row it covers columns
// Nearest(XA) up to, but not including, Nearest(XB), where XA and XB are the
// left and right edges' columns. The edges start exactly at the top corner's
// column in the first row, with no correction for the distance between Y0
// and that row, and each advances by one Single addition per row. Rows and
// columns are clipped to 0..MaxY and 0..MaxX; the first row past MaxY ends
// the triangle. Nearest rounds halves to even.
//
// Windows. A walker may be limited to a window of rows, FirstRow..LastRow of
// the target, whose row table then starts at FirstRow (a band of a picture
// drawn band by band). Every triangle is still walked from its top corner:
// rows above the window move the edges exactly as rows above the target do,
// and the first row past LastRow ends the triangle, so each row gets the
// very values a walk over the whole target gives it.
//
// Precision. Heights, reciprocals, steps and edge columns are Singles: each is
// computed in double from the stored Singles and rounded once when stored.
// The side test (which side of the long edge V1 lies on) is never rounded.
//
// Safety. Any finite coordinates are accepted: spans are clipped before any
// conversion to an integer, and rows above the target are jumped rather than
// walked once the edges stop changing or the triangle reaches absurdly far
// up. A non-finite value raises a fault for the filler's trap.
//
// A filler plugs in through a policy type TFill:
//   TFill::TCorner  a corner record with float X, Y (moved as a whole);
//   TFill::TEdge    an edge with float X, and:
//     void Advance()        one row down: X += Step, and the filler's values;
//     bool Settled() const  Advance() would change no floating-point value;
//     void Jump(uint64_t N) N rows down at once: exact when Settled, and for
//                           integer values; Singles otherwise move by N steps
//                           rounded once (JumpSingle);
//   TEdge Edge(const TCorner& From, const TCorner& To, float InvDY) const;
//   void Span(uint32_t* Row, const TEdge& Left, const TEdge& Right,
//             int32_t XS, int32_t XE) const;
//     once per row of the target the triangle reaches: the covered columns
//     are XS..XE (none when XE < XS), with 0 <= XS <= MaxX + 1 and
//     -1 <= XE <= MaxX; where XA < 0, XS is 0 and the columns cut off are
//     NearestWide(XA) .. -1.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/Fault.h"
#include "base/Numeric.h"

namespace Kestrino::TriangleWalk {

// A Single reciprocal; a result beyond the float range is an overflow.
inline float InvSingle(float V) {
  const float R = static_cast<float>(1.0 / V);
  if (!std::isfinite(R)) RaiseFault();
  return R;
}

// A row's width for the fillers' steps across it: one more than the edges'
// distance, W = Single(XB - XA + 1), and 0.001 where that is 0.
inline float SpanWidth(float XA, float XB) {
  const float W = static_cast<float>(double(XB) - XA + 1);
  return W == 0 ? 0.001f : W;
}

// The reciprocal of a row's width, SpanWidth(XA, XB), in Singles. It never
// overflows, so it needs no check: for finite Singles, XB - XA rounds to a
// double d, and the width can be small only where d is near -1; for d in
// [-2, -0.5], d + 1 is exact and a multiple of 2^-53 (as d is), so the width
// is at least 2^-53 unless it is 0, and its reciprocal stays below 2^53. A
// width beyond the float range is an infinity, whose reciprocal is 0.
inline float Reciprocal(float Width) { return static_cast<float>(1.0 / Width); }

// A Single step (To - From) x Inv, the difference not rounded first.
inline float StepSingle(float From, float To, float Inv) {
  const float S = static_cast<float>((double(To) - From) * Inv);
  if (!std::isfinite(S)) RaiseFault();
  return S;
}

// Rows above the target that are walked one by one before the rest are
// jumped. Targets have at most 16384 x 8 rows; a triangle reaching further up
// than this from its visible part is far outside any scene.
constexpr int64_t ExactSkipRows = 1 << 17;

// N additions of Step to a Single in one: exact once the additions no longer
// change it, otherwise the product rounded once.
inline float JumpSingle(float X, float Step, uint64_t N) {
  if (X + Step == X) return X;
  return static_cast<float>(double(X) + double(N) * Step);
}

template <class TFill>
class TWalker {
 public:
  using TCorner = typename TFill::TCorner;
  using TEdge = typename TFill::TEdge;

  // The whole target: Rows[R] is row R, for 0 <= R <= MaxY.
  TWalker(const TFill& AFill, uint32_t* const* ARows, int32_t AMaxX, int32_t MaxY)
      : TWalker(AFill, ARows, AMaxX, 0, MaxY) {}

  // Rows FirstRow..LastRow of the target only; Rows[R - FirstRow] is row R.
  // 0 <= FirstRow (asserted); an empty window (LastRow < FirstRow) draws
  // nothing.
  TWalker(const TFill& AFill, uint32_t* const* ARows, int32_t AMaxX, int32_t AFirstRow,
          int32_t ALastRow)
      : Fill(AFill), Rows(ARows), MaxX(AMaxX), FirstRow(AFirstRow), LastRow(ALastRow) {
    assert(FirstRow >= 0);
  }

  void Walk(const TCorner& A, const TCorner& B, const TCorner& C) {
    const TCorner* const In[3] = {&A, &B, &C};
    for (const TCorner* P : In) {
      if (!std::isfinite(P->X) || !std::isfinite(P->Y)) RaiseFault();
    }
    // 1. Order: the lowest corner (the earliest of equals) goes last, in
    //    exchange for the last one, then the upper two are exchanged unless
    //    the second is strictly lower. The order is of indices: the corners
    //    themselves are neither copied nor exchanged.
    int Low = B.Y > A.Y ? 1 : 0;
    Low = C.Y > In[Low]->Y ? 2 : Low;
    int First = Low == 0 ? 2 : 0, Second = Low == 1 ? 2 : 1;
    if (!(In[Second]->Y > In[First]->Y)) std::swap(First, Second);
    const TCorner& V0 = *In[First];
    const TCorner& V1 = *In[Second];
    const TCorner& V2 = *In[Low];

    // 2-3. Half heights and their reciprocals. A zero upper height becomes
    //      0.001 so that the long edge's slope still has a divisor.
    const float DY02 = V2.Y - V0.Y;
    if (DY02 == 0) return;
    const float InvDY02 = InvSingle(DY02);
    float DY01 = V1.Y - V0.Y;
    if (DY01 == 0) DY01 = 0.001f;
    const float InvDY01 = InvSingle(DY01);

    // 4. Side test, unrounded: the long edge's column at V1's height.
    const double XM = double(V0.X) + (double(V2.X) - V0.X) * DY01 * InvDY02;
    if (XM < V1.X) {
      Halves<true>(V0, V1, V2, InvDY01, InvDY02);
    } else {
      Halves<false>(V0, V1, V2, InvDY01, InvDY02);
    }
  }

 private:
  // 5-8. The two halves, the long edge on the left when LongLeft. The edges
  // are locals that never leave this function (the rows above the target
  // get copies), so they live in registers: an edge in memory would be
  // reloaded after every pixel store, which might have changed it.
  template <bool LongLeft>
  void Halves(const TCorner& V0, const TCorner& V1, const TCorner& V2, float InvDY01,
              float InvDY02) {
    // Upper half: the long edge and the edge V0-V1.
    TEdge Long = Fill.Edge(V0, V2, InvDY02);
    TEdge Short = Fill.Edge(V0, V1, InvDY01);
    if (!Half(NearestWide(V0.Y), NearestWide(V1.Y), LongLeft ? Long : Short,
              LongLeft ? Short : Long)) {
      return;
    }
    // Lower half: V1-V2 replaces the short edge; the long edge goes on from
    // where it got to.
    const float DY12 = V2.Y - V1.Y;
    if (DY12 == 0) return;
    // A new edge rather than one assigned over the short one: a record just
    // stored field by field and then copied whole stalls on reading it back.
    TEdge Lower = Fill.Edge(V1, V2, InvSingle(DY12));
    Half(NearestWide(V1.Y), NearestWide(V2.Y), LongLeft ? Long : Lower, LongLeft ? Lower : Long);
  }

  // Rows From .. To - 1; false once a row past LastRow ends the triangle.
  [[gnu::always_inline]] bool Half(int64_t From, int64_t To, TEdge& Left, TEdge& Right) {
    int64_t R = From;
    if (R < std::min<int64_t>(To, FirstRow)) [[unlikely]] {
      const TSkipped Moved = SkipAbove(From, To, FirstRow, Left, Right);
      R = Moved.Row;
      Left = Moved.Left;
      Right = Moved.Right;
    }
    // Columns Nearest(XA) .. Nearest(XB) - 1, clipped: a bound is held to
    // 0 .. MaxX + 1 (in double, where both are exact) before it is rounded,
    // which rounds an in-range bound as it stands and settles any other,
    // however far outside, before a conversion to an integer. A right bound
    // below 0 gives XE = -1: no column, as any XE < XS.
    // The walker's fields are read once: a pixel store might, for all the
    // compiler knows, change them (int32_t and uint32_t may alias).
    const double Columns = double(MaxX) + 1;
    const int64_t Last = LastRow, Top = FirstRow;
    uint32_t* const* const Table = Rows;
    for (; R < To; ++R) {
      if (R > Last) return false;
      const double XA = Left.X, XB = Right.X;
      // Both finite, in one test: the difference of two finite Singles is
      // finite in double, and an infinity or a NaN in either carries over.
      if (!std::isfinite(XB - XA)) RaiseFault();
      const int32_t XS = Nearest(Clip(XA, Columns));
      const int32_t XE = Nearest(Clip(XB, Columns)) - 1;
      Fill.Span(Table[R - Top], Left, Right, XS, XE);
      Left.Advance();
      Right.Advance();
    }
    return true;
  }

  // X held to 0 .. Columns: the larger of X and 0, then the smaller of that
  // and Columns; X is finite.
  static double Clip(double X, double Columns) {
    const double Low = X > 0.0 ? X : 0.0;
    return Low < Columns ? Low : Columns;
  }

  struct TSkipped {
    int64_t Row;
    TEdge Left, Right;
  };

  // Rows above the target are not drawn but still move the edges, one
  // Single addition a row. Once no addition changes a Single any more, or
  // after more rows than any real target has, the rest are jumped at once.
  // Then the rows of the target above the window: as the whole walk moves
  // through them, one addition a row; once no addition changes a Single, N
  // rows in one Jump are the N additions exactly (integers wrap alike either
  // way). Out of line and by value: rarely needed, and the caller's edges
  // stay in registers.
  [[gnu::noinline]] static TSkipped SkipAbove(int64_t From, int64_t To, int64_t Window, TEdge Left,
                                              TEdge Right) {
    int64_t R = Skip(From, std::min<int64_t>(To, 0), std::min<int64_t>(From, 0) + ExactSkipRows,
                     Left, Right);
    R = Skip(R, std::min<int64_t>(To, Window), INT64_MAX, Left, Right);
    return {R, Left, Right};
  }

  // Moves both edges from row R down to row End, drawing nothing: one
  // Advance a row, and the rest in one Jump once both are settled or from
  // row JumpFrom on. Returns the row reached, End when R < End.
  static int64_t Skip(int64_t R, int64_t End, int64_t JumpFrom, TEdge& Left, TEdge& Right) {
    for (; R < End; ++R) {
      if ((Left.Settled() && Right.Settled()) || R >= JumpFrom) {
        Left.Jump(static_cast<uint64_t>(End - R));
        Right.Jump(static_cast<uint64_t>(End - R));
        return End;
      }
      Left.Advance();
      Right.Advance();
    }
    return R;
  }

  const TFill& Fill;
  uint32_t* const* Rows;
  const int32_t MaxX, FirstRow, LastRow;
};

}  // namespace Kestrino::TriangleWalk
