// Listing Kestrino in xscreensaver's list of hacks, the `programs:` setting
// of ~/.xscreensaver, so that nobody edits that file by hand.
//
// The file is an X resource file. `programs:` holds one entry per line of
// the value, each line ending in "\n\" (a newline in the value, then a
// continuation); an entry is [-][VISUAL:] COMMAND, and a leading "-" keeps
// it listed but disabled. Kestrino's entry is the command whose program is
// `kestrino` (by that name or a path ending in /kestrino).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Kestrino {

// The entry added: the command kestrino.xml and the README give.
inline constexpr std::string_view XScreenSaverEntry = "kestrino -root";

enum TListChange {
  lcAdded,         // Kestrino's entry was added to the list
  lcEnabled,       // its entry was disabled ("-") and is enabled
  lcAlreadyThere,  // it was listed and enabled: nothing changed
  lcNoList,        // the file has no `programs:` setting: nothing changed
};

struct TListEdit {
  TListChange Change = lcNoList;
  std::string Text;  // the new file (the old one when nothing changed)
};

// The file Text with Kestrino listed and enabled. Every byte but the ones
// added (or the "-" taken away) stays as it was, line ends (LF or CRLF)
// included. The entry goes after the list's last one, in the form and line
// end of the lines around it.
TListEdit AddToProgramsList(std::string_view Text);

// `kestrino --add-to-xscreensaver`: lists Kestrino in Home/.xscreensaver,
// keeping the old file as Home/.xscreensaver.kestrino-backup, and replaces
// the file in one step (TSyncedFileWriter). Says on stdout what it did, or
// on stderr why it could not, leaving the file as it was. Returns the exit
// code: 0 when Kestrino is listed afterwards (whether or not anything
// changed), 1 otherwise.
int AddToXScreenSaver(const std::filesystem::path& Home);

}  // namespace Kestrino
