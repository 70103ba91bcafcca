#include "shell/CommandOptions.h"

#include <limits>
#include <string_view>

namespace Kestrino {
namespace {

constexpr int32_t MaxInt = std::numeric_limits<int32_t>::max();

bool Within(const TIntegerReading& Reading, TIntRange Range) {
  return Reading.Kind == TIntegerKind::Valid && Reading.Value >= Range.Min &&
         Reading.Value <= Range.Max;
}

}  // namespace

TOptionNumber ReadOptionNumber(const std::string& Name, const std::string& Text, TIntRange Range) {
  const TIntegerReading Reading = ReadInteger(Text);
  if (Within(Reading, Range)) return {Reading.Value, {}};
  const std::string Quoted = "'" + Text + "'";
  if (Range.Max < MaxInt) {
    return {0, Name + " needs a whole number from " + std::to_string(Range.Min) + " to " +
                   std::to_string(Range.Max) + ", not " + Quoted};
  }
  if (Reading.Kind == TIntegerKind::NotANumber) {
    return {0, Name + " needs a whole number, not " + Quoted};
  }
  const bool Above = Reading.Kind == TIntegerKind::TooLarge && !Text.starts_with('-');
  if (Above)
    return {0, Name + " " + Text + " is too large (at most " + std::to_string(MaxInt) + ")"};
  return {0, Name + " needs at least " + std::to_string(Range.Min) + ", not " + Quoted};
}

TOptionSize ReadOptionSize(const std::string& Name, const std::string& Text, TIntRange Side) {
  const std::string_view All = Text;
  const bool HexWidth = All.size() > 2 && All[0] == '0' && (All[1] == 'x' || All[1] == 'X');
  const size_t X = All.find_first_of("xX", HexWidth ? 2 : 0);
  const TIntegerReading Width = ReadInteger(All.substr(0, X));
  const TIntegerReading Height =
      X == std::string_view::npos ? TIntegerReading{} : ReadInteger(All.substr(X + 1));
  if (Width.Kind == TIntegerKind::NotANumber || Height.Kind == TIntegerKind::NotANumber) {
    return {0, 0, Name + " needs WIDTHxHEIGHT, such as 1280x720, not '" + Text + "'"};
  }
  if (!Within(Width, Side) || !Within(Height, Side)) {
    const std::string Min = std::to_string(Side.Min), Max = std::to_string(Side.Max);
    return {0, 0, Name + " " + Text + " is outside " + Min + "x" + Min + " to " + Max + "x" + Max};
  }
  return {Width.Value, Height.Value, {}};
}

}  // namespace Kestrino
