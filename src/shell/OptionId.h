// The names of the programs' command-line options and the kinds of value
// they take; CommandOptions.h holds the table of them and the parser.
#pragma once

#include <cstdint>

namespace Kestrino {

// The programs' options, declared once: kestrino-render, kestrino-soak and
// the XScreenSaver hack each take a few of them, by the same names, with the
// same ranges and messages.
enum TOptionId : uint8_t {
  opBalls,
  opRadius,
  opMode,
  opRestitution,
  opSize,
  opMonitors,
  opSeed,
  opFrames,
  opEvery,
  opFps,
  opFormat,
  opOut,
  opSettings,
  opRoot,
  opWindowId,
  opHelp,
  opVersion,
};

enum class TOptionKind : uint8_t {
  Flag,    // no value
  Number,  // a whole number within Range (ReadOptionNumber)
  Seed,    // any 32 bits: -1, 4294967295 and 0xFFFFFFFF are the same seed
  Size,    // WIDTHxHEIGHT, each side within Range (ReadOptionSize)
  Layout,  // monitors WxH+X+Y,..., each side within Range (ReadOptionMonitors)
  Mode,    // one of RenderModeNames
  Format,  // one of the program's picture formats
  Text,    // anything
};

}  // namespace Kestrino
