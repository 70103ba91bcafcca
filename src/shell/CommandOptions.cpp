/*
 * Turns a program's arguments into typed values or a one-line error, and prints the matching
 * usage, help and version texts. One compile-time table, the programs' own options followed by
 * those of the settings, supplies names, kinds, ranges and help to both sides. ParseCommandLine
 * finds each argument's option among those its TCommandLine lists, then sets a flag or hands the
 * text to ReadValue, which picks a reader by kind and stores the result in TOptionValues.
 * ApplyOverrides later copies the settings' values that were given into a TSettings.
 */
#include "shell/CommandOptions.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <sstream>
#include <string_view>

#include "shell/Monitors.h"
#include "shell/Scene.h"

namespace Kestrino {
namespace {

constexpr int32_t MinInt = std::numeric_limits<int32_t>::min();
// As a range's Max this also means "no upper limit": ReadOptionNumber and RangeText choose their
// wording by comparing with it.
constexpr int32_t MaxInt = std::numeric_limits<int32_t>::max();

// "MINxMIN to MAXxMAX": the sizes a size option takes.
std::string SizeRangeText(TIntRange Side) {
  const std::string Min = std::to_string(Side.Min), Max = std::to_string(Side.Max);
  return Min + "x" + Min + " to " + Max + "x" + Max;
}

// An option id that the table, or the values, have no place for: a
// programming error, which ends the program rather than landing anywhere.
[[noreturn]] void NoSuchOption() {
  // The negated string is false, so a build with asserts stops here with the text shown; one
  // without them still ends at the abort below, as noreturn promises.
  assert(!"an option id without its row or field");
  std::abort();
}

// Text in lower case: the names an option takes are taken in any case.
std::string Lowered(std::string_view Text) {
  std::string Lower(Text);
  for (char& C : Lower) {
    // Only ASCII letters change, whatever the locale; other bytes pass through as they are.
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  }
  return Lower;
}

// A seed as an unsigned decimal from 2147483648 to 4294967295, the bit
// pattern a negative seed or 0x80000000 and above also give.
std::optional<uint32_t> ReadUnsignedSeed(std::string_view Text) {
  // One plus is dropped. A lone "+" is then empty and a second plus is not a digit, so both are
  // refused below.
  if (Text.starts_with('+')) Text.remove_prefix(1);
  // Digits only: a minus sign or a "0x" prefix gives nullopt and is left to ReadOptionNumber.
  if (Text.empty() || Text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  uint64_t Value = 0;
  for (const char C : Text) {
    Value = Value * 10 + static_cast<uint64_t>(C - '0');
    // Tested after every digit, so Value is at most 4294967295 before the next multiplication and
    // the 64-bit sum cannot overflow, however long the text is.
    if (Value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(Value);
}

// Kind is tested first, so Value counts only for a valid reading; a number too large for 32 bits
// is outside every range.
bool Within(const TIntegerReading& Reading, TIntRange Range) {
  return Reading.Kind == TIntegerKind::Valid && Reading.Value >= Range.Min &&
         Reading.Value <= Range.Max;
}

}  // namespace

TOptionNumber ReadOptionNumber(const std::string& Name, const std::string& Text, TIntRange Range) {
  const TIntegerReading Reading = ReadInteger(Text);
  if (Within(Reading, Range)) return {Reading.Value, {}};
  const std::string Quoted = "'" + Text + "'";
  // A range with a real upper limit has one message for all bad text. Below this point Max is
  // MaxInt, so a valid reading can only have failed by being under Min.
  if (Range.Max < MaxInt) {
    return {0, Name + " needs a whole number from " + std::to_string(Range.Min) + " to " +
                   std::to_string(Range.Max) + ", not " + Quoted};
  }
  if (Reading.Kind == TIntegerKind::NotANumber) {
    return {0, Name + " needs a whole number, not " + Quoted};
  }
  // A number beyond 32 bits with a minus sign is too low, not too high: with Min 0, "-99999999999"
  // falls through to "needs at least 0".
  const bool Above = Reading.Kind == TIntegerKind::TooLarge && !Text.starts_with('-');
  if (Above)
    return {0, Name + " " + Text + " is too large (at most " + std::to_string(MaxInt) + ")"};
  return {0, Name + " needs at least " + std::to_string(Range.Min) + ", not " + Quoted};
}

TOptionSize ReadOptionSize(const std::string& Name, const std::string& Text, TIntRange Side) {
  const std::string_view All = Text;
  // The 'x' of a leading "0x" must not be taken for the separator, so the search then starts at
  // index 2: in "0x100x0x80" it finds index 5, giving "0x100" and "0x80".
  const bool HexWidth = All.size() > 2 && All[0] == '0' && (All[1] == 'x' || All[1] == 'X');
  // "0x0" or "0x640" has no separator after a hexadecimal width: it is a
  // width of 0, out of range, rather than no size at all.
  size_t X = All.find_first_of("xX", HexWidth ? 2 : 0);
  if (HexWidth && X == std::string_view::npos) X = 1;
  const TIntegerReading Width = ReadInteger(All.substr(0, X));
  const TIntegerReading Height =
      X == std::string_view::npos ? TIntegerReading{} : ReadInteger(All.substr(X + 1));
  // Tested for both sides before any range, so "abcx5" is told the expected form rather than the
  // limits.
  if (Width.Kind == TIntegerKind::NotANumber || Height.Kind == TIntegerKind::NotANumber) {
    return {0, 0, Name + " needs WIDTHxHEIGHT, such as 1280x720, not '" + Text + "'"};
  }
  // This also catches a side beyond 32 bits, which is a number but not a valid reading.
  if (!Within(Width, Side) || !Within(Height, Side)) {
    return {0, 0, Name + " " + Text + " is outside " + SizeRangeText(Side)};
  }
  return {Width.Value, Height.Value, {}};
}

TOptionMonitors ReadOptionMonitors(const std::string& Name, const std::string& Text,
                                   TIntRange Side) {
  // Made once up front, as a missing offset and a bad offset both return it.
  const TOptionMonitors Bad{{},
                            Name +
                                " needs WxH+X+Y,..., such as 1920x1080+0+0,1280x1024+1920+0, "
                                "not '" +
                                Text + "'"};
  // Counted before any is read: a layout of thousands is refused as a
  // whole, without a rectangle made for each.
  const size_t Count = static_cast<size_t>(std::count(Text.begin(), Text.end(), ',')) + 1;
  // Count is the commas plus one, so empty text counts as one monitor and is refused in the loop
  // for having no offsets.
  if (Count > MaxMonitors) {
    return {{},
            Name + " lists " + std::to_string(Count) + " monitors, beyond " +
                std::to_string(MaxMonitors)};
  }
  // Offsets far enough out for any layout whose bounds fit Side.
  const TIntRange Offset{-Side.Max, Side.Max};
  TOptionMonitors Read;
  std::string_view Rest = Text;
  for (;;) {
    const std::string_view Item = Rest.substr(0, Rest.find(','));
    // "WxH" up to the first sign, then two signed offsets.
    const size_t First = Item.find_first_of("+-", 1);
    const size_t Second =
        First == std::string_view::npos ? First : Item.find_first_of("+-", First + 1);
    // For "1280x1024-1280+0" First is 9 and Second is 14, so the parts are "1280x1024", "-1280"
    // and "+0". An empty item has no sign and ends here.
    if (Second == std::string_view::npos) return Bad;
    const TOptionSize Size = ReadOptionSize(Name, std::string(Item.substr(0, First)), Side);
    // The size's own message is passed on, and any rectangles read so far are dropped.
    if (!Size.Error.empty()) return {{}, Size.Error};
    int32_t Offsets[2];
    for (const size_t I : {size_t{0}, size_t{1}}) {
      const size_t At = I == 0 ? First : Second;
      const std::string_view Part =
          Item.substr(At, I == 0 ? Second - First : std::string_view::npos);
      // "+" only marks the offset; "-" is the number's own sign.
      const TIntegerReading Value = ReadInteger(Part[0] == '+' ? Part.substr(1) : Part);
      if (!Within(Value, Offset)) return Bad;
      Offsets[I] = Value.Value;
    }
    // Right and Bottom are the offset plus the side. Both terms are held to Side.Max by the checks
    // above, so the sum is at most twice that.
    Read.Rects.push_back(
        {Offsets[0], Offsets[1], Offsets[0] + Size.Width, Offsets[1] + Size.Height});
    // An item as long as what is left has no comma after it and is the last. After a trailing
    // comma Rest becomes empty, and the next round refuses the empty item.
    if (Item.size() == Rest.size()) break;
    Rest.remove_prefix(Item.size() + 1);
  }
  TMonitorList Layout;
  for (const TRect& R : Read.Rects) Layout.push_back({R});
  const TRect Bounds = MonitorBounds(Layout);
  // Widened before subtracting, so the span is computed in 64 bits. The example layout in the
  // message runs from 0 to 1280 + 1920 = 3200 across and from 0 to 1080 down.
  const int64_t Width = int64_t{Bounds.Right} - Bounds.Left;
  const int64_t Height = int64_t{Bounds.Bottom} - Bounds.Top;
  if (Width > Side.Max || Height > Side.Max) {
    const std::string Max = std::to_string(Side.Max);
    return {{},
            Name + " " + Text + " spans " + std::to_string(Width) + "x" + std::to_string(Height) +
                ", beyond " + Max + "x" + Max};
  }
  return Read;
}

}  // namespace Kestrino

namespace Kestrino {
namespace {

constexpr TIntRange AnyInt{MinInt, MaxInt};

// Every option but the settings', whose rows their settings give.
constexpr TOptionInfo OwnOptions[] = {
    {opRoot,
     "root",
     TOptionKind::Flag,
     nullptr,
     {},
     "draw on $XSCREENSAVER_WINDOW, or the root window"},
    {opWindowId, "window-id", TOptionKind::Text, "ID", {}, "draw on the window ID"},
    {opFps,
     "fps",
     TOptionKind::Flag,
     nullptr,
     {},
     "show the frame rate and a frame's milliseconds"},
    {opSize,
     "size",
     TOptionKind::Size,
     "WxH",
     {MinSceneSide, MaxDisplaySide},
     "the display's size in pixels"},
    {opMonitors,
     "monitors",
     TOptionKind::Layout,
     "WxH+X+Y,...",
     {MinSceneSide, MaxDisplaySide},
     "a layout of monitors, the first the primary: one picture of each per frame"},
    {opFrames, "frames", TOptionKind::Number, "N", {0, MaxInt}, "frames to run"},
    {opSeed, "seed", TOptionKind::Seed, "S", AnyInt, "the random seed, any 32-bit value"},
    {opSettings, "settings", TOptionKind::Text, "FILE", {}, "the settings file"},
    {opEvery, "every", TOptionKind::Number, "K", {1, MaxInt}, "write every K-th frame"},
    {opFormat, "format", TOptionKind::Format, nullptr, {}, "the pictures' file format"},
    {opOut,
     "out",
     TOptionKind::Text,
     "DIR",
     {},
     "the folder the pictures go to; - for stdout, with --format ppm"},
    {opHelp, "help", TOptionKind::Flag, nullptr, {}, "print this help and exit"},
    {opVersion, "version", TOptionKind::Flag, nullptr, {}, "print the version and exit"},
};

// Counted at compile time because it sizes Table's array. The test must stay the same as the one
// that fills the array: a count too low fails to compile, one too high leaves blank rows at the
// end.
constexpr size_t SettingOptionCount = [] {
  size_t Count = 0;
  for (const TSettingInfo& S : SettingsTable) Count += S.Option.Name != nullptr ? 1 : 0;
  return Count;
}();

// Every option of every program: the own ones, then the settings'.
constexpr auto Table = [] {
  std::array<TOptionInfo, std::size(OwnOptions) + SettingOptionCount> All{};
  size_t I = 0;
  for (const TOptionInfo& O : OwnOptions) All[I++] = O;
  for (const TSettingInfo& S : SettingsTable) {
    if (S.Option.Name == nullptr) continue;
    All[I++] = {S.Option.Id, S.Option.Name, S.Option.Kind, S.Option.Value, S.Range, S.Option.Help};
  }
  return All;
}();

// The formats any build can write; a build without libpng lacks "png", one
// without libwebp "webp".
constexpr std::string_view KnownFormats[] = {"png", "bmp", "ppm", "webp"};

// The mode names joined by Between, the last two by Last: "flat, gouraud,
// phong or wireframe" for messages, "flat|gouraud|phong|wireframe" for usage.
std::string ModeNames(std::string_view Between, std::string_view Last) {
  std::string List;
  for (size_t I = 0; I < std::size(RenderModeNames); ++I) {
    // The separator goes before each name except the first, and the one before the final name is
    // Last.
    if (I > 0) List += I + 1 == std::size(RenderModeNames) ? Last : Between;
    List += RenderModeNames[I];
  }
  return List;
}

// The result points into Line.Options or at one of two statics, so Line must outlive its use. Help
// is matched without being listed, and version only when the program has a version text.
const TProgramOption* Find(const TCommandLine& Line, const std::string& Name) {
  static const TProgramOption Help{opHelp}, Version{opVersion};
  if (Name == "help") return &Help;
  if (Name == "version" && Line.Version != nullptr) return &Version;
  for (const TProgramOption& O : Line.Options) {
    if (Name == OptionInfo(O.Id).Name) return &O;
  }
  return nullptr;
}

// A program's own range, where it gives one, replaces the table's in both the checks and the help
// text.
TIntRange RangeOf(const TProgramOption& O) { return O.Range ? *O.Range : OptionInfo(O.Id).Range; }

// The spelling used in messages, not the one typed: with OneDash, "--balls" is still reported as
// "-balls". AddressParameters takes precedence over OneDash.
std::string Shown(const TCommandLine& Line, const TOptionInfo& Info) {
  std::string Name = Line.AddressParameters ? "" : Line.OneDash ? "-" : "--";
  Name += Info.Name;
  return Name;
}

std::string ValueWord(const TCommandLine& Line, const TOptionInfo& Info) {
  if (Info.Kind == TOptionKind::Mode) return ModeNames("|", "|");
  if (Info.Kind == TOptionKind::Format) return Line.Formats;
  return Info.Value != nullptr ? Info.Value : "";
}

// Sets a flag option.
void SetFlag(TOptionValues& V, TOptionId Id) {
  switch (Id) {
    case opFps:
      V.Fps = true;
      return;
    case opRoot:
      V.Root = true;
      return;
    case opHelp:
      V.Help = true;
      return;
    case opVersion:
      V.Version = true;
      return;
    default:
      // A new flag in the table needs its case above, or giving it on the command line ends the
      // program here.
      NoSuchOption();
  }
}

// Where a number or a mode goes: a setting's option to the setting's value.
std::optional<int32_t>& NumberField(TOptionValues& V, TOptionId Id) {
  // Settings come first, so a new setting's option needs no case below; only the programs' own
  // number options do. The reference lets the caller assign the field directly.
  if (const std::optional<TSettingId> Setting = SettingOfOption(Id)) return V.Setting[*Setting];
  switch (Id) {
    case opFrames:
      return V.Frames;
    case opEvery:
      return V.Every;
    default:
      NoSuchOption();
  }
}

std::optional<std::string>& TextField(TOptionValues& V, TOptionId Id) {
  switch (Id) {
    case opOut:
      return V.Out;
    case opSettings:
      return V.Settings;
    case opWindowId:
      return V.WindowId;
    default:
      NoSuchOption();
  }
}

// Reads Value as option O's; what is wrong with it, or nothing.
std::string ReadValue(const TCommandLine& Line, const TProgramOption& O, const std::string& Value,
                      TOptionValues& V) {
  // Each case writes to V only once its value has been accepted, so a refused value leaves what an
  // earlier option stored.
  const TOptionInfo& Info = OptionInfo(O.Id);
  const std::string Name = Shown(Line, Info);
  switch (Info.Kind) {
    case TOptionKind::Number: {
      const TOptionNumber Read = ReadOptionNumber(Name, Value, RangeOf(O));
      if (Read.Error.empty()) NumberField(V, O.Id) = Read.Value;
      return Read.Error;
    }
    case TOptionKind::Seed: {
      // Tried first because ReadOptionNumber stops at 2147483647. Plain decimals such as "42" also
      // end here; what goes on is negative, hexadecimal or wrong.
      if (const std::optional<uint32_t> Unsigned = ReadUnsignedSeed(Value)) {
        V.Seed = *Unsigned;
        return {};
      }
      const TOptionNumber Read = ReadOptionNumber(Name, Value, AnyInt);
      // The cast keeps the bit pattern: -1 becomes 4294967295.
      if (Read.Error.empty()) V.Seed = static_cast<uint32_t>(Read.Value);
      // This must match the wording of ReadOptionNumber's message to the letter. That function's
      // other messages end in a quote, so the user's text cannot imitate it. The limit is replaced
      // because a seed may go up to 4294967295.
      if (Read.Error.ends_with(" is too large (at most 2147483647)")) {
        return Name + " " + Value + " is too large (at most 4294967295)";
      }
      return Read.Error;
    }
    case TOptionKind::Size: {
      const TOptionSize Read = ReadOptionSize(Name, Value, RangeOf(O));
      if (Read.Error.empty()) V.Size = TOptionSizeValue{Read.Width, Read.Height};
      return Read.Error;
    }
    case TOptionKind::Layout: {
      TOptionMonitors Read = ReadOptionMonitors(Name, Value, RangeOf(O));
      if (Read.Error.empty()) V.Monitors = std::move(Read.Rects);
      return Read.Error;
    }
    case TOptionKind::Mode: {
      const auto Found =
          std::find(std::begin(RenderModeNames), std::end(RenderModeNames), Lowered(Value));
      if (Found == std::end(RenderModeNames))
        return Name + " needs " + ModeNames(", ", " or ") + ", not '" + Value + "'";
      // The mode is stored as its position in RenderModeNames, counted from 0.
      NumberField(V, O.Id) = static_cast<int32_t>(Found - std::begin(RenderModeNames));
      return {};
    }
    case TOptionKind::Format: {
      const std::string Lower = Lowered(Value);
      // Bars on both sides make the search match whole names: "|png|bmp|" contains "|bmp|" but not
      // "|pn|".
      std::string Listed = "|", Wanted = "|";
      Listed.append(Line.Formats).append("|");
      Wanted.append(Lower).append("|");
      if (Listed.find(Wanted) != std::string::npos) {
        V.Format = Lower;
        return {};
      }
      if (std::find(std::begin(KnownFormats), std::end(KnownFormats), Lower) !=
          std::end(KnownFormats)) {
        // Lower equals one of KnownFormats here, all of them lower-case letters, so the plain
        // shift to upper case below is enough.
        std::string Upper = Lower;
        for (char& C : Upper) C = static_cast<char>(C - 'a' + 'A');
        // The suggestion is the first entry of Line.Formats, so the order of that list matters.
        return Name + " " + Value + ": " + Upper + " is not available in this build; use " + Name +
               " " + Line.Formats.substr(0, Line.Formats.find('|'));
      }
      return Name + " needs " + Line.Formats + ", not '" + Value + "'";
    }
    // Text options are stored unchecked. Flags do not get this far, as ParseCommandLine sets them
    // itself; TextField would end the program on one.
    default:
      TextField(V, O.Id) = Value;
      return {};
  }
}

// The words of the usage line: the lead, then "[--name VALUE]" for each
// option.
std::vector<std::string> UsageWords(const TCommandLine& Line) {
  std::vector<std::string> Words;
  if (*Line.Lead != '\0') Words.emplace_back(Line.Lead);
  for (const TProgramOption& O : Line.Options) {
    const TOptionInfo& Info = OptionInfo(O.Id);
    const std::string Value = ValueWord(Line, Info);
    // An option already spelled out in Lead is not repeated in brackets: with "--root" in Lead
    // there is no "[--root]".
    const bool Led = std::string_view(Line.Lead).find(Shown(Line, Info)) != std::string_view::npos;
    if (Led) continue;
    std::string Word = "[";
    Word.append(Shown(Line, Info));
    if (!Value.empty()) Word.append(" ").append(Value);
    Words.push_back(Word.append("]"));
  }
  return Words;
}

// What --help says of an option's values.
std::string RangeText(const TProgramOption& O) {
  const TOptionInfo& Info = OptionInfo(O.Id);
  const TIntRange R = RangeOf(O);
  if (Info.Kind == TOptionKind::Size) return SizeRangeText(R);
  if (Info.Kind == TOptionKind::Layout) return "each " + SizeRangeText(R);
  // Seeds get no range here because their help already says that any 32-bit value will do.
  if (Info.Kind != TOptionKind::Number) return {};
  if (R.Max == MaxInt) return "at least " + std::to_string(R.Min);
  return std::to_string(R.Min) + " to " + std::to_string(R.Max);
}

// An option's line of --help: Left, then Right from column HelpColumn (or
// after Left, should Left reach it), its words wrapped before 80 columns onto
// lines that start at HelpColumn.
std::string HelpLine(const std::string& Left, const std::string& Right) {
  constexpr size_t HelpColumn = 26, Width = 79;
  std::string Text = Left, Word;
  // At least two spaces follow Left: 12 characters are padded to column 26, while 30 characters
  // push the text to column 32.
  Text.resize(std::max(Left.size() + 2, HelpColumn), ' ');
  size_t Column = Text.size();
  bool First = true;
  std::istringstream Words(Right);
  while (Words >> Word) {
    // A line holds at most 79 characters: at column 70 a word of 8 still fits, one of 9 wraps. The
    // first word of a line never wraps, so an overlong one runs past the edge instead of leaving a
    // blank line.
    if (!First && Column + 1 + Word.size() > Width) {
      Text.append("\n").append(HelpColumn, ' ');
      Column = HelpColumn;
      First = true;
    }
    if (!First) {
      Text += ' ';
      ++Column;
    }
    Text += Word;
    Column += Word.size();
    First = false;
  }
  return Text + "\n";
}

}  // namespace

const TOptionInfo& OptionInfo(TOptionId Id) {
  for (const TOptionInfo& Info : Table) {
    if (Info.Id == Id) return Info;
  }
  NoSuchOption();
}

std::string OptionName(const TCommandLine& Line, const std::string& Arg) {
  if (Arg == "-h") return "help";
  if (Line.OneDash) {
    // A lone "-" is no option. Past this test one dash or two are stripped, so "-size" and
    // "--size" both give "size".
    if (Arg.size() < 2 || Arg[0] != '-') return {};
    return Arg.substr(Arg[1] == '-' ? 2 : 1);
  }
  if (!Arg.starts_with("--")) return {};
  const std::string Name = Arg.substr(2);
  // Without an '=' find gives npos, and substr then keeps the whole name.
  return Line.InlineValues ? Name.substr(0, Name.find('=')) : Name;
}

TParsedOptions ParseCommandLine(const TCommandLine& Line, const std::vector<std::string>& Args) {
  TParsedOptions P;
  // The loop ends at the first error, and Values then holds what the arguments before it gave.
  for (size_t I = 0; I < Args.size() && P.Error.empty(); ++I) {
    const std::string& Arg = Args[I];
    const TProgramOption* O = Find(Line, OptionName(Line, Arg));
    // The first '=' divides name from value, so a value may contain more of them: "--out=a=b"
    // gives "a=b".
    const size_t Equals =
        Line.InlineValues && Arg.starts_with("--") ? Arg.find('=') : std::string::npos;
    const bool Flag = O != nullptr && OptionInfo(O->Id).Kind == TOptionKind::Flag;
    // A flag takes no value, so "--fps=1" is reported as unknown rather than read as "--fps".
    if (O == nullptr || (Flag && Equals != std::string::npos)) {
      P.Error = "unknown option '" + Arg + "'";
    } else if (Flag) {
      SetFlag(P.Values, O->Id);
    } else if (Equals != std::string::npos) {
      P.Error = ReadValue(Line, *O, Arg.substr(Equals + 1), P.Values);
    } else if (I + 1 >= Args.size()) {
      P.Error = Shown(Line, OptionInfo(O->Id)) + " needs a value";
    } else {
      // The next argument is taken whatever it looks like, which is what lets "--seed -5" work;
      // the increment keeps it from being read as an option itself.
      P.Error = ReadValue(Line, *O, Args[++I], P.Values);
    }
  }
  return P;
}

std::string UsageText(const TCommandLine& Line) {
  const std::string Start = "usage: " + std::string(Line.Program);
  const std::string Indent(Start.size(), ' ');
  std::string Text = Start, Row = Start;
  for (const std::string& Word : UsageWords(Line)) {
    // Row is the current line only, Text everything so far. A row with no word yet is not wrapped,
    // so a word too long for any line does not leave an empty one before it.
    if (Row.size() + 1 + Word.size() > 79 && Row != Start && Row != Indent) {
      Text.append("\n").append(Indent);
      Row = Indent;
    }
    Text.append(" ").append(Word);
    Row.append(" ").append(Word);
  }
  return Text + "\n";
}

std::string HelpText(const TCommandLine& Line) {
  std::string Text = UsageText(Line);
  if (*Line.About != '\0') Text.append("\n").append(Line.About).append("\n");
  Text += "\n";
  // A copy, because help and version are added for the listing though the program's own options do
  // not name them.
  std::vector<TProgramOption> All = Line.Options;
  All.push_back({opHelp});
  if (Line.Version != nullptr) All.push_back({opVersion});
  for (const TProgramOption& O : All) {
    const TOptionInfo& Info = OptionInfo(O.Id);
    std::string Left = "  ";
    Left += Shown(Line, Info);
    const std::string Value = ValueWord(Line, Info);
    if (!Value.empty()) Left += " " + Value;
    std::string Right = Info.Help;
    const std::string Range = RangeText(O);
    if (!Range.empty()) Right.append(", ").append(Range);
    if (O.Default != nullptr) {
      const std::string_view Default = O.Default;
      // A default that is a phrase stands alone, as in "(from the settings file)", while "5"
      // becomes "(default 5)".
      Right.append(Default.starts_with("from ") ? " (" : " (default ").append(Default).append(")");
    }
    Text += HelpLine(Left, Right);
  }
  return Text;
}

std::string VersionText(const TCommandLine& Line) {
  // Line.Version must not be null here; the parser accepts --version only when it is set.
  return std::string(Line.Program) + " " + Line.Version + "\n";
}

std::vector<TProgramOption> SettingOptions(const char* Default) {
  // The settings' own defaults as text, made once: the options point into
  // them.
  static const std::array<std::string, stSettingCount> Own = [] {
    std::array<std::string, stSettingCount> Texts;
    for (const TSettingInfo& S : SettingsTable) {
      Texts[S.Id] = S.Option.Kind == TOptionKind::Mode
                        ? std::string(RenderModeNames[RenderModeOf(uint8_t(S.Default))])
                        : std::to_string(S.Default);
    }
    return Texts;
  }();
  std::vector<TProgramOption> Options;
  for (const TSettingInfo& S : SettingsTable) {
    if (S.Option.Name != nullptr) {
      // Only the pointer is kept. Own is static and lasts as long as the program; a Default passed
      // in must outlive the returned options.
      Options.push_back({S.Option.Id, Default != nullptr ? Default : Own[S.Id].c_str()});
    }
  }
  return Options;
}

// Order is kept and duplicates stay; Find takes the first entry with a matching name, so an
// earlier part wins.
std::vector<TProgramOption> JoinOptions(std::initializer_list<std::vector<TProgramOption>> Parts) {
  std::vector<TProgramOption> All;
  for (const std::vector<TProgramOption>& Part : Parts)
    All.insert(All.end(), Part.begin(), Part.end());
  return All;
}

void ApplyOverrides(const TOptionValues& Values, TSettings& Settings) {
  for (const TSettingInfo& S : SettingsTable) {
    // A setting not given keeps its value in Settings, so this belongs after the settings have
    // been loaded. The values were already held to their ranges by ReadValue.
    if (Values.Setting[S.Id]) S.Field.Set(Settings, *Values.Setting[S.Id]);
  }
}

}  // namespace Kestrino
