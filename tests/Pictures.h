// Pictures compared and cut up, for the tests of what the saver draws.
#pragma once

#include <algorithm>

#include "render/Bitmap.h"

namespace Kestrino {

// Whether A and B are the same size and hold the same pixels.
inline bool SamePixels(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int32_t Y = 0; Y < A.Height(); ++Y) {
    if (!std::equal(A.Row(Y), A.Row(Y) + A.Width(), B.Row(Y))) return false;
  }
  return true;
}

// Rect of Picture, as a picture of its own.
inline TBitmap Cut(const TBitmap& Picture, const TRect& Rect) {
  TBitmap Part(Rect.Right - Rect.Left, Rect.Bottom - Rect.Top);
  for (int32_t Y = 0; Y < Part.Height(); ++Y) {
    std::copy_n(Picture.Row(Rect.Top + Y) + Rect.Left, Part.Width(), Part.Row(Y));
  }
  return Part;
}

}  // namespace Kestrino
