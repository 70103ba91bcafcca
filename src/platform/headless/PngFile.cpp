#include "platform/headless/PngFile.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/files/TempFile.h"

namespace Kestrino {
namespace {

// What libpng said before it gave up. The handlers below fill it in from
// inside libpng; it holds plain arrays only, so nothing in it minds being
// abandoned by a longjmp.
struct TPngMessages {
  char Error[200] = "";
  char Warning[200] = "";
  int Errno = 0;  // errno when the error was raised: says why a read or write failed
};

[[noreturn]] void OnPngError(png_structp Png, png_const_charp Message) {
  auto* Messages = static_cast<TPngMessages*>(png_get_error_ptr(Png));
  Messages->Errno = errno;
  std::snprintf(Messages->Error, sizeof Messages->Error, "%s", Message);
  png_longjmp(Png, 1);
}

// libpng carries on after a warning (a damaged ancillary chunk, an odd colour
// profile), so none is printed; the last one is kept because libpng states
// some errors only vaguely ("Invalid IHDR data") after warning the reason.
void OnPngWarning(png_structp Png, png_const_charp Message) {
  auto* Messages = static_cast<TPngMessages*>(png_get_error_ptr(Png));
  std::snprintf(Messages->Warning, sizeof Messages->Warning, "%s", Message);
}

// What libpng said, in one line.
std::string LibpngText(const TPngMessages& Messages) {
  std::string Text = Messages.Error[0] != '\0' ? Messages.Error : "libpng failed";
  if (Messages.Warning[0] != '\0')
    Text += std::string(" (after warning: ") + Messages.Warning + ")";
  return Text;
}

// Why a libpng call reading File failed, in one line.
std::string FailureText(const TPngMessages& Messages, std::FILE* File) {
  if (std::feof(File)) return "the file ends early";
  if (std::ferror(File) && Messages.Errno != 0) return ErrnoText(Messages.Errno);
  return LibpngText(Messages);
}

// Where libpng's output goes: the temporary file, and why writing it failed.
struct TPngSink {
  TTempFile& Temp;
  std::string Reason;
};

void WriteToSink(png_structp Png, png_bytep Data, size_t Bytes) {
  auto* Sink = static_cast<TPngSink*>(png_get_io_ptr(Png));
  if (!Sink->Temp.Write(Data, Bytes, Sink->Reason)) png_error(Png, "write failed");
}

// The temporary file flushes itself when it closes.
void FlushSink(png_structp) {}

class TPngWriter {
 public:
  explicit TPngWriter(TPngMessages& Messages)
      : Png(png_create_write_struct(PNG_LIBPNG_VER_STRING, &Messages, OnPngError, OnPngWarning)),
        Info(Png != nullptr ? png_create_info_struct(Png) : nullptr) {}
  ~TPngWriter() { png_destroy_write_struct(&Png, &Info); }
  TPngWriter(const TPngWriter&) = delete;
  TPngWriter& operator=(const TPngWriter&) = delete;

  png_structp Png;
  png_infop Info;
};

class TPngReader {
 public:
  explicit TPngReader(TPngMessages& Messages)
      : Png(png_create_read_struct(PNG_LIBPNG_VER_STRING, &Messages, OnPngError, OnPngWarning)),
        Info(Png != nullptr ? png_create_info_struct(Png) : nullptr) {}
  ~TPngReader() { png_destroy_read_struct(&Png, &Info, nullptr); }
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;

