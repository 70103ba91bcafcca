#include <gtest/gtest.h>

#include "shell/ProgramOptions.h"

namespace Kestrino {
namespace {

using TArgs = std::vector<std::string>;

// A hack's line (one dash or two) and a render-like line (two dashes only).
const TCommandLine OneDash{.Program = "hack",
                           .OneDash = true,
                           .Options = {{opRoot}, {opWindowId}, {opFps}, {opBalls}},
                           .Version = "1.2"};
const TCommandLine TwoDashes{.Program = "render", .Options = {{opFps}, {opSize}}, .Version = "3.4"};
const TCommandLine NoVersion{.Program = "plain", .OneDash = true, .Options = {{opFps}}};

TEST(ProgramOptions, HelpOrVersion) {
  const std::string Help = HelpText(OneDash), Version = "hack 1.2\n";
  struct TCase {
    const TCommandLine* Line;
    TArgs Args;
    std::optional<std::string> Expected;
  } Cases[] = {
      {&OneDash, {}, std::nullopt},
      {&OneDash, {"-root", "-balls", "4"}, std::nullopt},
      {&OneDash, {"-help"}, Help},
      {&OneDash, {"--help"}, Help},
      {&OneDash, {"-h"}, Help},
      {&OneDash, {"-version"}, Version},
      {&OneDash, {"--version"}, Version},
      // Anywhere among the arguments, and the first one asked for wins.
      {&OneDash, {"-root", "-balls", "4", "-version"}, Version},
      {&OneDash, {"-version", "-help"}, Version},
      {&OneDash, {"-help", "-version"}, Help},
      // Not an option: a plain word, a slash mode.
      {&OneDash, {"help", "/s", "version"}, std::nullopt},
      {&TwoDashes, {"-help", "-version"}, std::nullopt},
      {&TwoDashes, {"-h"}, HelpText(TwoDashes)},
      {&TwoDashes, {"--size", "8x8", "--version"}, "render 3.4\n"},
      {&NoVersion, {"-version"}, std::nullopt},
      {&NoVersion, {"-version", "-h"}, HelpText(NoVersion)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::PrintToString(C.Args));
    EXPECT_EQ(HelpOrVersion(*C.Line, C.Args), C.Expected);
  }
}

TEST(ProgramOptions, IsHackCommandLine) {
  struct TCase {
    TArgs Args;
    bool Hack;
  } Cases[] = {
      {{}, false},
      {{"/s"}, false},
      {{"/p", "1234"}, false},
      {{"-fps"}, false},
      {{"/s", "--fps"}, false},
      {{"-root"}, true},
      {{"--root"}, true},
      {{"-fps", "-window-id", "0x20"}, true},
      {{"-balls", "3"}, true},
      // An option of some other program is none of the hack's.
      {{"-size", "8x8"}, false},
      {{"root", "window-id"}, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::PrintToString(C.Args));
    EXPECT_EQ(IsHackCommandLine(OneDash, C.Args), C.Hack);
  }
}

TEST(ProgramOptions, TakeFpsOption) {
  struct TCase {
    const TCommandLine* Line;
    TArgs Args, Left;
    bool Taken;
  } Cases[] = {
      {&OneDash, {}, {}, false},
      {&OneDash, {"/s"}, {"/s"}, false},
      {&OneDash, {"-fps"}, {}, true},
      {&OneDash, {"/s", "--fps"}, {"/s"}, true},
      // Every one goes, and the others keep their order.
      {&OneDash, {"-fps", "-root", "--fps", "-balls", "3", "-fps"}, {"-root", "-balls", "3"}, true},
      {&OneDash, {"fps", "-fpsx", "-fp"}, {"fps", "-fpsx", "-fp"}, false},
      {&TwoDashes, {"-fps", "--fps", "--size", "8x8"}, {"-fps", "--size", "8x8"}, true},
  };
  for (TCase& C : Cases) {
    SCOPED_TRACE(::testing::PrintToString(C.Args));
    EXPECT_EQ(TakeFpsOption(*C.Line, C.Args), C.Taken);
    EXPECT_EQ(C.Args, C.Left);
  }
}

// The Linux program's --x11, in either spelling, wherever it stands; the
// other arguments kept in order, look-alikes kept.
TEST(ProgramOptions, TakeX11Option) {
  struct TCase {
    TArgs Args, Left;
    bool Taken;
  } Cases[] = {
      {{}, {}, false},
      {{"/s"}, {"/s"}, false},
      {{"/s", "--x11"}, {"/s"}, true},
      {{"-x11", "/s", "-fps", "--x11"}, {"/s", "-fps"}, true},
      {{"x11", "---x11", "-X11", "--x11=1"}, {"x11", "---x11", "-X11", "--x11=1"}, false},
  };
  for (TCase& C : Cases) {
    SCOPED_TRACE(::testing::PrintToString(C.Args));
    EXPECT_EQ(TakeX11Option(C.Args), C.Taken);
    EXPECT_EQ(C.Args, C.Left);
  }
}

}  // namespace
}  // namespace Kestrino
