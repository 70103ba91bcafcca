#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless/PpmFile.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

// A picture as binary PPM: the header, then red, green, blue of each pixel
// from the top row down, byte 3 dropped; a view's pixels past its width are
// not written. Read from a file and from a stream, the bytes are these.
TEST(PpmFile, BytesAreTheFramesPixels) {
  // Three rows of a view two pixels wide in rows of three: the third pixel
  // of each row (0xEE....) must not appear.
  std::vector<uint32_t> Memory = {0xAA102030, 0x00FF0001, 0xEEEEEEEE,  //
                                  0x00000000, 0x01FFFFFF, 0xEEEEEEEE,  //
                                  0x00123456, 0x00ABCDEF, 0xEEEEEEEE};
  TBitmap View;
  View.Attach(Memory.data(), 2, 3, 3);
  const std::string Header = "P6\n2 3\n255\n";
  const std::string Expected = Header + std::string(
                                            "\x10\x20\x30\xFF\x00\x01"
                                            "\x00\x00\x00\xFF\xFF\xFF"
                                            "\x12\x34\x56\xAB\xCD\xEF",
                                            18);
  EXPECT_EQ(PpmBytes(View), Expected);

  // A directory of this test's own: a name another run holds is skipped.
  fs::path Dir;
  for (int N = 0;; ++N) {
    Dir = fs::temp_directory_path() / ("kestrino-ppm-" + std::to_string(N));
    if (fs::create_directory(Dir)) break;
  }
  const auto Read = [](const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  };
  std::string Error;
  ASSERT_TRUE(WritePpm((Dir / "frame.ppm").string(), View, Error)) << Error;
  EXPECT_EQ(Read(Dir / "frame.ppm"), Expected);

  // Two pictures on a stream: one after the other, nothing between.
  std::FILE* Stream = std::fopen((Dir / "stream").string().c_str(), "wb");
  ASSERT_NE(Stream, nullptr);
  EXPECT_TRUE(PutPpm(Stream, View, Error)) << Error;
  EXPECT_TRUE(PutPpm(Stream, View, Error)) << Error;
  std::fclose(Stream);
  EXPECT_EQ(Read(Dir / "stream"), Expected + Expected);

  // Only the file: the temporary one is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2);
  EXPECT_FALSE(WritePpm((Dir / "missing" / "frame.ppm").string(), View, Error));
  EXPECT_NE(Error.find("missing"), std::string::npos) << Error;
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace Kestrino
