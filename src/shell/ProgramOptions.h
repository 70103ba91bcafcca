// The questions a program's main asks of its command line before it parses
// it for one mode: whether it asks for help or the version, whether it asks
// for the XScreenSaver hack, and the -fps option that goes with every mode.
// Each takes the command line whose spelling (one dash or two) and options
// it goes by; Args are the arguments without the program's name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/CommandOptions.h"

namespace Kestrino {

// What `PROGRAM --help` (-h, -help) or `PROGRAM --version` (-version)
// prints for Line, wherever among Args it stands, whatever else they hold
// (the first one asked for); nothing when neither is asked for. A line
// without a version takes --version for no question of this kind.
std::optional<std::string> HelpOrVersion(const TCommandLine& Line,
                                         const std::vector<std::string>& Args);

// Whether Args ask for the hack whose command line is Line: any of Line's
// options but -fps (which goes with the saver's own modes too).
bool IsHackCommandLine(const TCommandLine& Line, const std::vector<std::string>& Args);

// Removes every -fps / --fps (as Line spells options) from Args; whether
// there was one.
bool TakeFpsOption(const TCommandLine& Line, std::vector<std::string>& Args);

// Removes every -x11 / --x11 from Args (the Linux program's choice of X11
// over Wayland, whatever the mode); whether there was one.
bool TakeX11Option(std::vector<std::string>& Args);

}  // namespace Kestrino
