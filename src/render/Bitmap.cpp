#include "render/Bitmap.h"

#include <algorithm>
#include <utility>

#include "render/ColorConv.h"

namespace Kestrino {

TBitmap::TBitmap(const TBitmap& Other) { *this = Other; }

TBitmap& TBitmap::operator=(const TBitmap& Other) {
  if (this == &Other) return *this;
  if (Other.Pixels.empty() && Other.Base != nullptr) {
    Pixels.clear();
    Attach(Other.Base, Other.W, Other.H, Other.S);
  } else {
    Pixels = Other.Pixels;
    Base = Pixels.empty() ? nullptr : Pixels.data();
    W = Other.W;
    H = Other.H;
    S = Other.S;
  }
  return *this;
}

TBitmap::TBitmap(TBitmap&& Other) noexcept { *this = std::move(Other); }

TBitmap& TBitmap::operator=(TBitmap&& Other) noexcept {
  if (this == &Other) return *this;
  // Moving a vector keeps its buffer, so Base stays valid.
  Pixels = std::move(Other.Pixels);
  Base = std::exchange(Other.Base, nullptr);
  W = std::exchange(Other.W, 0);
  H = std::exchange(Other.H, 0);
  S = std::exchange(Other.S, 0);
  Other.Pixels.clear();
  return *this;
}

void TBitmap::SetSize(int32_t Width, int32_t Height) {
  W = std::max(Width, 0);
  H = std::max(Height, 0);
  S = W;
  Pixels.assign(static_cast<size_t>(W) * H, 0);
  Base = Pixels.empty() ? nullptr : Pixels.data();
}

void TBitmap::Attach(uint32_t* Memory, int32_t Width, int32_t Height, int32_t Stride) {
  Pixels.clear();
  Pixels.shrink_to_fit();
  Base = Memory;
  W = std::max(Width, 0);
  H = std::max(Height, 0);
  S = Stride;
}

TScanlines TBitmap::Scanlines() {
  TScanlines Rows(static_cast<size_t>(H));
  for (int32_t Y = 0; Y < H; ++Y) Rows[Y] = Row(Y);
  return Rows;
}

void TBitmap::FillRect(const TRect& Rect, uint32_t WindowsColor) {
  const uint32_t Pixel = SwapRedBlue(WindowsColor);
  const int32_t X0 = std::max(Rect.Left, 0), X1 = std::min(Rect.Right, W);
  const int32_t Y0 = std::max(Rect.Top, 0), Y1 = std::min(Rect.Bottom, H);
  if (X0 >= X1) return;
  for (int32_t Y = Y0; Y < Y1; ++Y) std::fill(Row(Y) + X0, Row(Y) + X1, Pixel);
}

void TBitmap::Draw(const TBitmap& Source) { CopyRect({0, 0, Source.W, Source.H}, Source); }

void TBitmap::CopyRect(const TRect& Rect, const TBitmap& Source) {
  const int32_t X0 = std::max(Rect.Left, 0), X1 = std::min({Rect.Right, W, Source.W});
  const int32_t Y0 = std::max(Rect.Top, 0), Y1 = std::min({Rect.Bottom, H, Source.H});
  if (X0 >= X1) return;
  for (int32_t Y = Y0; Y < Y1; ++Y) std::copy(Source.Row(Y) + X0, Source.Row(Y) + X1, Row(Y) + X0);
}

void TBitmap::StretchDraw(const TRect& Dest, const TBitmap& Source) {
  const int64_t DW = static_cast<int64_t>(Dest.Right) - Dest.Left;
  const int64_t DH = static_cast<int64_t>(Dest.Bottom) - Dest.Top;
  if (DW <= 0 || DH <= 0 || Source.Empty()) return;
  const int32_t X0 = std::max(Dest.Left, 0), X1 = std::min(Dest.Right, W);
  const int32_t Y0 = std::max(Dest.Top, 0), Y1 = std::min(Dest.Bottom, H);
  for (int32_t Y = Y0; Y < Y1; ++Y) {
    const uint32_t* From =
        Source.Row(static_cast<int32_t>((int64_t{Y} - Dest.Top) * Source.H / DH));
    uint32_t* To = Row(Y);
    for (int32_t X = X0; X < X1; ++X) To[X] = From[(int64_t{X} - Dest.Left) * Source.W / DW];
  }
}

void TBitmap::PenLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t WindowsColor) {
  const uint32_t Pixel = SwapRedBlue(WindowsColor);
  if (Y1 == Y2) {
    if (Y1 < 0 || Y1 >= H || X1 == X2) return;
    // From X1 towards X2, X2 itself left out.
    const int32_t Lo = X1 < X2 ? X1 : X2 + 1;
    const int32_t Hi = X1 < X2 ? X2 - 1 : X1;
    const int32_t From = std::max(Lo, 0), To = std::min(Hi, W - 1);
    if (From <= To) std::fill(Row(Y1) + From, Row(Y1) + To + 1, Pixel);
  } else if (X1 == X2) {
    if (X1 < 0 || X1 >= W) return;
    const int32_t Lo = Y1 < Y2 ? Y1 : Y2 + 1;
    const int32_t Hi = Y1 < Y2 ? Y2 - 1 : Y1;
    const int32_t From = std::max(Lo, 0), To = std::min(Hi, H - 1);
    for (int32_t Y = From; Y <= To; ++Y) Row(Y)[X1] = Pixel;
  }
}

}  // namespace Kestrino
