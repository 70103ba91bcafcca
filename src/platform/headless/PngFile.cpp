#include "platform/headless/PngFile.h"

#include <png.h>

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

bool EncodeRgb(png_structp Png, png_infop Info, TPngSink* Sink, const TBitmap& Bitmap,
               png_bytep Row) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_write_fn(Png, Sink, WriteToSink, FlushSink);
  png_set_IHDR(Png, Info, static_cast<png_uint_32>(Bitmap.Width()),
               static_cast<png_uint_32>(Bitmap.Height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  // One row at a time through one row of RGB bytes, rather than the whole
  // picture converted first (99 MB at 7680 x 4320): without interlacing the
  // rows go out in this order either way, so the file is the same.
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    const uint32_t* In = Bitmap.Row(Y);
    png_bytep Out = Row;
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      *Out++ = static_cast<png_byte>(In[X] >> 16);
      *Out++ = static_cast<png_byte>(In[X] >> 8);
      *Out++ = static_cast<png_byte>(In[X]);
    }
    png_write_row(Png, Row);
  }
  png_write_end(Png, nullptr);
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

  std::vector<png_byte> Row(static_cast<size_t>(Bitmap.Width()) * 3);
  std::string Reason;
  TTempFile Temp;
  if (!Temp.Create(Path, Reason)) return Fail(Reason);
  TPngMessages Messages;
  TPngWriter Writer(Messages);
  if (Writer.Png == nullptr || Writer.Info == nullptr) return Fail("libpng could not start");
  TPngSink Sink{Temp, {}};
  if (!EncodeRgb(Writer.Png, Writer.Info, &Sink, Bitmap, Row.data())) {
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
