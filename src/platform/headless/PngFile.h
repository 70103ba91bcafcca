// Reading and writing PNG files as TBitmaps, for the headless renderer and
// the golden-image tests.
//
// The bitmap side follows the renderer's conventions: pixels are 0x00RRGGBB,
// in memory the bytes blue, green, red and one unused byte, and rows run from
// the top (row 0) down. PNG rows also run top-down, so row y of the bitmap is
// row y of the image and nothing is flipped.
//
// Files are written as 8-bit RGB without alpha: the unused byte is dropped.
// Reading accepts any PNG that libpng decodes and reduces it to the same
// form, so a written file reads back as exactly the pixels that went in.
//
// Both functions report failure by returning false with a one-line message,
// naming the file, in Error; they throw nothing but std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>

#include "render/Bitmap.h"
#include "shell/Monitors.h"

namespace Kestrino {

// ReadPng refuses images larger than this on either side: the largest
// frame. A picture larger still is a corrupt or hostile header, not a frame
// or a golden image, and accepting it would mean a multi-gigabyte
// allocation.
inline constexpr int32_t MaxPngSide = MaxDisplaySide;

// Writes Bitmap (an owning bitmap or a view, any stride) to Path as an 8-bit
// RGB PNG. The data goes to a temporary file beside Path that is renamed over
// it once complete, so Path holds either its old contents or the whole new
// image, never part of one; the temporary is removed on failure. An empty
// bitmap cannot be written, since PNG has no zero-sized images.
bool WritePng(const std::string& Path, const TBitmap& Bitmap, std::string& Error);

// Reads the PNG at Path into Bitmap, which becomes an owning bitmap of the
// image's size. Palette, grey and 16-bit images are converted to 8-bit RGB;
// alpha is dropped (the colour channels are kept as stored, not blended with
// anything); byte 3 of every pixel is 0. On failure Bitmap is left as it was.
bool ReadPng(const std::string& Path, TBitmap& Bitmap, std::string& Error);

}  // namespace Kestrino
