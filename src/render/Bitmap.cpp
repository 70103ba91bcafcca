#include "render/Bitmap.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "render/ColorConv.h"

namespace Kestrino {

namespace {

void* CallocPixels(size_t Bytes, bool) { return std::calloc(Bytes, 1); }
void FreePixels(void* Block, size_t, bool) { std::free(Block); }

// The installed pair, read whole under a lock so that no bitmap gets the
// allocator of one pair and the release of another. Bitmaps are made when a
// scene is set up or resized, never per frame, so the lock costs nothing.
struct TPixelMemorySlot {
  std::mutex Lock;
  TPixelMemory Memory{CallocPixels, FreePixels};
};

// Made on first use, so that a bitmap built during static initialisation already finds it.
TPixelMemorySlot& Slot() {
  static TPixelMemorySlot Instance;
  return Instance;
}

TPixelMemory CurrentPixelMemory() {
  TPixelMemorySlot& S = Slot();
  const std::lock_guard<std::mutex> Hold(S.Lock);
  return S.Memory;
}

}  // namespace

TPixelMemory SetPixelMemory(TPixelMemory Memory) {
  TPixelMemorySlot& S = Slot();
  const std::lock_guard<std::mutex> Hold(S.Lock);
  return std::exchange(S.Memory, Memory);
}

TBitmap::TBlock::TBlock(size_t Size, bool IsScratch) : Scratch(IsScratch) {
  const TPixelMemory Memory = CurrentPixelMemory();
  // Never a zero-sized request: every allocator answers one differently.
  Bytes = std::max<size_t>(Size, sizeof(uint32_t));
  Pixels = static_cast<uint32_t*>(Memory.Allocate(Bytes, Scratch));
  if (Pixels == nullptr) throw std::bad_alloc();
  Release = Memory.Release;
}

TBitmap::TBlock::TBlock(TBlock&& Other) noexcept
    : Pixels(std::exchange(Other.Pixels, nullptr)),
      Bytes(std::exchange(Other.Bytes, 0)),
      Scratch(Other.Scratch),
      Release(std::exchange(Other.Release, nullptr)) {}

TBitmap::TBlock& TBitmap::TBlock::operator=(TBlock&& Other) noexcept {
  if (this != &Other) {
    this->~TBlock();
    Pixels = std::exchange(Other.Pixels, nullptr);
    Bytes = std::exchange(Other.Bytes, 0);
    Scratch = Other.Scratch;
    Release = std::exchange(Other.Release, nullptr);
  }
  return *this;
}

// An empty or moved-from block has no Release, so Pixels decides whether it may be called.
TBitmap::TBlock::~TBlock() {
  if (Pixels != nullptr) Release(Pixels, Bytes, Scratch);
  Pixels = nullptr;
}

TBitmap::TBitmap(const TBitmap& Other) { *this = Other; }

TBitmap& TBitmap::operator=(const TBitmap& Other) {
  if (this == &Other) return *this;
  if (!Other.Owned) {
    Attach(Other.Base, Other.W, Other.H, Other.S);
    return *this;
  }
  // An owning bitmap has S equal to W, so W * H pixels hold it all. The new block is made before
  // the old one goes: if memory runs out, this bitmap is unchanged.
  const size_t Count = static_cast<size_t>(Other.W) * Other.H;
  Owned = TBlock(Count * sizeof(uint32_t), false);
  std::memcpy(Owned.Get(), Other.Owned.Get(), Count * sizeof(uint32_t));
  Base = Owned.Get();
  W = Other.W;
  H = Other.H;
  S = Other.S;
  return *this;
}

TBitmap::TBitmap(TBitmap&& Other) noexcept { *this = std::move(Other); }

TBitmap& TBitmap::operator=(TBitmap&& Other) noexcept {
  if (this == &Other) return *this;
  // Moving the block leaves its address unchanged, so Base and row addresses taken earlier stay
  // valid, now through this bitmap.
  Owned = std::move(Other.Owned);
  Base = std::exchange(Other.Base, nullptr);
  W = std::exchange(Other.W, 0);
  H = std::exchange(Other.H, 0);
  S = std::exchange(Other.S, 0);
  return *this;
}

// Takes a fresh block even for the same size, and makes it before the old one is released, so both
// exist for a moment. Row addresses from before are void. A size of 0 still owns a block, of 4
// bytes.
void TBitmap::SetSize(int32_t Width, int32_t Height, bool Scratch) {
  W = std::max(Width, 0);
  H = std::max(Height, 0);
  S = W;
  Owned = TBlock(static_cast<size_t>(W) * H * sizeof(uint32_t), Scratch);
  Base = Owned.Get();
}

void TBitmap::Attach(uint32_t* Memory, int32_t Width, int32_t Height, int32_t Stride) {
  assert(Width >= 0 && Height >= 0 && Stride >= Width);
  // The pixels owned so far are released here, so Memory must not lie within them.
  Owned = TBlock();
  Base = Memory;
  W = std::max(Width, 0);
  H = std::max(Height, 0);
  S = Stride;
}

void TBitmap::Attach(const TBitmapView& View) {
  Attach(View.Row(0), View.Width(), View.Height(), View.Stride());
}

TBitmapView::TBitmapView(uint32_t* Pixels, int32_t Width, int32_t Height, int32_t Stride)
    : Base(Pixels), W(std::max(Width, 0)), H(std::max(Height, 0)), S(Stride) {
  assert(Width >= 0 && Height >= 0 && Stride >= Width);
}

TBitmapView TBitmapView::Sub(const TRect& R) const {
  assert(R.Left >= 0 && R.Top >= 0 && R.Left <= R.Right && R.Top <= R.Bottom && R.Right <= W &&
         R.Bottom <= H);
  return {Row(R.Top) + R.Left, R.Right - R.Left, R.Bottom - R.Top, S};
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
  if (X0 >= X1) return;
  // The source column of every destination column, worked out once: the
  // division stays out of the per-pixel loop. Column X is the quotient of
  // (X - Left) SW / DW; from one column to the next the numerator grows by
  // SW, so quotient and remainder are carried along with one division at the
  // start (a band of a picture stretches its rows again and again).
  std::vector<int32_t> Column(static_cast<size_t>(X1 - X0));
  const int64_t Numerator = (int64_t{X0} - Dest.Left) * Source.W;
  const int64_t StepQuotient = Source.W / DW, StepRemainder = Source.W % DW;
  int64_t Quotient = Numerator / DW, Remainder = Numerator % DW;
  for (size_t K = 0; K < Column.size(); ++K) {
    Column[K] = static_cast<int32_t>(Quotient);
    Quotient += StepQuotient;
    Remainder += StepRemainder;
    if (Remainder >= DW) {
      Remainder -= DW;
      ++Quotient;
    }
  }
  int32_t Previous = -1;
  for (int32_t Y = Y0; Y < Y1; ++Y) {
    const int32_t SourceRow = static_cast<int32_t>((int64_t{Y} - Dest.Top) * Source.H / DH);
    uint32_t* To = Row(Y) + X0;
    if (SourceRow == Previous) {
      // A row that repeats the one above (every row but the first of a
      // block when enlarging) is a plain copy of it.
      std::copy(Row(Y - 1) + X0, Row(Y - 1) + X1, To);
      continue;
    }
    const uint32_t* From = Source.Row(SourceRow);
    for (size_t K = 0; K < Column.size(); ++K) To[K] = From[Column[K]];
    Previous = SourceRow;
  }
}

// From 5 to 2, Lo is 3 and Hi is 5, so pixels 5, 4 and 3 are painted; from 2 to 5 they are 2, 3
// and 4. A slanted line draws nothing.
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
