// The Gouraud filler's policies for TriangleWalk::TWalker: each colour
// channel interpolated linearly along the edges and across every row, in
// fixed point with 8 fraction bits. TGouraudFill is the portable one;
// TGouraudLanes, where SSE2 is available, gives the very same pixels and
// faults with the channels as lanes of one register and rows written in
// blocks; TargetFiller gives the one this target draws with. KeepByte3:
// whether byte 3 of the pixels written keeps the value it had (see
// TGouraudFill).
#pragma once

#include <cmath>
#include <cstdint>

#include "base/Fault.h"
#include "base/Numeric.h"
#include "render/TriangleWalk.h"
#include "render/World3D.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Kestrino::GouraudFill {
// Internal to each file that includes this (the Gouraud filler and its
// tests): the compiler then inlines them into the walk as it does a file's
// own functions, which measured 2 % faster than one shared copy.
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

#if defined(__SSE2__)
// The same filler with the three channels as lanes 0-2 of one SSE2
// register (lane 3 stays 0): a channel step or an advance is then a few
// instructions for all three, and the channels no longer compete with the
// walk for the integer registers. Every lane holds the very value the
// scalar filler's channel does: the additions wrap alike, the products are
// the same doubles, and a truncation that does not fit 32 bits goes the
// scalar way. A row's pixels go out in blocks of eight (see Block): most
// rows are a few pixels wide and differ in width from the row before, so a
// loop of one pixel at a time ends on a branch the processor mostly
// guesses wrong, once a row.
template <bool KeepByte3>
struct TGouraudLanes {
  using TCorner = TGouraudPoint;

  struct TEdge {
    float X, Step;
    __m128i C, D;
    void Advance() {
      X = X + Step;
      C = _mm_add_epi32(C, D);
    }
    bool Settled() const { return X + Step == X; }
    void Jump(uint64_t N) {
      X = TriangleWalk::JumpSingle(X, Step, N);
      alignas(16) uint32_t CL[4], DL[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(CL), C);
      _mm_store_si128(reinterpret_cast<__m128i*>(DL), D);
      for (int K = 0; K < 3; ++K) CL[K] += static_cast<uint32_t>(DL[K] * N);
      C = _mm_load_si128(reinterpret_cast<const __m128i*>(CL));
    }
  };

  // Bytes 0-2 of a corner's pixel, each as an accumulator with its
  // fraction bits.
  static __m128i Channels(const TCorner& V) {
    const __m128i Zero = _mm_setzero_si128();
    const __m128i Bytes = _mm_cvtsi32_si128(static_cast<int32_t>(V.Color & 0xFFFFFFu));
    return _mm_slli_epi32(_mm_unpacklo_epi16(_mm_unpacklo_epi8(Bytes, Zero), Zero), FractionBits);
  }

