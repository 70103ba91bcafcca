/*
 * Checks a rendered bitmap against a stored PNG and, on a mismatch, leaves pictures that show
 * where it lies. One pass over both images gives the counts, the first difference and the diff
 * picture; the verdict and the message are then drawn from that result. A match deletes the
 * pictures of earlier failures, while a mismatch writes the actual image and the diff and names
 * both in the message. With KESTRINO_UPDATE_GOLDENS=1 the golden itself is rewritten instead, but
 * only where its size or colours changed.
 */
#include "Golden.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/headless/PngFile.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

// The top byte takes no part in a comparison: 0xFF102030 and 0x00102030 are equal.
constexpr uint32_t RgbMask = 0x00FFFFFF;
constexpr uint32_t DifferentColor = 0x00FF0000;  // bright red
constexpr uint32_t UnmatchedColor = 0x00FF00FF;  // magenta: outside the other image

bool UpdateRequested() {
  const char* Value = std::getenv("KESTRINO_UPDATE_GOLDENS");
  // Only the exact text 1 turns updating on; 0, true or an empty value leave the normal
  // comparison. The null test must come first, since a std::string cannot be built from a null
  // pointer.
  return Value != nullptr && std::string(Value) == "1";
}

std::string Hex(uint32_t Pixel) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%06X", static_cast<unsigned>(Pixel & RgbMask));
  return Text;
}

std::string SizeText(const TBitmap& Bitmap) {
  return std::to_string(Bitmap.Width()) + " x " + std::to_string(Bitmap.Height());
}

// A matching pixel's brightness squeezed into a dark band of grey, so that
// the picture stays recognisable without competing with the red.
uint32_t Dimmed(uint32_t Pixel) {
  const uint32_t R = Pixel >> 16 & 0xFF, G = Pixel >> 8 & 0xFF, B = Pixel & 0xFF;
  // The weights add up to 256, so dividing by 256 * 4 gives a quarter of the brightness, 0 to 63.
  // White gives 24 + 63 = 87, pure green 24 + 37 = 61. The base of 24 keeps a matching black pixel
  // apart from the black outside both images.
  const uint32_t Grey = 24 + (R * 77 + G * 150 + B * 29) / (256 * 4);  // 24 .. 87
  return Grey << 16 | Grey << 8 | Grey;
}

// The First fields mean something only when Differing is above 0; otherwise they keep their zeros,
// which would read as a difference at (0, 0).
struct TComparison {
  TBitmap Diff;
  int64_t Shared = 0;     // pixels inside both images
  int64_t Differing = 0;  // of those, the ones whose colours differ
  int32_t FirstX = 0, FirstY = 0;
  uint32_t FirstActual = 0, FirstGolden = 0;
};

// Compares over the larger of the two sizes; an absent golden compares as a
// 0 x 0 image, all of Actual unmatched.
TComparison Compare(const TBitmap& Actual, const TBitmap& Golden) {
  TComparison Result;
  // The larger extent is taken on each axis separately: 4 x 2 against 3 x 5 gives a 4 x 5 diff, in
  // which (3, 3) lies in neither image.
  Result.Diff.SetSize(std::max(Actual.Width(), Golden.Width()),
                      std::max(Actual.Height(), Golden.Height()));
  for (int32_t Y = 0; Y < Result.Diff.Height(); ++Y) {
    uint32_t* Out = Result.Diff.Row(Y);
    for (int32_t X = 0; X < Result.Diff.Width(); ++X) {
      const bool InActual = X < Actual.Width() && Y < Actual.Height();
      const bool InGolden = X < Golden.Width() && Y < Golden.Height();
      if (InActual && InGolden) {
        ++Result.Shared;
        const uint32_t A = Actual.Row(Y)[X] & RgbMask;
        const uint32_t G = Golden.Row(Y)[X] & RgbMask;
        if (A == G) {
          Out[X] = Dimmed(A);
          continue;
        }
        // The count is tested before it grows, so only the first difference is stored: the
        // leftmost one in the topmost row that has one.
        if (Result.Differing++ == 0) {
          Result.FirstX = X;
          Result.FirstY = Y;
          Result.FirstActual = A;
          Result.FirstGolden = G;
        }
        Out[X] = DifferentColor;
      } else if (InActual || InGolden) {
        Out[X] = UnmatchedColor;
      }  // else: outside both (sizes differing both ways); stays black
    }
  }
  return Result;
}

bool SameRgb(const TBitmap& A, const TBitmap& B) {
  const TComparison Result = Compare(A, B);
  // The sizes need their own test, because Compare counts differences only among shared pixels: a
  // 2 x 2 image and a 2 x 3 one that continues it have none.
  return A.Width() == B.Width() && A.Height() == B.Height() && Result.Differing == 0;
}

