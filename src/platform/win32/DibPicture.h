// The memory a window's picture is drawn in on Win32.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/Bitmap.h"

namespace Kestrino {

// A 32-bit top-down DIB section and a memory DC holding it: what a TBitmap
// view draws into and BitBlt sends to a window.
class TDibPicture {
 public:
  TDibPicture(int32_t Width, int32_t Height);
  ~TDibPicture();
  TDibPicture(const TDibPicture&) = delete;
  TDibPicture& operator=(const TDibPicture&) = delete;

  bool Valid() const { return Pixels != nullptr; }
  // The section's pixels; empty when not Valid.
  TBitmapView View() const;
  // Makes Bitmap a view of the section's pixels.
  void Attach(TBitmap& Bitmap) const;
  // Copies Rect of the picture to the same place in Target.
  void Put(HDC Target, const TRect& Rect) const;
  void Put(HDC Target, const std::vector<TRect>& Rects) const;

 private:
  HDC Memory = nullptr;
  HBITMAP Section = nullptr;
  HGDIOBJ Previous = nullptr;
  uint32_t* Pixels = nullptr;
  int32_t Width = 0, Height = 0;
};

// Replaces Picture with a new Width x Height one, every pixel 0, and returns
// its view; the old one goes first, as both may not fit. Picture is null
// and the view empty when no section can be had.
TBitmapView RemakePicture(std::unique_ptr<TDibPicture>& Picture, int32_t Width, int32_t Height);

}  // namespace Kestrino
