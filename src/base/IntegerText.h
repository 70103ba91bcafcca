// Whole numbers written as text: the one reading of every integer the
// program takes from a user (the settings file, the dialog's fields, window
// handles, command-line options).
//
// The text is taken exactly as given, so any blank, sign or letter out of
// place makes it no number:
// - longer than two characters and starting "0x" or "0X", or starting "$":
//   the rest is hexadecimal digits, either case, read as a 32-bit
//   two's-complement pattern ("$FFFFFFFF" is -1). Leading zeros do not
//   count; more than 8 digits after them are too large. No sign may come
//   before or after the "0x" or "$" ("-$10" and "+0x7" are no numbers);
// - anything else: an optional '+' or '-' and at least one decimal digit,
//   leading zeros allowed, within -2147483648 to 2147483647.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Kestrino {

enum class TIntegerKind : uint8_t {
  Valid,
  NotANumber,  // not of either form
  TooLarge,    // of a form, but beyond 32 bits (either sign)
};

struct TIntegerReading {
  TIntegerKind Kind = TIntegerKind::NotANumber;
  int32_t Value = 0;  // 0 unless Valid
};

// The integers from Min to Max, both included (Min <= Max).
struct TIntRange {
  int32_t Min, Max;
};

// What Text holds as an integer, by the rules above.
TIntegerReading ReadInteger(std::string_view Text);

// The value of Text; nothing when it is not a valid integer.
std::optional<int32_t> ParseInteger(std::string_view Text);

}  // namespace Kestrino
