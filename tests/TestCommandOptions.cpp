#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "shell/CommandOptions.h"
#include "shell/SaverSettings.h"

namespace Kestrino {
namespace {

constexpr int32_t MaxInt = std::numeric_limits<int32_t>::max();

TEST(CommandOptions, Numbers) {
  struct TCase {
    const char* Text;
    TIntRange Range;
    int32_t Value;
    const char* Error;  // empty for a good value
  };
  const TCase Cases[] = {
      {"20", NumBallsRange, 20, ""},
      {"$14", NumBallsRange, 20, ""},
      {"+1", NumBallsRange, 1, ""},
      // A range the dialog bounds is named whatever is wrong.
      {"21", NumBallsRange, 0, "-n needs a whole number from 1 to 20, not '21'"},
      {"0", NumBallsRange, 0, "-n needs a whole number from 1 to 20, not '0'"},
      {"many", NumBallsRange, 0, "-n needs a whole number from 1 to 20, not 'many'"},
      {"99999999999", RestitutionRange, 0,
       "-n needs a whole number from 10 to 100, not '99999999999'"},
      // A range open above.
      {"2147483647", {0, MaxInt}, MaxInt, ""},
      {"2147483648", {0, MaxInt}, 0, "-n 2147483648 is too large (at most 2147483647)"},
      {"0x100000000", {0, MaxInt}, 0, "-n 0x100000000 is too large (at most 2147483647)"},
      {"-1", {0, MaxInt}, 0, "-n needs at least 0, not '-1'"},
      {"$FFFFFFFF", {0, MaxInt}, 0, "-n needs at least 0, not '$FFFFFFFF'"},
      {"-2147483649", {0, MaxInt}, 0, "-n needs at least 0, not '-2147483649'"},
      {"1.5", {0, MaxInt}, 0, "-n needs a whole number, not '1.5'"},
  };
  for (const TCase& C : Cases) {
    const TOptionNumber Read = ReadOptionNumber("-n", C.Text, C.Range);
    EXPECT_EQ(Read.Value, C.Value) << C.Text;
    EXPECT_EQ(Read.Error, C.Error) << C.Text;
  }
}

TEST(CommandOptions, Sizes) {
  struct TCase {
    const char* Text;
    int32_t Width, Height;
    const char* Error;  // empty for a good value
  };
  const TCase Cases[] = {
      {"1280x720", 1280, 720, ""},
      {"2X2", 2, 2, ""},
      {"0x100x0x80", 256, 128, ""},
      {"$100X$80", 256, 128, ""},
      {"1x100", 0, 0, "-s 1x100 is outside 2x2 to 4096x4096"},
      {"4097x2", 0, 0, "-s 4097x2 is outside 2x2 to 4096x4096"},
      {"99999999999x2", 0, 0, "-s 99999999999x2 is outside 2x2 to 4096x4096"},
      {"640", 0, 0, "-s needs WIDTHxHEIGHT, such as 1280x720, not '640'"},
      {"0x640", 0, 0, "-s needs WIDTHxHEIGHT, such as 1280x720, not '0x640'"},
      {"640xabc", 0, 0, "-s needs WIDTHxHEIGHT, such as 1280x720, not '640xabc'"},
      {"640x480x2", 0, 0, "-s needs WIDTHxHEIGHT, such as 1280x720, not '640x480x2'"},
  };
  for (const TCase& C : Cases) {
    const TOptionSize Read = ReadOptionSize("-s", C.Text, {2, 4096});
    EXPECT_EQ(Read.Width, C.Width) << C.Text;
    EXPECT_EQ(Read.Height, C.Height) << C.Text;
    EXPECT_EQ(Read.Error, C.Error) << C.Text;
  }
}

}  // namespace
}  // namespace Kestrino
