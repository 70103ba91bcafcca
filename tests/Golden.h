// Golden-image checks: a rendered bitmap compared, pixel for pixel, with a
// PNG kept in tests/golden.
//
//   EXPECT_TRUE(MatchesGolden(Bitmap, "preview-gouraud"));
//
// compares Bitmap with tests/golden/preview-gouraud.png. Every pixel's red,
// green and blue must be equal; byte 3 is ignored. On a mismatch, a missing
// golden or a size difference, the check fails with the count of differing
// pixels and the first of them, and writes two images to tests/output in the
// build directory:
//   preview-gouraud.actual.png  what was rendered;
//   preview-gouraud.diff.png    pixels that match in dimmed grey, pixels that
//                               differ in bright red, and pixels that only
//                               one of the two images has (a size difference)
//                               in magenta.
// A passing check deletes those two files if an earlier run left them.
//
// Updating goldens: run the tests with KESTRINO_UPDATE_GOLDENS=1 in the
// environment, e.g.
//   KESTRINO_UPDATE_GOLDENS=1 ctest --preset release
// Every check then stores its bitmap as the golden (creating the directory
// if needed), prints a note naming the file, and passes. A golden that
// already matches is left untouched, so that updating does not rewrite files
// that only a different libpng or zlib would encode differently. Review the
// changed images before committing them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "render/Bitmap.h"

namespace Kestrino {

// Compares Actual with KESTRINO_GOLDEN_DIR/Name.png and writes failure images
// to KESTRINO_TEST_OUTPUT_DIR.
::testing::AssertionResult MatchesGolden(const TBitmap& Actual, const std::string& Name);

// The same with the golden and output directories given, for testing the
// check itself.
::testing::AssertionResult MatchesGolden(const TBitmap& Actual, const std::string& Name,
                                         const std::string& GoldenDir,
                                         const std::string& OutputDir);

}  // namespace Kestrino
