// A 32-bit bitmap and the few canvas operations the renderer needs.
//
// Pixels are 32-bit values 0x00RRGGBB: in memory the bytes blue, green, red
// and one byte that carries no colour. Rows run from the top (row 0) down;
// `Stride` is the distance between rows, in pixels, and is at least `Width`.
//
// A bitmap either owns its pixels or is a view of memory that someone else
// owns (a shared-memory image, a DIB section), so that the renderer can draw
// straight into what a window shows. Copies of a view are views of the same
// memory; copies of an owning bitmap own a copy of the pixels. Code that
// draws into a caller's picture takes a TBitmapView instead, which never
// owns and never copies pixels, so it draws where the caller looks.
//
// Canvas operations take colours as Windows colours (0x00BBGGRR) where the
// platform would, clip to the bitmap, and never write outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kestrino {

// A rectangle of pixels: columns Left .. Right - 1, rows Top .. Bottom - 1.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

// Where owned pixels come from. Allocate returns Bytes of zeroed memory (or
// null when there is none); Release gives back a block with its size. Scratch
// marks a bitmap that lives only briefly (the supersampled target of a
// render, one band of it while rendering in bands). The default uses calloc,
// which hands large blocks over as fresh zero pages. A front end may install
// its own, for example one that puts large bitmaps in huge pages.
struct TPixelMemory {
  void* (*Allocate)(size_t Bytes, bool Scratch);
  void (*Release)(void* Block, size_t Bytes, bool Scratch);
};

// Installs Memory for bitmaps made from now on and returns the one before.
// Bitmaps release their pixels through the functions they were made with.
// Process-wide, and safe to call while other threads make bitmaps; Memory's
// two functions must themselves be safe to call from any thread.
TPixelMemory SetPixelMemory(TPixelMemory Memory);

class TBitmap;
class TBitmapView;

// The row addresses of a bitmap, top row first: the renderer's fillers and
// line drawer write pixels through them.
using TScanlines = std::vector<uint32_t*>;

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int32_t Width, int32_t Height) { SetSize(Width, Height); }
  TBitmap(const TBitmap& Other);
  TBitmap& operator=(const TBitmap& Other);
  TBitmap(TBitmap&& Other) noexcept;
  TBitmap& operator=(TBitmap&& Other) noexcept;

  // Makes this an owning bitmap of the given size, every pixel 0. Negative
  // sizes count as 0. Scratch: see TPixelMemory.
  void SetSize(int32_t Width, int32_t Height, bool Scratch = false);

  // Makes this a view of Height rows of Width pixels at Pixels, rows Stride
  // pixels apart, with 0 <= Width <= Stride and 0 <= Height (asserted). The
  // memory must outlive the view.
  void Attach(uint32_t* Pixels, int32_t Width, int32_t Height, int32_t Stride);
  // Makes this a view of the pixels of View, which must outlive it.
  void Attach(const TBitmapView& View);

  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  int32_t Stride() const { return S; }
  bool Empty() const { return W == 0 || H == 0; }

  uint32_t* Row(int32_t Y) { return Base + static_cast<std::ptrdiff_t>(Y) * S; }
  const uint32_t* Row(int32_t Y) const { return Base + static_cast<std::ptrdiff_t>(Y) * S; }

  TScanlines Scanlines();

  // Fills Rect, clipped to the bitmap, with a Windows colour.
  void FillRect(const TRect& Rect, uint32_t WindowsColor);

  // Draws Source with its top-left corner at (0, 0), clipped.
  void Draw(const TBitmap& Source);

  // Copies Rect of Source into the same rectangle of this bitmap, clipped to
  // both.
  void CopyRect(const TRect& Rect, const TBitmap& Source);

  // Draws the whole of Source stretched onto Dest by pixel replication, no
  // blending: destination pixel (x, y) takes the source pixel
  // ((x - Left) * SourceWidth / DestWidth, (y - Top) * SourceHeight / DestHeight).
  // With whole factors every source pixel becomes a block.
  void StretchDraw(const TRect& Dest, const TBitmap& Source);

  // The one-pixel solid pen from (X1, Y1) up to, but not including,
  // (X2, Y2), clipped. Horizontal and vertical lines only; a point draws
  // nothing.
  void PenLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t WindowsColor);

 private:
  // Owned pixels, zeroed when they arrive, so a display-sized bitmap costs
  // no pass of zeroing before it is drawn over.
  class TBlock {
   public:
    TBlock() = default;
    TBlock(size_t Bytes, bool Scratch);
    TBlock(TBlock&& Other) noexcept;
    TBlock& operator=(TBlock&& Other) noexcept;
    ~TBlock();
    uint32_t* Get() const { return Pixels; }
    explicit operator bool() const { return Pixels != nullptr; }

   private:
    uint32_t* Pixels = nullptr;
    size_t Bytes = 0;
    bool Scratch = false;
    void (*Release)(void*, size_t, bool) = nullptr;
  };
  TBlock Owned;  // empty for a view
  uint32_t* Base = nullptr;
  int32_t W = 0, H = 0, S = 0;
};

// Pixels someone else owns: Height rows of Width pixels, rows Stride pixels
// apart, the same layout as TBitmap. Cheap to copy; copies see the same
// memory. Made from a bitmap it is a view of that bitmap's pixels (only from
// one the holder may write), so a routine that takes a view draws into the
// caller's picture, whether the caller's bitmap owns its pixels or not. The
// pixels must outlive every view of them.
class TBitmapView {
 public:
  TBitmapView() = default;
  // With 0 <= Width <= Stride and 0 <= Height (asserted).
  TBitmapView(uint32_t* Pixels, int32_t Width, int32_t Height, int32_t Stride);
  // A view of all of Bitmap (implicit: a bitmap handed to a routine that
  // draws is drawn into, not copied).
  TBitmapView(TBitmap& Bitmap)  // NOLINT(google-explicit-constructor)
      : TBitmapView(Bitmap.Row(0), Bitmap.Width(), Bitmap.Height(), Bitmap.Stride()) {}

  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  int32_t Stride() const { return S; }
  bool Empty() const { return W == 0 || H == 0; }
  // A view does not own what it shows: a const view still writes.
  uint32_t* Row(int32_t Y) const { return Base + static_cast<std::ptrdiff_t>(Y) * S; }

  // The view of Rect, which lies inside this view (asserted).
  TBitmapView Sub(const TRect& Rect) const;

 private:
  uint32_t* Base = nullptr;
  int32_t W = 0, H = 0, S = 0;
};

}  // namespace Kestrino
