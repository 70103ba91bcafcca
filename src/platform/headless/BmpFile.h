// Writing TBitmaps as BMP files: the headless renderer's frames where there
// is no libpng (the Windows build), and wherever a picture must be compared
// byte for byte across builds.
//
// The file is an uncompressed 24-bit BMP: a 14-byte file header, a 40-byte
// info header, then the rows from the bottom of the picture up, each pixel
// the bytes blue, green, red, each row padded with zero bytes to a multiple
// of 4. Every header field is fixed by the bitmap's size alone (no
// resolution, no palette), so the same pixels always give the same bytes,
// on every platform. The bitmap's unused fourth byte is dropped.
//
// Standard library and C runtime only, so it builds on Linux and Windows.
#pragma once

#include <cstdint>
#include <string>

#include "render/Bitmap.h"

namespace Kestrino {

// The headers before the pixels: BITMAPFILEHEADER and BITMAPINFOHEADER.
inline constexpr uint32_t BmpHeaderBytes = 14 + 40;

// Writes Bitmap (an owning bitmap or a view, any stride) to Path as a 24-bit
// BMP. The data goes to a temporary file beside Path that is renamed over it
// once complete and flushed to the disk, so Path holds either its old
// contents or the whole new image, never part of one; the temporary is
// removed on failure. An empty bitmap, or one whose file would pass 4 GiB,
// cannot be written. On failure returns false with a one-line message,
// naming the file, in Error; throws nothing but std::bad_alloc.
bool WriteBmp(const std::string& Path, const TBitmap& Bitmap, std::string& Error);

}  // namespace Kestrino
