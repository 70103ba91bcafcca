#include "platform/win32/DibPicture.h"

namespace Kestrino {

TDibPicture::TDibPicture(int32_t AWidth, int32_t AHeight) : Width(AWidth), Height(AHeight) {
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof Info.bmiHeader;
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = -Height;  // top-down: row 0 is the top row, as in TBitmap
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  Memory = CreateCompatibleDC(nullptr);
  if (Memory == nullptr || Width <= 0 || Height <= 0) return;
  Section = CreateDIBSection(Memory, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (Section == nullptr) return;
  Previous = SelectObject(Memory, Section);
  Pixels = static_cast<uint32_t*>(Bits);
}

TDibPicture::~TDibPicture() {
  if (Previous != nullptr) SelectObject(Memory, Previous);
  if (Section != nullptr) DeleteObject(Section);
  if (Memory != nullptr) DeleteDC(Memory);
}

TBitmapView TDibPicture::View() const {
  if (!Valid()) return {};
  // A 32-bit DIB row is Width pixels: rows are padded to 4 bytes only.
  return TBitmapView(Pixels, Width, Height, Width);
}

void TDibPicture::Attach(TBitmap& Bitmap) const { Bitmap.Attach(View()); }

void TDibPicture::Put(HDC Target, const TRect& Rect) const {
  if (Pixels == nullptr || Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
  // The section was written through a view, behind GDI's back.
  GdiFlush();
  BitBlt(Target, Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top, Memory,
         Rect.Left, Rect.Top, SRCCOPY);
}

void TDibPicture::Put(HDC Target, const std::vector<TRect>& Rects) const {
  for (const TRect& Rect : Rects) Put(Target, Rect);
}

TBitmapView RemakePicture(std::unique_ptr<TDibPicture>& Picture, int32_t Width, int32_t Height) {
  Picture.reset();
  // A section's memory is zeroed when it is made.
  Picture = std::make_unique<TDibPicture>(Width, Height);
  if (!Picture->Valid()) Picture.reset();
  return Picture ? Picture->View() : TBitmapView();
}

}  // namespace Kestrino
