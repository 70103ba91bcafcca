// Writing TBitmaps as binary PPM (P6): the headless renderer's frames as a
// stream for a video encoder to read from a pipe, one picture after another,
// or as files.
//
// A picture is the header "P6\nWIDTH HEIGHT\n255\n" and then the rows from
// the top down, each pixel the bytes red, green, blue; nothing comes between
// two pictures of a stream. The bitmap's unused fourth byte is dropped.
//
// Standard library and C runtime only, so it builds on Linux and Windows.
#pragma once

#include <cstdio>
#include <string>

#include "render/Bitmap.h"

namespace Kestrino {

// Bitmap (an owning bitmap or a view, any stride; not empty) as one PPM
// picture.
std::string PpmBytes(const TBitmap& Bitmap);

// Writes Bitmap to Stream, opened for binary writing, as one PPM picture.
// On failure returns false with a one-line message in Error.
bool PutPpm(std::FILE* Stream, const TBitmap& Bitmap, std::string& Error);

// Writes Bitmap to Path as a PPM file, whole or not at all, as WriteBmp
// writes (BmpFile.h). On failure returns false with a one-line message,
// naming the file, in Error.
bool WritePpm(const std::string& Path, const TBitmap& Bitmap, std::string& Error);

}  // namespace Kestrino
