// kestrino as an XScreenSaver hack, without an X server: what --help and
// --version answer, and kestrino.xml, the description of the hack's settings
// that xscreensaver's settings program reads, held to that program's format
// and to the hack's own options and defaults.
//
// xscreensaver leaves an option whose value equals the XML's default off the
// command line, so the XML's defaults must be the hack's (the saver's
// TSettings), and its ranges the hack's exactly: a value the hack refuses
// would end the hack at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KestrinoVersion.h"
#include "behaviour/SaverDriver.h"
#include "shell/CommandOptions.h"
#include "shell/RenderMode.h"
#include "shell/SaverSettings.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

// A fresh directory for each test, its runtime and configuration directories
// empty, so that a lock or a settings file left behind shows.
class HackWithoutDisplay : public ::testing::Test {
 protected:
  struct TRun {
    int ExitCode = -1;
    std::string Stdout, Stderr;
  };

  void SetUp() override {
    // A parameterised test's name holds a "/".
    std::string Name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(Name.begin(), Name.end(), '/', '-');
    Dir = fs::temp_directory_path() / ("kestrino-hack-" + std::to_string(getpid()) + "-" + Name);
    fs::remove_all(Dir);
    fs::create_directories(Dir / "runtime");
    fs::create_directories(Dir / "config");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(Dir);
  }

  // Runs Argv without a display, its runtime and configuration directories
  // the test's own.
  TRun Run(const std::vector<std::string>& Argv) {
    std::string Command = "env -u DISPLAY -u XSCREENSAVER_WINDOW XDG_RUNTIME_DIR='" +
                          (Dir / "runtime").string() + "' XDG_CONFIG_HOME='" +
                          (Dir / "config").string() + "'";
    for (const std::string& A : Argv) Command += " '" + A + "'";
    Command += " >'" + (Dir / "stdout").string() + "' 2>'" + (Dir / "stderr").string() + "'";
    const int Status = std::system(Command.c_str());
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, ReadText(Dir / "stdout"),
            ReadText(Dir / "stderr")};
  }
  TRun Hack(std::vector<std::string> Args) {
    Args.insert(Args.begin(), KESTRINO_PATH);
    return Run(Args);
  }

  fs::path Dir;
};

struct TAskCase {
  const char* Name;
  std::vector<std::string> Args;
  bool Version;  // else the help
};

void PrintTo(const TAskCase& C, std::ostream* Out) { *Out << C.Name; }

class HackAsks : public HackWithoutDisplay, public ::testing::WithParamInterface<TAskCase> {};

