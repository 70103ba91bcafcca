// kestrino as an XScreenSaver hack: the saver's scene drawn into a window that
// xscreensaver (or anyone) gives it.
//
//   kestrino -root | -window-id ID  [-fps] [-balls N] [-radius R]
//            [-mode flat|gouraud|phong|wireframe] [-restitution P]
//
// Options take one dash or two. -root draws on $XSCREENSAVER_WINDOW where
// that is set, otherwise on the root window. Settings come from the user's
// settings file, and the options override them. xscreensaver handles input,
// passwords and the running of one hack per screen, so this mode does none of
// those: no input is read, no lock is taken.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/CommandOptions.h"

namespace Kestrino {

// The hack's options (root, window-id, fps, balls, radius, mode,
// restitution, help).
using THackOptions = TOptionValues;

// The hack's command line, and what `kestrino --help` prints.
const TCommandLine& HackCommandLine();

// Whether Args (without the program's name) ask for the hack: any of its
// options but -fps (which goes with the saver's own modes too).
bool IsHackCommandLine(const std::vector<std::string>& Args);

// Removes every -fps / --fps from Args; whether there was one.
bool TakeFpsOption(std::vector<std::string>& Args);

// Parses the hack's options; nothing, with a line on stderr, for bad usage.
// -balls, -radius and -restitution take the settings dialog's ranges (1..20,
// 10..200, 10..100), read as the settings file reads numbers. Without
// -help, one of -root and -window-id must be given.
std::optional<THackOptions> ParseHackOptions(const std::vector<std::string>& Args);

// Runs the hack until it is killed or its window goes. Returns the exit code:
// 0, 1 when the display cannot be opened, 2 when the window does not exist.
int RunHack(const THackOptions& Options);

}  // namespace Kestrino
