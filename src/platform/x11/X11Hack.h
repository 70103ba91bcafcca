// kestrino as an XScreenSaver hack: the saver's scene drawn into a window that
// xscreensaver (or anyone) gives it.
//
//   kestrino -root | -window-id ID  [-fps] [-balls N] [-radius R]
//            [-mode flat|gouraud|phong|wireframe] [-restitution P]
//
// Options take one dash or two. -root draws on $XSCREENSAVER_WINDOW where
// that is set, otherwise on the root window. Settings come from the options
// alone, over the saver's defaults (TSettings), which kestrino.xml gives as
// its defaults too: xscreensaver leaves an option at its XML default off the
// command line, so a hack that fell back to the settings file could never be
// told that value. xscreensaver handles input, passwords and the running of
// one hack per screen, so this mode does none of those: no input is read, no
// lock is taken.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/CommandOptions.h"

namespace Kestrino {

// The hack's options (root, window-id, fps, balls, radius, mode,
// restitution).
using THackOptions = TOptionValues;

// The hack's command line, and what `kestrino --help` and `kestrino
// --version` print (HelpOrVersion); it tells the hack's arguments from the
// saver's (IsHackCommandLine).
const TCommandLine& HackCommandLine();

// Parses the hack's options; nothing, with a line on stderr, for bad usage.
// -balls, -radius and -restitution take the settings dialog's ranges (1..20,
// 10..200, 10..100), read as the settings file reads numbers. One of -root
// and -window-id must be given.
std::optional<THackOptions> ParseHackOptions(const std::vector<std::string>& Args);

// Runs the hack until it is killed or its window goes, with the saver's
// default settings and Options' overrides. Returns the exit code:
// 0, 1 when the display cannot be opened, 2 when the window does not exist.
int RunHack(const THackOptions& Options);

}  // namespace Kestrino
