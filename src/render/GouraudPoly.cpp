// The Gouraud filler: each colour channel interpolated linearly along the
// edges and across every row, in fixed point with 8 fraction bits.
#include <cmath>
#include <type_traits>

#include "render/TriangleWalk.h"
#include "render/World3D.h"

namespace Kestrino {
namespace {

constexpr int FractionBits = 8;

// Trunc of a product into a 32-bit channel step: the integer part is taken at
// 64 bits and its low 32 bits kept, as a 32-bit integer store would. Only a
// product beyond 64 bits is a fault (an invalid conversion).
inline uint32_t TruncStep(double V) {
  constexpr double Limit = 9223372036854775808.0;  // 2^63
  if (!(V > -Limit && V < Limit)) RaiseFault();
  return static_cast<uint32_t>(static_cast<int64_t>(V));
}

// A channel difference of two accumulators, wrapped to 32 bits as signed.
inline double Diff(uint32_t To, uint32_t From) { return static_cast<int32_t>(To - From); }

// The three channel steps TruncStep(Diff(To[K], From[K]) x Inv). Every
// difference is below 2^31 in size, so while |Inv| < 2^32 (then at most
// 2^32 - 2^8, the float below) each product stays below 2^63 - 2^39, its
// rounding included: one test of Inv stands for the three range tests.
inline void TruncSteps(const uint32_t (&To)[3], const uint32_t (&From)[3], float Inv,
                       uint32_t (&Step)[3]) {
  if (std::fabs(Inv) < 4294967296.0f) [[likely]] {
    for (int K = 0; K < 3; ++K) {
      Step[K] = static_cast<uint32_t>(static_cast<int64_t>(Diff(To[K], From[K]) * Inv));
    }
  } else {
    for (int K = 0; K < 3; ++K) Step[K] = TruncStep(Diff(To[K], From[K]) * Inv);
  }
}

// KeepByte3: whether byte 3 of the pixels written keeps the value it had,
// which needs each pixel read first. Without, the byte is written as 0: the
// same pixels where it is 0 already, without a read that stalls on the first
// pixel of every row the target's cache does not hold.
template <bool KeepByte3>
struct TGouraudFill {
  using TCorner = TGouraudPoint;

  // Channels are carried as unsigned 32-bit accumulators so that their
  // additions wrap as 32-bit integers do, without undefined behaviour; a
  // well-formed triangle never wraps.
  struct TEdge {
    float X, Step;
    uint32_t C[3], D[3];  // channel k = byte k of the pixel: blue, green, red
    void Advance() {
      X = X + Step;
      for (int K = 0; K < 3; ++K) C[K] += D[K];
    }
    bool Settled() const { return X + Step == X; }
    void Jump(uint64_t N) {
      X = TriangleWalk::JumpSingle(X, Step, N);
      for (int K = 0; K < 3; ++K) C[K] += static_cast<uint32_t>(D[K] * N);
    }
  };

  static uint32_t Channel(const TCorner& V, int K) {
    return (V.Color >> (8 * K) & 0xFF) << FractionBits;
  }

  TEdge Edge(const TCorner& From, const TCorner& To, float InvDY) const {
    TEdge E{From.X, TriangleWalk::StepSingle(From.X, To.X, InvDY), {}, {}};
    uint32_t CTo[3];
    for (int K = 0; K < 3; ++K) {
      E.C[K] = Channel(From, K);
      CTo[K] = Channel(To, K);
    }
    TruncSteps(CTo, E.C, InvDY, E.D);
    return E;
  }

  // The pixel of channels C in place of Old: their integer parts in bytes
  // 0-2, byte 3 kept or 0.
  static uint32_t Pixel(const uint32_t (&C)[3], uint32_t Old) {
    const uint32_t Kept = KeepByte3 ? Old & 0xFF000000u : 0;
    return Kept | (C[2] >> FractionBits & 0xFF) << 16 | (C[1] >> FractionBits & 0xFF) << 8 |
           (C[0] >> FractionBits & 0xFF);
  }

  void Span(uint32_t* Row, const TEdge& Left, const TEdge& Right, int32_t XS, int32_t XE) const {
    // Per-row set-up in Singles: the step divides by one more than the
    // edges' distance, so the last pixel stops short of the right colour and
    // truncated steps never overshoot it.
    const float W = TriangleWalk::SpanWidth(Left.X, Right.X);
    // A row of at most one pixel from its left edge on takes no step: its
    // pixel, if any, is the left edge's colour. Its steps could fault only
    // where the reciprocal of the width reaches 2^32 (see TruncSteps), which
    // a width of 2^-31 or more rules out; rows of none or one pixel are a
    // third of those of a ball's small triangles.
    if (XE <= XS && Left.X >= 0 && std::fabs(W) >= 0x1p-31f) {
      if (XE == XS) Row[XS] = Pixel(Left.C, Row[XS]);
      return;
    }
    const float InvW = TriangleWalk::Reciprocal(W);
    uint32_t S[3], A[3];
    TruncSteps(Right.C, Left.C, InvW, S);
    if (Left.X >= 0) {
      for (int K = 0; K < 3; ++K) A[K] = Left.C[K];
    } else {
      // A span cut at column 0 starts with the colour the cut-off pixels led
      // to: Nearest(XA) is 0 or negative there.
      const auto Cut = static_cast<uint32_t>(NearestWide(Left.X));
      for (int K = 0; K < 3; ++K) A[K] = Left.C[K] - S[K] * Cut;
    }
    // Per pixel: the three channels' integer parts into bytes 0-2; byte 3
    // keeps its value.
    uint32_t* P = Row + XS;
    uint32_t* const End = Row + XE + 1;
    for (; P < End; ++P) {
      *P = Pixel(A, *P);
      A[0] += S[0];
      A[1] += S[1];
      A[2] += S[2];
    }
  }
};

}  // namespace

void T3DWorld::GouraudPoly(int32_t MaxX, int32_t MaxY, const TGouraudPoint (&Tri)[3]) {
  FillerTrap("Exception in GouraudPoly Method", [&] {
    const auto WalkWith = [&](const auto& Fill) {
      TriangleWalk::TWalker<std::remove_cvref_t<decltype(Fill)>>(Fill, DrawRows.data(), MaxX,
                                                                 DrawTop, DrawBottom(MaxY))
          .Walk(Tri[0], Tri[1], Tri[2]);
    };
    if (Byte3Clear) {
      WalkWith(TGouraudFill<false>());
    } else {
      WalkWith(TGouraudFill<true>());
    }
  });
}

}  // namespace Kestrino
