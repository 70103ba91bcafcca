#include "base/IntegerText.h"

#include <algorithm>

namespace Kestrino {
namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Every digit is looked at, so that a bad one anywhere makes the text no
// number, however large the digits before it.
TIntegerReading ReadHex(std::string_view Digits) {
  if (Digits.empty()) return {};
  // The value stops growing once it is past 32 bits.
  constexpr uint64_t Past32Bits = uint64_t{1} << 32;
  uint64_t Value = 0;
  for (const char C : Digits) {
    const int Digit = HexDigit(C);
    if (Digit < 0) return {};
    Value = std::min(Value << 4 | static_cast<uint64_t>(Digit), Past32Bits);
  }
  if (Value == Past32Bits) return {TIntegerKind::TooLarge, 0};
  // The bit pattern: $FFFFFFFF is -1.
  return {TIntegerKind::Valid, static_cast<int32_t>(static_cast<uint32_t>(Value))};
}

TIntegerReading ReadDecimal(std::string_view Text) {
  const bool Negative = !Text.empty() && Text[0] == '-';
  if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) Text.remove_prefix(1);
  if (Text.empty()) return {};
  // The magnitude stops growing one past the largest that fits.
  constexpr int64_t Limit = int64_t{1} << 31;
  int64_t Magnitude = 0;
  for (const char C : Text) {
    if (C < '0' || C > '9') return {};
    Magnitude = std::min(Magnitude * 10 + (C - '0'), Limit + 1);
  }
  const int64_t Value = Negative ? -Magnitude : Magnitude;
  if (Value < -Limit || Value >= Limit) return {TIntegerKind::TooLarge, 0};
  return {TIntegerKind::Valid, static_cast<int32_t>(Value)};
}

}  // namespace

TIntegerReading ReadInteger(std::string_view Text) {
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    return ReadHex(Text.substr(2));
  }
  if (!Text.empty() && Text[0] == '$') return ReadHex(Text.substr(1));
  return ReadDecimal(Text);
}

std::optional<int32_t> ParseInteger(std::string_view Text) {
  const TIntegerReading Reading = ReadInteger(Text);
  if (Reading.Kind != TIntegerKind::Valid) return std::nullopt;
  return Reading.Value;
}

}  // namespace Kestrino
