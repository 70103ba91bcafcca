/*
 * Runs one table of texts through ReadInteger and ParseInteger, covering decimal with an optional
 * sign and hexadecimal after 0x, 0X or $. Each row names the kind of result and the value, so a
 * text that is no number is told apart from one that is too large for 32 bits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "base/IntegerText.h"

namespace Kestrino {
namespace {

constexpr int32_t MinInt = std::numeric_limits<int32_t>::min();
constexpr int32_t MaxInt = std::numeric_limits<int32_t>::max();

constexpr TIntegerKind Valid = TIntegerKind::Valid;
constexpr TIntegerKind NotANumber = TIntegerKind::NotANumber;
constexpr TIntegerKind TooLarge = TIntegerKind::TooLarge;

TEST(IntegerText, Table) {
  struct TCase {
    std::string Text;
    TIntegerKind Kind;
    // Rows for rejected texts omit the value, so the loop also requires ReadInteger to give 0 with
    // NotANumber and TooLarge.
    int32_t Value = 0;
  };
  // Decimal is limited by the signed range, but hexadecimal by 8 significant digits taken as a
  // 32-bit pattern. So $FFFFFFFF is -1 and 0x80000000 is MinInt, while 2147483648 is TooLarge.
  const TCase Cases[] = {
      {"0", Valid, 0},
      {"00", Valid, 0},
      {"0042", Valid, 42},
      {"+7", Valid, 7},
      {"-7", Valid, -7},
      {"-0", Valid, 0},
      {"2147483647", Valid, MaxInt},
      {"-2147483648", Valid, MinInt},
      {"000000000002147483647", Valid, MaxInt},
      {"2147483648", TooLarge},
      {"-2147483649", TooLarge},
      {"99999999999999999999999", TooLarge},
      {"0x40", Valid, 64},
      {"0X40", Valid, 64},
      {"$40", Valid, 64},
      {"0xff", Valid, 255},
      {"$aBc", Valid, 0xABC},
      {"0x1", Valid, 1},
      {"$FFFFFFFF", Valid, -1},
      {"0x80000000", Valid, MinInt},
      {"0x7FFFFFFF", Valid, MaxInt},
      {"$00000010", Valid, 16},
      // Leading zeros do not count towards the 8 digits.
      {"$000000010", Valid, 16},
      {"0x0000000000FFFFFFFF", Valid, -1},
      {"0x123456789", TooLarge},
      {"$100000000", TooLarge},
      // A bad digit after too many good ones: no number at all.
      {"$123456789G", NotANumber},
      {"12345678901234x", NotANumber},
      {"0x", NotANumber},
      {"0X", NotANumber},
      {"$", NotANumber},
      {"", NotANumber},
      {"+", NotANumber},
      {"-", NotANumber},
      {"5x", NotANumber},
      {"1 2", NotANumber},
      {" 5", NotANumber},
      {"5 ", NotANumber},
      {"1.5", NotANumber},
      {"0x1G", NotANumber},
      {"$-1", NotANumber},
      {"0x-1", NotANumber},
      {"0x+1", NotANumber},
      // A sign makes the text decimal, so no hexadecimal form may follow.
      {"-0x10", NotANumber},
      {"+0x7", NotANumber},
      {"-$10", NotANumber},
      {"+$10", NotANumber},
      {"x10", NotANumber},
      {"0b101", NotANumber},
      {"00x10", NotANumber},
  };
  for (const TCase& C : Cases) {
    const TIntegerReading Reading = ReadInteger(C.Text);
    EXPECT_EQ(Reading.Kind, C.Kind) << '"' << C.Text << '"';
    EXPECT_EQ(Reading.Value, C.Value) << '"' << C.Text << '"';
    // ParseInteger has a single failure result: both rejected kinds must come back as nullopt.
    EXPECT_EQ(ParseInteger(C.Text),
              C.Kind == Valid ? std::optional<int32_t>(C.Value) : std::nullopt)
        << '"' << C.Text << '"';
  }
}

}  // namespace
}  // namespace Kestrino
