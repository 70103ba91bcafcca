// The numbers in the programs' command lines (kestrino-render, the
// XScreenSaver hack, kestrino-soak): read as every number is (ReadInteger),
// held to the option's range, and what is wrong said in one line with one
// wording. Name is the option as the program spells it ("--balls",
// "-balls"); Text is its value exactly as given.
#pragma once

#include <cstdint>
#include <string>

#include "base/IntegerText.h"

namespace Kestrino {

// A number option's value, or (Error not empty) what is wrong with it.
struct TOptionNumber {
  int32_t Value = 0;
  std::string Error;
};

// Text as the value of an option that takes Range. The messages:
// - Range.Max below 2147483647, for any bad text: "NAME needs a whole number
//   from MIN to MAX, not 'TEXT'";
// - otherwise: "NAME needs a whole number, not 'TEXT'" for text that is no
//   number, "NAME needs at least MIN, not 'TEXT'" below the range, and
//   "NAME TEXT is too large (at most 2147483647)" beyond 32 bits.
TOptionNumber ReadOptionNumber(const std::string& Name, const std::string& Text, TIntRange Range);

// A size option's value, or (Error not empty) what is wrong with it.
struct TOptionSize {
  int32_t Width = 0, Height = 0;
  std::string Error;
};

// Text as WIDTHxHEIGHT, each side a number in Side. The separator is the
// first 'x' or 'X' that is not the one of the width's "0x", so "0x100x0x80"
// is 256 by 128. The messages: "NAME needs WIDTHxHEIGHT, such as 1280x720,
// not 'TEXT'" for a side that is no number, and "NAME TEXT is outside
// MINxMIN to MAXxMAX" for a side out of range.
TOptionSize ReadOptionSize(const std::string& Name, const std::string& Text, TIntRange Side);

}  // namespace Kestrino
