// The settings value parser on any text: no crash, and every number it
// accepts reads back the same when written in either of the file's forms.
// Plain decimal text is checked against the standard library's reading.
#include <charconv>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "shell/SaverSettings.h"

using namespace Kestrino;

namespace {

// What a plain decimal (optional sign, then digits only) should give, by
// another route: from_chars on the digits without their leading zeros.
void CheckDecimal(const std::string& Text, const std::optional<int32_t>& Parsed) {
  size_t Start = !Text.empty() && (Text[0] == '+' || Text[0] == '-') ? 1 : 0;
  if (Start == Text.size()) return;
  for (size_t I = Start; I < Text.size(); ++I) {
    if (Text[I] < '0' || Text[I] > '9') {
      FUZZ_CHECK(!Parsed);
      return;
    }
  }
  size_t First = Text.find_first_not_of('0', Start);
  if (First == std::string::npos) {
    FUZZ_CHECK(Parsed && *Parsed == 0);
    return;
  }
  if (Text.size() - First > 12) {
    FUZZ_CHECK(!Parsed);
    return;
  }
  int64_t Magnitude = 0;
  std::from_chars(Text.data() + First, Text.data() + Text.size(), Magnitude);
  const int64_t Value = Text[0] == '-' ? -Magnitude : Magnitude;
  if (Value < INT32_MIN || Value > INT32_MAX) {
    FUZZ_CHECK(!Parsed);
  } else {
    FUZZ_CHECK(Parsed && *Parsed == Value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  const std::optional<int32_t> Parsed = ParseSettingValue(Text);
  const bool Hex = (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) ||
                   (!Text.empty() && Text[0] == '$');
  if (!Hex) CheckDecimal(Text, Parsed);
  if (!Parsed) return 0;
  FUZZ_CHECK(ParseSettingValue(std::to_string(*Parsed)) == Parsed);
  char Written[16];
  std::snprintf(Written, sizeof Written, "$%" PRIX32, static_cast<uint32_t>(*Parsed));
  FUZZ_CHECK(ParseSettingValue(Written) == Parsed);
  std::snprintf(Written, sizeof Written, "0x%08" PRIx32, static_cast<uint32_t>(*Parsed));
  FUZZ_CHECK(ParseSettingValue(Written) == Parsed);
  return 0;
}
