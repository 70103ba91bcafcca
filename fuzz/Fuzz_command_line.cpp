// The command line: the mode argument after upper-casing, and the window
// handle argument. No crash, and what they return is consistent: the mode
// depends on the first letter only (after an optional '/' or '-'), and a
// handle that parses is the 32-bit number its text says, sign-extended.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "shell/SaverMain.h"

using namespace Kestrino;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);

  const std::string Upper = UpperCaseAscii(Text);
  FUZZ_CHECK(Upper.size() == Text.size());
  FUZZ_CHECK(UpperCaseAscii(Upper) == Upper);
  const TRunMode Mode = RunModeOf(Upper);
  FUZZ_CHECK(Mode <= rmRun);
  // Everything after the deciding letter is ignored.
  const size_t Letter = Upper.size() >= 2 && (Upper[0] == '/' || Upper[0] == '-') ? 1 : 0;
  if (Upper.size() > Letter + 1) {
    const std::string Cut = Upper.substr(0, Letter + 1);
    FUZZ_CHECK(RunModeOf(Cut) == Mode);
  }

  const std::optional<TWindowHandle> Handle = ParseWindowHandle(Text);
  if (Handle) {
    // A number (decimal, possibly signed, or 0x or $ hexadecimal), nothing
    // else around it, whose 32 bits are sign-extended.
    FUZZ_CHECK(Text.find_first_of(" \t\n") == std::string::npos);
    const int64_t Value = static_cast<int64_t>(static_cast<intptr_t>(*Handle));
    FUZZ_CHECK(Value >= INT32_MIN && Value <= INT32_MAX);
    FUZZ_CHECK(ParseWindowHandle(std::to_string(Value)) == Handle);
    char Written[32];
    std::snprintf(Written, sizeof Written, "0x%x",
                  static_cast<unsigned>(static_cast<uint32_t>(Value)));
    FUZZ_CHECK(ParseWindowHandle(Written) == Handle);
  }
  return 0;
}
