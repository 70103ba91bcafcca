// The programs' command lines (kestrino-render, the XScreenSaver hack,
// kestrino-soak): one table of options, one parser, one usage and help text.
//
// Numbers are read as every number is (ReadInteger), held to the option's
// range, and what is wrong is said in one line with one wording. Name is the
// option as the program spells it ("--balls", "-balls"); Text is its value
// exactly as given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/IntegerText.h"
#include "render/Bitmap.h"
#include "shell/OptionId.h"
#include "shell/RenderMode.h"
#include "shell/SettingsTable.h"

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
// is 256 by 128; with no other, it is that one ("0x0" is 0 by 0, out of
// range). The messages: "NAME needs WIDTHxHEIGHT, such as 1280x720,
// not 'TEXT'" for a side that is no number, and "NAME TEXT is outside
// MINxMIN to MAXxMAX" for a side out of range.
TOptionSize ReadOptionSize(const std::string& Name, const std::string& Text, TIntRange Side);

// A layout of monitors, or (Error not empty) what is wrong with it.
struct TOptionMonitors {
  std::vector<TRect> Rects;
  std::string Error;
};

// Text as monitors WxH+X+Y separated by commas, such as
// "1920x1080+0+0,1280x1024+1920+0": each size as ReadOptionSize reads it,
// each offset a whole number after "+" or "-" (a minus is a negative
// offset: "1280x1024-1280+0" lies left of the origin). The messages: "NAME
// needs WxH+X+Y,..., such as 1920x1080+0+0,1280x1024+1920+0, not 'TEXT'",
// the size's own, "NAME TEXT spans WxH, beyond MAXxMAX" when the monitors'
// bounding rectangle is larger than a size may be, and "NAME lists N
// monitors, beyond 64" for more than MaxMonitors (Monitors.h).
TOptionMonitors ReadOptionMonitors(const std::string& Name, const std::string& Text,
                                   TIntRange Side);

struct TOptionInfo {
  TOptionId Id;
  const char* Name;  // without dashes
  TOptionKind Kind;
  const char* Value;  // what the usage line calls the value; null for a flag
  TIntRange Range;    // Number and Size
  const char* Help;
};

// The option Id's entry of the table: a setting's option has the row its
// setting gives (SettingsTable: name, range, help). Id is one of
// TOptionId's values, each of which has its row (asserted; an id without
// one ends the program).
const TOptionInfo& OptionInfo(TOptionId Id);

// An option as one program takes it: its default as --help shows it, and
// where the program holds it to a narrower range than the table's.
struct TProgramOption {
  TOptionId Id;
  const char* Default = nullptr;
  std::optional<TIntRange> Range = std::nullopt;
};

// The options of the settings that have one, in the table's order, each
// with Default as --help shows it; null: the setting's own default ("5",
// "phong").
std::vector<TProgramOption> SettingOptions(const char* Default = nullptr);

// The options of Parts, one after another.
std::vector<TProgramOption> JoinOptions(std::initializer_list<std::vector<TProgramOption>> Parts);

// A program's command line.
struct TCommandLine {
  const char* Program;  // as messages and the usage line name it
  // false: "--name VALUE"; true: "-name VALUE" or "--name VALUE", messages
  // naming the option "-name". "-h" is --help in both.
  bool OneDash = false;
  bool InlineValues = false;  // "--name=VALUE" too
  // true: the options stand for a web page's address parameters
  // ("?name=VALUE", handed over as "--name" and the value), and messages
  // name them as the address writes them: "size", not "--size".
  bool AddressParameters = false;
  const char* Lead = "";                     // the usage line's words before the options
  const char* About = "";                    // what --help says before the options
  std::string Formats = {};                  // the picture formats, as "png|bmp"
  std::vector<TProgramOption> Options = {};  // --help is always taken
  // What --version prints after the program's name; null: no --version.
  const char* Version = nullptr;
};

struct TOptionSizeValue {
  int32_t Width = 0, Height = 0;
};

// What a command line gave; an option not given stays empty.
struct TOptionValues {
  // The settings' options, by setting: a mode as its number.
  std::array<std::optional<int32_t>, stSettingCount> Setting{};
  std::optional<int32_t> Frames, Every;
  std::optional<uint32_t> Seed;
  std::optional<TOptionSizeValue> Size;
  std::optional<std::vector<TRect>> Monitors;
  std::optional<std::string> Format, Out, Settings, WindowId;
  bool Fps = false, Root = false, Help = false, Version = false;
};

// The values of Args (without the program's name), or (Error not empty) the
// first thing wrong with them: "unknown option 'ARG'", "NAME needs a value",
// or the value's own message. A later option overrides an earlier one.
struct TParsedOptions {
  TOptionValues Values;
  std::string Error;
};
TParsedOptions ParseCommandLine(const TCommandLine& Line, const std::vector<std::string>& Args);

// The option Arg names, without its dashes, by the program's spelling;
// empty when Arg is no option.
std::string OptionName(const TCommandLine& Line, const std::string& Arg);

// "usage: PROGRAM [--size WxH] ...", wrapped before 80 columns.
std::string UsageText(const TCommandLine& Line);
// The usage, About, and a line for each option: its range and default.
std::string HelpText(const TCommandLine& Line);
// What --version prints: "PROGRAM VERSION", one line.
std::string VersionText(const TCommandLine& Line);

// The settings with the settings' options given put in.
void ApplyOverrides(const TOptionValues& Values, TSettings& Settings);

}  // namespace Kestrino
