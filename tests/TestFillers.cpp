#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "Canvas.h"
#include "base/Fault.h"
#include "render/ColorConv.h"
#include "render/GouraudFill.h"
#include "render/PhongLight.h"
#include "render/TriangleWalk.h"
#include "render/World3D.h"

namespace Kestrino {
namespace {

constexpr uint32_t Empty = 0x00000000u;
constexpr uint32_t Ink = 0x00123456u;

// Which pixels of the canvas differ from Empty, as text rows ('#' covered),
// for readable failures.
std::vector<std::string> Coverage(const TGuardedCanvas& C) {
  std::vector<std::string> Rows;
  for (int32_t Y = 0; Y < C.Height; ++Y) {
    std::string Row;
    for (int32_t X = 0; X < C.Width; ++X) Row += C.Pixel(X, Y) != Empty ? '#' : '.';
    Rows.push_back(Row);
  }
  return Rows;
}

void Flat(TGuardedCanvas& C, TScreenPoint A, TScreenPoint B, TScreenPoint D, uint32_t Color = Ink) {
  const TScreenPoint Tri[3] = {A, B, D};
  C.World.FlatPoly(C.Width - 1, C.Height - 1, Tri, Color);
}

TGouraudPoint G(float X, float Y, uint32_t Color) { return {X, Y, Color}; }

TPhongPoint P(float X, float Y, TVectorS Normal) {
  TPhongPoint Point;
  Point.X = X;
  Point.Y = Y;
  Point.Normal = Normal;
  Point.LightVector = {0, 0, -1};
  Point.ViewVector = {0, 0, 1};
  return Point;
}

// The covered columns of row Y, as [first, last], or {-1, -1} for none.
std::pair<int32_t, int32_t> RowSpan(const TGuardedCanvas& C, int32_t Y) {
  int32_t First = -1, Last = -1;
  for (int32_t X = 0; X < C.Width; ++X) {
    if (C.Pixel(X, Y) == Empty) continue;
    if (First < 0) First = X;
    Last = X;
  }
  return {First, Last};
}

TEST(FlatPoly, WorkedTriangle) {
  // Rows 10..19; the right edge starts at 20 and moves by -1 a row, so row
  // 19 ends where Nearest(11) - 1 = 10.
  TGuardedCanvas C(32, 32);
  Flat(C, {10, 10}, {20, 10}, {10, 20});
  for (int32_t Y = 0; Y < 32; ++Y) {
    const auto Span = RowSpan(C, Y);
    if (Y < 10 || Y > 19) {
      EXPECT_EQ(Span.first, -1) << "row " << Y;
    } else {
      EXPECT_EQ(Span, std::make_pair(10, 29 - Y)) << "row " << Y;
    }
  }
  EXPECT_TRUE(C.GuardIntact());
}

TEST(FlatPoly, DegenerateAndHalfTriangles) {
  struct TCase {
    const char* Name;
    TScreenPoint A, B, D;
    int32_t FirstRow, LastRow;  // -1, -1: nothing drawn
  };
  const TCase Cases[] = {
      {"one row", {2, 5}, {20, 5}, {9, 5}, -1, -1},
      {"flat top", {2, 4}, {20, 4}, {11, 12}, 4, 11},
      // The apex row spans Nearest(11) .. Nearest(11) - 1: no pixel.
      {"flat bottom", {11, 4}, {2, 12}, {20, 12}, 5, 11},
      // Nearest(2.5) = 2 and Nearest(12.5) = 12: halves go to the even row.
      {"half rows", {2, 2.5f}, {20, 2.5f}, {11, 12.5f}, 2, 11},
      {"odd halves", {2, 3.5f}, {20, 3.5f}, {11, 13.5f}, 4, 13},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TGuardedCanvas C(24, 24);
    Flat(C, T.A, T.B, T.D);
    int32_t First = -1, Last = -1;
    for (int32_t Y = 0; Y < C.Height; ++Y) {
      if (RowSpan(C, Y).first < 0) continue;
      if (First < 0) First = Y;
      Last = Y;
    }
    EXPECT_EQ(First, T.FirstRow);
    EXPECT_EQ(Last, T.LastRow);
  }
}

TEST(FlatPoly, ClipsSpansAndSkipsRowsAboveTheTarget) {
  // Edges at -3.2 and beyond the right side are clipped to the target.
  TGuardedCanvas C(16, 16);
  Flat(C, {-3.2f, 2}, {40, 2}, {-3.2f, 30});
  EXPECT_EQ(RowSpan(C, 2), std::make_pair(0, 15));
  EXPECT_TRUE(C.GuardIntact());

  // Rows above the top are skipped but still move the edges: a triangle
  // moved up by a whole number of rows shows the same rows, moved up. The
  // coordinates keep every Single addition exact.
  TGuardedCanvas Whole(40, 40), Cut(40, 40);
  Flat(Whole, {4, 3}, {36, 11}, {12, 35});
  Flat(Cut, {4, 3 - 20}, {36, 11 - 20}, {12, 35 - 20});
  for (int32_t Y = 0; Y < 20; ++Y) EXPECT_EQ(RowSpan(Cut, Y), RowSpan(Whole, Y + 20)) << Y;
  EXPECT_TRUE(Cut.GuardIntact());
}

// Flat writes all 32 bits of its colour, Gouraud keeps the target's byte 3,
// Phong writes whole pixel values, whose byte 3 is 0.
TEST(Fillers, ByteThreeRules) {
  TGuardedCanvas C(24, 8);
  for (uint32_t& Pixel : C.Memory) Pixel = 0x7F000000u;
  const TScreenPoint FlatTri[3] = {{0, 0}, {8, 0}, {0, 8}};
  C.World.FlatPoly(23, 7, FlatTri, 0xFF00FF00u);
  const TGouraudPoint GouraudTri[3] = {G(8, 0, 0x102030), G(16, 0, 0x102030), G(8, 8, 0x102030)};
  C.World.GouraudPoly(23, 7, GouraudTri);
  const TPhongPoint PhongTri[3] = {P(16, 0, {0, 0, -1}), P(24, 0, {0, 0, -1}),
                                   P(16, 8, {0, 0, -1})};
  C.World.PhongPoly(23, 7, PhongTri, 0, 100, 80, 60, 0, 1);
  EXPECT_EQ(C.Pixel(1, 1), 0xFF00FF00u);
  EXPECT_EQ(C.Pixel(9, 1), 0x7F102030u);
  EXPECT_EQ(C.Pixel(17, 1), HSLToRGB({0, 140, 100}));
}

TEST(Fillers, FaultsReportTheirOwnText) {
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  TGuardedCanvas C(8, 8);
  TFaultRecorder Faults;
  const TScreenPoint FlatTri[3] = {{0, 0}, {NaN, 4}, {0, 8}};
  C.World.FlatPoly(7, 7, FlatTri, Ink);
  const TGouraudPoint GouraudTri[3] = {G(0, 0, 0), G(8, NaN, 0), G(0, 8, 0)};
  C.World.GouraudPoly(7, 7, GouraudTri);
  // A corner far outside is drawn, clipped; a corner at infinity faults.
  const float Inf = std::numeric_limits<float>::infinity();
  const TPhongPoint Far[3] = {P(0, 0, {0, 0, -1}), P(8, 4, {0, 0, -1}), P(1e30f, 8, {0, 0, -1})};
  const TPhongPoint Infinite[3] = {P(0, 0, {0, 0, -1}), P(8, 4, {0, 0, -1}), P(Inf, 8, {0, 0, -1})};
  C.World.PhongPoly(7, 7, Far, 0, 0, 0, 0, 0, 0);
  C.World.PhongPoly(7, 7, Infinite, 0, 0, 0, 0, 0, 0);
  const std::vector<std::string> Expected = {"Exception in FlatPoly Method",
                                             "Exception in GouraudPoly Method",
                                             "Exception in World PhongPoly Method"};
  EXPECT_EQ(Faults.Texts, Expected);
  EXPECT_TRUE(C.GuardIntact());
}

std::vector<std::array<TScreenPoint, 3>> RandomTriangles(uint32_t Seed, int Count, float Lo,
                                                         float Hi) {
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<float> Coord(Lo, Hi);
  std::vector<std::array<TScreenPoint, 3>> Result;
  for (int K = 0; K < Count; ++K) {
    std::array<TScreenPoint, 3> T;
    for (TScreenPoint& P : T) {
      P = {Coord(Random), Coord(Random)};
      // Land some corners on whole and half pixels, where rounding ties live.
      if (K % 3 == 0) P = {std::round(P.X * 2) / 2, std::round(P.Y * 2) / 2};
    }
    Result.push_back(T);
  }
  return Result;
}

TEST(FlatPoly, CornerOrderDoesNotChangeCoverage) {
  for (const auto& T : RandomTriangles(7, 200, -8, 40)) {
    TGuardedCanvas Reference(32, 32);
    Flat(Reference, T[0], T[1], T[2]);
    const int Orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& O : Orders) {
      TGuardedCanvas C(32, 32);
      Flat(C, T[O[0]], T[O[1]], T[O[2]]);
      ASSERT_EQ(Coverage(C), Coverage(Reference))
          << "(" << T[0].X << "," << T[0].Y << ") (" << T[1].X << "," << T[1].Y << ") (" << T[2].X
          << "," << T[2].Y << ") order " << O[0] << O[1] << O[2];
    }
  }
}

// The three fillers walk the same scan conversion: for any triangle they
// cover exactly the same pixels.
TEST(Fillers, CoverTheSamePixels) {
  for (const auto& T : RandomTriangles(11, 300, -10, 50)) {
    TGuardedCanvas Flat(40, 40), Gouraud(40, 40), Phong(40, 40);
    const TScreenPoint FlatTri[3] = {T[0], T[1], T[2]};
    Flat.World.FlatPoly(39, 39, FlatTri, Ink);
    const TGouraudPoint GouraudTri[3] = {G(T[0].X, T[0].Y, 0x102030), G(T[1].X, T[1].Y, 0xFFFFFF),
                                         G(T[2].X, T[2].Y, 0x405060)};
    Gouraud.World.GouraudPoly(39, 39, GouraudTri);
    const TPhongPoint PhongTri[3] = {P(T[0].X, T[0].Y, {0, 0, -1}), P(T[1].X, T[1].Y, {0, 1, -1}),
                                     P(T[2].X, T[2].Y, {1, 0, -1})};
    Phong.World.PhongPoly(39, 39, PhongTri, 10, 200, 80, 60, 50, 30);
    ASSERT_EQ(Coverage(Gouraud), Coverage(Flat));
    ASSERT_EQ(Coverage(Phong), Coverage(Flat));
  }
}

TEST(GouraudPoly, WorkedRow) {
  // Row 0 runs from a left edge at column 0 (blue 0) to a right edge at 10
  // (blue 255): W = 11, step Trunc(65280 / 11) = 5934, columns 0..9, and
  // column 9 gets (9 x 5934) shr 8 = 208.
  TGuardedCanvas C(16, 16);
  // Green stays 0x10 so that every covered pixel differs from the background.
  const TGouraudPoint Tri[3] = {G(0, 0, 0x001000), G(10, 0, 0x0010FF), G(0, 10, 0x001000)};
  C.World.GouraudPoly(15, 15, Tri);
  EXPECT_EQ(RowSpan(C, 0), std::make_pair(0, 9));
  EXPECT_EQ(C.Pixel(9, 0), 0x001000u | 208);
  EXPECT_EQ(C.Pixel(1, 0), 0x001000u | 5934 >> 8);
}

TEST(GouraudPoly, ChannelsStayBetweenTheCorners) {
  std::mt19937 Random(3);
  for (const auto& T : RandomTriangles(5, 300, -10, 50)) {
    uint32_t Colors[3];
    for (uint32_t& Color : Colors) Color = Random() & 0xFFFFFF;
    TGuardedCanvas C(40, 40, 0x00FFFFFF);
    // Byte 3 of the target is kept: mark it.
    for (uint32_t& Pixel : C.Memory) Pixel = (Pixel & 0x00FFFFFF) | 0x5A000000;
    const TGouraudPoint Tri[3] = {G(T[0].X, T[0].Y, Colors[0]), G(T[1].X, T[1].Y, Colors[1]),
                                  G(T[2].X, T[2].Y, Colors[2])};
    C.World.GouraudPoly(39, 39, Tri);
    for (int32_t Y = 0; Y < 40; ++Y) {
      for (int32_t X = 0; X < 40; ++X) {
        const uint32_t Pixel = C.Pixel(X, Y);
        ASSERT_EQ(Pixel >> 24, 0x5Au);
        for (int Shift = 0; Shift < 24; Shift += 8) {
          const uint32_t V = Pixel >> Shift & 0xFF;
          uint32_t Lo = 255, Hi = 0;
          for (uint32_t Color : Colors) {
            Lo = std::min(Lo, Color >> Shift & 0xFF);
            Hi = std::max(Hi, Color >> Shift & 0xFF);
          }
          // Untouched pixels are white; drawn ones stay within the corners.
          if ((Pixel & 0xFFFFFF) != 0xFFFFFF) {
            ASSERT_TRUE(V >= Lo && V <= Hi) << X << "," << Y << " channel " << Shift / 8;
          }
        }
      }
    }
  }
}

TEST(GouraudPoly, OneColourFillsExactly) {
  TGuardedCanvas C(32, 32);
  const TGouraudPoint Tri[3] = {G(-5.3f, 2.7f, 0xC08040), G(30.2f, 9.5f, 0xC08040),
                                G(7.5f, 40.1f, 0xC08040)};
  C.World.GouraudPoly(31, 31, Tri);
  int Covered = 0;
  for (int32_t Y = 0; Y < 32; ++Y) {
    for (int32_t X = 0; X < 32; ++X) {
      if (C.Pixel(X, Y) == Empty) continue;
      ++Covered;
      ASSERT_EQ(C.Pixel(X, Y), 0xC08040u);
    }
  }
  EXPECT_GT(Covered, 300);
}

// A span cut at column 0 starts with the colour the cut-off pixels led to:
// the same triangle moved right by whole pixels (every Single exact) shows
// the same colours, moved.
TEST(GouraudPoly, ClippedSpanContinuesTheRamp) {
  const auto Draw = [](TGuardedCanvas& C, float Dx) {
    const TGouraudPoint Tri[3] = {G(-6 + Dx, 0, 0x000000), G(26 + Dx, 16, 0xFF80FF),
                                  G(-6 + Dx, 32, 0x20FF00)};
    C.World.GouraudPoly(C.Width - 1, C.Height - 1, Tri);
  };
  TGuardedCanvas Cut(40, 32), Whole(48, 32);
  Draw(Cut, 0);
  Draw(Whole, 8);
  for (int32_t Y = 0; Y < 32; ++Y) {
    for (int32_t X = 0; X < 40; ++X)
      ASSERT_EQ(Cut.Pixel(X, Y), Whole.Pixel(X + 8, Y)) << X << "," << Y;
  }
}

// A channel step is Trunc(difference x reciprocal) and faults once the
// product leaves the 64-bit range (2^63). A corner a tiny height below the
// top one gives the edge between them a huge reciprocal; the edge covers no
// row, yet its steps are made. With blue going 0 -> 255 the difference is
// 65280 = 0.996 x 2^16: 2^47 stays inside, 2^48 does not.
TEST(GouraudPoly, ChannelStepRangeFaultsAtItsBound) {
  struct TCase {
    float Height;  // of the corner below the top one
    uint32_t Color;
    bool Faults;
  };
  const TCase Cases[] = {
      {0x1p-47f, 0x0000FF, false},  // 65280 x 2^47 < 2^63
      {0x1p-48f, 0x0000FF, true},   // 65280 x 2^48 > 2^63
      {0x1p-40f, 0x000001, false},  // 256 x 2^40
      {1e-30f, 0x000001, true},     // 256 x 1e30
      {1e-30f, 0x000000, false},    // no difference: a step of 0
  };
  for (const TCase& Case : Cases) {
    TGuardedCanvas C(16, 16);
    TFaultRecorder Faults;
    const TGouraudPoint Tri[3] = {G(0, 0, 0x102000), G(8, Case.Height, 0x102000 | Case.Color),
                                  G(0, 8, 0x102000)};
    C.World.GouraudPoly(15, 15, Tri);
    EXPECT_EQ(Faults.Texts.size(), Case.Faults ? 1u : 0u) << Case.Height;
    // A fault ends the triangle before its first row; otherwise rows 0..7.
    EXPECT_EQ(RowSpan(C, 0).first, Case.Faults ? -1 : 0) << Case.Height;
    EXPECT_TRUE(C.GuardIntact());
  }
}

#if defined(__SSE2__)
// The SSE2 Gouraud policy against the portable one (which the web build
// draws with), walked over the same targets: the same pixels, byte 3 kept or
// cleared, and a fault exactly where the portable one faults, with the same
// pixels drawn before it. The corners mix ordinary triangles (rows in blocks
// and, at the target's right end, one pixel at a time) with ones far
// outside, heights so small that the channel steps no longer fit 32 bits or
// need their range test, and colours with byte 3 set (which no channel
// takes).
template <bool KeepByte3>
void ExpectLanesMatchThePortableFill(uint32_t Seed) {
  using namespace GouraudFill;
  constexpr int32_t W = 24, H = 20;
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<float> Inside(-6, 30), Unit(0, 1);
  const float Tiny[] = {1e-3f, 1e-6f, 0x1p-20f, 0x1p-33f, 1e-12f, 0x1p-47f, 1e-30f};
  const float Far[] = {-1e30f, 1e30f, -3e9f, 5e9f, 70000.5f};
  int Faulted = 0;
  for (int K = 0; K < 3000; ++K) {
    TGouraudPoint Tri[3];
    for (TGouraudPoint& P : Tri) {
      P = {Inside(Random), Inside(Random), static_cast<uint32_t>(Random())};
      if (Unit(Random) < 0.1f) P.X = Far[Random() % std::size(Far)];
      if (Unit(Random) < 0.05f) P.Y = Far[Random() % std::size(Far)];
    }
    if (K % 2 == 1) {
      // Two corners a tiny height apart (at 0, where the height is exact).
      Tri[0].Y = 0;
      Tri[1].Y = (K % 4 == 1 ? 1 : -1) * Tiny[Random() % std::size(Tiny)];
    }
    // Each row an allocation of its own, so that a read or write past a
    // row's end is one past an allocation, which the sanitiser reports.
    std::vector<std::vector<uint32_t>> Before(H, std::vector<uint32_t>(W));
    for (auto& Row : Before) {
      for (uint32_t& Pixel : Row) Pixel = static_cast<uint32_t>(Random());
    }
    const auto Walk = [&](const auto& Fill, std::vector<std::vector<uint32_t>>& Pixels) {
      Pixels = Before;
      std::vector<uint32_t*> Rows;
      for (auto& Row : Pixels) Rows.push_back(Row.data());
      try {
        TriangleWalk::TWalker<std::remove_cvref_t<decltype(Fill)>>(Fill, Rows.data(), W - 1,
                                                                   H - 1)
            .Walk(Tri[0], Tri[1], Tri[2]);
        return false;
      } catch (const EFault&) {
        return true;
      }
    };
    std::vector<std::vector<uint32_t>> Portable, Lanes;
    const bool PortableFaults = Walk(TGouraudFill<KeepByte3>(), Portable);
    const bool LanesFault = Walk(TargetFiller<KeepByte3>(W - 1), Lanes);
    Faulted += PortableFaults;
    ASSERT_EQ(LanesFault, PortableFaults) << "triangle " << K;
    ASSERT_EQ(Lanes, Portable) << "triangle " << K << ": (" << Tri[0].X << ", " << Tri[0].Y
                               << ") (" << Tri[1].X << ", " << Tri[1].Y << ") (" << Tri[2].X
                               << ", " << Tri[2].Y << ")";
  }
  // The faulting corners were reached, and most triangles drew.
  EXPECT_GT(Faulted, 10);
  EXPECT_LT(Faulted, 1000);
}

// The lanes' steps against the scalar ones, one case a row: differences
// over the whole 32-bit range and reciprocals from 0 to far past 2^32, where
// products leave 32 bits (the lanes' scalar way) and 64 bits (a fault).
TEST(GouraudFill, LaneStepsAreTheScalarSteps) {
  using namespace GouraudFill;
  const float Inverses[] = {0.0f,    1e-3f,   0.5f,           0.999f,         1.0f,
                            1.5f,    1000.0f, 0x1p23f,        0x1p31f,        4294967040.0f,
                            0x1p32f, 0x1p40f, 0x1p47f,        0x1p48f,        1e30f,
                            -0.75f,  -0x1p31f, -4294967040.0f, -0x1p33f,       -1e30f};
  std::mt19937 Random(9);
  for (int K = 0; K < 400; ++K) {
    uint32_t To[3], From[3];
    for (int C = 0; C < 3; ++C) {
      // Small channel values, as corners give, and accumulators anywhere.
      To[C] = K % 2 ? static_cast<uint32_t>(Random()) : (Random() & 0xFF) << FractionBits;
      From[C] = K % 3 ? static_cast<uint32_t>(Random()) : (Random() & 0xFF) << FractionBits;
    }
    if (K % 7 == 0) From[1] = To[1];
    const float Inv = Inverses[K % std::size(Inverses)];
    uint32_t Scalar[3];
    bool ScalarFaults = false;
    try {
      TruncSteps(To, From, Inv, Scalar);
    } catch (const EFault&) {
      ScalarFaults = true;
    }
    const auto Lanes = [](const uint32_t (&V)[3]) {
      return _mm_setr_epi32(static_cast<int32_t>(V[0]), static_cast<int32_t>(V[1]),
                            static_cast<int32_t>(V[2]), 0);
    };
    alignas(16) uint32_t Lane[4];
    bool LanesFault = false;
    try {
      _mm_store_si128(reinterpret_cast<__m128i*>(Lane),
                      TGouraudLanes<false>::Steps(Lanes(To), Lanes(From), Inv));
    } catch (const EFault&) {
      LanesFault = true;
    }
    ASSERT_EQ(LanesFault, ScalarFaults) << "case " << K << ", Inv " << Inv;
    if (ScalarFaults) continue;
    for (int C = 0; C < 3; ++C) ASSERT_EQ(Lane[C], Scalar[C]) << "case " << K << ", lane " << C;
    ASSERT_EQ(Lane[3], 0u) << "case " << K;
  }
}

// One row of the lanes against the portable row, from edges with any
// accumulators (as rows far below a far corner get them, wrapped), widths
// from none to past a block of eight, at the target's right end and cut at
// its left, and widths near 0 (huge steps, the scalar way, a fault).
template <bool KeepByte3>
void ExpectLaneRowsAreThePortableRows(uint32_t Seed) {
  using namespace GouraudFill;
  constexpr int32_t Columns = 40;
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<float> Column(-12, 50), Width(-1.5f, 14);
  const float NearZero[] = {1e-3f, 1e-6f, 1e-9f, 1e-12f};
  for (int K = 0; K < 4000; ++K) {
    typename TGouraudFill<KeepByte3>::TEdge L{}, R{};
    L.X = Column(Random);
    R.X = K % 9 == 0 ? L.X - 1 + NearZero[Random() % std::size(NearZero)] : L.X + Width(Random);
    for (int C = 0; C < 3; ++C) {
      L.C[C] = K % 4 == 0 ? static_cast<uint32_t>(Random()) : (Random() & 0xFF) << FractionBits;
      R.C[C] = K % 4 == 0 ? static_cast<uint32_t>(Random()) : (Random() & 0xFF) << FractionBits;
    }
    const double Clip = Columns;
    const auto Bound = [&](float X) { return Nearest(std::min(std::max(double(X), 0.0), Clip)); };
    const int32_t XS = Bound(L.X), XE = Bound(R.X) - 1;
    const auto Lanes = [](const uint32_t (&V)[3]) {
      return _mm_setr_epi32(static_cast<int32_t>(V[0]), static_cast<int32_t>(V[1]),
                            static_cast<int32_t>(V[2]), 0);
    };
    typename TGouraudLanes<KeepByte3>::TEdge LL{L.X, 0, Lanes(L.C), _mm_setzero_si128()};
    typename TGouraudLanes<KeepByte3>::TEdge RL{R.X, 0, Lanes(R.C), _mm_setzero_si128()};
    std::vector<uint32_t> Before(Columns);
    for (uint32_t& Pixel : Before) Pixel = static_cast<uint32_t>(Random());
    std::vector<uint32_t> Portable = Before, Row = Before;
    bool PortableFaults = false, LanesFault = false;
    try {
      TGouraudFill<KeepByte3>().Span(Portable.data(), L, R, XS, XE);
    } catch (const EFault&) {
      PortableFaults = true;
    }
    try {
      TargetFiller<KeepByte3>(Columns - 1).Span(Row.data(), LL, RL, XS, XE);
    } catch (const EFault&) {
      LanesFault = true;
    }
    ASSERT_EQ(LanesFault, PortableFaults) << "row " << K;
    ASSERT_EQ(Row, Portable) << "row " << K << ": XA " << L.X << ", XB " << R.X;
  }
}

TEST(GouraudFill, LaneRowsAreThePortableRows) {
  ExpectLaneRowsAreThePortableRows<false>(5);
  ExpectLaneRowsAreThePortableRows<true>(6);
}

TEST(GouraudFill, LanesMatchThePortableFill) {
  ExpectLanesMatchThePortableFill<false>(3);
  ExpectLanesMatchThePortableFill<true>(4);
}
#endif

TEST(PhongLight, Terms) {
  const TVectorS Up{0, 0, -1};
  // Light straight ahead of the surface, eye straight at it.
  const TPhongLight Facing{{0, 0, -1}, {0, 0, 1}, 80, 60, 50, 30};
  EXPECT_EQ(Facing.Lightness(Up), 60 + 80 + 50);
  // Light behind the surface and its reflection away from the eye: Ambient.
  const TPhongLight Behind{{0, 0, 1}, {0, 0, 1}, 80, 60, 50, 30};
  EXPECT_EQ(Behind.Lightness(Up), 60);
  // A normal that cannot be normalised has no direction: Ambient alone, and
  // the fault that normalising it raises.
  for (const TVectorS Broken : {TVectorS{0, 0, 0}, TVectorS{1e-39f, 0, 0},
                                TVectorS{3e38f, 3e38f, 0}, TVectorS{0, -FLT_MAX, -FLT_MAX}}) {
    TFaultRecorder Faults;
    EXPECT_EQ(Facing.Lightness(Broken), 60) << Broken.x << "," << Broken.y << "," << Broken.z;
    EXPECT_EQ(Faults.Texts, std::vector<std::string>{"Exception in UnitVectorS Method"});
  }
  // Exponent 0: any Sp > 0 gains the whole SpecularIntensity.
  const TVectorS Side = UnitVectorS({0, 1, -3});
  const TPhongLight Flat0{{0, 0, -1}, {0, 0, 1}, 0, 10, 50, 0};
  EXPECT_EQ(Flat0.Lightness(Side), 60);
  // A highlight beyond 255 is written at 255.
  const TPhongLight Bright{{0, 0, -1}, {0, 0, 1}, 200, 100, 250, 1};
  EXPECT_EQ(Bright.Lightness(Up), 255);
}

TEST(PhongLight, PowerIntMatchesPow) {
  for (double X : {0.0, 0.3, 0.5, 0.85, 0.9999, 1.0}) {
    EXPECT_EQ(PowerInt(X, 0), 1.0);
    for (int E = 1; E < 256; ++E) {
      const double Expected = std::pow(X, E);
      ASSERT_NEAR(PowerInt(X, static_cast<uint8_t>(E)), Expected, Expected * 1e-14)
          << X << "^" << E;
    }
  }
  EXPECT_EQ(PowerInt(0.5, 40), std::ldexp(1.0, -40));
}

TEST(PhongPoly, OnlyTheFirstCornerCarriesLightAndView) {
  const auto Draw = [](TGuardedCanvas& C, bool Scramble) {
    TPhongPoint Tri[3] = {P(1, 1, UnitVectorS({-1, -1, -2})), P(30, 4, UnitVectorS({1, 0, -2})),
                          P(6, 30, UnitVectorS({0, 1, -2}))};
    Tri[0].LightVector = {3, -8, -10};
    Tri[0].ViewVector = {0, 0, 11};
    if (Scramble) {
      Tri[1].LightVector = Tri[2].ViewVector = {100, 200, 300};
      Tri[2].LightVector = Tri[1].ViewVector = {-1, 0, 0};
    }
    C.World.PhongPoly(31, 31, Tri, 170, 200, 80, 60, 60, 40);
  };
  TGuardedCanvas A(32, 32), B(32, 32);
  Draw(A, false);
  Draw(B, true);
  EXPECT_EQ(Coverage(A), Coverage(B));
  EXPECT_EQ(A.Memory, B.Memory);
}

// A row far longer than the stretch a Phong row is lit in: every pixel is
// lit from its own normal, the left one plus one step a pixel in Singles,
// and gets the colour of its own lightness. The top two corners share a
// row, so row 0 runs from column 0 to 199.
TEST(PhongPoly, LongRowsAreLitPixelByPixel) {
  using TriangleWalk::StepSingle;
  const TVectorS Left = UnitVectorS({-2, -1, -1}), Right = UnitVectorS({2, 1.5f, -1});
  TPhongPoint Tri[3] = {P(0, 0, Left), P(200, 0, Right), P(0, 6, Left)};
  Tri[0].LightVector = {3, -8, -10};
  Tri[0].ViewVector = {0, 0, 11};
  TGuardedCanvas C(260, 8);
  C.World.PhongPoly(259, 7, Tri, 170, 200, 80, 60, 60, 40);
  const TPhongLight Light{UnitVectorS(Tri[0].LightVector), UnitVectorS(Tri[0].ViewVector), 80, 60,
                          60, 40};
  const float InvW = TriangleWalk::Reciprocal(TriangleWalk::SpanWidth(0, 200));
  const TVectorS Step{StepSingle(Left.x, Right.x, InvW), StepSingle(Left.y, Right.y, InvW),
                      StepSingle(Left.z, Right.z, InvW)};
  TVectorS N = Left;
  std::set<int32_t> Lightnesses;
  for (int32_t X = 0; X < 200; ++X) {
    const int32_t Lightness = Light.Lightness(N);
    Lightnesses.insert(Lightness);
    ASSERT_EQ(C.Pixel(X, 0), HSLToRGB({170, static_cast<uint8_t>(Lightness), 200})) << X;
    N = AddVectorS(N, Step);
  }
  EXPECT_EQ(C.Pixel(200, 0), Empty);
  EXPECT_GT(Lightnesses.size(), 20u);  // the lightness changes along the row
  EXPECT_TRUE(C.GuardIntact());
}

// A triangle whose normals cannot be normalised is still filled: each pixel
// reports the failed normalisation and gets Ambient, and the fill goes on.
TEST(PhongPoly, BrokenNormalsGiveAmbientPixels) {
  const uint32_t AmbientPixel = HSLToRGB({170, 60, 200});
  for (const TVectorS Broken : {TVectorS{0, 0, 0}, TVectorS{1e-39f, 0, 0}}) {
    TGuardedCanvas C(8, 8);
    const TPhongPoint Tri[3] = {P(0, 0, Broken), P(7, 0, Broken), P(0, 7, Broken)};
    TFaultRecorder Faults;
    C.World.PhongPoly(7, 7, Tri, 170, 200, 80, 60, 60, 40);
    size_t Filled = 0;
    for (int32_t Y = 0; Y < 8; ++Y) {
      for (int32_t X = 0; X < 8; ++X) {
        if (C.Pixel(X, Y) == Empty) continue;
        ++Filled;
        EXPECT_EQ(C.Pixel(X, Y), AmbientPixel) << X << "," << Y;
      }
    }
    EXPECT_GT(Filled, 20u);
    EXPECT_EQ(Faults.Texts, std::vector<std::string>(Filled, "Exception in UnitVectorS Method"));
  }
}

// Whatever the coordinates, no filler writes outside its target, and the
// only outcome of absurd input is a reported fault.
TEST(Fillers, NeverWriteOutsideTheTarget) {
  std::mt19937 Random(1);
  const float Specials[] = {0,
                            -0.5f,
                            0.5f,
                            1e-30f,
                            -1e-30f,
                            31.5f,
                            32.5f,
                            -1e9f,
                            1e9f,
                            -1e30f,
                            1e30f,
                            FLT_MAX,
                            -FLT_MAX,
                            2147483648.0f,
                            -2147483904.0f,
                            16777216.0f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  std::uniform_int_distribution<size_t> Pick(0, std::size(Specials) - 1);
  std::uniform_real_distribution<float> Near(-40, 80);
  std::uniform_real_distribution<float> Any(-1e12f, 1e12f);
  const auto Coord = [&] {
    switch (Random() % 3) {
      case 0:
        return Specials[Pick(Random)];
      case 1:
        return Any(Random);
      default:
        return Near(Random);
    }
  };
  TFaultRecorder Faults;
  for (int K = 0; K < 3000; ++K) {
    TGuardedCanvas C(33, 29);
    TScreenPoint S[3];
    for (TScreenPoint& Point : S) Point = {Coord(), Coord()};
    C.World.FlatPoly(32, 28, S, Ink);
    const TGouraudPoint Gt[3] = {G(S[0].X, S[0].Y, 0xFF0000), G(S[1].X, S[1].Y, 0x00FF00),
                                 G(S[2].X, S[2].Y, 0x0000FF)};
    C.World.GouraudPoly(32, 28, Gt);
    const TPhongPoint Pt[3] = {P(S[0].X, S[0].Y, {Coord(), Coord(), Coord()}),
                               P(S[1].X, S[1].Y, {0, 0, -1}), P(S[2].X, S[2].Y, {1, 1, 1})};
    C.World.PhongPoly(32, 28, Pt, 0, 255, 255, 255, 255, 255);
    ASSERT_TRUE(C.GuardIntact()) << "triangle " << K << ": (" << S[0].X << "," << S[0].Y << ") ("
                                 << S[1].X << "," << S[1].Y << ") (" << S[2].X << "," << S[2].Y
                                 << ")";
  }
  for (const std::string& Text : Faults.Texts) {
    EXPECT_TRUE(
        Text == "Exception in FlatPoly Method" || Text == "Exception in GouraudPoly Method" ||
        Text == "Exception in World PhongPoly Method" || Text == "Exception in UnitVectorS Method")
        << Text;
  }
}

// A triangle drawn into a band of the target, DrawTop = Top with DrawRows
// holding the band's rows only, must give those rows exactly what drawing
// into the whole target gives them, and nothing else: every triangle is
// walked from its top, so its edges reach a band with the values a whole
// walk has there. Triangles that start above the target (near and absurdly
// far), cross band edges and reach past the bottom, in each shading, for
// band heights from one row to more than the target, with a guard band
// around the whole target.
TEST(Fillers, ABandGetsTheRowsOfTheWholeTarget) {
  constexpr int32_t Width = 37, Height = 29;
  struct TTriangle {
    const char* Name;
    float X0, Y0, X1, Y1, X2, Y2;
  };
  const TTriangle Triangles[] = {
      {"inside", 3.5f, 2.25f, 33.f, 11.5f, 9.75f, 26.5f},
      {"starts above the target", -5.f, -17.3f, 35.5f, 8.5f, 4.f, 20.5f},
      {"reaches past the bottom", 30.f, 3.5f, 1.5f, 40.25f, 36.f, 61.f},
      {"from far above to far below", 18.3f, -4000.7f, -9.f, 14.5f, 44.f, 3000.2f},
      {"absurdly far above", 2.f, -3.e6f, 35.f, 5.5f, 20.f, 27.5f},
      {"two rows tall", -2.f, 13.4f, 40.f, 14.6f, 7.f, 15.45f},
      {"sliver", 0.3f, 0.2f, 0.9f, 28.7f, 36.2f, 14.1f},
  };
  const TVectorS N0{0.2f, -0.3f, -0.93f}, N1{-0.6f, 0.1f, -0.8f}, N2{0.05f, 0.7f, -0.7f};
  for (const TTriangle& T : Triangles) {
    for (int Shading = 0; Shading < 3; ++Shading) {
      // Draws T with the current rows of C's world.
      const auto Draw = [&](TGuardedCanvas& C) {
        T3DWorld& W = C.World;
        if (Shading == 0) {
          const TScreenPoint Tri[3] = {{T.X0, T.Y0}, {T.X1, T.Y1}, {T.X2, T.Y2}};
          W.FlatPoly(Width - 1, Height - 1, Tri, Ink);
        } else if (Shading == 1) {
          const TGouraudPoint Tri[3] = {G(T.X0, T.Y0, 0x10F020), G(T.X1, T.Y1, 0xE01080),
                                        G(T.X2, T.Y2, 0x3050FF)};
          W.GouraudPoly(Width - 1, Height - 1, Tri);
        } else {
          const TPhongPoint Tri[3] = {P(T.X0, T.Y0, N0), P(T.X1, T.Y1, N1), P(T.X2, T.Y2, N2)};
          W.PhongPoly(Width - 1, Height - 1, Tri, 40, 200, 80, 60, 120, 12);
        }
      };
      TGuardedCanvas Whole(Width, Height);
      Draw(Whole);
      for (int32_t Band : {1, 2, 5, 7, 16, 29, 64}) {
        SCOPED_TRACE(::testing::Message()
                     << T.Name << ", shading " << Shading << ", band " << Band);
        TGuardedCanvas Banded(Width, Height);
        const TScanlines All = Banded.World.DrawRows;
        for (int32_t Top = 0; Top < Height; Top += Band) {
          const int32_t Rows = std::min(Band, Height - Top);
          Banded.World.DrawTop = Top;
          Banded.World.DrawRows.assign(All.begin() + Top, All.begin() + Top + Rows);
          Draw(Banded);
        }
        ASSERT_TRUE(Banded.GuardIntact());
        for (int32_t Y = 0; Y < Height; ++Y) {
          for (int32_t X = 0; X < Width; ++X) {
            ASSERT_EQ(Banded.Pixel(X, Y), Whole.Pixel(X, Y)) << X << ',' << Y;
          }
        }
      }
      // The test means something only where the triangle shows.
      EXPECT_NE(Coverage(Whole), Coverage(TGuardedCanvas(Width, Height))) << T.Name;
    }
  }
}

}  // namespace
}  // namespace Kestrino
