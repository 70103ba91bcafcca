// The stand-ins for what some standard libraries lack, held to the
// standard's own where this library has it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/StdGaps.h"

namespace Kestrino {
namespace {

TEST(StdGaps, BitCastGivesTheBits) {
  EXPECT_EQ(BitCast<uint64_t>(1.0), 0x3FF0000000000000u);
  EXPECT_EQ(BitCast<uint64_t>(-0.0), 0x8000000000000000u);
  EXPECT_EQ(BitCast<float>(0x3F800000u), 1.0f);
}

// The stand-in reads every text as the standard's from_chars does, values
// to the last bit included (where the standard's is there to compare with;
// the web build's library has no floating-point from_chars).
TEST(StdGaps, ReadFixedDecimalByStrtodReadsAsFromChars) {
  const std::string Texts[] = {
      "96",
      "144.5",
      "0.1",
      ".5",
      "5.",
      "007.250",
      "",
      ".",
      "-1",
      "+1",
      "1e2",
      "1E2",
      "inf",
      "nan",
      "0x10",
      " 96",
      "96 ",
      "1.2.3",
      "9,6",
      "123456789012345678901234567890.123456789",
      "0.000000000000000000000000000000000000000000001",
      "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863"
      "27668781715404589535143824642343213268894641827684675467035375169860499105765512820762454900"
      "90389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177"
      "180919299881250404026184124858368",
      "0.30000000000000004",
      "1" + std::string(400, '0'),
      "0." + std::string(400, '0') + "1"};
  for (const std::string& Text : Texts) {
    const std::optional<double> Stand = ReadFixedDecimalByStrtod(Text);
#if defined(__cpp_lib_to_chars)
    const std::optional<double> Standard = ReadFixedDecimal(Text);
    ASSERT_EQ(Stand.has_value(), Standard.has_value()) << '"' << Text << '"';
    if (Stand) {
      EXPECT_EQ(BitCast<uint64_t>(*Stand), BitCast<uint64_t>(*Standard)) << '"' << Text << '"';
    }
#else
    (void)Stand;
#endif
  }
  EXPECT_EQ(ReadFixedDecimalByStrtod("144.5"), 144.5);
  EXPECT_EQ(ReadFixedDecimalByStrtod("1e2"), std::nullopt);
}

}  // namespace
}  // namespace Kestrino
