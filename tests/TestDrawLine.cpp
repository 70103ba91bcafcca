#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "render/World3D.h"

namespace Kestrino {
namespace {

// Ink (200, 100, 50) over a background of (10, 20, 30) whose byte 3 is set,
// so that a swapped channel, a lost byte 3 or a rounded blend shows.
constexpr uint8_t InkR = 200, InkG = 100, InkB = 50;
constexpr uint32_t Ink = 0x00C86432;
constexpr uint32_t Half = 0x00693C28;  // (105, 60, 40): half ink, half background
constexpr uint32_t Background = 0x5A0A141E;

class DrawLineTest : public ::testing::Test {
 protected:
  T3DWorld World;

  void MakeTarget(int32_t Width, int32_t Height) {
    World.SetViewport({0, 0, Width, Height});
    for (int32_t Y = 0; Y < Height; ++Y) {
      for (int32_t X = 0; X < Width; ++X) World.Bitmap.Row(Y)[X] = Background;
    }
  }

  void Line(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    World.DrawLine(X1, Y1, X2, Y2, World.Viewport.Right, World.Viewport.Bottom, InkR, InkG, InkB);
  }

  uint32_t At(int32_t X, int32_t Y) { return World.Bitmap.Row(Y)[X]; }

  // The bitmap as text by colour alone: '.' background, '#' ink, '+' half
  // of each, '?' anything else.
  std::vector<std::string> Picture() {
    std::vector<std::string> Rows;
    for (int32_t Y = 0; Y < World.Bitmap.Height(); ++Y) {
      std::string Row;
      for (int32_t X = 0; X < World.Bitmap.Width(); ++X) {
        const uint32_t C = At(X, Y) & 0xFFFFFF;
        Row += C == (Background & 0xFFFFFF) ? '.' : C == Ink ? '#' : C == Half ? '+' : '?';
      }
      Rows.push_back(Row);
    }
    return Rows;
  }
};

struct TLineCase {
  const char* Name;
  int32_t X1, Y1, X2, Y2;
  std::vector<std::string> Expected;  // also gives the target's size
};

TEST_F(DrawLineTest, Pictures) {
  const TLineCase Cases[] = {
      {"mainly horizontal, step one half",
       0,
       0,
       10,
       5,
       {"#+..........", ".+#+........", "...+#+......", ".....+#+....", ".......+#+..",
        ".........+#.", "............"}},
      {"the same line given end first",
       10,
       5,
       0,
       0,
       {"#+..........", ".+#+........", "...+#+......", ".....+#+....", ".......+#+..",
        ".........+#.", "............"}},
      {"rising to the right: negative step",
       0,
       5,
       10,
       0,
       {".........+#.", ".......+#+..", ".....+#+....", "...+#+......", ".+#+........",
        "#+..........", "............"}},
      {"exact diagonal: vertical branch, neighbours untouched",
       0,
       0,
       5,
       5,
       {"#......", ".#.....", "..#....", "...#...", "....#..", ".....#.", "......."}},
      {"exact anti-diagonal",
       5,
       0,
       0,
       5,
       {".....#.", "....#..", "...#...", "..#....", ".#.....", "#......"}},
      {"mainly vertical, step one half",
       0,
       0,
       3,
       6,
       {"#....", "++...", ".#...", ".++..", "..#..", "..++.", "...#.", "....."}},
      {"a pair cannot reach below the last row: the end is dropped",
       0,
       0,
       4,
       2,
       {"#+...", ".+#+.", "...+."}},
      {"a pair cannot reach past the last column: the end is dropped",
       0,
       0,
       2,
       4,
       {"#..", "++.", ".#.", ".++", "..."}},
      {"starts left of the target: hidden columns still move the position",
       -4,
       -2,
       4,
       2,
       {"#+....", ".+#+..", "...+#.", "......"}},
      {"starts above the target: hidden rows still move the position",
       -2,
       -4,
       2,
       4,
       {"#....", "++...", ".#...", ".++..", "..#..", "....."}},
      {"ends right of the target", 0, 0, 20, 10, {"#+....", ".+#+..", "...+#+", ".....+"}},
      {"half a row above row 0 draws no pair, not even row 0",
       0,
       -3,
       8,
       1,
       {"......#+.", ".......+#", "........."}},
      {"horizontal pen: start included, end left out",
       5,
       7,
       9,
       7,
       {"..........", "..........", "..........", "..........", "..........", "..........",
        "..........", ".....####.", ".........."}},
      {"horizontal pen drawn leftwards", 4, 1, 0, 1, {".....", ".####", "....."}},
      {"vertical pen, clipped", 1, -5, 1, 2, {".#.", ".#.", "...", "..."}},
      {"a single point draws nothing", 1, 1, 1, 1, {"...", "...", "..."}},
  };
  for (const TLineCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    MakeTarget(static_cast<int32_t>(C.Expected[0].size()), static_cast<int32_t>(C.Expected.size()));
    Line(C.X1, C.Y1, C.X2, C.Y2);
    EXPECT_EQ(Picture(), C.Expected);
    if (C.X1 != C.X2 && C.Y1 != C.Y2) {
      // Blending changes colour bytes only.
      for (int32_t Y = 0; Y < World.Bitmap.Height(); ++Y) {
        for (int32_t X = 0; X < World.Bitmap.Width(); ++X) ASSERT_EQ(At(X, Y) >> 24, 0x5Au);
      }
    }
  }
}

// Two thirds of a row per column: the step truncates to 43690, so the line
// falls just short of its end, and each blend truncates too.
TEST_F(DrawLineTest, BlendsTruncate) {
  MakeTarget(4, 3);
  Line(0, 0, 3, 2);
  const uint32_t Expected[3][4] = {
      {0x5AC86432, 0x5A492E24, Background, Background},
      {Background, 0x5A88492B, 0x5A88492B, Background},
      {Background, Background, 0x5A492E24, 0x5AC76331},
  };
  for (int32_t Y = 0; Y < 3; ++Y) {
    for (int32_t X = 0; X < 4; ++X) EXPECT_EQ(At(X, Y), Expected[Y][X]) << X << ',' << Y;
  }
}

TEST_F(DrawLineTest, BlendReadsThePixelAsItIsNow) {
  MakeTarget(12, 7);
  Line(0, 0, 10, 5);
  ASSERT_EQ(At(1, 0), 0x5A000000 | Half);
  Line(0, 0, 10, 5);
  // (200 + 105) / 2, (100 + 60) / 2, (50 + 40) / 2, truncated.
  EXPECT_EQ(At(1, 0), 0x5A98502Du);
  EXPECT_EQ(At(0, 0), 0x5A000000 | Ink);
}

TEST_F(DrawLineTest, DrawsIntoTheSuperBitmapWhileSupersampling) {
  World.SetViewport({0, 0, 4, 3});
  World.SetSuperSample(2);
  World.DrawLine(0, 0, 7, 3, 8, 6, InkR, InkG, InkB);
  World.DrawLine(0, 5, 8, 5, 8, 6, InkR, InkG, InkB);
  EXPECT_EQ(World.SuperBitmap.Row(0)[0], Ink);
  EXPECT_EQ(World.SuperBitmap.Row(3)[7] & 0xFFFFFF, 0xC76331u);  // the truncated step falls short
  for (int32_t X = 0; X < 8; ++X) EXPECT_EQ(World.SuperBitmap.Row(5)[X] & 0xFFFFFF, Ink);
  for (int32_t Y = 0; Y < 3; ++Y) {
    for (int32_t X = 0; X < 4; ++X) EXPECT_EQ(World.Bitmap.Row(Y)[X], 0u);
  }
}

// Lines that start far outside and lines that start inside must agree: the
// same lines, moved along their long axis by Offset, drawn into a target
// that much longer, give the same pixels over the part both targets show.
// The lines run far past both ends of the smaller target.
TEST(DrawLine, HiddenStartEqualsSteppingThroughIt) {
  constexpr int32_t W = 40, H = 30, Offset = 3000;
  for (const bool Horizontal : {true, false}) {
    SCOPED_TRACE(Horizontal ? "mainly horizontal" : "mainly vertical");
    T3DWorld Small, Long;
    Small.SetViewport({0, 0, W, H});
    Long.SetViewport({0, 0, Horizontal ? W + Offset : W, Horizontal ? H : H + Offset});
    std::mt19937 Random(Horizontal ? 7 : 8);
    // One end anywhere from far outside, the other near the target, so that
    // most lines cross it.
    std::uniform_int_distribution<int32_t> Far(-Offset, (Horizontal ? W : H) + 50);
    std::uniform_int_distribution<int32_t> Near(-10, (Horizontal ? W : H) + 50);
    std::uniform_int_distribution<int32_t> Across(-20, (Horizontal ? H : W) + 20);
    std::uniform_int_distribution<int32_t> Byte(0, 255);
    int32_t Drawn = 0;
    while (Drawn < 300) {
      const int32_t A1 = Far(Random), A2 = Near(Random), C1 = Across(Random), C2 = Across(Random);
      if (C1 == C2 || std::abs(A2 - A1) <= std::abs(C2 - C1)) continue;
      const auto R = static_cast<uint8_t>(Byte(Random)), G = static_cast<uint8_t>(Byte(Random)),
                 B = static_cast<uint8_t>(Byte(Random));
      if (Horizontal) {
        Small.DrawLine(A1, C1, A2, C2, W, H, R, G, B);
        Long.DrawLine(A1 + Offset, C1, A2 + Offset, C2, W + Offset, H, R, G, B);
      } else {
        Small.DrawLine(C1, A1, C2, A2, W, H, R, G, B);
        Long.DrawLine(C1, A1 + Offset, C2, A2 + Offset, W, H + Offset, R, G, B);
      }
      ++Drawn;
    }
    int32_t Changed = 0;
    for (int32_t Y = 0; Y < H; ++Y) {
      for (int32_t X = 0; X < W; ++X) {
        const uint32_t Expected =
            Horizontal ? Long.Bitmap.Row(Y)[X + Offset] : Long.Bitmap.Row(Y + Offset)[X];
        ASSERT_EQ(Small.Bitmap.Row(Y)[X], Expected) << X << ',' << Y;
        Changed += Expected != 0;
      }
    }
    EXPECT_GT(Changed, W * H / 4);
  }
}

// The target is a view into a larger buffer; whatever the lines, the guard
// band around it keeps its pattern.
TEST(DrawLine, NeverWritesOutsideItsTarget) {
  constexpr int32_t W = 37, H = 23, Guard = 4, Stride = W + 2 * Guard;
  constexpr uint32_t GuardPixel = 0xA5C3E1F0;
  std::vector<uint32_t> Buffer(static_cast<size_t>(Stride) * (H + 2 * Guard), GuardPixel);
  T3DWorld World;
  World.Bitmap.Attach(Buffer.data() + Guard * Stride + Guard, W, H, Stride);
  World.DrawRows = World.Bitmap.Scanlines();
  World.Bitmap.FillRect({0, 0, W, H}, 0);

  auto Extremes = [](int32_t Size) {
    return std::vector<int32_t>{INT_MIN,  -2000000000, -32769, -32768, -1,    0,          1,
                                Size - 2, Size - 1,    Size,   32767,  32768, 2000000000, INT_MAX};
  };
  const std::vector<int32_t> Xs = Extremes(W), Ys = Extremes(H);
  for (const int32_t X1 : Xs) {
    for (const int32_t Y1 : Ys) {
      for (const int32_t X2 : Xs) {
        for (const int32_t Y2 : Ys) World.DrawLine(X1, Y1, X2, Y2, W, H, 255, 128, 1);
      }
    }
  }
  std::mt19937 Random(11);
  std::uniform_int_distribution<int32_t> Near(-3 * W, 4 * W);
  std::uniform_int_distribution<int32_t> Any(INT_MIN, INT_MAX);
  for (int32_t K = 0; K < 20000; ++K) {
    const bool Wild = K % 4 == 0;  // one line in four may end anywhere at all
    const int32_t X1 = Near(Random), Y1 = Near(Random);
    const int32_t X2 = Wild ? Any(Random) : Near(Random), Y2 = Near(Random);
    const auto Channel = static_cast<uint8_t>(K);
    World.DrawLine(X1, Y1, X2, Y2, W, H, Channel, 255, Channel);
  }
  // Sizes larger than the target are held to what the row table reaches.
  World.DrawLine(-5, 0, 3 * W, 3 * H, INT_MAX, INT_MAX, 9, 9, 9);
  World.DrawLine(0, -5, 3 * W, 3 * H, 2 * W, 2 * H, 9, 9, 9);

  int32_t Drawn = 0;
  for (int32_t Y = 0; Y < H + 2 * Guard; ++Y) {
    for (int32_t X = 0; X < Stride; ++X) {
      const uint32_t P = Buffer[static_cast<size_t>(Y) * Stride + X];
      const bool Inside = X >= Guard && X < Guard + W && Y >= Guard && Y < Guard + H;
      if (Inside) {
        Drawn += P != 0;
      } else {
        ASSERT_EQ(P, GuardPixel) << X - Guard << ',' << Y - Guard;
      }
    }
  }
  EXPECT_GT(Drawn, W * H / 2);
}

}  // namespace
}  // namespace Kestrino
