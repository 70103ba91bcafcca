#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless/BmpFile.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TTempDir {
 public:
  // create_directory says whether it made the directory, so a name another
  // run holds is skipped.
  TTempDir() {
    for (int N = 0;; ++N) {
      Path = fs::temp_directory_path() / ("kestrino-bmp-" + std::to_string(N));
      if (fs::create_directory(Path)) break;
    }
  }
  ~TTempDir() {
    std::error_code Code;
    fs::remove_all(Path, Code);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  std::string operator/(const std::string& Name) const { return (Path / Name).string(); }

  std::vector<std::string> Names() const {
    std::vector<std::string> Result;
    for (const auto& Entry : fs::directory_iterator(Path)) {
      Result.push_back(Entry.path().filename().string());
    }
    std::sort(Result.begin(), Result.end());
    return Result;
  }

  fs::path Path;
};

std::vector<uint8_t> ReadBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

uint32_t Get32(const std::vector<uint8_t>& Bytes, size_t At) {
  uint32_t Value = 0;
  for (int I = 3; I >= 0; --I) Value = Value << 8 | Bytes[At + I];
  return Value;
}

// The byte that carries no colour is set throughout, so that a writer that
// let it through would be caught.
uint32_t Pattern(int32_t X, int32_t Y) {
  return 0xFF000000u | static_cast<uint32_t>(X) << 16 | static_cast<uint32_t>(Y) << 8 |
         static_cast<uint32_t>(X * 7 + Y * 13 + 1);
}

// Every byte of a 2 x 2 picture, worked out by hand: the headers, the bottom
// row first, blue-green-red, each 6-byte row padded to 8.
TEST(BmpFile, WritesTheExactBytes) {
  TTempDir Dir;
  TBitmap Picture(2, 2);
  Picture.Row(0)[0] = 0x00112233;
  Picture.Row(0)[1] = 0xAA445566;
  Picture.Row(1)[0] = 0x00778899;
  Picture.Row(1)[1] = 0x00ABCDEF;
  std::string Error;
  ASSERT_TRUE(WriteBmp(Dir / "p.bmp", Picture, Error)) << Error;
  // clang-format off
  const std::vector<uint8_t> Expected = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header: size, reserved, offset
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,             // info header: its size, width, height
      1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,            // planes, bits, compression, image size
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // resolution, palette
      0x99, 0x88, 0x77, 0xEF, 0xCD, 0xAB, 0, 0,        // row 1
      0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0, 0,        // row 0
  };
  // clang-format on
  EXPECT_EQ(ReadBytes(Dir / "p.bmp"), Expected);
}

// Sizes that need every amount of padding, and views whose rows lie further
// apart than their width.
TEST(BmpFile, HeaderRowsAndPaddingForEverySize) {
  struct TCase {
    int32_t Width, Height, Stride;
    uint32_t RowBytes;
  };
  const TCase Cases[] = {
      {1, 1, 1, 4}, {2, 3, 2, 8}, {3, 2, 3, 12}, {4, 1, 4, 12}, {5, 2, 5, 16}, {3, 3, 7, 12},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Width) + "x" + std::to_string(C.Height) + " stride " +
                 std::to_string(C.Stride));
    std::vector<uint32_t> Memory(static_cast<size_t>(C.Stride) * C.Height, 0xFFFFFFFF);
    TBitmap Picture;
    Picture.Attach(Memory.data(), C.Width, C.Height, C.Stride);
    for (int32_t Y = 0; Y < C.Height; ++Y) {
      for (int32_t X = 0; X < C.Width; ++X) Picture.Row(Y)[X] = Pattern(X, Y);
    }
    TTempDir Dir;
    std::string Error;
    ASSERT_TRUE(WriteBmp(Dir / "p.bmp", Picture, Error)) << Error;

    const std::vector<uint8_t> File = ReadBytes(Dir / "p.bmp");
    const uint32_t ImageBytes = C.RowBytes * C.Height;
    ASSERT_EQ(File.size(), BmpHeaderBytes + ImageBytes);
    EXPECT_EQ(Get32(File, 2), File.size());
    EXPECT_EQ(Get32(File, 10), BmpHeaderBytes);
    EXPECT_EQ(Get32(File, 18), static_cast<uint32_t>(C.Width));
    EXPECT_EQ(Get32(File, 22), static_cast<uint32_t>(C.Height));
    EXPECT_EQ(Get32(File, 34), ImageBytes);
    for (int32_t Y = 0; Y < C.Height; ++Y) {
      // Bottom-up: picture row Y is file row Height - 1 - Y.
      const size_t Row = BmpHeaderBytes + static_cast<size_t>(C.Height - 1 - Y) * C.RowBytes;
      for (int32_t X = 0; X < C.Width; ++X) {
        const uint32_t Pixel = Pattern(X, Y);
        const size_t At = Row + 3 * static_cast<size_t>(X);
        EXPECT_EQ(File[At], Pixel & 0xFF) << X << "," << Y;
        EXPECT_EQ(File[At + 1], Pixel >> 8 & 0xFF) << X << "," << Y;
        EXPECT_EQ(File[At + 2], Pixel >> 16 & 0xFF) << X << "," << Y;
      }
      for (size_t At = Row + 3 * static_cast<size_t>(C.Width); At < Row + C.RowBytes; ++At) {
        EXPECT_EQ(File[At], 0) << "padding of row " << Y;
      }
    }
  }
}

// A second write replaces the first whole, and no temporary file stays.
TEST(BmpFile, ReplacesAnExistingFile) {
  TTempDir Dir;
  TBitmap Large(9, 5), Small(1, 1);
  Small.Row(0)[0] = 0x00010203;
  std::string Error;
  ASSERT_TRUE(WriteBmp(Dir / "p.bmp", Large, Error)) << Error;
  ASSERT_TRUE(WriteBmp(Dir / "p.bmp", Small, Error)) << Error;
  const std::vector<uint8_t> File = ReadBytes(Dir / "p.bmp");
  ASSERT_EQ(File.size(), BmpHeaderBytes + 4);
  EXPECT_EQ(File[BmpHeaderBytes + 2], 0x01);
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"p.bmp"});
}

TEST(BmpFile, FailuresNameTheFileAndLeaveNothing) {
  TTempDir Dir;
  const TBitmap Empty, Picture(4, 4);
  struct TCase {
    const TBitmap& Bitmap;
    std::string Path;
    const char* Says;
  };
  const TCase Cases[] = {
      {Empty, Dir / "empty.bmp", "empty"},
      {Picture, (Dir.Path / "missing" / "p.bmp").string(), "No such file"},
  };
  for (const TCase& C : Cases) {
    std::string Error;
    EXPECT_FALSE(WriteBmp(C.Path, C.Bitmap, Error)) << C.Path;
    EXPECT_NE(Error.find(C.Path), std::string::npos) << Error;
    EXPECT_NE(Error.find(C.Says), std::string::npos) << Error;
    EXPECT_EQ(std::count(Error.begin(), Error.end(), '\n'), 0) << Error;
  }
  EXPECT_TRUE(Dir.Names().empty());
}

}  // namespace
}  // namespace Kestrino
