/*
 * Checks how option text becomes typed values and how bad text becomes an exact error message. The
 * first tests call the readers for one number, one size and one monitor layout directly. The later
 * ones pass whole argument lists through ParseCommandLine under four constant program
 * descriptions, and Describe flattens the parsed values to a string that a table can state. The
 * last tests cover the usage, help and version texts built from those descriptions, and the
 * copying of parsed values over settings. Messages are compared word for word, so rewording one
 * means changing the tables here.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "shell/CommandOptions.h"
#include "shell/SaverSettings.h"

namespace Kestrino {
namespace {

// As an upper bound this marks a range as open above: messages then say "at least" or "too large"
// instead of naming both ends.
constexpr int32_t MaxInt = std::numeric_limits<int32_t>::max();

// Both ends of a range are accepted, and a failed read reports the value 0 beside its message.
TEST(CommandOptions, Numbers) {
  struct TCase {
    const char* Text;
    TIntRange Range;
    int32_t Value;
    const char* Error;  // empty for a good value
  };
  // A leading $ or 0x marks hexadecimal, so $14 is 1 * 16 + 4 = 20. Hexadecimal that fills 32 bits
  // is taken as a signed pattern: $FFFFFFFF is -1 and falls below 0, while 0x100000000 needs a
  // 33rd bit and is too large.
  const TCase Cases[] = {
      {"20", TIntRange{1, 20}, 20, ""},
      {"$14", TIntRange{1, 20}, 20, ""},
      {"+1", TIntRange{1, 20}, 1, ""},
      // A range the dialog bounds is named whatever is wrong.
      {"21", TIntRange{1, 20}, 0, "-n needs a whole number from 1 to 20, not '21'"},
      {"0", TIntRange{1, 20}, 0, "-n needs a whole number from 1 to 20, not '0'"},
      {"many", TIntRange{1, 20}, 0, "-n needs a whole number from 1 to 20, not 'many'"},
      {"99999999999", TIntRange{10, 100}, 0,
       "-n needs a whole number from 10 to 100, not '99999999999'"},
      // A range open above.
      {"2147483647", {0, MaxInt}, MaxInt, ""},
      {"2147483648", {0, MaxInt}, 0, "-n 2147483648 is too large (at most 2147483647)"},
      {"0x100000000", {0, MaxInt}, 0, "-n 0x100000000 is too large (at most 2147483647)"},
      {"-1", {0, MaxInt}, 0, "-n needs at least 0, not '-1'"},
      {"$FFFFFFFF", {0, MaxInt}, 0, "-n needs at least 0, not '$FFFFFFFF'"},
      {"-2147483649", {0, MaxInt}, 0, "-n needs at least 0, not '-2147483649'"},
      {"1.5", {0, MaxInt}, 0, "-n needs a whole number, not '1.5'"},
  };
  for (const TCase& C : Cases) {
    const TOptionNumber Read = ReadOptionNumber("-n", C.Text, C.Range);
    EXPECT_EQ(Read.Value, C.Value) << C.Text;
    EXPECT_EQ(Read.Error, C.Error) << C.Text;
  }
}

// Two kinds of failure are kept apart: text without the shape of a size gets the WIDTHxHEIGHT
// hint, while a well-formed size gets the permitted range, even when a number is as big as
// 99999999999.
TEST(CommandOptions, Sizes) {
  struct TCase {
    const char* Text;
    int32_t Width, Height;
    const char* Error;  // empty for a good value
  };
  // The letter x is both separator and part of the hexadecimal prefix. In 0x100x0x80 the first and
  // third x are prefixes, giving 256 by 128; in 0x640 the single x has to separate, giving 0 by
  // 640.
  const TCase Cases[] = {
      {"1280x720", 1280, 720, ""},
      {"2X2", 2, 2, ""},
      {"0x100x0x80", 256, 128, ""},
      {"$100X$80", 256, 128, ""},
      {"1x100", 0, 0, "-s 1x100 is outside 2x2 to 4096x4096"},
      {"4097x2", 0, 0, "-s 4097x2 is outside 2x2 to 4096x4096"},
      {"99999999999x2", 0, 0, "-s 99999999999x2 is outside 2x2 to 4096x4096"},
      {"640", 0, 0, "-s needs WIDTHxHEIGHT, such as 1280x720, not '640'"},
      // A width of 0: out of range, with the range said.
      {"0x0", 0, 0, "-s 0x0 is outside 2x2 to 4096x4096"},
      {"0x640", 0, 0, "-s 0x640 is outside 2x2 to 4096x4096"},
      {"0x", 0, 0, "-s needs WIDTHxHEIGHT, such as 1280x720, not '0x'"},
      {"640xabc", 0, 0, "-s needs WIDTHxHEIGHT, such as 1280x720, not '640xabc'"},
      {"640x480x2", 0, 0, "-s needs WIDTHxHEIGHT, such as 1280x720, not '640x480x2'"},
  };
  for (const TCase& C : Cases) {
    // The one range bounds width and height alike, both ends included.
    const TOptionSize Read = ReadOptionSize("-s", C.Text, {2, 4096});
    EXPECT_EQ(Read.Width, C.Width) << C.Text;
    EXPECT_EQ(Read.Height, C.Height) << C.Text;
    EXPECT_EQ(Read.Error, C.Error) << C.Text;
  }
}

// Each monitor is WIDTHxHEIGHT followed by a signed left and a signed top offset, with commas
// between monitors and no blanks. One bad entry spoils the whole list.
TEST(CommandOptions, MonitorLayouts) {
  struct TCase {
    const char* Text;
    std::vector<TRect> Rects;  // empty for a bad value
  };
  // Rectangles hold left, top, right and bottom, so the size is added to the offset:
  // 1280x1024-1280+56 ends at -1280 + 1280 = 0 and 56 + 1024 = 1080.
  const TCase Cases[] = {
      {"1920x1080+0+0,1280x1024+1920+0", {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}},
      {"1280x1024-1280+56", {{-1280, 56, 0, 1080}}},
      {"0x100x$80+$10-16", {{16, -16, 272, 112}}},
      {"64x48+0-0x10", {}},  // a sign before hexadecimal makes no number
      {"64x48+0", {}},
      {"64x48+-1+0", {}},
      {"64x48+0+0,", {}},
      {",64x48+0+0", {}},
      {"64x48+0+0+0", {}},
      {"64x48 +0+0", {}},
      {"64x48+4097+0", {}},  // further out than any layout that fits
  };
  for (const TCase& C : Cases) {
    const TOptionMonitors Read = ReadOptionMonitors("-m", C.Text, {2, 4096});
    // This has to be an assertion that ends the test, because the loop below indexes both lists by
    // the expected count.
    ASSERT_EQ(Read.Rects.size(), C.Rects.size()) << C.Text << ": " << Read.Error;
    for (size_t I = 0; I < C.Rects.size(); ++I) EXPECT_EQ(Read.Rects[I], C.Rects[I]) << C.Text;
    // Exactly one of the two is filled: a message or a list of rectangles.
    EXPECT_EQ(Read.Error.empty(), !C.Rects.empty()) << C.Text;
  }
}

// A layout holds at most 64 monitors; more is refused whole, however many.
TEST(CommandOptions, MonitorLayoutsHoldAtMost64) {
  // Builds Count monitors, each 2 high at the origin, with widths 2, 4, 6 and so on. 64 of them
  // reach width 128, well inside the size range, so nothing but the count can be refused there.
  const auto Layout = [](int Count) {
    std::string Text;
    for (int I = 0; I < Count; ++I) {
      // The comma goes between entries and not after the last, since a trailing comma is itself an
      // error.
      if (I > 0) Text += ',';
      Text += std::to_string(I * 2 + 2);
      Text += "x2+0+0";
    }
    return Text;
  };
  EXPECT_EQ(ReadOptionMonitors("-m", Layout(64), {2, 4096}).Rects.size(), 64u);
  // 65 is the first count refused. With 9000 the widths climb to 18000, past the limit of 4096,
  // yet the message must still give the full count and not complain of a size.
  for (const int Count : {65, 9000}) {
    const TOptionMonitors Read = ReadOptionMonitors("-m", Layout(Count), {2, 4096});
    EXPECT_TRUE(Read.Rects.empty()) << Count;
    EXPECT_EQ(Read.Error, "-m lists " + std::to_string(Count) + " monitors, beyond 64");
  }
}

// The spellings the programs use: kestrino-render's ("--name VALUE" or
// "--name=VALUE"), kestrino-soak's ("--name VALUE" only), the hack's
// ("-name" or "--name", named "-name" in messages) and the web page's.
const TCommandLine Render{
    .Program = "render",
    .InlineValues = true,
    .Formats = "bmp",
    .Options = {{opSize}, {opFrames}, {opSeed}, {opBalls}, {opMode}, {opFormat}}};
// An option row may carry its own default text, shown in the help, and its own range. The frames
// range is open above, which gives "at least 1000". InlineValues is left unset, so --frames=5000
// is an unknown option here.
const TCommandLine Soak{.Program = "soak",
                        .Options = {{opFrames, "1000000", TIntRange{1000, MaxInt}},
                                    {opSize, "160x120", TIntRange{2, 4096}}}};
// Lead stands in the usage line for the root and window-id options, which are not repeated in
// brackets after it. Setting Version is what makes this program accept --version.
const TCommandLine Hack{.Program = "hack",
                        .OneDash = true,
                        .Lead = "-root | -window-id ID",
                        .Options = {{opRoot}, {opWindowId}, {opBalls}, {opRadius, "100"}, {opMode}},
                        .Version = "1.2.3"};
// The web page's address parameters, handed over as options and named in
// messages as the address writes them.
const TCommandLine Page{.Program = "page",
                        .AddressParameters = true,
                        .Options = {{opSize}, {opSeed}, {opBalls}, {opMode}, {opFrames}}};

// What a parse gave, in a few words.
std::string Describe(const TOptionValues& V) {
  // The order is fixed here and does not follow the command line: -root given first still comes
  // out last in "balls 2 mode 3 root ". Each item ends in a blank, so the expected strings do too.
  std::ostringstream Out;
  const auto& Setting = V.Setting;
  if (Setting[stNumBalls]) Out << "balls " << *Setting[stNumBalls] << ' ';
  if (Setting[stRadius]) Out << "radius " << *Setting[stRadius] << ' ';
  if (Setting[stRestitution]) Out << "restitution " << *Setting[stRestitution] << ' ';
  if (V.Frames) Out << "frames " << *V.Frames << ' ';
  if (V.Every) Out << "every " << *V.Every << ' ';
  if (Setting[stRenderMode]) Out << "mode " << *Setting[stRenderMode] << ' ';
  // The seed prints as unsigned 32 bits, so -1 reads back as 4294967295.
  if (V.Seed) Out << "seed " << *V.Seed << ' ';
  if (V.Size) Out << "size " << V.Size->Width << 'x' << V.Size->Height << ' ';
  if (V.Format) Out << "format " << *V.Format << ' ';
  if (V.Monitors) Out << "monitors " << V.Monitors->size() << ' ';
  if (V.Out) Out << "out " << *V.Out << ' ';
  if (V.Settings) Out << "settings " << *V.Settings << ' ';
  // The window id is kept as the text that was typed: 0x2a stays 0x2a and is not turned into 42.
  if (V.WindowId) Out << "window " << *V.WindowId << ' ';
  if (V.Fps) Out << "fps ";
  if (V.Root) Out << "root ";
  if (V.Help) Out << "help ";
  if (V.Version) Out << "version ";
  return Out.str();
}

// The first error in the line is the one reported, and a help request does not hide a later one.
// An argument after an option that takes a value is its value even when it starts with a dash, as
// in --seed -1.
TEST(CommandLine, ParsesEachProgramsSpelling) {
  struct TCase {
    const TCommandLine* Line;
    std::vector<std::string> Args;
    const char* Values;
    const char* Error;  // empty when the line is good
  };
  // Seeds run from -2147483648 to 4294967295, and a negative one wraps modulo 2^32: -629224436 +
  // 4294967296 = 3665742860, the same seed as 0xDA7ECC0C.
  const TCase Cases[] = {
      {&Render, {"--balls", "3", "--frames=0x10"}, "balls 3 frames 16 ", ""},
      {&Render, {"--seed", "-1", "--size", "0x100x0x80"}, "seed 4294967295 size 256x128 ", ""},
      {&Render, {"--mode", "flat", "--mode=phong"}, "mode 2 ", ""},  // the last one counts
      // Names in any case.
      {&Render, {"--mode", "PHONG"}, "mode 2 ", ""},
      {&Render, {"--mode=WireFrame"}, "mode 3 ", ""},
      {&Render, {"--format", "BMP"}, "format bmp ", ""},
      {&Render,
       {"--mode", "Toon"},
       "",
       "--mode needs flat, gouraud, phong or wireframe, not 'Toon'"},
      // A seed as an unsigned decimal is the same 32 bits as the signed one.
      {&Render, {"--seed", "4294967295"}, "seed 4294967295 ", ""},
      {&Render, {"--seed", "3665742860"}, "seed 3665742860 ", ""},
      {&Render, {"--seed", "+2147483648"}, "seed 2147483648 ", ""},
      {&Render, {"--seed", "0xDA7ECC0C"}, "seed 3665742860 ", ""},
      {&Render, {"--seed", "-629224436"}, "seed 3665742860 ", ""},
      {&Render,
       {"--seed", "4294967296"},
       "",
       "--seed 4294967296 is too large (at most 4294967295)"},
      {&Render,
       {"--seed", "-2147483649"},
       "",
       "--seed needs at least -2147483648, not '-2147483649'"},
      {&Render, {"--seed", "42x"}, "", "--seed needs a whole number, not '42x'"},
      {&Render, {"-h"}, "help ", ""},
      {&Render, {"--help", "--bogus"}, "", "unknown option '--bogus'"},
      {&Render, {"--help=1"}, "", "unknown option '--help=1'"},
      {&Render, {"--bogus=1"}, "", "unknown option '--bogus=1'"},
      {&Render, {"frames"}, "", "unknown option 'frames'"},
      {&Render, {"--fps"}, "", "unknown option '--fps'"},  // not one of its options
      {&Render, {"--frames"}, "", "--frames needs a value"},
      {&Render,
       {"--balls", "21", "--mode", "toon"},
       "",
       "--balls needs a whole number from 1 to 20, not '21'"},
      {&Render,
       {"--mode", "toon"},
       "",
       "--mode needs flat, gouraud, phong or wireframe, not 'toon'"},
      {&Render, {"--format", "bmp"}, "format bmp ", ""},
      {&Render,
       {"--format", "png"},
       "",
       "--format png: PNG is not available in this build; use --format bmp"},
      {&Render, {"--format", "gif"}, "", "--format needs bmp, not 'gif'"},
      {&Render, {"--size", "1x100"}, "", "--size 1x100 is outside 2x2 to 16384x16384"},
      {&Soak, {"--frames", "999"}, "", "--frames needs at least 1000, not '999'"},
      {&Soak, {"--size", "2x4097"}, "", "--size 2x4097 is outside 2x2 to 4096x4096"},
      {&Soak, {"--frames=5000"}, "", "unknown option '--frames=5000'"},
      {&Soak, {"-h"}, "help ", ""},
      {&Hack, {"-root", "--balls", "2", "-mode", "wireframe"}, "balls 2 mode 3 root ", ""},
      {&Hack, {"-mode", "Gouraud"}, "mode 1 ", ""},
      {&Hack, {"--window-id", "-5"}, "window -5 ", ""},
      {&Hack, {"-help"}, "help ", ""},
      {&Hack, {"--radius", "9"}, "", "-radius needs a whole number from 10 to 200, not '9'"},
      {&Hack, {"-window-id"}, "", "-window-id needs a value"},
      {&Hack, {"-balls=3"}, "", "unknown option '-balls=3'"},
      {&Hack, {"-h"}, "help ", ""},
      // --version only where the program has a version to tell.
      {&Hack, {"--version", "-root"}, "root version ", ""},
      {&Hack, {"-version"}, "version ", ""},
      {&Render, {"--version"}, "", "unknown option '--version'"},
      {&Hack, {"-"}, "", "unknown option '-'"},
      {&Page, {"--balls", "3", "--size", "64x48"}, "balls 3 size 64x48 ", ""},
      {&Page, {"--size", "big"}, "", "size needs WIDTHxHEIGHT, such as 1280x720, not 'big'"},
      {&Page, {"--balls", "99"}, "", "balls needs a whole number from 1 to 20, not '99'"},
      {&Page, {"--mode", "toon"}, "", "mode needs flat, gouraud, phong or wireframe, not 'toon'"},
      {&Page, {"--frames"}, "", "frames needs a value"},
  };
  for (const TCase& C : Cases) {
    // The joined command line serves to name the case when a check fails.
    std::string Line = C.Line->Program;
    for (const std::string& A : C.Args) Line += " " + A;
    const TParsedOptions P = ParseCommandLine(*C.Line, C.Args);
    EXPECT_EQ(P.Error, C.Error) << Line;
    // Values are compared just for lines that parse; what an erroneous line leaves in them is not
    // checked.
    if (P.Error.empty()) {
      EXPECT_EQ(Describe(P.Values), C.Values) << Line;
    }
  }
}

// Every option of the table, each given alone, lands in its own value and
// in no other.
TEST(CommandLine, EachOptionSetsOnlyItsOwnValue) {
  struct TCase {
    TOptionId Id;
    std::vector<std::string> Args;
    const char* Values;
  };
  // Describe has a branch for each of these options, so a value that landed in the wrong place
  // would show as an extra or different word. A new option needs a branch there as well as a row
  // here.
  const TCase Cases[] = {
      {opBalls, {"--balls", "4"}, "balls 4 "},
      {opRadius, {"--radius", "40"}, "radius 40 "},
      {opMode, {"--mode", "gouraud"}, "mode 1 "},
      {opRestitution, {"--restitution", "70"}, "restitution 70 "},
      {opSize, {"--size", "64x48"}, "size 64x48 "},
      {opMonitors, {"--monitors", "64x48+0+0,32x48+64+0"}, "monitors 2 "},
      {opSeed, {"--seed", "9"}, "seed 9 "},
      {opFrames, {"--frames", "12"}, "frames 12 "},
      {opEvery, {"--every", "3"}, "every 3 "},
      {opFps, {"--fps"}, "fps "},
      {opFormat, {"--format", "bmp"}, "format bmp "},
      {opOut, {"--out", "pictures"}, "out pictures "},
      {opSettings, {"--settings", "my.ini"}, "settings my.ini "},
      {opRoot, {"--root"}, "root "},
      {opWindowId, {"--window-id", "0x2a"}, "window 0x2a "},
      {opHelp, {"--help"}, "help "},
      {opVersion, {"--version"}, "version "},
  };
  // Formats and Version must be filled in, or --format would have no bmp to accept and --version
  // would be unknown.
  TCommandLine All{.Program = "all", .Formats = "bmp", .Version = "1"};
  for (const TCase& C : Cases) All.Options.push_back({C.Id});
  for (const TCase& C : Cases) {
    const TParsedOptions P = ParseCommandLine(All, C.Args);
    EXPECT_EQ(P.Error, "") << C.Args[0];
    EXPECT_EQ(Describe(P.Values), C.Values) << C.Args[0];
    // Looking up an id must return the row that carries that same id, which catches a table whose
    // order has drifted from the ids.
    EXPECT_EQ(OptionInfo(C.Id).Id, C.Id) << C.Args[0];
  }
}

// An id outside the table is a programming error: it stops the program,
// in a release build too, rather than reading some other option's row.
TEST(CommandLineDeathTest, AnIdWithoutARowStops) {
  // This relies on opVersion being the last id. An option added after it would make this value
  // valid, so the expression must then name the new last one.
  const TOptionId Unknown = static_cast<TOptionId>(opVersion + 1);
  EXPECT_DEATH(OptionInfo(Unknown), "");
  const TCommandLine Line{.Program = "p", .Options = {{Unknown}}};
  // The same stop must be reached through the parser, when a program's description lists an id
  // that has no row.
  EXPECT_DEATH(ParseCommandLine(Line, {"--x"}), "");
}

// Usage and help come from the table: every option the program takes, by
// its spelling, with its values, range and default, in lines that fit a
// terminal; and nothing it does not take.
TEST(CommandLine, UsageAndHelp) {
  // Options that would overrun the line move to the next one, indented by 12 columns, the length
  // of "usage: hack ".
  const std::string HackUsage = UsageText(Hack);
  EXPECT_EQ(HackUsage,
            "usage: hack -root | -window-id ID [-balls N] [-radius R]\n"
            "            [-mode flat|gouraud|phong|wireframe]\n");
  const std::string Help = HelpText(Soak);
  EXPECT_TRUE(Help.starts_with("usage: soak [--frames N] [--size WxH]\n")) << Help;
  EXPECT_NE(Help.find("--frames N"), std::string::npos) << Help;
  // The limits and defaults come from Soak's own option rows.
  EXPECT_NE(Help.find("at least 1000 (default 1000000)"), std::string::npos) << Help;
  EXPECT_NE(Help.find("(default 160x120)"), std::string::npos) << Help;
  EXPECT_NE(Help.find("2x2 to 4096x4096"), std::string::npos) << Help;
  EXPECT_NE(Help.find("--help"), std::string::npos) << Help;
  EXPECT_EQ(Help.find("--balls"), std::string::npos) << Help;
  const std::string RenderHelp = HelpText(Render);
  EXPECT_NE(RenderHelp.find("--mode flat|gouraud|phong|wireframe"), std::string::npos);
  EXPECT_NE(RenderHelp.find("--balls N"), std::string::npos);
  EXPECT_NE(RenderHelp.find("1 to 20"), std::string::npos);
  EXPECT_EQ(Help.find("--version"), std::string::npos) << Help;
  // The line break and two blanks tie the match to the start of an option's row in the help, so a
  // mention elsewhere would not satisfy it.
  EXPECT_NE(HelpText(Hack).find("\n  -version "), std::string::npos) << HelpText(Hack);
  EXPECT_EQ(VersionText(Hack), "hack 1.2.3\n");
  std::istringstream Lines(RenderHelp + Help + HelpText(Hack));
  for (std::string L; std::getline(Lines, L);) EXPECT_LE(L.size(), 79u) << L;
}

// The overrides a command line makes to the settings, and only those.
TEST(CommandLine, OverridesTheSettings) {
  TSettings Settings;
  // 7 is none of the modes 0 to 3 that the mode names give, so finding it afterwards proves that
  // an option not given leaves its setting alone.
  Settings.RenderMode = 7;
  TOptionValues V;
  V.Setting[stRadius] = 30;
  V.Setting[stRestitution] = 100;
  ApplyOverrides(V, Settings);
  // Never assigned in this test, so 5 is what a fresh TSettings holds.
  EXPECT_EQ(Settings.NumBalls, 5);
  EXPECT_EQ(Settings.Radius, 30);
  EXPECT_EQ(Settings.RenderMode, 7);
  EXPECT_EQ(Settings.Restitution, 100);
  // mdFlat is 0, so this checks that an override counts by being present and not by being nonzero.
  V.Setting[stRenderMode] = mdFlat;
  ApplyOverrides(V, Settings);
  EXPECT_EQ(Settings.RenderMode, 0);
}

}  // namespace
}  // namespace Kestrino
