/*
 * Packs a picture whole in memory, header and pixels in one string, before any output, so stream
 * and file get identical bytes.
 */
#include "platform/headless/PpmFile.h"

#include <cerrno>

#include "platform/files/TempFile.h"

namespace Kestrino {

std::string PpmBytes(const TBitmap& Bitmap) {
  const int32_t Width = Bitmap.Width(), Height = Bitmap.Height();
  std::string Bytes = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
  const size_t Header = Bytes.size();
  // The size_t factor comes first so the product isn't formed in 32 bits. A 2 x 1 bitmap has an
  // 11-byte header and 6 pixel bytes, 17 in all.
  Bytes.resize(Header + size_t{3} * static_cast<uint32_t>(Width) * static_cast<uint32_t>(Height));
  char* Out = Bytes.data() + Header;
  for (int32_t Y = 0; Y < Height; ++Y) {
    const uint32_t* In = Bitmap.Row(Y);
    // Pixel 0x00112233 goes out as 11 22 33.
    for (int32_t X = 0; X < Width; ++X) {
      *Out++ = static_cast<char>(In[X] >> 16);
      *Out++ = static_cast<char>(In[X] >> 8);
      *Out++ = static_cast<char>(In[X]);
    }
  }
  return Bytes;
}

bool PutPpm(std::FILE* Stream, const TBitmap& Bitmap, std::string& Error) {
  const std::string Bytes = PpmBytes(Bitmap);
  // fwrite may only fill the stdio buffer; flushing makes a failed write show up with this
  // picture.
  if (std::fwrite(Bytes.data(), 1, Bytes.size(), Stream) == Bytes.size() &&
      std::fflush(Stream) == 0) {
    return true;
  }
  Error = "cannot write PPM to the output: " + ErrnoText(errno);
  return false;
}

bool WritePpm(const std::string& Path, const TBitmap& Bitmap, std::string& Error) {
  if (Bitmap.Empty()) {
    Error = "cannot write PPM " + Path + ": the bitmap is empty";
    return false;
  }
  std::string Reason;
  if (TSyncedFileWriter().ReplaceFile(Path, PpmBytes(Bitmap), Reason)) return true;
  Error = "cannot write PPM " + Path + ": " + Reason;
  return false;
}

}  // namespace Kestrino
