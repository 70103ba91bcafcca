// The one reading of numbers (ReadInteger, which the settings values, the
// dialog's fields, window handles and command-line options all go through)
// on any text: no crash, and every number it accepts reads back the same when
// written in each of its forms. Plain decimal text is checked against the
// standard library's reading.
#include <charconv>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "base/IntegerText.h"

using namespace Kestrino;

namespace {

// What a plain decimal (optional sign, then digits only) should give, by
// another route: from_chars on the digits without their leading zeros.
void CheckDecimal(const std::string& Text, const TIntegerReading& Read) {
  size_t Start = !Text.empty() && (Text[0] == '+' || Text[0] == '-') ? 1 : 0;
  if (Start == Text.size()) {
    FUZZ_CHECK(Read.Kind == TIntegerKind::NotANumber);
    return;
  }
  for (size_t I = Start; I < Text.size(); ++I) {
    if (Text[I] < '0' || Text[I] > '9') {
      FUZZ_CHECK(Read.Kind == TIntegerKind::NotANumber);
      return;
    }
  }
  size_t First = Text.find_first_not_of('0', Start);
  if (First == std::string::npos) {
    FUZZ_CHECK(Read.Kind == TIntegerKind::Valid && Read.Value == 0);
    return;
  }
  if (Text.size() - First > 12) {
    FUZZ_CHECK(Read.Kind == TIntegerKind::TooLarge);
    return;
  }
  int64_t Magnitude = 0;
  std::from_chars(Text.data() + First, Text.data() + Text.size(), Magnitude);
  const int64_t Value = Text[0] == '-' ? -Magnitude : Magnitude;
  if (Value < INT32_MIN || Value > INT32_MAX) {
    FUZZ_CHECK(Read.Kind == TIntegerKind::TooLarge);
  } else {
    FUZZ_CHECK(Read.Kind == TIntegerKind::Valid && Read.Value == Value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  const TIntegerReading Read = ReadInteger(Text);
  const std::optional<int32_t> Parsed = ParseInteger(Text);
  FUZZ_CHECK(Parsed.has_value() == (Read.Kind == TIntegerKind::Valid));
  FUZZ_CHECK(Read.Kind == TIntegerKind::Valid || Read.Value == 0);
  const bool Hex = (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) ||
                   (!Text.empty() && Text[0] == '$');
  if (!Hex) CheckDecimal(Text, Read);
  if (!Parsed) return 0;
  FUZZ_CHECK(Parsed == Read.Value);
  FUZZ_CHECK(ParseInteger(std::to_string(*Parsed)) == Parsed);
  char Written[32];
  std::snprintf(Written, sizeof Written, "$%" PRIX32, static_cast<uint32_t>(*Parsed));
  FUZZ_CHECK(ParseInteger(Written) == Parsed);
  std::snprintf(Written, sizeof Written, "0x%08" PRIx32, static_cast<uint32_t>(*Parsed));
  FUZZ_CHECK(ParseInteger(Written) == Parsed);
  // Leading zeros never count.
  std::snprintf(Written, sizeof Written, "0X000000000%" PRIX32, static_cast<uint32_t>(*Parsed));
  FUZZ_CHECK(ParseInteger(Written) == Parsed);
  return 0;
}
