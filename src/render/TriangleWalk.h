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
//             int32_t XS, int32_t XE, int64_t XSRaw) const;
//     once per row of the target the triangle reaches: the covered columns
//     are XS..XE (none when XE < XS); XSRaw is Nearest(XA) before clipping
//     (it differs from XS only when XA < 0).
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

  void Walk(TCorner V0, TCorner V1, TCorner V2) {
    for (const TCorner* C : {&V0, &V1, &V2}) {
      if (!std::isfinite(C->X) || !std::isfinite(C->Y)) RaiseFault();
    }
    // 1. Order: the lowest corner (the earliest of equals) goes last, then
    //    the upper two are swapped unless V1 is strictly lower.
    TCorner* Bottom = &V0;
    if (V1.Y > Bottom->Y) Bottom = &V1;
    if (V2.Y > Bottom->Y) Bottom = &V2;
    if (Bottom != &V2) std::swap(*Bottom, V2);
    if (!(V1.Y > V0.Y)) std::swap(V0, V1);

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
    const bool LongEdgeLeft = XM < V1.X;

    // 5-6. Upper half: the long edge and the edge V0-V1.
    TEdge Long = Fill.Edge(V0, V2, InvDY02);
    TEdge Upper = Fill.Edge(V0, V1, InvDY01);
    if (!Half(NearestWide(V0.Y), NearestWide(V1.Y), LongEdgeLeft ? Long : Upper,
              LongEdgeLeft ? Upper : Long)) {
      return;
    }

    // 7-8. Lower half: V1-V2 replaces the short edge; the long edge goes on
    //      from where it got to. The new edge is built in place rather than
    //      assigned over the old one: a copy of a record just stored field by
    //      field stalls on reading it back whole.
    const float DY12 = V2.Y - V1.Y;
    if (DY12 == 0) return;
    TEdge Lower = Fill.Edge(V1, V2, InvSingle(DY12));
    Half(NearestWide(V1.Y), NearestWide(V2.Y), LongEdgeLeft ? Long : Lower,
         LongEdgeLeft ? Lower : Long);
  }

 private:
  // Rows From .. To - 1; false once a row past LastRow ends the triangle.
  bool Half(int64_t From, int64_t To, TEdge& Left, TEdge& Right) {
    // Rows above the target are not drawn but still move the edges, one
    // Single addition a row. Once no addition changes a Single any more, or
    // after more rows than any real target has, the rest are jumped at once.
    int64_t R = Skip(From, std::min<int64_t>(To, 0), std::min<int64_t>(From, 0) + ExactSkipRows,
                     Left, Right);
    // Rows of the target above the window: as the whole walk moves through
    // them, one addition a row; once no addition changes a Single, N rows in
    // one Jump are the N additions exactly (integers wrap alike either way).
    R = Skip(R, std::min<int64_t>(To, FirstRow), INT64_MAX, Left, Right);
    for (; R < To; ++R) {
      if (R > LastRow) return false;
      const float XA = Left.X, XB = Right.X;
      if (!std::isfinite(XA) || !std::isfinite(XB)) RaiseFault();
      // Columns Nearest(XA) .. Nearest(XB) - 1, clipped; bounds far outside
      // the target are settled before any conversion to an integer.
      int32_t XE;
      if (double(XB) - 1 > MaxX) {
        XE = MaxX;
      } else if (XB < -1) {
        XE = -1;
      } else {
        XE = Nearest(XB) - 1;
      }
      int32_t XS;
      int64_t XSRaw;
      if (XA < 0) {
        XSRaw = NearestWide(XA);
        XS = 0;
      } else if (double(XA) > double(MaxX) + 1) {
        XSRaw = XS = MaxX + 1;  // no column of the row is covered
      } else {
        XSRaw = XS = Nearest(XA);
      }
      Fill.Span(Rows[R - FirstRow], Left, Right, XS, XE, XSRaw);
      Left.Advance();
      Right.Advance();
    }
    return true;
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