// Writes Bitmap to Path, creating its directory; returns an error text, empty
// on success.
std::string WriteWithDirectory(const fs::path& Path, const TBitmap& Bitmap) {
  std::error_code Code;
  // The error_code form reports failure without throwing, and a directory that already exists is
  // no error.
  fs::create_directories(Path.parent_path(), Code);
  if (Code) return "cannot create " + Path.parent_path().string() + ": " + Code.message();
  std::string Error;
  WritePng(Path.string(), Bitmap, Error);
  return Error;
}

::testing::AssertionResult UpdateGolden(const TBitmap& Actual, const fs::path& GoldenPath) {
  TBitmap Golden;
  std::string Ignored;
  // A golden that is missing or cannot be read counts as changed and is written; its read error is
  // of no interest here.
  if (ReadPng(GoldenPath.string(), Golden, Ignored) && SameRgb(Actual, Golden)) {
    return ::testing::AssertionSuccess();
  }
  const std::string Error = WriteWithDirectory(GoldenPath, Actual);
  if (!Error.empty()) return ::testing::AssertionFailure() << "updating the golden: " << Error;
  std::cout << "note: KESTRINO_UPDATE_GOLDENS=1, wrote " << GoldenPath.string() << std::endl;
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult MatchesGolden(const TBitmap& Actual, const std::string& Name) {
  return MatchesGolden(Actual, Name, KESTRINO_GOLDEN_DIR, KESTRINO_TEST_OUTPUT_DIR);
}

::testing::AssertionResult MatchesGolden(const TBitmap& Actual, const std::string& Name,
                                         const std::string& GoldenDir,
                                         const std::string& OutputDir) {
  const fs::path GoldenPath = fs::path(GoldenDir) / (Name + ".png");
  const fs::path ActualPath = fs::path(OutputDir) / (Name + ".actual.png");
  const fs::path DiffPath = fs::path(OutputDir) / (Name + ".diff.png");
  // Decided before any comparison, so an update run leaves the failure pictures in OutputDir as
  // they are.
  if (UpdateRequested()) return UpdateGolden(Actual, GoldenPath);

  ::testing::AssertionResult Failure = ::testing::AssertionFailure();
  // The message is gathered before the verdict is known and dropped on a match.
  Failure << Name << ": ";
  TBitmap Golden;
  std::error_code Code;
  if (!fs::exists(GoldenPath, Code)) {
    Failure << "there is no golden image " << GoldenPath.string()
            << " (run with KESTRINO_UPDATE_GOLDENS=1 to create it)";
  } else if (std::string Error; !ReadPng(GoldenPath.string(), Golden, Error)) {
    Failure << Error;
  }
  const bool GoldenRead = !Golden.Empty();

  const TComparison Result = Compare(Actual, Golden);
  const bool SameSize = Actual.Width() == Golden.Width() && Actual.Height() == Golden.Height();
  // GoldenRead is needed here: an empty Actual against a missing golden would be 0 x 0 on both
  // sides with no differences, and would pass.
  if (GoldenRead && SameSize && Result.Differing == 0) {
    // Stale failure images from an earlier run would only mislead.
    fs::remove(ActualPath, Code);
    fs::remove(DiffPath, Code);
    return ::testing::AssertionSuccess();
  }

  if (GoldenRead) {
    if (SameSize) {
      Failure << Result.Differing << " of " << Result.Shared << " pixels differ";
    } else {
      // The shared area is the overlap from the top left corner: 4 x 2 against 3 x 5 share 3 x 2 =
      // 6 pixels.
      Failure << "the bitmap is " << SizeText(Actual) << " but the golden is " << SizeText(Golden)
              << "; " << Result.Differing << " of the " << Result.Shared
              << " pixels they share differ";
    }
    // Images of different sizes may agree on all they share; then there is no first pixel to name.
    if (Result.Differing > 0) {
      Failure << "; the first at (" << Result.FirstX << ", " << Result.FirstY << ") is "
              << Hex(Result.FirstActual) << " where the golden has " << Hex(Result.FirstGolden);
    }
  }

  // A picture that cannot be written only adds its error to the message, so the mismatch itself is
  // still reported.
  const std::string ActualError = WriteWithDirectory(ActualPath, Actual);
  Failure << "\n  actual image: "
          << (ActualError.empty() ? ActualPath.string() : "not written, " + ActualError);
  const std::string DiffError = WriteWithDirectory(DiffPath, Result.Diff);
  Failure << "\n  diff image:   "
          << (DiffError.empty() ? DiffPath.string() : "not written, " + DiffError);
  return Failure;
}

}  // namespace Kestrino
