#include "platform/headless/BmpFile.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/files/TempFile.h"

namespace Kestrino {
namespace {

void Put16(uint8_t*& Out, uint32_t Value) {
  *Out++ = static_cast<uint8_t>(Value);
  *Out++ = static_cast<uint8_t>(Value >> 8);
}

void Put32(uint8_t*& Out, uint32_t Value) {
  Put16(Out, Value);
  Put16(Out, Value >> 16);
}

}  // namespace

bool WriteBmp(const std::string& Path, const TBitmap& Bitmap, std::string& Error) {
  const auto Fail = [&](const std::string& Reason) {
    Error = "cannot write BMP " + Path + ": " + Reason;
    return false;
  };
  if (Bitmap.Empty()) return Fail("the bitmap is empty");

  const int32_t Width = Bitmap.Width();
  const int32_t Height = Bitmap.Height();
  const uint64_t RowBytes = (uint64_t{3} * static_cast<uint32_t>(Width) + 3) / 4 * 4;
  const uint64_t ImageBytes = RowBytes * static_cast<uint32_t>(Height);
  if (BmpHeaderBytes + ImageBytes > UINT32_MAX) return Fail("the image is too large for BMP");

  uint8_t Header[BmpHeaderBytes];
  uint8_t* Out = Header;
  // BITMAPFILEHEADER
  *Out++ = 'B';
  *Out++ = 'M';
  Put32(Out, static_cast<uint32_t>(BmpHeaderBytes + ImageBytes));  // file size
  Put32(Out, 0);                                                   // two reserved words
  Put32(Out, BmpHeaderBytes);                                      // where the pixels start
  // BITMAPINFOHEADER. A positive height means rows from the bottom up, the
  // form every reader takes.
  Put32(Out, 40);
  Put32(Out, static_cast<uint32_t>(Width));
  Put32(Out, static_cast<uint32_t>(Height));
  Put16(Out, 1);   // planes
  Put16(Out, 24);  // bits a pixel
  Put32(Out, 0);   // BI_RGB: no compression
  Put32(Out, static_cast<uint32_t>(ImageBytes));
  Put32(Out, 0);  // pixels a metre across: none given
  Put32(Out, 0);  // and down
  Put32(Out, 0);  // palette entries: none
  Put32(Out, 0);  // important colours: all

  std::string Reason;
  TTempFile Temp;
  if (!Temp.Create(Path, Reason)) return Fail(Reason);
  if (!Temp.Write(Header, sizeof Header, Reason)) return Fail(Reason);
  // The padding stays zero: each row writes only its pixels' bytes.
  std::vector<uint8_t> Row(RowBytes, 0);
  for (int32_t Y = Height - 1; Y >= 0; --Y) {
    const uint32_t* In = Bitmap.Row(Y);
    uint8_t* Pixel = Row.data();
    for (int32_t X = 0; X < Width; ++X) {
      *Pixel++ = static_cast<uint8_t>(In[X]);
      *Pixel++ = static_cast<uint8_t>(In[X] >> 8);
      *Pixel++ = static_cast<uint8_t>(In[X] >> 16);
    }
    if (!Temp.Write(Row.data(), Row.size(), Reason)) return Fail(Reason);
  }
  if (!Temp.Close(Reason) || !Temp.RenameOver(Path, Reason)) return Fail(Reason);
  return true;
}

}  // namespace Kestrino
