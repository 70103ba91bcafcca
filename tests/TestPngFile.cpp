/*
 * Checks PNG writing and reading, and the golden-image comparison that relies on both, through
 * real files in temporary directories. Most bitmaps come from VariedBitmap, go out through
 * WritePng or MatchesGolden, come back through ReadPng and are judged by ReadsBackAs. A round trip
 * alone cannot show a mistake made alike in writer and reader, so fixed byte arrays also test the
 * reader by itself. The failure tests look at the error text and at what must stay untouched: the
 * directory listing or the caller's bitmap. The golden tests depend on an environment variable
 * shared by the whole process, so each sets or unsets it before comparing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Golden.h"
#include "ScopedEnvironment.h"
#include "platform/headless/PngFile.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

// Pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the mask clears byte 3,
// which carries no colour.
constexpr uint32_t RgbMask = 0x00FFFFFF;

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TTempDir {
 public:
  TTempDir() {
    // mkdtemp overwrites the six X's in place, so the template must be a writable string of our
    // own, and Path is taken only after the call.
    std::string Template = (fs::temp_directory_path() / "kestrino-png-XXXXXX").string();
    if (mkdtemp(Template.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    Path = Template;
  }
  ~TTempDir() {
    // With an error code, remove_all reports a filesystem error through it instead of throwing; an
    // exception leaving a destructor would end the whole test program.
    std::error_code Code;
    fs::remove_all(Path, Code);
  }
  // Two copies would both remove the same directory, the first while the other still used it.
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // Name may hold several levels, as in "taken/inside", but must be relative: joining an absolute
  // path would replace Path altogether.
  std::string operator/(const std::string& Name) const { return (Path / Name).string(); }

  // The names in the directory, recursively, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> Names;
    // Iteration order is unspecified, hence the sort before listings are compared. Directories are
    // listed as well as files, so a stray empty directory shows up too.
    for (const auto& Entry : fs::recursive_directory_iterator(Path)) {
      Names.push_back(fs::relative(Entry.path(), Path).string());
    }
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  fs::path Path;
};

// Opening the stream truncates a file that is already there, so tests can reuse one name. Empty
// Bytes still create a file, of length zero.
void WriteBytes(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Bytes.data()),
            static_cast<std::streamsize>(Bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  // Stream-buffer iterators take the bytes as they are; formatted reading would skip those that
  // look like white space.
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Well-mixed bits, byte 3 included, so that every channel sees many values
// and a swapped or shifted channel cannot go unnoticed.
uint32_t Varied(int32_t X, int32_t Y) {
  // The products are formed before the exclusive or, and unsigned overflow simply wraps. Pixel (0,
  // 0) comes out as 0, since no later step can change a zero.
  uint32_t V = static_cast<uint32_t>(X) * 0x9E3779B1u ^ static_cast<uint32_t>(Y) * 0x85EBCA77u;
  V ^= V >> 15;
  V *= 0x2C1B3C6Du;
  V ^= V >> 12;
  return V;
}

// A pixel depends on its coordinates alone, not on the bitmap's size, so two bitmaps of different
// sizes agree wherever they overlap. The test of size differences counts on this.
TBitmap VariedBitmap(int32_t Width, int32_t Height) {
  TBitmap Bitmap(Width, Height);
  for (int32_t Y = 0; Y < Height; ++Y) {
    for (int32_t X = 0; X < Width; ++X) Bitmap.Row(Y)[X] = Varied(X, Y);
  }
  return Bitmap;
}

// Read equals Written in size and colour, with byte 3 of every read pixel 0.
::testing::AssertionResult ReadsBackAs(const TBitmap& Read, const TBitmap& Written) {
  // Sizes are compared first because the loops below index Written with Read's bounds.
  if (Read.Width() != Written.Width() || Read.Height() != Written.Height()) {
    return ::testing::AssertionFailure()
           << "read " << Read.Width() << " x " << Read.Height() << ", wrote " << Written.Width()
           << " x " << Written.Height();
  }
  for (int32_t Y = 0; Y < Read.Height(); ++Y) {
    for (int32_t X = 0; X < Read.Width(); ++X) {
      // Only the written pixel is masked. Written as 0xAB102030 it must read as 0x00102030;
      // masking both sides would hide a reader that leaves something in byte 3.
      if (Read.Row(Y)[X] != (Written.Row(Y)[X] & RgbMask)) {
        return ::testing::AssertionFailure()
               << std::hex << "pixel (" << std::dec << X << ", " << Y << ") read as 0x" << std::hex
               << Read.Row(Y)[X] << ", written as 0x" << Written.Row(Y)[X];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(PngFile, RoundTripKeepsEveryPixel) {
  struct TCase {
    int32_t Width, Height;
    int32_t Stride;  // 0: an owning bitmap; otherwise a view with this stride
  };
  const TCase Cases[] = {
      {1, 1, 0}, {7, 5, 0}, {64, 3, 0}, {3, 200, 0}, {13, 4, 16}, {5, 9, 6},
      // Noise compresses to more than one IDAT chunk's worth.
      {400, 300, 0},
  };
  // Every case writes over the file the one before left, and only that file
  // may remain afterwards.
  TTempDir Dir;
  const std::string Path = Dir / "image.png";
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Width << " x " << C.Height << ", stride " << C.Stride);
    TBitmap Bitmap = VariedBitmap(C.Width, C.Height);
    // Pixels past the width in a view's rows must not leak into the image.
    std::vector<uint32_t> Memory(static_cast<size_t>(C.Stride) * C.Height, 0x00FF00FFu);
    // With stride 0 Memory is empty and the bitmap keeps its own pixels. For 13 x 4 with stride
    // 16, Memory has 64 pixels, row Y starts at 16 * Y, and the last three of each row keep the
    // filler colour.
    if (C.Stride != 0) {
      for (int32_t Y = 0; Y < C.Height; ++Y) {
        std::copy_n(Bitmap.Row(Y), C.Width, Memory.data() + static_cast<size_t>(C.Stride) * Y);
      }
      // The rows must be copied out before this call, because afterwards Row() leads into Memory.
      // Memory is not resized from here on, so the pointer stays valid for the rest of the case.
      Bitmap.Attach(Memory.data(), C.Width, C.Height, C.Stride);
    }

    std::string Error;
    ASSERT_TRUE(WritePng(Path, Bitmap, Error)) << Error;
    TBitmap Read;
    ASSERT_TRUE(ReadPng(Path, Read, Error)) << Error;
    EXPECT_TRUE(ReadsBackAs(Read, Bitmap));
    EXPECT_EQ(Read.Stride(), Read.Width()) << "ReadPng must return an owning bitmap";
    EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"image.png"});
  }
}

// Made with Python's zlib and a hand-written chunk encoder, not with libpng,
// so that they check the reader's channel order and conversions
// independently of the writer.
const std::vector<uint8_t> Rgb8Png = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12, 0x16, 0xF1,
    0x4D, 0x00, 0x00, 0x00, 0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0xC0,
    0x00, 0xC1, 0x42, 0x26, 0x61, 0xFF, 0xFF, 0x83, 0x98, 0x00, 0x40, 0x74, 0x06, 0x97, 0x25, 0xF4,
    0x97, 0x34, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
const std::vector<uint8_t> Rgba8Png = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xF4,
    0x22, 0x7F, 0x8A, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xE0,
    0x12, 0x91, 0x63, 0x38, 0x91, 0x62, 0xD4, 0x00, 0x00, 0x06, 0xC9, 0x02, 0x1B, 0x4D, 0x33,
    0xEF, 0x54, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
const std::vector<uint8_t> Rgb16Png = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x10, 0x02, 0x00, 0x00, 0x00, 0x2B, 0xD0, 0x34,
    0x9E, 0x00, 0x00, 0x00, 0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xFF, 0x9F, 0x81,
    0xA1, 0xA1, 0x41, 0xE8, 0x3F, 0x43, 0x43, 0x7D, 0x3D, 0x00, 0x26, 0xDA, 0x05, 0x8E, 0x07, 0xB6,
    0xEE, 0x19, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
const std::vector<uint8_t> Gray1Png = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x33, 0x9B, 0x29, 0x19, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xDA, 0x63, 0x58, 0x00, 0x00, 0x00, 0xA2, 0x00, 0xA1, 0x71, 0x05, 0xCB, 0x41, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
const std::vector<uint8_t> GrayAlpha16Png = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x10, 0x04, 0x00, 0x00,
    0x00, 0xE5, 0x8C, 0xD0, 0x41, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xDA, 0x63, 0x70, 0x60, 0x60, 0x60, 0x00, 0x00, 0x01, 0x05, 0x00, 0x41, 0x93, 0x66,
    0xF0, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
const std::vector<uint8_t> Palette4Png = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x04, 0x03, 0x00, 0x00, 0x00, 0xE9,
    0xCE, 0x09, 0x87, 0x00, 0x00, 0x00, 0x09, 0x50, 0x4C, 0x54, 0x45, 0x01, 0x02, 0x03, 0xFA,
    0x80, 0x07, 0x09, 0x08, 0x07, 0x26, 0x81, 0x76, 0x13, 0x00, 0x00, 0x00, 0x02, 0x74, 0x52,
    0x4E, 0x53, 0x00, 0xFF, 0x5B, 0x91, 0x22, 0xB5, 0x00, 0x00, 0x00, 0x0B, 0x49, 0x44, 0x41,
    0x54, 0x78, 0xDA, 0x63, 0x10, 0x50, 0x00, 0x00, 0x00, 0x43, 0x00, 0x31, 0x79, 0x79, 0xC4,
    0x2A, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
const std::vector<uint8_t> Adam7Png = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x08, 0x02, 0x00, 0x00, 0x01, 0xAE, 0x4D, 0x12,
    0x7E, 0x00, 0x00, 0x00, 0x24, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x05, 0xC1, 0x09, 0x01, 0x00,
    0x20, 0x0C, 0xC4, 0xB0, 0xC2, 0xF8, 0xE6, 0xF3, 0xC4, 0x56, 0x16, 0x09, 0x30, 0x90, 0x02, 0xAF,
    0x36, 0x61, 0x12, 0x1F, 0x64, 0x25, 0xDB, 0x9C, 0x0F, 0x6A, 0x02, 0x07, 0x36, 0x41, 0x5F, 0x56,
    0x10, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TEST(PngFile, ReadsOtherFormatsAsRgb) {
  struct TCase {
    const char* Name;
    // A reference is enough, as the fixtures live at namespace scope and outlast the table.
    const std::vector<uint8_t>& Png;
    int32_t Width, Height;
    std::vector<uint32_t> Expected;  // row by row
  };
  // Going from 16 bits to 8 divides by 65535 / 255 = 257: 0x12FF is 4863, and 4863 / 257 is about
  // 18.9, which rounds to 19, or 0x13. In the interlaced case pixel (2, 1) is (200, 100, 2 + 3 +
  // 1), so the sixth entry is 0xC86406.
  const TCase Cases[] = {
      {"8-bit RGB", Rgb8Png, 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000}},
      // Alpha is dropped, not blended: a transparent pixel keeps its colour.
      {"8-bit RGBA", Rgba8Png, 2, 1, {0x0A141E, 0xC86432}},
      // 0x12FF rounds to 0x13; dropping the low byte would give 0x12.
      {"16-bit RGB", Rgb16Png, 2, 1, {0xFF0080, 0x13007F}},
      {"1-bit grey", Gray1Png, 3, 1, {0xFFFFFF, 0x000000, 0xFFFFFF}},
      {"16-bit grey and alpha", GrayAlpha16Png, 1, 1, {0x404040}},
      // Palette entry 0 is fully transparent through tRNS.
      {"4-bit palette", Palette4Png, 3, 1, {0xFA8007, 0x010203, 0x090807}},
      // Pixel (x, y) is (100x, 100y, x + 3y + 1), spread over Adam7's passes.
      {"interlaced RGB",
       Adam7Png,
       3,
       3,
       {0x000001, 0x640002, 0xC80003, 0x006404, 0x646405, 0xC86406, 0x00C807, 0x64C808, 0xC8C809}},
  };
  TTempDir Dir;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Path = Dir / "fixture.png";
    WriteBytes(Path, C.Png);
    TBitmap Read;
    std::string Error;
    ASSERT_TRUE(ReadPng(Path, Read, Error)) << Error;
    // The sizes need their own check: a 2 x 3 result would flatten to six pixels just as the
    // expected 3 x 2 does.
    ASSERT_EQ(Read.Width(), C.Width);
    ASSERT_EQ(Read.Height(), C.Height);
    std::vector<uint32_t> Pixels;
    for (int32_t Y = 0; Y < Read.Height(); ++Y) {
      // Going row by row through Row() keeps the flattened list free of whatever stride the bitmap
      // has.
      Pixels.insert(Pixels.end(), Read.Row(Y), Read.Row(Y) + Read.Width());
    }
    EXPECT_EQ(Pixels, C.Expected);
  }
}

TEST(PngFile, WriteFailuresLeaveNothingBehind) {
  // Wider than libpng's default limit for image width (a million pixels), so
  // libpng itself refuses it, after the temporary file exists.
  static std::vector<uint32_t> WideRow(1'000'001, 0x123456);
  struct TCase {
    const char* Name;
    const char* File;
    // Must not exceed WideRow's 1'000'001 pixels. The narrow cases view just its beginning, and 0
    // makes the empty bitmap.
    int32_t Width;  // of a one-row view of WideRow
    const char* Reason;
  };
  const TCase Cases[] = {
      {"missing directory", "missing/out.png", 4, "No such file or directory"},
      {"target is a directory", "taken", 4, "directory"},
      {"refused by libpng", "wide.png", 1'000'001, "IHDR"},
      {"empty bitmap", "empty.png", 0, "empty"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    fs::create_directory(Dir.Path / "taken");
    // The file inside "taken" lets the listing show whether a failed write emptied or replaced the
    // directory that stood in its way.
    WriteBytes(Dir / "taken/inside", {1});
    // Taken after the setup and before the write, so that a forgotten temporary file makes the two
    // listings differ. The new directory for each case keeps one case's leftovers out of the next
    // one's listing.
    const std::vector<std::string> Before = Dir.Entries();

    TBitmap Bitmap;
    Bitmap.Attach(WideRow.data(), C.Width, 1, C.Width);
    const std::string Path = Dir / C.File;
    std::string Error;
    EXPECT_FALSE(WritePng(Path, Bitmap, Error));
    // An error has to name the path as the caller gave it and fit on one line.
    EXPECT_NE(Error.find(Path), std::string::npos) << Error;
    EXPECT_NE(Error.find(C.Reason), std::string::npos) << Error;
    EXPECT_EQ(Error.find('\n'), std::string::npos) << Error;
    EXPECT_EQ(Dir.Entries(), Before);
  }
}

TEST(PngFile, ReadFailuresAreReported) {
  TTempDir Dir;
  const std::string GoodPath = Dir / "good.png";
  std::string WriteError;
  ASSERT_TRUE(WritePng(GoodPath, VariedBitmap(40, 30), WriteError)) << WriteError;
  const std::vector<uint8_t> Good = ReadBytes(GoodPath);
  // Guarantees that the cuts below stay within the file. The 1200 well-mixed pixels hardly
  // compress, so image data makes up nearly all of it and the midpoint falls inside that data.
  ASSERT_GT(Good.size(), 200u);
  // Size must not exceed Good.size(), as nothing here checks it.
  const auto Cut = [&](size_t Size) {
    return std::vector<uint8_t>(Good.begin(), Good.begin() + static_cast<std::ptrdiff_t>(Size));
  };
  std::vector<uint8_t> Flipped = Good;
  // Flipping one bit keeps the length, so the file is damaged but not short. The chunk's CRC
  // catches any single-bit change.
  Flipped[Good.size() / 2] ^= 0x10;  // inside the compressed image data

  struct TCase {
    const char* Name;
    // No value and an empty vector are different cases: the first leaves no file, the second a
    // file of zero bytes.
    std::optional<std::vector<uint8_t>> Contents;  // none: no file at all
    const char* Reason;
  };
  // The cuts follow the PNG layout. The signature takes 8 bytes and the IHDR chunk the next 25, so
  // 20 bytes end within the header's data. The closing IEND chunk is 12 bytes long; without it all
  // the pixels are present, yet the read must still fail.
  const TCase Cases[] = {
      {"missing file", std::nullopt, "No such file or directory"},
      {"empty file", std::vector<uint8_t>{}, "not a PNG file"},
      {"text file", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
       "not a PNG file"},
      {"half a signature", Cut(4), "not a PNG file"},
      {"signature only", Cut(8), "ends early"},
      {"cut inside the header", Cut(20), "ends early"},
      {"cut inside the image data", Cut(Good.size() / 2), "ends early"},
      {"no end chunk", Cut(Good.size() - 12), "ends early"},
      {"last byte missing", Cut(Good.size() - 1), "ends early"},
      {"corrupt image data", Flipped, "IDAT"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Path = Dir / "bad.png";
    // Clears the previous case's file, so that "missing file" holds wherever it stands in the
    // table. Removing a file that is not there is no error.
    fs::remove(Path);
    if (C.Contents) WriteBytes(Path, *C.Contents);
    // The width differs from the 40 of the damaged images, so a reader that resized the bitmap
    // before it failed would be noticed.
    TBitmap Bitmap(2, 2);
    Bitmap.Row(0)[0] = 0xABCDEF;
    std::string Error;
    EXPECT_FALSE(ReadPng(Path, Bitmap, Error));
    EXPECT_NE(Error.find(Path), std::string::npos) << Error;
    EXPECT_NE(Error.find(C.Reason), std::string::npos) << Error;
    EXPECT_EQ(Error.find('\n'), std::string::npos) << Error;
    // A failed read leaves the bitmap as it was.
    EXPECT_EQ(Bitmap.Width(), 2);
    EXPECT_EQ(Bitmap.Row(0)[0], 0xABCDEFu);
  }
}

TEST(PngFile, ReadRefusesImagesOverTheSizeLimit) {
  struct TCase {
    int32_t Width, Height;
    bool Accepted;
  };
  // The limit is inclusive: a side of exactly MaxPngSide is read, and one pixel more is refused in
  // either direction.
  const TCase Cases[] = {
      {MaxPngSide, 1, true},
      {MaxPngSide + 1, 1, false},
      {1, MaxPngSide + 1, false},
  };
  TTempDir Dir;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Width << " x " << C.Height);
    const std::string Path = Dir / "big.png";
    std::string Error;
    // The limit binds the reader only, so writing has to succeed even for the sizes that are
    // refused afterwards.
    ASSERT_TRUE(WritePng(Path, TBitmap(C.Width, C.Height), Error)) << Error;
    TBitmap Read;
    EXPECT_EQ(ReadPng(Path, Read, Error), C.Accepted) << Error;
    if (!C.Accepted) {
      // Both refused cases exceed the limit by one, so this number is the offending side in each,
      // and the error must state it.
      EXPECT_NE(Error.find(std::to_string(MaxPngSide + 1)), std::string::npos) << Error;
      EXPECT_TRUE(Read.Empty());
    }
  }
}

TEST(PngGolden, MismatchWritesActualAndDiffImages) {
  TTempDir GoldenDir, OutputDir;
  // Null unsets the variable. Were it set in the shell that runs the tests, MatchesGolden could
  // store the bitmap as the new golden and report a match.
  TEnvironment NoUpdate("KESTRINO_UPDATE_GOLDENS", nullptr);
  const TBitmap Golden = VariedBitmap(5, 4);
  std::string Error;
  ASSERT_TRUE(WritePng(GoldenDir / "scene.png", Golden, Error)) << Error;
  // The copy needs pixels of its own, since Golden's unchanged colours are looked up again for the
  // expected message.
  TBitmap Actual = Golden;
  // Row comes first, so this is pixel (3, 1). Its green changes by a single step, which must count
  // as a difference: the comparison allows no tolerance.
  Actual.Row(1)[3] ^= 0x000100;
  Actual.Row(2)[0] ^= 0x800000;
  Actual.Row(3)[4] ^= 0xFF000000;  // byte 3 only: not a difference

  const ::testing::AssertionResult Result =
      MatchesGolden(Actual, "scene", GoldenDir.Path.string(), OutputDir.Path.string());
  ASSERT_FALSE(Result);
  const std::string Message = Result.message();
  // Byte 3 is masked off because the bitmaps hold arbitrary bits there; unmasked, a pixel could
  // print as eight digits and never match the message.
  const auto Hex = [](uint32_t Pixel) {
    char Text[16];
    std::snprintf(Text, sizeof Text, "0x%06X", static_cast<unsigned>(Pixel & RgbMask));
    return std::string(Text);
  };
  // The 5 x 4 bitmap has 20 pixels and two changed in colour; counting the byte 3 change would
  // give 3. Of the two, (3, 1) comes first in row order.
  for (const std::string& Part :
       {std::string("2 of 20 pixels differ"), std::string("(3, 1)"), Hex(Actual.Row(1)[3]),
        Hex(Golden.Row(1)[3]), OutputDir / "scene.actual.png", OutputDir / "scene.diff.png"}) {
    EXPECT_NE(Message.find(Part), std::string::npos) << Part << " missing from: " << Message;
  }

  TBitmap Written, Diff;
  ASSERT_TRUE(ReadPng(OutputDir / "scene.actual.png", Written, Error)) << Error;
  EXPECT_TRUE(ReadsBackAs(Written, Actual));
  ASSERT_TRUE(ReadPng(OutputDir / "scene.diff.png", Diff, Error)) << Error;
  ASSERT_EQ(Diff.Width(), 5);
  ASSERT_EQ(Diff.Height(), 4);
  for (int32_t Y = 0; Y < 4; ++Y) {
    for (int32_t X = 0; X < 5; ++X) {
      SCOPED_TRACE(::testing::Message() << "diff pixel (" << X << ", " << Y << ")");
      // Left unmasked on purpose: the shift by 16 below keeps byte 3 in its result, so a grey
      // pixel passes only if that byte is 0.
      const uint32_t P = Diff.Row(Y)[X];
      if ((X == 3 && Y == 1) || (X == 0 && Y == 2)) {
        EXPECT_EQ(P, 0xFF0000u);
      } else {
        // A dim grey: equal channels, well below the red's brightness.
        EXPECT_EQ(P >> 16, P & 0xFF);
        EXPECT_EQ(P >> 8 & 0xFF, P & 0xFF);
        EXPECT_LT(P & 0xFF, 0x80u);
      }
    }
  }
}

TEST(PngGolden, SizeDifferenceOrMissingGoldenFails) {
  TEnvironment NoUpdate("KESTRINO_UPDATE_GOLDENS", nullptr);
  const TBitmap Actual = VariedBitmap(4, 3);
  struct TCase {
    const char* Name;
    std::optional<TBitmap> Golden;
    const char* Explanation;
    // The diff covers both images, taking the larger width and the larger height: 4 x 3 against 6
    // x 3 gives 6 x 3. Without a golden it has the bitmap's size.
    int32_t DiffWidth, DiffHeight;
  };
  TBitmap Shorter = VariedBitmap(4, 2);
  // The overlap with the 4 x 3 bitmap is 4 x 2, or 8 pixels, and this makes one of them differ,
  // hence "1 of the 8". The wider golden is left alone and agrees throughout the overlap, hence "0
  // of".
  Shorter.Row(0)[1] ^= 1;
  const TCase Cases[] = {
      {"shorter golden", Shorter, "the bitmap is 4 x 3 but the golden is 4 x 2; 1 of the 8", 4, 3},
      {"wider golden", VariedBitmap(6, 3), "the bitmap is 4 x 3 but the golden is 6 x 3; 0 of", 6,
       3},
      {"no golden", std::nullopt, "no golden image", 4, 3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTempDir GoldenDir, OutputDir;
    std::string Error;
    // Skipping the write leaves GoldenDir empty, which is the whole setup of the last case. The
    // actual and diff images are expected there too.
    if (C.Golden) {
      ASSERT_TRUE(WritePng(GoldenDir / "scene.png", *C.Golden, Error)) << Error;
    }
    const ::testing::AssertionResult Result =
        MatchesGolden(Actual, "scene", GoldenDir.Path.string(), OutputDir.Path.string());
    ASSERT_FALSE(Result);
    EXPECT_NE(std::string(Result.message()).find(C.Explanation), std::string::npos)
        << Result.message();
    TBitmap Written, Diff;
    ASSERT_TRUE(ReadPng(OutputDir / "scene.actual.png", Written, Error)) << Error;
    EXPECT_TRUE(ReadsBackAs(Written, Actual));
    ASSERT_TRUE(ReadPng(OutputDir / "scene.diff.png", Diff, Error)) << Error;
    // The corner checked below is (3, 2) for the shorter golden, past its last row. For the wider
    // one it is (5, 2), which the golden has and the bitmap lacks, so magenta is expected where
    // either image ends before the other.
    EXPECT_EQ(Diff.Width(), C.DiffWidth);
    EXPECT_EQ(Diff.Height(), C.DiffHeight);
    // The corner is outside the golden in every case: magenta.
    EXPECT_EQ(Diff.Row(C.DiffHeight - 1)[C.DiffWidth - 1], 0xFF00FFu);
  }
}

TEST(PngGolden, MatchIgnoresByte3AndRemovesStaleFailureImages) {
  TEnvironment NoUpdate("KESTRINO_UPDATE_GOLDENS", nullptr);
  TTempDir GoldenDir, OutputDir;
  const TBitmap Golden = VariedBitmap(6, 5);
  std::string Error;
  ASSERT_TRUE(WritePng(GoldenDir / "scene.png", Golden, Error)) << Error;
  // Images left by an earlier failure, with the names MatchesGolden uses. One byte is no valid
  // PNG, so they have to be removed without being read.
  WriteBytes(OutputDir / "scene.actual.png", {0});
  WriteBytes(OutputDir / "scene.diff.png", {0});
  TBitmap Actual = Golden;
  // Changes byte 3 across a whole row and leaves every colour alone, so the bitmaps still count as
  // equal.
  for (int32_t X = 0; X < 6; ++X) Actual.Row(2)[X] ^= 0xFF000000;

  EXPECT_TRUE(MatchesGolden(Actual, "scene", GoldenDir.Path.string(), OutputDir.Path.string()));
  // An empty directory proves two things: the old images are gone, and a match writes none of its
  // own.
  EXPECT_TRUE(OutputDir.Entries().empty());
}

TEST(PngGolden, UpdateModeStoresTheBitmapAsGolden) {
  TTempDir GoldenDir, OutputDir;
  // Neither level exists yet, so update mode has to create both before it can store the file.
  const std::string Nested = GoldenDir / "not/yet";
  const TBitmap Actual = VariedBitmap(7, 3);
  {
    // The inner block limits how long update mode lasts; the comparison at the end must run
    // without it.
    TEnvironment Update("KESTRINO_UPDATE_GOLDENS", "1");
    EXPECT_TRUE(MatchesGolden(Actual, "scene", Nested, OutputDir.Path.string()));
  }
  TBitmap Stored;
  std::string Error;
  ASSERT_TRUE(ReadPng(Nested + "/scene.png", Stored, Error)) << Error;
  EXPECT_TRUE(ReadsBackAs(Stored, Actual));
  // Unset explicitly, whatever the surrounding environment holds. Otherwise the last call could
  // store the bitmap again and succeed without comparing anything.
  TEnvironment NoUpdate("KESTRINO_UPDATE_GOLDENS", nullptr);
  EXPECT_TRUE(MatchesGolden(Actual, "scene", Nested, OutputDir.Path.string()));
}

}  // namespace
}  // namespace Kestrino
