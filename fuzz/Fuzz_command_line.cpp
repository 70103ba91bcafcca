// The command line: the mode argument after upper-casing, and the window
// handle argument. No crash, and what they return is consistent: the mode
// depends on the first letter only (after an optional '/' or '-'), and a
// handle that parses is the number its text says.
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
    // Decimal (possibly signed) or 0x hexadecimal, nothing else around it.
    FUZZ_CHECK(Text.find_first_of(" \t\n") == std::string::npos);
    const bool Hex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
    if (!Hex) {
      FUZZ_CHECK(ParseWindowHandle(std::to_string(static_cast<int64_t>(*Handle))) == Handle);
    }
    char Written[32];
    std::snprintf(Written, sizeof Written, "0x%llx", static_cast<unsigned long long>(*Handle));
    FUZZ_CHECK(ParseWindowHandle(Written) == Handle);
  }
  return 0;
}