  png_structp Png;
  png_infop Info;
};

// libpng reports an error by longjmp-ing back to the latest setjmp on its
// struct. Each function below makes every libpng call that can fail after its
// own setjmp, and neither it nor libpng holds an object with a destructor, so
// the jump skips no cleanup: the callers, which the jump never leaves, own
// the structs, the file and the buffers.

// How the image data is compressed. libpng's own choice (each row's filter
// picked by trying all five, then zlib's level 6) spends about 70 ms on a
// 1920 x 1080 frame; these take about a third of that for files about a fifth
// larger. Every row is filtered "Up" (the difference from the row above):
// the frames' large surfaces of slowly changing colour make it the filter
// the trial picks for nearly all rows anyway, without the trial's cost. The
// data is then compressed with zlib's fast matcher (level 3) told to look
// further for matches than level 3 does (deflateTune) and with its largest
// hash table, which libpng has no way to set: so the image data goes to
// zlib directly and into IDAT chunks that libpng writes, after libpng wrote
// (and checked) the header.
constexpr int DeflateLevel = 3, DeflateMemoryLevel = 9, DeflateWindowBits = 15;
constexpr int TuneGoodLength = 4, TuneMaxInsert = 32, TuneNiceLength = 258, TuneMaxChain = 16;
constexpr png_byte FilterUp = 2;
// The compressed bytes go out in IDAT chunks of at most this size.
constexpr size_t IdatBytes = size_t{256} * 1024;

// A zlib compressor, ended with its owner.
class TDeflater {
 public:
  TDeflater() {
    Started =
        deflateInit2(&Stream, DeflateLevel, Z_DEFLATED, DeflateWindowBits, DeflateMemoryLevel,
                     Z_DEFAULT_STRATEGY) == Z_OK &&
        deflateTune(&Stream, TuneGoodLength, TuneMaxInsert, TuneNiceLength, TuneMaxChain) == Z_OK;
  }
  ~TDeflater() { deflateEnd(&Stream); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  z_stream Stream{};
  bool Started = false;
};

// The buffers a write uses: two rows of RGB (this one and the one above),
// the filtered row, and the compressed data on its way to an IDAT chunk.
struct TEncodeBuffers {
  explicit TEncodeBuffers(int32_t Width)
      : This(static_cast<size_t>(Width) * 3),
        Above(This.size()),
        Filtered(This.size() + 1),
        Compressed(IdatBytes) {}
  std::vector<png_byte> This, Above, Filtered, Compressed;
};

// Compresses the filtered row in B (the last one with Finish) into IDAT
// chunks: one whenever the chunk buffer fills, and the rest at the end.
void DeflateRow(png_structp Png, z_stream& Z, TEncodeBuffers& B, bool Finish) {
  static constexpr png_byte Idat[5] = "IDAT";
  Z.next_in = B.Filtered.data();
  Z.avail_in = static_cast<uInt>(B.Filtered.size());
  for (;;) {
    const int Result = deflate(&Z, Finish ? Z_FINISH : Z_NO_FLUSH);
    if (Result == Z_STREAM_ERROR) png_error(Png, "zlib failed");
    if (Z.avail_out == 0 || Result == Z_STREAM_END) {
      png_write_chunk(Png, Idat, B.Compressed.data(), B.Compressed.size() - Z.avail_out);
      Z.next_out = B.Compressed.data();
      Z.avail_out = static_cast<uInt>(B.Compressed.size());
    }
    if (Result == Z_STREAM_END || (!Finish && Z.avail_in == 0 && Z.avail_out != 0)) return;
  }
}

// Row Y of Bitmap as RGB bytes into B.This, and filtered against B.Above
// into B.Filtered. Kept out of EncodeRgb, whose setjmp keeps the compiler
// from optimising the loops, and on plain pointers, since stores through
// bytes could otherwise alias the vectors' own pointers.
[[gnu::noinline]] void FilterRow(const TBitmap& Bitmap, int32_t Y, TEncodeBuffers& B) {
  const uint32_t* __restrict In = Bitmap.Row(Y);
  png_byte* __restrict This = B.This.data();
  const png_byte* __restrict Above = B.Above.data();
  png_byte* __restrict Out = B.Filtered.data() + 1;
  const int32_t Width = Bitmap.Width();
  for (int32_t X = 0; X < Width; ++X) {
    const uint32_t Pixel = In[X];
    const png_byte R = static_cast<png_byte>(Pixel >> 16), G = static_cast<png_byte>(Pixel >> 8),
                   Bl = static_cast<png_byte>(Pixel);
    This[3 * X] = R;
    This[3 * X + 1] = G;
    This[3 * X + 2] = Bl;
    Out[3 * X] = static_cast<png_byte>(R - Above[3 * X]);
    Out[3 * X + 1] = static_cast<png_byte>(G - Above[3 * X + 1]);
    Out[3 * X + 2] = static_cast<png_byte>(Bl - Above[3 * X + 2]);
  }
}

bool EncodeRgb(png_structp Png, png_infop Info, TPngSink* Sink, const TBitmap& Bitmap, z_stream* Z,
               TEncodeBuffers* B) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_write_fn(Png, Sink, WriteToSink, FlushSink);
  png_set_IHDR(Png, Info, static_cast<png_uint_32>(Bitmap.Width()),
               static_cast<png_uint_32>(Bitmap.Height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  Z->next_out = B->Compressed.data();
  Z->avail_out = static_cast<uInt>(B->Compressed.size());
  // One row at a time, rather than the whole picture converted first (99 MB
  // at 7680 x 4320). The row above the first is zeros, as the filter has it.
  B->Filtered[0] = FilterUp;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    FilterRow(Bitmap, Y, *B);
    DeflateRow(Png, *Z, *B, Y + 1 == Bitmap.Height());
    std::swap(B->This, B->Above);
  }
  static constexpr png_byte Iend[5] = "IEND";
  png_write_chunk(Png, Iend, nullptr, 0);
  return true;
}

// Reads the header, after the signature already read from File, and sets up
// the conversions to 8-bit RGB. Width and Height are the image's size.
bool DecodeHeader(png_structp Png, png_infop Info, std::FILE* File, png_uint_32* Width,
                  png_uint_32* Height, size_t* RowBytes) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_init_io(Png, File);
  png_set_sig_bytes(Png, 8);
  png_read_info(Png, Info);
  // Palette to RGB, grey below 8 bits to 8, transparency chunk to alpha.
  png_set_expand(Png);
  // Rounds 16-bit samples to the nearest 8-bit value rather than dropping
  // the low byte.
  png_set_scale_16(Png);
  png_set_strip_alpha(Png);
  png_set_gray_to_rgb(Png);
  // png_read_image would turn this on by itself, but with a warning.
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  *Width = png_get_image_width(Png, Info);
  *Height = png_get_image_height(Png, Info);
  *RowBytes = png_get_rowbytes(Png, Info);
  return true;
}

bool DecodeRows(png_structp Png, png_infop Info, png_bytepp Rows) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_image(Png, Rows);
  // Checks the rest of the file up to IEND, so a cut-off file is an error.
  png_read_end(Png, Info);
  return true;
}

class TInputFile {
 public:
  explicit TInputFile(const std::string& Path) : File(std::fopen(Path.c_str(), "rb")) {}
  ~TInputFile() {
    if (File != nullptr) std::fclose(File);
  }
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  std::FILE* const File;
};

}  // namespace