// --help and --version are answered before anything else, whatever the rest
// of the command line says: no display is opened (there is none: the saver
// would end with code 1), no lock is taken, nothing is written.
TEST_P(HackAsks, AnswersBeforeAnythingElse) {
  const TRun R = Hack(GetParam().Args);
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr;
  EXPECT_EQ(R.Stderr, "");
  if (GetParam().Version) {
    EXPECT_EQ(R.Stdout, "kestrino " KESTRINO_VERSION "\n");
  } else {
    EXPECT_TRUE(R.Stdout.starts_with("usage: kestrino -root | -window-id ID [-fps]")) << R.Stdout;
    EXPECT_NE(R.Stdout.find("\n  -version "), std::string::npos) << R.Stdout;
  }
  EXPECT_TRUE(fs::is_empty(Dir / "runtime")) << "a lock was taken";
  EXPECT_TRUE(fs::is_empty(Dir / "config")) << "something was written";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, HackAsks,
    ::testing::Values(TAskCase{"Help", {"--help"}, false}, TAskCase{"H", {"-h"}, false},
                      TAskCase{"OneDashHelp", {"-help"}, false},
                      TAskCase{"Version", {"--version"}, true},
                      TAskCase{"OneDashVersion", {"-version"}, true},
                      TAskCase{"HelpAfterTheSaversMode", {"/s", "--help"}, false},
                      TAskCase{"HelpAfterFps", {"-fps", "-h"}, false},
                      TAskCase{
                          "VersionAfterBadUsage", {"-root", "-balls", "99", "-version"}, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The value of XPath Expression (a string) in kestrino.xml, without the
// white space at its end (xmllint gives an empty string as a line break).
std::string FromXml(const std::string& Expression) {
  const std::string Command =
      "xmllint --xpath \"string(" + Expression + ")\" '" KESTRINO_HACK_XML "'";
  FILE* Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) return "(xmllint did not start)";
  std::string Text;
  char Buffer[256];
  for (size_t N; (N = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Text.append(Buffer, N);
  const int Status = pclose(Pipe);
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    ADD_FAILURE() << Command << ": is xmllint (libxml2-utils) installed?";
  }
  return Text.substr(0, Text.find_last_not_of(" \n") + 1);
}

using KestrinoXml = HackWithoutDisplay;

// Well formed, and only what the settings program reads: a misspelt
// attribute or an unknown control would be passed over there in silence.
// The schema itself catches the faults it is for.
TEST_F(KestrinoXml, FollowsTheSettingsProgramsFormat) {
  const auto Validate = [&](const fs::path& Xml) {
    return Run({"xmllint", "--noout", "--relaxng", KESTRINO_CONFIG_SCHEMA, Xml.string()});
  };
  const TRun Real = Validate(KESTRINO_HACK_XML);
  EXPECT_EQ(Real.ExitCode, 0) << Real.Stderr;

  // Each fault put into the real file, in place of its first From.
  struct TBreak {
    const char* What;
    std::string From, To;
  };
  const TBreak Breaks[] = {
      {"a default option that adds an argument", R"(id="phong")",
       R"(id="phong" arg-set="-mode phong")"},
      {"a misspelt attribute", "default=", "defualt="},
      {"an unknown kind of number", R"(type="slider")", R"(type="knob")"},
      {"a boolean that adds nothing", R"( arg-set="-fps")", ""},
      {"not well formed", "</vgroup>", "</group>"},
  };
  const std::string Text = ReadText(KESTRINO_HACK_XML);
  for (const TBreak& B : Breaks) {
    const size_t At = Text.find(B.From);
    ASSERT_NE(At, std::string::npos) << B.What;
    const std::string Broken = std::string(Text).replace(At, B.From.size(), B.To);
    std::ofstream(Dir / "broken.xml") << Broken;
    EXPECT_NE(Validate(Dir / "broken.xml").ExitCode, 0) << B.What;
  }
}

// The XML holds to the settings table: a control for each setting the hack
// takes an option for, by the option's name, with the saver's default and
// the setting's range, which are exactly what the hack takes (both ends
// given to the real hack are taken, one beyond them is bad usage); and
// every argument it can add is one the hack takes.
TEST_F(KestrinoXml, DefaultsAndRangesAreTheHacks) {
  const TSettings Defaults;
  EXPECT_EQ(FromXml("/screensaver/command/@arg"), "-root");

  // Without a display a command line the hack takes ends with code 1 (no
  // display to open), and one it refuses with code 2 (bad usage).
  const auto Takes = [&](const std::string& Arg, const std::string& Value = "") {
    std::vector<std::string> Args{"-root"};
    std::istringstream Words(Arg);
    for (std::string W; Words >> W;) Args.push_back(W == "%" ? Value : W);
    const TRun R = Hack(Args);
    EXPECT_TRUE(R.ExitCode == 1 || R.ExitCode == 2) << Arg << " " << Value << ": " << R.Stderr;
    return R.ExitCode == 1;
  };

  // A number for each setting whose option takes one, named as the option,
  // with the setting's default and range.
  size_t Numbers = 0;
  for (const TSettingInfo& S : SettingsTable) {
    if (S.Option.Name == nullptr || S.Option.Kind != TOptionKind::Number) continue;
    ++Numbers;
    const std::string Id = S.Option.Name;
    SCOPED_TRACE(Id);
    const std::string At = "//number[@id='" + Id + "']/@";
    const std::string Arg = FromXml(At + "arg");
    EXPECT_EQ(Arg, std::string("-").append(Id).append(" %"));
    EXPECT_EQ(FromXml(At + "default"), std::to_string(S.Field.Get(Defaults)));
    const int Low = std::stoi(FromXml(At + "low")), High = std::stoi(FromXml(At + "high"));
    EXPECT_EQ(Low, S.Range.Min);
    EXPECT_EQ(High, S.Range.Max);
    EXPECT_TRUE(Takes(Arg, std::to_string(Low)));
    EXPECT_TRUE(Takes(Arg, std::to_string(High)));
    EXPECT_FALSE(Takes(Arg, std::to_string(Low - 1)));
    EXPECT_FALSE(Takes(Arg, std::to_string(High + 1)));
  }
  EXPECT_EQ(FromXml("count(//number)"), std::to_string(Numbers));

  // One select, named as the mode's option, with one option a mode in the
  // modes' order; the saver's default adds nothing.
  const TSettingInfo& Modes = SettingsTable[stRenderMode];
  ASSERT_EQ(Modes.Option.Kind, TOptionKind::Mode);
  ASSERT_EQ(std::size(RenderModeNames), size_t(Modes.Range.Max - Modes.Range.Min + 1));
  EXPECT_EQ(FromXml("//select/@id"), Modes.Option.Name);
  const std::string_view DefaultMode = RenderModeNames[RenderModeOf(Defaults.RenderMode)];
  EXPECT_EQ(FromXml("count(//select/option)"), std::to_string(std::size(RenderModeNames)));
  for (size_t I = 0; I < std::size(RenderModeNames); ++I) {
    const std::string Name(RenderModeNames[I]);
    SCOPED_TRACE(Name);
    const std::string At = "//select/option[" + std::to_string(I + 1) + "]/@";
    EXPECT_EQ(FromXml(At + "id"), Name);
    const std::string Set = FromXml(At + "arg-set");
    const std::string ModeSet = std::string("-").append(Modes.Option.Name).append(" ").append(Name);
    EXPECT_EQ(Set, Name == DefaultMode ? "" : ModeSet);
    if (!Set.empty()) {
      EXPECT_TRUE(Takes(Set));
    }
  }

  EXPECT_EQ(FromXml("//boolean[@id='showfps']/@arg-set"), "-fps");
  EXPECT_TRUE(Takes("-fps"));
}

// The description ends with the usual line: the authors and the year, as the
// licence names them.
TEST_F(KestrinoXml, DescriptionEndsWithTheLicencesAuthorsAndYear) {
  // "Copyright (c) YEAR HOLDER"
  const std::string Licence = ReadText(KESTRINO_LICENSE);
  const std::string Mark = "Copyright (c) ";
  ASSERT_NE(Licence.find(Mark), std::string::npos) << Licence;
  const size_t Year = Licence.find(Mark) + Mark.size();
  const std::string Holder = Licence.substr(Year + 5, Licence.find('\n', Year) - Year - 5);
  const std::string Line = "Written by " + Holder + "; " + Licence.substr(Year, 4) + ".";
  const std::string Description = FromXml("/screensaver/_description");
  EXPECT_TRUE(Description.ends_with("\n\n" + Line)) << Description;
}

}  // namespace
}  // namespace Kestrino