  // TruncSteps lane by lane, in lanes 0-2 (lane 3 is 0 in To and From, and
  // stays 0). cvttpd2dq gives 0x80000000 for a product outside 32 bits, and
  // only then can a lane differ from the 64-bit truncation: such steps, and
  // those the scalar steps range-test, go the scalar way.
  static __m128i Steps(__m128i To, __m128i From, float Inv) {
    const __m128i Between = _mm_sub_epi32(To, From);
    if (std::fabs(Inv) < 4294967296.0f) [[likely]] {
      const __m128d I = _mm_set1_pd(Inv);
      const __m128d Low = _mm_mul_pd(_mm_cvtepi32_pd(Between), I);
      const __m128d High = _mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(Between, Between)), I);
      const __m128i S = _mm_unpacklo_epi64(_mm_cvttpd_epi32(Low), _mm_cvttpd_epi32(High));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(S, _mm_set1_epi32(INT32_MIN))) == 0) [[likely]] {
        return S;
      }
    }
    alignas(16) uint32_t TL[4], FL[4], SL[4] = {};
    _mm_store_si128(reinterpret_cast<__m128i*>(TL), To);
    _mm_store_si128(reinterpret_cast<__m128i*>(FL), From);
    for (int K = 0; K < 3; ++K) SL[K] = TruncStep(Diff(TL[K], FL[K]) * Inv);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(SL));
  }

  TEdge Edge(const TCorner& From, const TCorner& To, float InvDY) const {
    const __m128i C = Channels(From);
    return {From.X, TriangleWalk::StepSingle(From.X, To.X, InvDY), C, Steps(Channels(To), C, InvDY)};
  }

  static uint32_t Pixel(__m128i A, uint32_t Old) {
    __m128i T = _mm_and_si128(_mm_srli_epi32(A, FractionBits), _mm_set1_epi32(0xFF));
    T = _mm_packs_epi32(T, T);
    T = _mm_packus_epi16(T, T);
    const uint32_t Kept = KeepByte3 ? Old & 0xFF000000u : 0;
    return Kept | static_cast<uint32_t>(_mm_cvtsi128_si32(T));
  }

  // As TGouraudFill::Span, except that rows of at most one pixel take their
  // steps too (they cannot fault there, see TGouraudFill::Span): steps this
  // cheap cost less than the test that skipped them.
  void Span(uint32_t* Row, const TEdge& Left, const TEdge& Right, int32_t XS, int32_t XE) const {
    const float W = TriangleWalk::SpanWidth(Left.X, Right.X);
    const __m128i S = Steps(Right.C, Left.C, TriangleWalk::Reciprocal(W));
    __m128i A = Left.C;
    if (!(Left.X >= 0)) {
      const auto Cut = static_cast<uint32_t>(NearestWide(Left.X));
      alignas(16) uint32_t AL[4], SL[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(AL), A);
      _mm_store_si128(reinterpret_cast<__m128i*>(SL), S);
      for (int K = 0; K < 3; ++K) AL[K] -= SL[K] * Cut;
      A = _mm_load_si128(reinterpret_cast<const __m128i*>(AL));
    }
    uint32_t* P = Row + XS;
    // Blocks of eight, the last one partly written, where the last one ends
    // inside the target; one pixel at a time at its right end.
    int32_t N = XE - XS + 1;
    if (XS + (N <= 8 ? 8 : (N + 7) & ~7) <= Columns) [[likely]] {
      const __m128i S8 = _mm_slli_epi32(S, 3);
      for (; N > 8; N -= 8, P += 8) {
        Block(P, 8, A, S);
        A = _mm_add_epi32(A, S8);
      }
      Block(P, N, A, S);
      return;
    }
    uint32_t* const End = Row + XE + 1;
    for (; P < End; ++P) {
      *P = Pixel(A, *P);
      A = _mm_add_epi32(A, S);
    }
  }

  // The pixels P[0..N-1], N <= 8 (none for N <= 0), written as eight: the
  // pixels from N on are read and written back as they were, so that the
  // row's width decides no branch. A pixel's bytes are bits 8-15 of its
  // channels, and bits 0-15 of a sum depend on those of its terms alone: the
  // ramp runs in 16-bit lanes, two pixels a register, whose high bytes are
  // the pixels' bytes.
  static void Block(uint32_t* P, int32_t N, __m128i A, __m128i S) {
    // The low 16 bits of each 32-bit lane, sign-extended so that the pack
    // keeps them exactly.
    const auto Low16 = [](__m128i V) { return _mm_srai_epi32(_mm_slli_epi32(V, 16), 16); };
    const __m128i Step = _mm_packs_epi32(Low16(S), Low16(S));
    const __m128i Twice = _mm_add_epi16(Step, Step);  // wraps at 16 bits, as it must
    const __m128i P01 = _mm_packs_epi32(Low16(A), Low16(_mm_add_epi32(A, S)));
    const __m128i P23 = _mm_add_epi16(P01, Twice);
    const __m128i P45 = _mm_add_epi16(P23, Twice);
    const __m128i P67 = _mm_add_epi16(P45, Twice);
    const __m128i Low = _mm_packus_epi16(_mm_srli_epi16(P01, FractionBits),
                                         _mm_srli_epi16(P23, FractionBits));
    const __m128i High = _mm_packus_epi16(_mm_srli_epi16(P45, FractionBits),
                                          _mm_srli_epi16(P67, FractionBits));
    const __m128i Count = _mm_set1_epi32(N);
    const __m128i InLow = _mm_cmpgt_epi32(Count, _mm_setr_epi32(0, 1, 2, 3));
    const __m128i InHigh = _mm_cmpgt_epi32(Count, _mm_setr_epi32(4, 5, 6, 7));
    __m128i* const P0 = reinterpret_cast<__m128i*>(P);
    __m128i* const P1 = reinterpret_cast<__m128i*>(P + 4);
    const __m128i Old0 = _mm_loadu_si128(P0), Old1 = _mm_loadu_si128(P1);
    __m128i New0 = Low, New1 = High;
    if constexpr (KeepByte3) {
      const __m128i Top = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
      New0 = _mm_or_si128(New0, _mm_and_si128(Old0, Top));
      New1 = _mm_or_si128(New1, _mm_and_si128(Old1, Top));
    }
    _mm_storeu_si128(P0, _mm_or_si128(_mm_and_si128(InLow, New0), _mm_andnot_si128(InLow, Old0)));
    _mm_storeu_si128(P1,
                     _mm_or_si128(_mm_and_si128(InHigh, New1), _mm_andnot_si128(InHigh, Old1)));
  }

  // The target's columns, MaxX + 1: a block is written only where all
  // eight of its pixels are the target's own, never past its right end.
  int32_t Columns = 0;
};

// The filler this target draws with, for a target of columns 0..MaxX.
template <bool KeepByte3>
TGouraudLanes<KeepByte3> TargetFiller(int32_t MaxX) {
  TGouraudLanes<KeepByte3> Fill;
  Fill.Columns = MaxX + 1;
  return Fill;
}
#else
template <bool KeepByte3>
TGouraudFill<KeepByte3> TargetFiller(int32_t /*MaxX*/) {
  return {};
}
#endif

}  // namespace
}  // namespace Kestrino::GouraudFill