bool WritePng(const std::string& Path, const TBitmap& Bitmap, std::string& Error) {
  const auto Fail = [&](const std::string& Reason) {
    Error = "cannot write PNG " + Path + ": " + Reason;
    return false;
  };
  if (Bitmap.Empty()) return Fail("the bitmap is empty");

  TEncodeBuffers Buffers(Bitmap.Width());
  TDeflater Deflater;
  if (!Deflater.Started) return Fail("zlib could not start");
  std::string Reason;
  TTempFile Temp;
  if (!Temp.Create(Path, Reason)) return Fail(Reason);
  TPngMessages Messages;
  TPngWriter Writer(Messages);
  if (Writer.Png == nullptr || Writer.Info == nullptr) return Fail("libpng could not start");
  TPngSink Sink{Temp, {}};
  if (!EncodeRgb(Writer.Png, Writer.Info, &Sink, Bitmap, &Deflater.Stream, &Buffers)) {
    return Fail(Sink.Reason.empty() ? LibpngText(Messages) : Sink.Reason);
  }
  if (!Temp.Close(Reason) || !Temp.RenameOver(Path, Reason)) return Fail(Reason);
  return true;
}

bool ReadPng(const std::string& Path, TBitmap& Bitmap, std::string& Error) {
  const auto Fail = [&](const std::string& Reason) {
    Error = "cannot read PNG " + Path + ": " + Reason;
    return false;
  };
  const TInputFile Input(Path);
  if (Input.File == nullptr) return Fail(ErrnoText(errno));

  // Checked here rather than left to libpng, whose complaint about a text
  // file or an empty one would not say what is wrong.
  png_byte Signature[8];
  if (std::fread(Signature, 1, sizeof Signature, Input.File) != sizeof Signature ||
      png_sig_cmp(Signature, 0, sizeof Signature) != 0) {
    if (std::ferror(Input.File)) return Fail(ErrnoText(errno));
    return Fail("not a PNG file");
  }

  TPngMessages Messages;
  TPngReader Reader(Messages);
  if (Reader.Png == nullptr || Reader.Info == nullptr) return Fail("libpng could not start");
  png_uint_32 Width = 0, Height = 0;
  size_t RowBytes = 0;
  if (!DecodeHeader(Reader.Png, Reader.Info, Input.File, &Width, &Height, &RowBytes)) {
    return Fail(FailureText(Messages, Input.File));
  }
  if (Width > MaxPngSide || Height > MaxPngSide) {
    return Fail("the image is " + std::to_string(Width) + " x " + std::to_string(Height) +
                " pixels, more than " + std::to_string(MaxPngSide) + " on a side");
  }
  // The rows below are sized for 8-bit RGB; make sure that is what libpng
  // will deliver before letting it write into them.
  if (RowBytes != static_cast<size_t>(Width) * 3) {
    return Fail("libpng cannot convert the image to 8-bit RGB");
  }

  std::vector<png_byte> Bytes(RowBytes * Height);
  std::vector<png_bytep> Rows(Height);
  for (png_uint_32 Y = 0; Y < Height; ++Y) Rows[Y] = Bytes.data() + RowBytes * Y;
  if (!DecodeRows(Reader.Png, Reader.Info, Rows.data())) {
    return Fail(FailureText(Messages, Input.File));
  }

  TBitmap Result(static_cast<int32_t>(Width), static_cast<int32_t>(Height));
  for (int32_t Y = 0; Y < Result.Height(); ++Y) {
    const png_byte* In = Rows[Y];
    uint32_t* Out = Result.Row(Y);
    for (int32_t X = 0; X < Result.Width(); ++X, In += 3) {
      Out[X] = static_cast<uint32_t>(In[0]) << 16 | static_cast<uint32_t>(In[1]) << 8 | In[2];
    }
  }
  Bitmap = std::move(Result);
  return true;
}

}  // namespace Kestrino
