/*
 * Tracks which parts of a picture two alternating buffers have yet to receive, and which parts
 * changed since the last commit. Each change goes into three lists: one per buffer and one of
 * damage. A commit hands out and empties the chosen buffer's list and the damage list, so the
 * other buffer's list keeps growing until its own turn. A buffer is held from its commit until its
 * release, and held buffers are not offered.
 */
#include "platform/wayland/BufferDamage.h"

#include <algorithm>
#include <cstring>

#include "shell/Monitors.h"

namespace Kestrino {
namespace {

// The rectangles' areas added up: overlaps count twice, which is good
// enough for choosing between two buffers.
int64_t AreaSum(const std::vector<TRect>& Rects) {
  int64_t Sum = 0;
  for (const TRect& R : Rects) Sum += int64_t{R.Right - R.Left} * (R.Bottom - R.Top);
  return Sum;
}

}  // namespace

TBufferDamage::TBufferDamage(int32_t Width, int32_t Height) : Bounds{0, 0, Width, Height} {
  Changed(Bounds);
}

void TBufferDamage::Add(std::vector<TRect>& Rects, const TRect& Rect) {
  for (const TRect& R : Rects) {
    if (R.Left <= Rect.Left && R.Top <= Rect.Top && Rect.Right <= R.Right &&
        Rect.Bottom <= R.Bottom) {
      return;  // already held
    }
  }
  // A rectangle is dropped only if a single earlier one contains it. The 65th entry in a list
  // exceeds MaxRects and folds all 65 into one bounding rectangle.
  Rects.push_back(Rect);
  if (Rects.size() <= MaxRects) return;
  TRect All = Rects.front();
  for (const TRect& R : Rects) {
    All = {std::min(All.Left, R.Left), std::min(All.Top, R.Top), std::max(All.Right, R.Right),
           std::max(All.Bottom, R.Bottom)};
  }
  Rects.assign(1, All);
}

void TBufferDamage::Changed(const TRect& Rect) {
  const TRect R = Intersect(Rect, Bounds);
  if (IsEmpty(R)) return;
  for (TBuffer& B : Buffers) Add(B.Lacks, R);
  Add(Owed, R);
}

int TBufferDamage::FreeBuffer() const {
  int Best = -1;
  for (int I = 0; I < 2; ++I) {
    if (Buffers[I].Held) continue;
    // The strict comparison leaves a tie with buffer 0.
    if (Best < 0 || AreaSum(Buffers[I].Lacks) < AreaSum(Buffers[Best].Lacks)) {
      Best = I;
    }
  }
  return Best;
}

TBufferDamage::TCommit TBufferDamage::Commit(int Buffer) {
  TBuffer& B = Buffers[Buffer];
  TCommit C{std::move(B.Lacks), std::move(Owed)};
  // A moved-from vector has unspecified contents, so it is cleared explicitly.
  B.Lacks.clear();
  B.Held = true;
  Owed.clear();
  return C;
}

void TBufferDamage::Released(int Buffer) { Buffers[Buffer].Held = false; }

void CopyFromPicture(const TBitmapView& Buffer, const TRect& Rect, const TBitmapView& Picture,
                     int32_t PictureLeft, int32_t PictureTop) {
  const TRect R = Intersect(Rect, {0, 0, Buffer.Width(), Buffer.Height()});
  if (IsEmpty(R)) return;
  const TRect Held = Intersect(
      R, {PictureLeft, PictureTop, PictureLeft + Picture.Width(), PictureTop + Picture.Height()});
  // Black goes over the whole of R first; the picture's rows then overwrite the part it covers.
  if (Held != R) {
    for (int32_t Y = R.Top; Y < R.Bottom; ++Y) {
      std::memset(Buffer.Row(Y) + R.Left, 0, size_t(R.Right - R.Left) * 4);
    }
  }
  if (IsEmpty(Held)) return;
  for (int32_t Y = Held.Top; Y < Held.Bottom; ++Y) {
    std::memcpy(Buffer.Row(Y) + Held.Left, Picture.Row(Y - PictureTop) + (Held.Left - PictureLeft),
                size_t(Held.Right - Held.Left) * 4);
  }
}

}  // namespace Kestrino
